// The arrow command: a closed triangular head at the tip, pointing away from the tail.
#include "commands/arrow.h"

#include <cmath>
#include <cstdio>

#include "commands/arc.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "ui/screen.h"
#include "ui/status.h"

// base + the offset rounded half away from zero; 0 when the corner would leave 16 bits.
static int16_t PlaceCorner(int16_t base, float offset, int16_t* corner) {
  double rounded = offset < 0.0 ? trunc(offset - 0.5) : trunc(offset + 0.5);
  double sum = base + rounded;
  if (!(sum >= -32768.0 && sum <= 32767.0)) return 0;
  *corner = static_cast<int16_t>(sum);
  return 1;
}

void ArrowCommand(int16_t* x, int16_t* y) {
  char answer[50];

  WaitForClick(CP866(" Поместите курсор в начало стрелки и нажмите кнопку."), x, y);
  int16_t ax = *x, ay = *y;
  WaitForClick(CP866(" Поместите курсор в конец стрелки и нажмите кнопку."), x, y);
  int16_t tx = *x, ty = *y;

  // The differences wrap at 16 bits, as the coordinates do.
  float theta =
      static_cast<float>(VectorAngle(static_cast<int16_t>(tx - ax), static_cast<int16_t>(ty - ay)));
  float c = static_cast<float>(cos(static_cast<double>(theta)));
  float s = static_cast<float>(sin(static_cast<double>(theta)));

  if (InputLine(QuestionX, QuestionY, CP866("Длина головки стрелки (например, 40): "), answer,
                sizeof answer, 1) == 0)
    return;
  float length;
  if (sscanf(answer, "%f", &length) != 1) return;
  if (!(length > 0.0) || !std::isfinite(length)) return;

  float along[3], across[3];
  along[1] = along[2] = -length;
  across[1] = static_cast<float>(0.3 * length);
  across[2] = -across[1];
  int16_t cornerX[3] = {tx, 0, 0}, cornerY[3] = {ty, 0, 0};
  // Both corners are placed before anything is drawn, so a head that does not fit draws nothing.
  for (int i = 1; i <= 2; ++i) {
    float offsetX = static_cast<float>(static_cast<double>(along[i]) * c - static_cast<double>(across[i]) * s);
    float offsetY = static_cast<float>(static_cast<double>(along[i]) * s + static_cast<double>(across[i]) * c);
    if (!PlaceCorner(tx, offsetX, &cornerX[i]) || !PlaceCorner(ty, offsetY, &cornerY[i])) return;
  }
  for (int i = 1; i <= 2; ++i) AddAndDrawSegment(cornerX[i - 1], cornerY[i - 1], cornerX[i], cornerY[i]);
  AddAndDrawSegment(cornerX[2], cornerY[2], tx, ty);
}
