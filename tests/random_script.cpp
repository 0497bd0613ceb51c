#include "tests/random_script.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/drawing_file.h"
#include "tests/support.h"

namespace {


const std::vector<std::string> KeyNames = {
    "Esc", "Enter", "Backspace", "Tab", "Space", "Left", "Right", "Up", "Down", "Home", "End", "PgUp",
    "PgDn", "Ins", "Del", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Ctrl-A", "Ctrl-B", "Ctrl-D", "Ctrl-E", "Ctrl-F", "Ctrl-G", "Ctrl-H", "Ctrl-I", "Ctrl-J", "Ctrl-K",
    "Ctrl-L", "Ctrl-M", "Ctrl-N", "Ctrl-O", "Ctrl-P", "Ctrl-Q", "Ctrl-R", "Ctrl-S", "Ctrl-T", "Ctrl-U",
    "Ctrl-V", "Ctrl-W", "Ctrl-X", "Ctrl-Y", "Ctrl-Z", "y", "Y", "n", "N", "q", "0", "7", "-", ",",
    ";", "#", "Ж", "я", "Ё"};

// Characters of typed texts: no '/' and no '.', so a typed file name stays in the working directory.
const std::vector<std::string> TextChars = {
    "a", "b", "c", "x", "y", "n", "Z", "0", "1", "2", "5", "9", "-", "+", "e", ",", ";", ":", "!", "?",
    "(", ")", "*", "%", "'", "\"", "\\", "~", "Ж", "ш", "Я", "ё", "№", "░", "║", " "};

const std::vector<std::string> ReadNames = {"a", "big", "sub", "nofile", "b", "c"};
const std::vector<std::string> WriteNames = {"b", "c", "b", "c", "sub"};  // "a" stays as made
const std::vector<std::string> Numbers = {"0",  "1",  "2",  "3",   "5",     "8",    "20",  "40",    "90",
                                          "-90", "360", "-1", "720", "32767", "1e30", "nan", "-inf", "1,5",
                                          "x",  "12345678901234567890"};

struct Writer {
  Random rnd;
  std::string text;
  int events = 0;

  void Line(const std::string& line, int count) {
    text += line;
    text += '\n';
    events += count;
  }
  // The pointer never rests in the pixel rows 48 to 63 of the menu row Выход, whatever the column
  // (a menu press takes the row of its release point), so that a session is not cut short; the
  // band is wider in units to leave room for the arrow keys.
  int OffBand(int y) { return y >= 1270 && y <= 1395 ? (rnd.Chance(50) ? 1260 : 1405) : y; }
  void Mouse(int x, int y) {
    y = OffBand(y);
    Line("mouse " + std::to_string(x) + " " + std::to_string(y), 1);
  }
  void Pixel(int px, int py) {
    if (py >= 44 && py <= 65) py = rnd.Chance(50) ? 40 : 66 + rnd.Below(3);
    Line("pixel " + std::to_string(px) + " " + std::to_string(py), 1);
  }
  void Press() {
    int b = rnd.Below(10);
    Line(b < 8 ? "press" : b == 8 ? "press right" : "press middle", 1);
  }
  void Release() { Line("release", 1); }
  void Key(const std::string& name) { Line("key " + name, 1); }
  void Type(const std::string& utf8) { Line("type " + utf8, static_cast<int>(Cp866(utf8).size())); }

  int Coordinate(int lo, int hi) {
    if (rnd.Chance(3)) {
      static const std::vector<int> far = {-999999, 999999, -32769, -32768, 32767, 32768, 65535, 0, -1};
      return rnd.Pick(far);
    }
    return rnd.Between(lo, hi);
  }
  void MouseAnywhere() { Mouse(Coordinate(-300, 2300), Coordinate(-300, 1800)); }
  void MouseInArea() { Mouse(rnd.Between(300, 2000), rnd.Between(40, 1500)); }
  void PixelAnywhere() {
    if (rnd.Chance(40)) Pixel(rnd.Between(-5, 112), rnd.Between(-5, 200));  // menu and selection panel
    else Pixel(rnd.Between(-20, 660), rnd.Between(-20, 500));
  }
  void ClickInArea() {
    MouseInArea();
    Press();
    Release();
  }
  void PanelClick(int row) {
    if (row == 3) Key("Home");  // no arrow-key offset carries the press up into the menu row Выход
    Pixel(rnd.Between(0, 99), 5 + 16 * row + rnd.Between(1, 15));
    Press();
    Release();
  }
  // Objects that may be on the drawing: those of file "a" and the lines this session drew.
  struct Line4 {
    int x1, y1, x2, y2;
  };
  std::vector<Line4> segments = {{400, 100, 800, 600}, {1200, 1200, 1800, 1200}, {600, 300, 600, 900}};
  std::vector<std::pair<int, int>> anchors = {{1500, 1000}, {700, 700}};

  void Drag() {
    MouseInArea();
    Press();
    for (int i = rnd.Below(4); i > 0; --i) rnd.Chance(80) ? MouseInArea() : MouseAnywhere();
    Release();
  }
  void DrawnLine() {
    Line4 l{rnd.Between(360, 1980), OffBand(rnd.Between(60, 1480)), rnd.Between(360, 1980), OffBand(rnd.Between(60, 1480))};
    Mouse(l.x1, l.y1);
    Press();
    Mouse(l.x2, l.y2);
    Release();
    if (segments.size() < 20) segments.push_back(l);
  }
  // Picks an object, chooses a row of the selection panel, and for a segment a handle, a drag
  // and the closing press; for a text the place it goes to.
  void EditObject() {
    bool pickText = rnd.Chance(30);
    const Line4 seg = rnd.Pick(segments);
    const std::pair<int, int> anchor = rnd.Pick(anchors);
    if (pickText) Mouse(anchor.first + rnd.Between(-20, 20), anchor.second + rnd.Between(-20, 20));
    else Mouse((seg.x1 + seg.x2) / 2 + rnd.Between(-2, 2), (seg.y1 + seg.y2) / 2 + rnd.Between(-2, 2));
    Press();
    Release();
    if (rnd.Chance(10)) Key("Esc");
    PanelClick(rnd.Below(4));
    if (pickText) {
      ClickInArea();
      return;
    }
    int h = rnd.Below(3);
    if (h == 0) Mouse(seg.x1, seg.y1);
    else if (h == 1) Mouse(seg.x2, seg.y2);
    else Mouse((seg.x1 + seg.x2) / 2, (seg.y1 + seg.y2) / 2);
    Press();
    Release();
    for (int i = rnd.Between(0, 5); i > 0; --i) {
      int k = rnd.Below(10);
      if (k < 6) MouseInArea();
      else if (k < 8) Key(rnd.Pick(std::vector<std::string>{"Left", "Right", "Up", "Down", "Home"}));
      else MouseAnywhere();
    }
    Press();
    Release();
  }
  std::string RandomText(int maxLength) {
    std::string t;
    for (int i = rnd.Between(1, maxLength); i > 0; --i) t += rnd.Pick(TextChars);
    if (t[0] == ' ') t[0] = 'a';  // `type` takes the text after one blank
    return t;
  }
  void Bytes() {
    std::string line = "bytes";
    int count = 0;
    for (int i = rnd.Between(1, 6); i > 0; --i) {
      char hex[8];
      if (rnd.Chance(25)) {
        // An extended key; scan code 80h would be Ctrl-Break.
        int scan;
        do scan = rnd.Below(256); while (scan == 0x80);
        snprintf(hex, sizeof hex, " 00 %02X", scan);
      } else {
        int b;
        do b = rnd.Between(1, 255); while (b == '/' || b == '.');
        snprintf(hex, sizeof hex, " %02X", b);
      }
      line += hex;
      ++count;
    }
    Line(line, count);
  }
  void Answer(const std::vector<std::string>& choices) {
    if (rnd.Chance(85)) Key(rnd.Pick(choices));
  }
  void TypeNumberAndEnter() {
    if (rnd.Chance(90)) Type(rnd.Pick(Numbers));
    if (rnd.Chance(90)) Key(rnd.Chance(90) ? "Enter" : "Esc");
  }

  void MenuCommand(int row) {
    if (rnd.Chance(50)) Key("Esc");  // leaves most waits, so that the click reaches the menu
    text += MenuClick(row);
    events += 3;
    if (rnd.Chance(25)) return;  // whatever comes next answers the command
    switch (row) {
      case 0:
        if (rnd.Chance(90)) Type(rnd.Chance(6) ? "big" : rnd.Chance(50) ? "a" : rnd.Pick(ReadNames));
        Key(rnd.Chance(90) ? "Enter" : "Esc");
        Answer({"Esc", "Esc", "y", "Enter"});
        break;
      case 1:
        if (rnd.Chance(90)) Type(rnd.Pick(WriteNames));
        Key(rnd.Chance(90) ? "Enter" : "Esc");
        Answer({"y", "Y", "n", "N", "Esc", "q"});
        break;
      case 2:
        Answer({"y", "n", "N", "Esc", "Esc"});
        if (rnd.Chance(30)) {
          Type(rnd.Pick(WriteNames));
          Key("Enter");
          Answer({"y", "n"});
        }
        break;
      case 5: {
        int ax = rnd.Between(300, 2000), ay = OffBand(rnd.Between(40, 1500));
        Mouse(ax, ay);
        Press();
        Release();
        if (anchors.size() < 20) anchors.push_back({ax, ay});
        if (rnd.Chance(90)) Type(RandomText(rnd.Chance(10) ? 95 : 12));
        Answer({"Enter", "Enter", "Esc", "Backspace"});
        break;
      }
      case 6:
        if (rnd.Chance(70)) {
          EditObject();
        } else {
          ClickInArea();
          if (rnd.Chance(30)) Key("Esc");
          PanelClick(rnd.Below(4));
          for (int i = rnd.Between(1, 4); i > 0; --i) rnd.Chance(50) ? ClickInArea() : MouseInArea();
        }
        break;
      case 8:
        TypeNumberAndEnter();
        TypeNumberAndEnter();
        ClickInArea();
        ClickInArea();
        break;
      case 10:
        ClickInArea();
        ClickInArea();
        TypeNumberAndEnter();
        break;
      default:
        break;
    }
  }

  void Step() {
    int k = rnd.Below(100);
    if (k < 18) MouseAnywhere();
    else if (k < 30) PixelAnywhere();
    else if (k < 37) Press();
    else if (k < 44) Release();
    else if (k < 47) Drag();
    else if (k < 52) DrawnLine();
    else if (k < 60) {
      PixelAnywhere();
      Press();
      Release();
    } else if (k < 70) {
      // Esc and Enter end most waits, so they come more often than the other keys.
      Key(rnd.Chance(15) ? "Esc" : rnd.Chance(10) ? "Enter" : rnd.Chance(3) ? "Home" : rnd.Pick(KeyNames));
    }
    else if (k < 75) Type(RandomText(20));
    else if (k < 82) Bytes();
    else if (k < 86) MenuCommand(6);
    else if (k < 99) {
      int row;
      do row = rnd.Below(13); while (row == 3);
      MenuCommand(row);
    } else Line("shot s.png", 0);
  }
};

}  // namespace

RandomSession MakeRandomSession(uint64_t seed, int events) {
  Writer w;
  w.rnd.state = seed * 0x2545F4914F6CDD1Dull + 1;
  w.Key("Enter");
  if (w.rnd.Chance(50)) {
    w.text += MenuClick(0);
    w.events += 3;
    w.Type("a");
    w.Key("Enter");
  }
  while (w.events < events) w.Step();
  w.Line("shot end.png", 0);  // taken only when every event before it was read
  int end = w.rnd.Below(10);
  if (end < 4) {
    w.MenuCommand(3);
    w.Key("n");
  } else if (end < 6) {
    w.Line("close", 1);
    w.Key("n");
  }
  return {w.text, w.events};
}

void MakeSessionFiles(const std::string& dir, int bigSegments) {
  const std::string& header = VgaHeader;
  WriteFileBytes(dir + "/a", header + "LT;PU;PA400,100;PD;PA800,600;\r\nLT;PU;PA1200,1200;PD;PA1800,1200;\r\n" +
                                 "LT;PU;PA600,300;PD;PA600,900;\r\nPU;PA1500,1000;LBW\x03;\r\n" +
                                 "PU;PA700,700;LB\x93\xa7\xa5\xab\x03;\r\n");
  std::string big = header;
  for (int i = 0; i < bigSegments; ++i)
    big += "LT;PU;PA" + std::to_string(360 + i % 1600) + "," + std::to_string(60 + (i * 7) % 1400) + ";PD;PA" +
           std::to_string(400 + (i * 13) % 1580) + "," + std::to_string(50 + (i * 3) % 1440) + ";\r\n";
  for (int i = 0; i < 1000; ++i)
    big += "PU;PA" + std::to_string(360 + (i * 37) % 1600) + "," + std::to_string(60 + (i * 11) % 1400) + ";LBt" +
           std::to_string(i) + "\x03;\r\n";
  WriteFileBytes(dir + "/big", big);
  mkdir((dir + "/sub").c_str(), 0755);
}
