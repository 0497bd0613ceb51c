// The session recorder: the input events the program receives, written as script lines
// that the script backend replays to the same drawings and screens.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backend.h"

static FILE* Record = nullptr;  // the script being written, null when not recording

bool StartRecording(const char* path, std::string* error) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = std::string("cannot write the record: ") + strerror(errno);
    return false;
  }
  Record = fdopen(fd, "w");
  if (!Record) {
    close(fd);
    *error = "cannot write the record";
    return false;
  }
  fputs("# ZERIK session, replay with: zerik --script FILE\n", Record);
  fflush(Record);
  return true;
}

static void WriteLine(const std::string& line) {
  fputs(line.c_str(), Record);
  fputc('\n', Record);
  // Each line goes out at once: the session may end by Ctrl-C, a signal or a crash.
  fflush(Record);
}

static std::string Hex(unsigned value) {
  char text[4];
  snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// A key word as console bytes: extended keys as 00 and their scan code.
static std::string KeyBytes(uint16_t word) {
  if ((word & 0xFF) == 0) return "00 " + Hex(word >> 8);
  return Hex(word & 0xFF);
}

bool Recording() { return Record != nullptr; }

void RecordKeys(const uint16_t* words, size_t count) {
  if (!Record || count == 0) return;
  if (count == 1) {
    std::string name = ScriptKeyName(words[0]);
    if (!name.empty()) {
      WriteLine("key " + name);
      return;
    }
  }
  std::string line = "bytes";
  for (size_t i = 0; i < count; ++i) line += " " + KeyBytes(words[i]);
  WriteLine(line);
}

void RecordInput(const InputEvent& e) {
  if (!Record) return;
  switch (e.type) {
    case EventKey: RecordKeys(&e.word, 1); break;
    case EventMousePixel: {
      // The position the driver takes now, as drawing units with y upward.
      int ux, uy;
      PointerPixelToDriver(e.x, e.y, &ux, &uy);
      WriteLine("mouse " + std::to_string(ux) + " " + std::to_string(DriverRangeMaxY() - uy));
      break;
    }
    case EventMouseUnits:
      WriteLine("mouse " + std::to_string(e.x) + " " + std::to_string(DriverRangeMaxY() - e.y));
      break;
    case EventButtons:
      // A script presses one button at a time; the lowest one held stands for several.
      if (e.x & 1) WriteLine("press");
      else if (e.x & 2) WriteLine("press right");
      else if (e.x & 4) WriteLine("press middle");
      else WriteLine("release");
      break;
    case EventClose: WriteLine("close"); break;
    case EventBreak: WriteLine("key Ctrl-C"); break;
    case EventKeyRelease: break;  // stores nothing: the replay needs no line for it
  }
}
