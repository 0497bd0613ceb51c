// The arc command: a typed angle swept about a clicked centre as a chain of chords.
#include "commands/arc.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "input/cursor.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/graph.h"
#include "ui/screen.h"
#include "ui/status.h"

double VectorAngle(float dx, float dy) {
  if (dx > 0.0) return atan(static_cast<double>(dy) / dx);
  if (dx < 0.0) return atan(static_cast<double>(dy) / dx) + 3.141592653589793;
  if (dy < 0.0) return 4.71238898038469;
  return 1.5707963267948966;
}

// Reads a count the way "%d" does, but a number beyond 16 bits is refused instead of wrapped.
static int16_t ReadCount(const char* answer, int16_t* count) {
  char* end;
  errno = 0;
  long value = strtol(answer, &end, 10);
  if (end == answer || errno == ERANGE || value < 1 || value > 32767) return 0;
  *count = static_cast<int16_t>(value);
  return 1;
}

void ArcCommand(int16_t* x, int16_t* y) {
  char answer[100];
  float angle = 0.0f;
  int16_t count = 1;

  if (InputLine(QuestionX, QuestionY, CP866("Угол в градусах (минус, если по часовой стрелке): "),
                answer, sizeof answer, 1) == 0)
    return;
  if (sscanf(answer, "%f", &angle) != 1 || !std::isfinite(angle)) return;
  angle = static_cast<float>(angle * 0.017453292519943295);

  if (InputLine(QuestionX, QuestionY, CP866("Сколько аппроксимирующих отрезков? (например, 20): "),
                answer, sizeof answer, 1) == 0)
    return;
  if (!ReadCount(answer, &count)) return;

  WaitForClick(CP866(" Нажмите на кнопку 'мыши' в позиции центра."), x, y);
  int16_t cx = *x, cy = *y;
  // The marker stands on the centre: toggling it off leaves a fixed mark once the cursor moves on.
  ToggleCursorMarker(cx, cy);
  MarkerPhase = 1 - MarkerPhase;

  WaitForClick(CP866(" Нажмите на кнопку 'мыши' в позиции начальной точки."), x, y);
  ClearStatus();
  ToggleCursorMarker(cx, cy);
  MarkerPhase = 1 - MarkerPhase;
  int16_t sx = *x, sy = *y;

  float step = angle / count;
  float prevX = sx, prevY = sy;
  float dx = sx - cx, dy = sy - cy;
  float theta = static_cast<float>(VectorAngle(dx, dy));
  float r = static_cast<float>(sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
  // Every point lies within r of the centre, so this keeps each truncation inside 16 bits.
  if (!(fabs(static_cast<double>(cx)) + r < 32767.0 && fabs(static_cast<double>(cy)) + r < 32767.0))
    return;

  ToggleCursorMarker(sx, sy);
  setwritemode(COPY_PUT);
  for (int16_t i = 0; i < count; ++i) {
    theta = theta + step;
    float newX = static_cast<float>(cos(static_cast<double>(theta)) * r + cx);
    float newY = static_cast<float>(sin(static_cast<double>(theta)) * r + cy);
    AddAndDrawSegment(static_cast<int16_t>(prevX), static_cast<int16_t>(prevY),
                      static_cast<int16_t>(newX), static_cast<int16_t>(newY));
    prevX = newX;
    prevY = newY;
  }
  setwritemode(XOR_PUT);
  ToggleCursorMarker(sx, sy);
}
