// The screen of keys and gestures that F1 shows over the drawing; any key puts the drawing back.
#include "ui/keyhelp.h"

#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/startgraph.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace {

struct KeyLine {
  const char* key;
  const char* meaning;
};

const KeyLine KeyLines[] = {
    {CP866("F1"), CP866("эта справка; любая клавиша возвращает чертеж")},
    {CP866("Стрелки"), CP866("курсор на одну единицу чертежа")},
    {CP866("Home"), CP866("курсор снова в точку 'мыши'")},
    {CP866("Ctrl-Z"), CP866("отменить последнее изменение")},
    {CP866("Ctrl-Y, Ctrl-Shift-Z"), CP866("вернуть отмененное")},
    {CP866("F3"), CP866("привязка к концам отрезков: вкл./выкл.")},
    {CP866("Выбор, рамка"), CP866("нажать на пустом месте и протянуть: все в рамке")},
    {CP866("Tab"), CP866("в имени файла: дополнить имя, дважды - список")},
    {CP866("Стрелка вверх"), CP866("в имени файла: последнее имя")},
    {CP866("Esc"), CP866("отменить ввод или вопрос")},
    {CP866("F11, Alt+Enter"), CP866("окно во весь экран и обратно")},
    {CP866("Ctrl-C"), CP866("выход сразу; измененный чертеж - в zerik-rescue-*.plt")},
    {CP866("Закрыть окно"), CP866("то же, что Выход")},
};

const int KeyLineCount = static_cast<int>(sizeof KeyLines / sizeof KeyLines[0]);
const int MeaningColumn = 24;  // character cells from the left edge to the meanings

}  // namespace

void ShowKeysScreen() {
  void* saved = WholeScreenImage();
  if (!saved) {
    ShowStatus(CP866(" Не хватает памяти для справки."));
    return;
  }
  getimage(0, 0, ScreenMaxX, ScreenMaxY, saved);
  clearviewport();
  rectangle(0, 0, ScreenMaxX, ScreenMaxY);
  // Title, a blank row, the keys, a blank row and the last line share the height, 16 rows at most.
  int rows = KeyLineCount + 4;
  int pitch = (ScreenMaxY - 8) / rows;
  if (pitch > 16) pitch = 16;
  int left = 2 * CharWidth, y = 4 + pitch;
  outtextxy(left, y, CP866("Клавиши и приемы ZERIK"));
  y += pitch;
  for (const KeyLine& k : KeyLines) {
    y += pitch;
    outtextxy(left, y, k.key);
    outtextxy(left + MeaningColumn * CharWidth, y, k.meaning);
  }
  y += 2 * pitch;
  outtextxy(left, y, CP866("Нажмите любую клавишу..."));
  // An extended key comes as 0 and its scan code: both are taken.
  if (ConsoleRead() == 0) ConsoleRead();
  putimage(0, 0, saved, COPY_PUT);
}
