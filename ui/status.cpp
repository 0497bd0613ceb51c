// Status line messages, one-key questions and the one-line input editor.
#include "ui/status.h"

#include <cstring>
#include <string>

#include "input/cursor.h"
#include "input/snap.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/startgraph.h"
#include "ui/filename.h"

int16_t StatusTop = 0;
int16_t AreaRight = 0;
int16_t CharWidth = 8;
int16_t CharHeight = 8;
void* PromptImage = nullptr;
uint32_t StatusMessages = 0;

// Pixel column just right of the message on the status line.
static int16_t StatusMessageEnd = 0;
static const char* const SnapIndicator = CP866("Привязка");
// Characters of the readout "x=%4d y=%4d": the cursor's coordinates have at most four digits.
static const int16_t ReadoutCharacters = 13;

void ClearRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  viewporttype saved;
  getviewsettings(&saved);
  setviewport(x1, y1, x2, y2, 0);
  clearviewport();
  setviewport(saved.left, saved.top, saved.right, saved.bottom, saved.clip);
}

void ClearStatusStrip(int16_t left, int16_t right) {
  ClearRect(left, StatusTop + 2, right, ScreenMaxY - 1);
}

void ShowStatus(const char* text) {
  ++StatusMessages;
  ClearStatusStrip(1, ScreenMaxX - 1);
  outtextxy(2, ScreenMaxY - 5, text);
  StatusMessageEnd = static_cast<int16_t>(2 + textwidth(text));
  if (SnapOn) ShowSnapState();
}

void ShowSegmentTableFull() { ShowStatus(CP866("Таблица отрезков заполнена.")); }
void ShowStringTableFull() { ShowStatus(CP866("Таблица строк заполнена.")); }

int16_t SnapIndicatorColumn() {
  int16_t width = static_cast<int16_t>(textwidth(SnapIndicator));
  int16_t right = static_cast<int16_t>(AreaRight - 1 - width);
  if (right >= ReadoutColumn + (ReadoutCharacters + 1) * CharWidth) return right;
  // One blank cell between the indicator and the readout, so that neither runs into the other.
  return static_cast<int16_t>(ReadoutColumn - CharWidth - width);
}

void ShowSnapState() {
  int16_t column = SnapIndicatorColumn();
  if (column < StatusMessageEnd) return;
  ClearStatusStrip(column, static_cast<int16_t>(column + textwidth(SnapIndicator) - 1));
  if (SnapOn) outtextxy(column, ScreenMaxY - 5, SnapIndicator);
}

void ClearStatus() { ShowStatus(""); }

uint8_t AskKey(const char* prompt) {
  getimage(QuestionX, QuestionY, AreaRight, QuestionY + 16, PromptImage);
  ClearRect(QuestionX, QuestionY, AreaRight, QuestionY + 14);
  outtextxy(QuestionX + 8, QuestionY + 12, prompt);
  uint8_t key = ConsoleRead();
  putimage(QuestionX, QuestionY, PromptImage, COPY_PUT);
  return key;
}

void WaitForEsc(const char* message) {
  while (AskKey(message) != 27) {}
}

uint8_t AskYesNo(const char* prompt, int16_t escCancels) {
  ConsoleFlush();
  for (;;) {
    uint8_t key = AskKey(prompt);
    // н and т lie on the Y and N keys of the Russian layout.
    switch (key) {
      case 'y': case 'Y': case 0xAD: case 0x8D: return 'y';
      case 'n': case 'N': case 0xE2: case 0x92: return 'n';
      case 27: if (escCancels) return 27; break;
      case 0: ConsoleRead(); break;  // an extended key: its scan code is no answer
      default: break;
    }
  }
}

void ToggleTextCursor(int16_t x, int16_t y) {
  line(x, y - 2, x, y + 2);
  line(x - 2, y - 4, x - 1, y - 3);
  line(x + 2, y - 4, x + 1, y - 3);
  line(x - 2, y + 4, x - 1, y + 3);
  line(x + 2, y + 4, x + 1, y + 3);
}

// Puts text in place of the n characters typed, erasing them from the screen.
static void ReplaceInput(int16_t left, int16_t y, char* buffer, int16_t* n, const std::string& text) {
  if (*n > 0) ClearRect(left, y - CharHeight, left + *n * CharWidth - 1, y);
  memcpy(buffer, text.data(), text.size());
  *n = static_cast<int16_t>(text.size());
  outtextxy(left, y, text.c_str());
}

uint8_t InputLine(int16_t x, int16_t y, const char* prompt, char* buffer, size_t size, int16_t boxed,
                  int16_t kind) {
  int16_t plen = static_cast<int16_t>(strlen(prompt));
  int16_t n = 0;
  int16_t limit = ScreenMaxX - 10 - x;
  int16_t tabs = 0;  // Tabs pressed in a row
  // A line of m characters that still takes the next key, as the loop below decides.
  auto staysOpen = [&](size_t m) { return (plen + static_cast<int32_t>(m)) * CharWidth < limit && m + 1 < size; };
  if (boxed) {
    getimage(x, y - 14, ScreenMaxX - 10, y + 2, PromptImage);
    ClearRect(x, y - 14, ScreenMaxX - 10, y + 2);
    rectangle(x, y - 14, ScreenMaxX - 10, y + 2);
    outtextxy(x + 4, y, prompt);
  }
  for (;;) {
    int16_t offset = (plen + n) * CharWidth;
    // The row is full, or the caller's buffer is: the last character ends the input.
    if (offset >= limit || static_cast<size_t>(n) + 1 >= size) break;
    ToggleTextCursor(x + offset, y - 6);
    uint8_t c = ConsoleRead();
    ToggleTextCursor(x + offset, y - 6);
    if (c == 27) { n = 0; break; }
    if (c == 10 || c == 13) break;
    if (kind == InputDrawingText && (c == 3 || c == 0x1A)) continue;
    if (kind == InputFileName) {
      // A file name takes no control byte: the keys that type one do nothing here.
      if (c < 0x20 && c != 0 && c != 8 && c != 9) continue;
      tabs = c == 9 ? tabs + 1 : 0;
      std::string text;
      if (c == 9) text = CompleteFileName(std::string(buffer, static_cast<size_t>(n)), tabs > 1);
      // An extended key comes as 0 and its scan code: Up (48h) alone means something here.
      else if (c == 0 && ConsoleRead() == 0x48) text = LastFileName();
      if (c == 9 || c == 0) {
        if (!text.empty() && text != std::string(buffer, static_cast<size_t>(n)) && staysOpen(text.size()))
          ReplaceInput(static_cast<int16_t>(x + plen * CharWidth), y, buffer, &n, text);
        continue;
      }
    }
    if (c == 8) {
      if (n > 0) --n;
      int16_t w = (plen + n) * CharWidth;
      ClearRect(x + w, y - CharHeight, x + w + CharWidth, y);
      continue;
    }
    buffer[n] = static_cast<char>(c);
    char one[2] = {static_cast<char>(c), 0};
    outtextxy(x + offset, y, one);
    ++n;
  }
  if (size > 0) buffer[n] = 0;
  if (kind == InputFileName) {
    if (n > 0) RememberFileName(buffer);
    ClearFileNameMatches();
  }
  if (boxed) putimage(x, y - 14, PromptImage, COPY_PUT);
  return size > 0 ? static_cast<uint8_t>(buffer[0]) : 0;
}
