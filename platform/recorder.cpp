// The session recorder: the input events the program receives, written as script lines
// that the script backend replays to the same drawings and screens.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/platform.h"

static int RecordFd = -1;         // the script being written, -1 when not recording
static std::string RecordPath;    // its name as given, for the messages
static dev_t RecordDevice = 0;    // the file made for it, so that only that one is ever removed
static ino_t RecordInode = 0;
static bool RecordMade = false;

// The record ends at its first failed write, said once; the session and its drawing go on.
static void StopRecording(int error) {
  fprintf(stderr, "zerik: %s: the record is incomplete, recording stopped: %s\n", RecordPath.c_str(),
          strerror(error));
  close(RecordFd);
  RecordFd = -1;
}

// Each line goes out at once by its own write: the session may end by Ctrl-C, a signal or a crash.
static void WriteLine(const std::string& line) {
  if (RecordFd < 0) return;
  std::string text = line + "\n";
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(RecordFd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      StopRecording(n < 0 ? errno : ENOSPC);
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// A name as one word of a shell command; quoted only where the shell would split or change it.
static std::string ShellWord(const std::string& name) {
  bool plain = !name.empty(), control = false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) control = true;
    if (!(isalnum(c) || c >= 0x80 || strchr("%+,-./:=@_", c))) plain = false;
  }
  if (plain) return name;
  // A line break in the name must not end the comment line: such names are written escaped.
  std::string word = control ? "$'" : "'";
  for (unsigned char c : name) {
    char hex[8];
    snprintf(hex, sizeof hex, "\\x%02X", c);
    if (control && (c < 0x20 || c == 0x7F)) word += hex;
    else if (control && (c == '\\' || c == '\'')) word += std::string("\\") + static_cast<char>(c);
    else if (c == '\'') word += "'\\''";
    else word += static_cast<char>(c);
  }
  return word + "'";
}

bool StartRecording(const char* path, const char* drawing, std::string* error) {
  // Only a new file: an existing name (a drawing, a link even to nothing, a FIFO, a device) is
  // left as it is, and opening never waits.
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) *error = "the record must be a new file; this name exists and is left as it is";
    else *error = std::string("cannot write the record: ") + strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = "cannot write the record: not a regular file";
    return false;
  }
  RecordFd = fd;
  RecordPath = path;
  RecordDevice = st.st_dev;
  RecordInode = st.st_ino;
  RecordMade = true;
  std::string replay = "# ZERIK session, replay with: zerik --script FILE";
  if (drawing) replay += std::string(" ") + (drawing[0] == '-' ? "-- " : "") + ShellWord(drawing);
  WriteLine(replay);
  return true;
}

void DropRecording() {
  if (!RecordMade) return;
  RecordMade = false;
  struct stat st;
  if (lstat(RecordPath.c_str(), &st) == 0 && st.st_dev == RecordDevice && st.st_ino == RecordInode)
    unlink(RecordPath.c_str());
  if (RecordFd >= 0) close(RecordFd);
  RecordFd = -1;
}

bool Recording() { return RecordFd >= 0; }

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

void RecordKeys(const uint16_t* words, size_t count, int flags) {
  if (RecordFd < 0 || count == 0) return;
  if (count == 1) {
    std::string name = ScriptKeyName(words[0]);
    // Ctrl+Shift+letter stores the Ctrl+letter word; the replay needs the Shift as well.
    if ((flags & FlagLeftShift) && name.compare(0, 5, "Ctrl-") == 0) name.insert(5, "Shift-");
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
  if (RecordFd < 0) return;
  switch (e.type) {
    case EventKey: RecordKeys(&e.word, 1, e.x); break;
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
