// Запись: the name, the question before an existing file is replaced, then the HP-GL writer or the
// export, chosen by the name's extension; neither of those knows the other.
#include "commands/save.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "export/export.h"
#include "hpgl/writer.h"
#include "model/history.h"
#include "model/name.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/font.h"
#include "ui/status.h"

// A name in the question box with the rest of the message: its end when it is too long for it.
static std::string NameInMessage(const std::string& head, const std::string& name, const char* tail) {
  std::string shown = Utf8ToCp866(name);
  size_t fits = static_cast<size_t>((AreaRight - QuestionX - CharWidth + 1) / CharWidth);
  size_t room = fits > head.size() + strlen(tail) + 2 ? fits - head.size() - strlen(tail) : 2;
  if (shown.size() > room) shown = ".." + shown.substr(shown.size() - (room - 2));
  return head + shown + tail;
}

// The message of a failed write: what it left on the disk that the user must know of.
static std::string WriteFailedMessage() {
  if (!SpoiledFileCopy.empty())
    return NameInMessage(CP866(" Файл испорчен; прежний в "), SpoiledFileCopy, CP866("; нажмите Esc."));
  if (!SpoiledFile.empty()) return CP866(" Файл испорчен; прежний потерян; нажмите Esc.");
  if (!UnremovedTemporary.empty())
    return NameInMessage(CP866(" Ошибка записи; оставлен "), UnremovedTemporary, CP866("; нажмите Esc."));
  return CP866(" Ошибка записи файла; нажмите Esc.");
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
    WaitForEsc(WriteFailedMessage().c_str());
    return 0;
  }
  // An export is no save: the drawing stays modified, and an offer to save goes no further.
  if (format) return 0;
  Modified = 0;
  MarkDrawingClean();
  NameSavedDrawing(Cp866ToUtf8(name));
  return 1;
}
