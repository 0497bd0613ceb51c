// The entry routine: help screen, graphics, layout, tables, mouse, and the main loop.
#include "app/zerik.h"

#include <cstdlib>

#include "app/options.h"
#include "app/shell.h"
#include "commands/arc.h"
#include "commands/arrow.h"
#include "commands/line.h"
#include "commands/save.h"
#include "commands/select.h"
#include "commands/text.h"
#include "commands/undo.h"
#include "hpgl/reader.h"
#include "hpgl/rescue.h"
#include "input/coords.h"
#include "input/cursor.h"
#include "model/history.h"
#include "model/name.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "platform/startgraph.h"
#include "ui/keyhelp.h"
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

// The menu row that runs command: only the table knows the order of the rows.
static int16_t MenuRowOf(void (*command)()) {
  int16_t row = 0;
  while (MenuRows[row].command != command) ++row;
  return row;
}

static void SaveDrawing() { WriteHpglFile(); }

// A cancelled erase leaves the screen as it was, so the row is inverted back here.
static void EraseAfterOffer() {
  if (OfferSave()) EraseDrawing(CursorX, CursorY);
  else ToggleMenuRow(MenuRowOf(EraseAfterOffer), CursorX, CursorY, 1);
}

static void LeaveAfterOffer() {
  if (OfferSave()) ExitProgram();
}

static void RunShell() { DosShell(CursorX, CursorY); }
static void PlaceText() { TextCommand(&CursorX, &CursorY, &CursorPX, &CursorPY); }
static void PickObject() { SelectObject(&CursorX, &CursorY); }

static void ToggleReadout() {
  ShowCoordinates = 1 - ShowCoordinates;
  ClearCoordinateReadout();
}

static void DrawArc() { ArcCommand(&CursorX, &CursorY); }
static void RedrawScreen() { Redraw(CursorX, CursorY); }
static void DrawArrow() { ArrowCommand(&CursorX, &CursorY); }

const MenuRow MenuRows[MenuRowCount] = {
    {CP866("Чтение"), ReadHpglFile, 0},
    {CP866("Запись"), SaveDrawing, 0},
    {CP866("Стирание"), EraseAfterOffer, 1},
    {CP866("Выход"), LeaveAfterOffer, 0},
    {CP866("Выход в ДОС"), RunShell, 1},
    {CP866("Текст"), PlaceText, 0},
    {CP866("Выбор"), PickObject, 0},
    {CP866("Координаты"), ToggleReadout, 0},
    {CP866("Дуга"), DrawArc, 0},
    {CP866("Возобновить"), RedrawScreen, 1},
    {CP866("Стрелка"), DrawArrow, 0},
};

// What a row's command is as a step of the drawing's history; rows that change nothing have none.
static const int RowStepKind[MenuRowCount] = {StepRead, -1, StepErase, -1, -1, StepText, StepDelete,
                                              -1, StepArc, -1, StepArrow};

// The row stays inverted while its command runs; a pixel row below the menu runs nothing.
static void RunMenuRow(int16_t row) {
  int16_t inMenu = row >= 0 && row < MenuRowCount;
  ToggleMenuRow(row, CursorX, CursorY, 1);
  uint32_t redraws = RedrawCount;
  if (inMenu) {
    // Even a row that changes nothing runs as a step: a save it makes is where Modified is 0.
    BeginStep(RowStepKind[row]);
    MenuRows[row].command();
    EndStep();
  }
  // A command that redrew the screen left the menu drawn afresh, its row no longer inverted.
  if (!inMenu || (!MenuRows[row].freshScreen && RedrawCount == redraws)) ToggleMenuRow(row, CursorX, CursorY, 1);
}

// Closing the window is the menu command Выход.
static void CloseWindowCommand() { RunMenuRow(MenuRowOf(LeaveAfterOffer)); }

// ZERIK_MAX_SEGMENTS and ZERIK_MAX_STRINGS lower the tables' limits (tests reach a full table
// without millions of records); a value that is no number from 1 up is left aside.
static void LowerTableLimits() {
  const struct {
    const char* name;
    int32_t* limit;
  } limits[] = {{"ZERIK_MAX_SEGMENTS", &SegmentLimit}, {"ZERIK_MAX_STRINGS", &StringLimit}};
  for (const auto& l : limits) {
    const char* value = getenv(l.name);
    if (!value || !*value) continue;
    char* end = nullptr;
    long n = strtol(value, &end, 10);
    if (*end == 0 && n >= 1 && n < *l.limit) *l.limit = static_cast<int32_t>(n);
  }
}

void StartDrawing() {
  LowerTableLimits();
  StartGraphics();
  CharWidth = textwidth("A");
  CharHeight = textheight("A");
  RangeX = static_cast<int32_t>(LogicalWidth * 200.0);
  RangeY = static_cast<int16_t>(static_cast<int32_t>(static_cast<double>(LogicalHeight) * 200.0));
  RangeY32 = RangeY;
  AreaRight = ScreenMaxX - 4;
  StatusTop = ScreenMaxY - StatusHeight;

  int16_t tables = StartTables();
  MenuColumnSave = malloc(imagesize(0, 0, MenuColumnRight, StatusTop - 1));
  // Every question and input box lies right of the menu and is 17 pixel rows high.
  PromptImage = malloc(imagesize(PressColumn, 0, ScreenMaxX, 16));
  MenuRowSave = malloc(imagesize(0, 0, PanelRight - 1, MenuRowHeight));
  if (!tables || !MenuColumnSave || !PromptImage || !MenuRowSave)
    FatalExit(CP866("Ошибка памяти"));

  CursorMaxX = PixelToUnitX(AreaRight);
  CursorMaxY = PixelToUnitY(2);
  CursorMinX = PixelToUnitX(4);
  CursorMinY = PixelToUnitY(StatusTop);
  AreaMinX = PixelToUnitX(DrawingLeft);
}

void StartEditor() {
  StartDrawing();
  if (MouseInit(0, static_cast<int16_t>(RangeX), 0, RangeY) == 0)
    FatalExit(CP866("Нет 'мыши' или драйвера для нее"));

  // Keys typed at the help screen are thrown away; the first mouse poll gives the cursor.
  int16_t buttons = 0;
  while (MouseRead(&CursorX, &CursorY, &buttons) != -1) {}
}

void ZerikMain() {
  SetRescueHandler(RescueDrawing);
  WatchDrawingName(&DrawingName);
  WatchModifiedFlag(&Modified);
  // A drawing named on the command line is opened at once, as the menu command reads it.
  if (!DrawingAtStart) ShowHelpScreen();
  StartEditor();
  Redraw(CursorX, CursorY);
  if (DrawingAtStart) ReadHpglPath(DrawingAtStart);
  SetCloseHandler(CloseWindowCommand);
  int16_t buttons = 0;
  for (;;) {
    MainLoopWaiting = 1;
    TrackCursor(&CursorX, &CursorY, &CursorPX, &CursorPY, &buttons);
    MainLoopWaiting = 0;
    if (!buttons) {
      if (CursorKey == UndoKey || CursorKey == RedoKey) UndoKeyCommand(static_cast<uint8_t>(CursorKey), CursorX, CursorY);
      else if (CursorScanKey == KeyF1 >> 8) ShowKeysScreen();
      continue;
    }
    ClearUndoMessage(CursorX, CursorY);
    if (CursorPX >= PressColumn) {
      BeginStep(StepSegment);
      LineDraw(&CursorX, &CursorY);
      EndStep();
      continue;
    }
    while (buttons) TrackCursor(&CursorX, &CursorY, &CursorPX, &CursorPY, &buttons);
    RunMenuRow(CursorPY / MenuRowHeight);
  }
}
