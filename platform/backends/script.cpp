// The headless backend: input from a script file, one event a line, and PNG shots.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/backends/png.h"
#include "platform/backends/script.h"
#include "platform/exitstatus.h"
#include "platform/font.h"
#include "platform/keys.h"
#include "platform/platform.h"

// The script is kept as its text and read a line at a time as the run needs it; every line is
// checked before anything runs, so a line that is applied always reads.
static std::string Script;       // the whole script
static size_t NextOffset = 0;    // where the next line to apply starts
static int NextNumber = 0;       // the number of the line taken last
static int BatchCounter = 1;

enum ScriptKind { LineBlank, LineUnits, LineClick, LinePixel, LineButtons, LineKey, LineText, LineBytes,
                  LineShot, LineClose };

// One line taken apart; its keys are read out of the text again when they are applied.
struct ScriptLine {
  ScriptKind kind;
  int x, y;               // the point of mouse, click and pixel; the mask of press; the key word
  std::string_view rest;  // the text of type, the bytes of bytes, the file of shot
};

// The words of a line are parted by white space, as a stream reads them.
static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The next word from *at on, empty at the line's end.
static std::string_view NextWord(std::string_view text, size_t* at) {
  size_t i = *at;
  while (i < text.size() && IsBlank(text[i])) ++i;
  size_t start = i;
  while (i < text.size() && !IsBlank(text[i])) ++i;
  *at = i;
  return text.substr(start, i - start);
}

static bool ParseInt(std::string_view s, int* v) {
  if (s.empty() || s.size() > 7) return false;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (!isdigit(static_cast<unsigned char>(s[k]))) return false;
  *v = atoi(std::string(s).c_str());
  return true;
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
  if (name.size() == 12 && name.compare(0, 11, "Ctrl-Shift-") == 0 && name[11] >= 'A' && name[11] <= 'Z')
    return CtrlLetterKey(name[11] - 'A');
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

// A byte of a bytes line, or -1 when the word is not one.
static int ParseByte(std::string_view word) {
  if (word.size() > 2) return -1;
  char text[3] = {0, 0, 0};
  word.copy(text, word.size());
  char* end = nullptr;
  long v = strtol(text, &end, 16);
  if (*end != 0 || v < 0 || v > 255) return -1;
  return static_cast<int>(v);
}

// Takes one line apart (without its line end); false with "line N: reason" when it cannot be read.
static bool ParseLine(std::string_view text, int number, ScriptLine* line, std::string* error) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  line->kind = LineBlank;
  line->x = line->y = 0;
  line->rest = std::string_view();
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos || text[first] == '#') return true;
  size_t at = 0;
  std::string_view word = NextWord(text, &at);
  size_t argsAt = at;
  // The first words after the line's word, and how many there are.
  std::string_view args[2];
  size_t count = 0;
  for (std::string_view a = NextWord(text, &at); !a.empty(); a = NextWord(text, &at), ++count)
    if (count < 2) args[count] = a;
  auto bad = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  int x, y;
  if (word == "mouse" || word == "click" || word == "pixel") {
    if (count != 2 || !ParseInt(args[0], &x) || !ParseInt(args[1], &y))
      return bad(std::string(word) + " needs two whole numbers");
    line->kind = word == "mouse" ? LineUnits : word == "click" ? LineClick : LinePixel;
    line->x = x;
    line->y = y;
  } else if (word == "press") {
    line->kind = LineButtons;
    line->x = 1;
    if (count == 1 && args[0] == "right") line->x = 2;
    else if (count == 1 && args[0] == "middle") line->x = 4;
    else if (count != 0) return bad("press takes nothing, right or middle");
  } else if (word == "release") {
    if (count != 0) return bad("release takes nothing");
    line->kind = LineButtons;
  } else if (word == "key") {
    if (count != 1) return bad("key needs one key name");
    int w = KeyWordOfName(std::string(args[0]));
    if (w < 0) return bad("unknown key '" + std::string(args[0]) + "'");
    line->kind = LineKey;
    line->x = w;
    // The flags of the key's modifiers; only Ctrl+Shift+letter has a name that needs them.
    line->y = std::string(args[0]).compare(0, 11, "Ctrl-Shift-") == 0 ? FlagCtrl | FlagLeftShift : 0;
  } else if (word == "type") {
    size_t start = text.find("type") + 4;
    if (start >= text.size() || (text[start] != ' ' && text[start] != '\t')) return bad("type needs a text");
    line->kind = LineText;
    line->rest = text.substr(start + 1);
    bool some = false;
    for (size_t i = 0; i < line->rest.size() && !some;)
      some = NextCp866(line->rest.data(), line->rest.size(), &i) >= 0;
    if (!some) return bad("type needs a text of code page 866 characters");
  } else if (word == "bytes") {
    if (count == 0) return bad("bytes needs hexadecimal bytes");
    line->kind = LineBytes;
    line->rest = text.substr(argsAt);
    size_t i = 0;
    for (std::string_view a = NextWord(line->rest, &i); !a.empty(); a = NextWord(line->rest, &i))
      if (ParseByte(a) < 0) return bad("bad byte '" + std::string(a) + "'");
  } else if (word == "shot") {
    size_t start = text.find_first_not_of(" \t", text.find("shot") + 4);
    if (start == std::string_view::npos) return bad("shot needs a file name");
    line->kind = LineShot;
    line->rest = text.substr(start);
  } else if (word == "close") {
    if (count != 0) return bad("close takes nothing");
    line->kind = LineClose;
  } else {
    return bad("unknown line '" + std::string(word) + "'");
  }
  return true;
}

// The line at NextOffset; moves NextOffset and NextNumber past it. False at the script's end.
static bool TakeLine(std::string_view* text) {
  if (NextOffset >= Script.size()) return false;
  size_t end = Script.find('\n', NextOffset);
  if (end == std::string::npos) end = Script.size();
  *text = std::string_view(Script).substr(NextOffset, end - NextOffset);
  NextOffset = end + 1;
  ++NextNumber;
  return true;
}

// Checks every line of the text, then keeps it as the script to run.
static bool KeepScript(std::string* text, std::string* error) {
  Script.clear();
  Script.swap(*text);
  NextOffset = 0;
  NextNumber = 0;
  std::string_view line;
  ScriptLine parsed;
  while (TakeLine(&line)) {
    if (!ParseLine(line, NextNumber, &parsed, error)) {
      std::string().swap(Script);
      NextOffset = 0;
      return false;
    }
  }
  NextOffset = 0;
  NextNumber = 0;
  return true;
}

bool LoadScriptText(const std::string& text, std::string* error) {
  std::string copy = text;
  return KeepScript(&copy, error);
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
  // A file's text is read into room of its size: the script costs its size once.
  if (S_ISREG(st.st_mode) && st.st_size > 0)
    text.reserve(std::min(static_cast<size_t>(st.st_size), MaxScriptBytes) + 1);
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
  return KeepScript(&text, error);
}

static void TakeShot(std::string_view file, int number) {
  std::string bits;
  int w, h;
  RenderScreenBits(&bits, &w, &h);
  std::string error, path(file);
  if (!WritePng(path.c_str(), reinterpret_cast<const uint8_t*>(bits.data()), w, h, &error)) {
    fprintf(stderr, "zerik: line %d: cannot write the shot %s: %s\n", number, path.c_str(), error.c_str());
    EndProgram(ExitScriptProblem);
  }
}

static void Push(InputEventType type, int x, int y, uint16_t word, int batch) { PushEvent(type, x, y, word, batch); }

// The keys of a bytes line: 00 and the byte after it make one extended key, as the console reads them.
static void PushBytes(std::string_view bytes, int batch) {
  size_t at = 0;
  for (std::string_view a = NextWord(bytes, &at); !a.empty(); a = NextWord(bytes, &at)) {
    int b = ParseByte(a);
    std::string_view next;
    if (b == 0 && !(next = NextWord(bytes, &at)).empty())
      Push(EventKey, 0, 0, static_cast<uint16_t>(ParseByte(next) << 8), batch);
    else
      Push(EventKey, 0, 0, static_cast<uint16_t>(b), batch);
  }
}

// The events of the next line that has any, shots taken on the way; false at the script's end.
static bool ScriptPump() {
  std::string_view text;
  while (TakeLine(&text)) {
    ScriptLine line;
    std::string error;
    ParseLine(text, NextNumber, &line, &error);
    if (line.kind == LineBlank) continue;
    int batch = BatchCounter++;
    int x, y;
    switch (line.kind) {
      case LineBlank: break;
      case LineShot: TakeShot(line.rest, NextNumber); continue;
      case LineUnits:
      case LineClick:
        // Drawing units with y upward: the driver reports y = RangeY - Y.
        Push(EventMouseUnits, line.x, DriverRangeMaxY() - line.y, 0, batch);
        if (line.kind == LineClick) {
          Push(EventButtons, 1, 0, 0, batch);
          Push(EventButtons, 0, 0, 0, batch);
        }
        break;
      case LinePixel:
        PixelToDriverExact(line.x, line.y, &x, &y);
        Push(EventMouseUnits, x, y, 0, batch);
        break;
      case LineButtons: Push(EventButtons, line.x, 0, 0, batch); break;
      case LineKey: Push(EventKey, line.y, 0, static_cast<uint16_t>(line.x), batch); break;
      case LineText:
        // A key a byte at most for each byte of the text, but for the rare NUL.
        ReserveKeys(line.rest.size());
        for (size_t i = 0; i < line.rest.size();) {
          int c = NextCp866(line.rest.data(), line.rest.size(), &i);
          if (c >= 0) Push(EventKey, 0, 0, static_cast<uint16_t>(c), batch);
        }
        break;
      case LineBytes:
        ReserveKeys(line.rest.size());
        PushBytes(line.rest, batch);
        break;
      case LineClose: Push(EventClose, 0, 0, 0, batch); break;
    }
    return true;
  }
  return false;
}

static bool ScriptOpen(std::string*) { return true; }
static void ScriptPresent() {}

const Backend ScriptBackend = {ScriptOpen, ScriptPump, ScriptPresent};
