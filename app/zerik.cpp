// The entry routine: help screen, graphics, layout, tables, mouse, and the main loop.
#include "app/zerik.h"

#include <cstdlib>

#include "app/shell.h"
#include "commands/arc.h"
#include "commands/arrow.h"
#include "commands/line.h"
#include "commands/select.h"
#include "commands/text.h"
#include "hpgl/reader.h"
#include "hpgl/rescue.h"
#include "hpgl/writer.h"
#include "input/coords.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "platform/startgraph.h"
#include "ui/screen.h"
#include "ui/status.h"

int16_t CursorX = 0, CursorY = 0;
static int16_t CursorPX = 0, CursorPY = 0;

struct HelpLine {
  int row;
  const char* text;
};

static const HelpLine HelpText[] = {
    {1, CP866("ZERIK: Программа  для вычерчивания  отрезков  прямых,  дуг,")},
    {2, CP866("текстовых строк и формирования файлов типа HP-GL; эти файлы")},
    {3, CP866("затем могут быть считаны этой же программой  или, например,")},
    {4, CP866("пакетами WordPerfect 5.0 или Ventura Publisher.            ")},
    {6, CP866("Отрезки прямых могут быть вычерчены следующим образом:     ")},
    {7, CP866("Поместить курсор в начальную точку отрезка  и нажать кнопку")},
    {8, CP866("на корпусе  'мыши',  совместить  курсор  с конечной  точкой")},
    {9, CP866("отрезка и отпустить кнопку на корпусе 'мыши'.              ")},
    {11, CP866("Нормально  курсор  можно  поместить только  в точки  сетки,")},
    {12, CP866("находящиеся на расстоянии восьми единиц друг от друга. Если")},
    {13, CP866("курсор нужно переместить  на более  близкое  расстояние, то")},
    {14, CP866("используйте четыре клавиши  со стрелками.  При  нажатии  на")},
    {15, CP866("клавишу 'Home' курсор возвратится к ближайшей точке  сетки.")},
    {17, CP866("Для других операций нужно использовать  'мышь'  совместно с")},
    {18, CP866("меню и следовать указаниям, отображаемым  на нижней строке.")},
    {20, CP866("Нажмите любую клавишу на клавиатуре...")},
};

static void ShowHelpScreen() {
  TextClear();
  for (const HelpLine& h : HelpText) {
    TextGotoXY(1, h.row);
    TextWrite(h.text);
  }
  ConsoleRead();
}

static void FatalError(const char* message) {
  StopGraphics();
  TextWrite(message);
  exit(1);
}

// Closing the window is the menu command Выход.
static void CloseWindowCommand() {
  ToggleMenuRow(3, CursorX, CursorY, 1);
  if (OfferSave()) ExitProgram();
  ToggleMenuRow(3, CursorX, CursorY, 1);
}

static void RunMenuCommand(int16_t row) {
  switch (row) {
    case 0: ReadHpglFile(); break;
    case 1: WriteHpglFile(); break;
    case 2:
      if (OfferSave()) EraseDrawing(CursorX, CursorY);
      else ToggleMenuRow(2, CursorX, CursorY, 1);
      break;
    case 3:
      if (OfferSave()) ExitProgram();
      break;
    case 4: DosShell(CursorX, CursorY); break;
    case 5: TextCommand(&CursorX, &CursorY, &CursorPX, &CursorPY); break;
    case 6: SelectObject(&CursorX, &CursorY); break;
    case 7:
      ShowCoordinates = static_cast<int16_t>(1 - ShowCoordinates);
      ClearRect(512, static_cast<int16_t>(StatusTop + 2), static_cast<int16_t>(AreaRight - 1),
                static_cast<int16_t>(ScreenMaxY - 1));
      break;
    case 8: ArcCommand(&CursorX, &CursorY); break;
    case 9: Redraw(CursorX, CursorY); break;
    case 10: ArrowCommand(&CursorX, &CursorY); break;
    default: break;
  }
}

void StartEditor() {
  StartGraphics();
  CharWidth = static_cast<int16_t>(textwidth("A"));
  CharHeight = static_cast<int16_t>(textheight("A"));
  RangeX = static_cast<int32_t>(LogicalWidth * 200.0);
  RangeY = static_cast<int16_t>(static_cast<int32_t>(static_cast<double>(LogicalHeight) * 200.0));
  RangeY32 = RangeY;
  AreaRight = static_cast<int16_t>(ScreenMaxX - 4);
  StatusTop = static_cast<int16_t>(ScreenMaxY - 16);

  // Records are allocated by count: on this machine a text entry is wider than eight bytes.
  SegmentTable = static_cast<Segment*>(malloc(sizeof(Segment) * MaxSegments));
  StringTable = static_cast<StringEntry*>(malloc(sizeof(StringEntry) * MaxStrings));
  MenuColumnSave = malloc(imagesize(0, 0, 108, StatusTop - 1));
  PromptImage = malloc(imagesize(100, 0, ScreenMaxX, 16));
  MenuRowSave = malloc(imagesize(0, 0, 98, 16));
  if (!SegmentTable || !StringTable || !MenuColumnSave || !PromptImage || !MenuRowSave)
    FatalError(CP866("Ошибка памяти"));

  CursorMaxX = PixelToUnitX(AreaRight);
  CursorMaxY = PixelToUnitY(2);
  CursorMinX = PixelToUnitX(4);
  CursorMinY = PixelToUnitY(StatusTop);
  AreaMinX = PixelToUnitX(114);

  if (MouseInit(0, static_cast<int16_t>(RangeX), 0, RangeY) == 0)
    FatalError(CP866("Нет 'мыши' или драйвера для нее"));

  // Keys typed at the help screen are thrown away; the first mouse poll gives the cursor.
  int16_t buttons = 0;
  while (MouseRead(&CursorX, &CursorY, &buttons) != -1) {}
}

void ZerikMain() {
  SetRescueHandler(RescueDrawing);
  WatchModifiedFlag(&Modified);
  // A drawing named on the command line is opened at once, as the menu command reads it.
  if (!StartDrawing) ShowHelpScreen();
  StartEditor();
  Redraw(CursorX, CursorY);
  if (StartDrawing) ReadHpglPath(StartDrawing);
  SetCloseHandler(CloseWindowCommand);
  int16_t buttons = 0;
  for (;;) {
    MainLoopWaiting = 1;
    TrackCursor(&CursorX, &CursorY, &CursorPX, &CursorPY, &buttons);
    MainLoopWaiting = 0;
    if (!buttons) continue;
    if (CursorPX >= 100) {
      LineDraw(&CursorX, &CursorY);
      continue;
    }
    while (buttons) TrackCursor(&CursorX, &CursorY, &CursorPX, &CursorPY, &buttons);
    int16_t row = static_cast<int16_t>(CursorPY / 16);
    ToggleMenuRow(row, CursorX, CursorY, 1);
    RunMenuCommand(row);
    if (row != 2 && row != 4 && row != 9) ToggleMenuRow(row, CursorX, CursorY, 1);
  }
}
