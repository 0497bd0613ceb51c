// The headless backend: input from a script file, one event a line, and PNG shots.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backends/png.h"
#include "platform/backends/script.h"
#include "platform/exitstatus.h"
#include "platform/font.h"
#include "platform/keys.h"

// Pointer lines are resolved when applied: they need the driver's range, set after start-up.
enum ScriptKind { LineEvents, LineShot, LineUnits, LinePixel };

struct ScriptLine {
  ScriptKind kind;
  int number;
  std::vector<InputEvent> events;
  std::string path;  // for shot
  int px, py;        // for mouse, click and pixel
};

static std::vector<ScriptLine> Lines;
static size_t NextLine = 0;
static int BatchCounter = 1;

static bool ParseInt(const std::string& s, int* v) {
  if (s.empty() || s.size() > 7) return false;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (!isdigit(static_cast<unsigned char>(s[k]))) return false;
  *v = atoi(s.c_str());
  return true;
}

static InputEvent MakeEvent(InputEventType type, int x = 0, int y = 0, uint16_t word = 0) {
  InputEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.word = word;
  e.batch = 0;
  return e;
}

// Keys that have a name of their own in a script line.
static const struct { const char* name; uint16_t word; } NamedKeys[] = {
    {"Esc", KeyEsc},   {"Enter", KeyEnter}, {"Backspace", KeyBackspace}, {"Tab", KeyTab},
    {"Space", KeySpace}, {"Left", KeyLeft},   {"Right", KeyRight},         {"Up", KeyUp},
    {"Down", KeyDown}, {"Home", KeyHome},   {"End", KeyEnd},             {"PgUp", KeyPgUp},
    {"PgDn", KeyPgDn}, {"Ins", KeyIns},     {"Del", KeyDel},             {"F11", KeyF11},
    {"F12", KeyF12}};

// The BIOS key word for a key name, or -1.
static int KeyWordOfName(const std::string& name) {
  for (const auto& k : NamedKeys)
    if (name == k.name) return k.word;
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n;
    if (ParseInt(name.substr(1), &n) && n >= 1 && n <= 10) return FunctionKeys[n - 1];
  }
  if (name.size() == 6 && name.compare(0, 5, "Ctrl-") == 0 && name[5] >= 'A' && name[5] <= 'Z')
    return CtrlLetterKey(name[5] - 'A');
  std::string cp = Utf8ToCp866(name);
  if (cp.size() == 1 && static_cast<unsigned char>(cp[0]) >= 0x20) return static_cast<unsigned char>(cp[0]);
  return -1;
}

std::string ScriptKeyName(uint16_t word) {
  for (const auto& k : NamedKeys)
    if (k.word == word) return k.name;
  for (int n = 0; n < 10; ++n)
    if (word == FunctionKeys[n]) return "F" + std::to_string(n + 1);
  for (int letter = 0; letter < 26; ++letter)
    if (word == CtrlLetterKey(letter)) return std::string("Ctrl-") + static_cast<char>('A' + letter);
  return "";
}

static bool ParseLine(const std::string& raw, int number, std::string* error) {
  std::string text = raw;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos || text[first] == '#') return true;
  std::istringstream in(text);
  std::string word;
  in >> word;
  std::vector<std::string> args;
  for (std::string a; in >> a;) args.push_back(a);
  ScriptLine line;
  line.kind = LineEvents;
  line.number = number;
  line.px = line.py = 0;
  auto bad = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  int x, y;
  if (word == "mouse" || word == "click") {
    if (args.size() != 2 || !ParseInt(args[0], &x) || !ParseInt(args[1], &y))
      return bad(word + " needs two whole numbers");
    line.kind = LineUnits;
    line.px = x;
    line.py = y;
    line.events.push_back(MakeEvent(EventMouseUnits, x, y));
    if (word == "click") {
      line.events.push_back(MakeEvent(EventButtons, 1));
      line.events.push_back(MakeEvent(EventButtons, 0));
    }
  } else if (word == "pixel") {
    if (args.size() != 2 || !ParseInt(args[0], &x) || !ParseInt(args[1], &y))
      return bad("pixel needs two whole numbers");
    line.kind = LinePixel;
    line.px = x;
    line.py = y;
    line.events.push_back(MakeEvent(EventMouseUnits, 0, 0));
  } else if (word == "press") {
    int mask = 1;
    if (args.size() == 1 && args[0] == "right") mask = 2;
    else if (args.size() == 1 && args[0] == "middle") mask = 4;
    else if (!args.empty()) return bad("press takes nothing, right or middle");
    line.events.push_back(MakeEvent(EventButtons, mask));
  } else if (word == "release") {
    if (!args.empty()) return bad("release takes nothing");
    line.events.push_back(MakeEvent(EventButtons, 0));
  } else if (word == "key") {
    if (args.size() != 1) return bad("key needs one key name");
    int w = KeyWordOfName(args[0]);
    if (w < 0) return bad("unknown key '" + args[0] + "'");
    line.events.push_back(MakeEvent(EventKey, 0, 0, static_cast<uint16_t>(w)));
  } else if (word == "type") {
    size_t at = text.find("type") + 4;
    if (at >= text.size() || (text[at] != ' ' && text[at] != '\t')) return bad("type needs a text");
    std::string cp = Utf8ToCp866(text.substr(at + 1));
    if (cp.empty()) return bad("type needs a text of code page 866 characters");
    for (unsigned char c : cp) line.events.push_back(MakeEvent(EventKey, 0, 0, c));
  } else if (word == "bytes") {
    if (args.empty()) return bad("bytes needs hexadecimal bytes");
    std::vector<int> bytes;
    for (const std::string& a : args) {
      char* end = nullptr;
      long v = strtol(a.c_str(), &end, 16);
      if (a.size() > 2 || *end != 0 || v < 0 || v > 255) return bad("bad byte '" + a + "'");
      bytes.push_back(static_cast<int>(v));
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
      // 00 and the byte after it make one extended key, as the console reads them
      if (bytes[i] == 0 && i + 1 < bytes.size()) {
        line.events.push_back(MakeEvent(EventKey, 0, 0, static_cast<uint16_t>(bytes[i + 1] << 8)));
        ++i;
      } else {
        line.events.push_back(MakeEvent(EventKey, 0, 0, static_cast<uint16_t>(bytes[i])));
      }
    }
  } else if (word == "shot") {
    size_t at = text.find("shot") + 4;
    size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string::npos) return bad("shot needs a file name");
    line.kind = LineShot;
    line.path = text.substr(start);
  } else if (word == "close") {
    if (!args.empty()) return bad("close takes nothing");
    line.events.push_back(MakeEvent(EventClose));
  } else {
    return bad("unknown line '" + word + "'");
  }
  int batch = BatchCounter++;
  for (InputEvent& e : line.events) e.batch = batch;
  Lines.push_back(line);
  return true;
}

bool LoadScriptText(const std::string& text, std::string* error) {
  Lines.clear();
  NextLine = 0;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    if (!ParseLine(raw, number, error)) return false;
  }
  return true;
}

// Far beyond any session typed or recorded; a device that never ends stops here.
static const size_t MaxScriptBytes = 64u << 20;

bool LoadScriptFile(const char* path, std::string* error) {
  *error = "cannot read the script";
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file or a pipe holds a script; a directory or a device does not.
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    close(fd);
    return false;
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + static_cast<size_t>(n) > MaxScriptBytes) {
      if (n > 0) *error += ": larger than 64 MiB";
      close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return LoadScriptText(text, error);
}

static void TakeShot(const ScriptLine& line) {
  std::string bits;
  int w, h;
  RenderScreenBits(&bits, &w, &h);
  std::string error;
  if (!WritePng(line.path.c_str(), reinterpret_cast<const uint8_t*>(bits.data()), w, h, &error)) {
    fprintf(stderr, "zerik: line %d: cannot write the shot %s: %s\n", line.number, line.path.c_str(),
            error.c_str());
    exit(ExitScriptProblem);
  }
}

static bool ScriptPump() {
  while (NextLine < Lines.size()) {
    const ScriptLine& line = Lines[NextLine++];
    if (line.kind == LineShot) {
      TakeShot(line);
      continue;
    }
    for (size_t i = 0; i < line.events.size(); ++i) {
      InputEvent e = line.events[i];
      if (i == 0 && line.kind == LinePixel) {
        PixelToDriverExact(line.px, line.py, &e.x, &e.y);
      } else if (i == 0 && line.kind == LineUnits) {
        // Drawing units with y upward: the driver reports y = RangeY - Y.
        e.x = line.px;
        e.y = DriverRangeMaxY() - line.py;
      }
      PushEvent(e);
    }
    return true;
  }
  return false;
}

static bool ScriptOpen(std::string*) { return true; }
static void ScriptPresent() {}

const Backend ScriptBackend = {ScriptOpen, ScriptPump, ScriptPresent};
