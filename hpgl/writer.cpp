// Saving the drawing as an HP-GL file: a header line, one line per segment, one per text.
#include "hpgl/writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hpgl/export.h"
#include "input/cursor.h"
#include "model/history.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "ui/status.h"

int WriteHpglStream(FILE* file) {
  if (fprintf(file, "IN;SC%d,%d,%d,%d;SR1.2,3.0;\n", AreaMinX, CursorMaxX, CursorMinY,
              CursorMaxY) < 0)
    return 0;
  for (int16_t i = 0; i < SegmentCount; ++i) {
    const Segment& s = SegmentTable[i];
    if (fprintf(file, "LT;PU;PA%d,%d;PD;PA%d,%d;\n", s.x1, s.y1, s.x2, s.y2) < 0) return 0;
  }
  for (int16_t i = 0; i < StringCount; ++i) {
    const StringEntry& e = StringTable[i];
    // The label terminator goes where the text's zero is; the spare byte behind it ends the string.
    size_t length = strlen(e.text);
    e.text[length] = 3;
    e.text[length + 1] = 0;
    int written = fprintf(file, "PU;PA%d,%d;LB%s;\n", e.x, e.y, e.text);
    e.text[length] = 0;
    if (written < 0) return 0;
  }
  return ferror(file) ? 0 : 1;
}

int WriteHpglFile() {
  char name[100];
  if (InputLine(FileNameX, 30, CP866("Имя файла: "), name, sizeof name, 1, InputFileName) == 0) return 0;

  FILE* file = DosOpen(name, "r");
  if (file) {
    fclose(file);
    if (AskYesNo(CP866(" Стереть сущществующий файл? (Y/N): "), 0) == 'n') return 0;
  } else if (errno != ENOENT) {
    // A name that cannot be looked at may still be a file: it is never written without the question.
    WaitForEsc(CP866(" Нельзя открыть файл; нажмите Esc."));
    return 0;
  }

  int format = ExportFormatOf(name);
  file = DosOpen(name, format ? "wb" : "w");
  if (!file) {
    WaitForEsc(CP866(" Нельзя открыть файл; нажмите Esc."));
    return 0;
  }
  int complete = format ? ExportDrawingStream(file, format, nullptr) : WriteHpglStream(file);
  // What was not written whole must not take the name.
  if (!complete) DosDiscard(file);
  else if (fclose(file) != 0) complete = 0;
  if (!complete) {
    WaitForEsc(CP866(" Ошибка записи файла; нажмите Esc."));
    return 0;
  }
  // An export is no save: the drawing stays modified, and an offer to save goes no further.
  if (format) return 0;
  Modified = 0;
  MarkDrawingClean();
  SetDrawingName(name);
  return 1;
}
