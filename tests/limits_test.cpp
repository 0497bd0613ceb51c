// The limits, through the real program: full tables, a file far beyond them, megabyte lines,
// random bytes, names that cannot be opened and a name longer than its box. Each gives its
// message or result, and the drawing stays as it was (saved afterwards and compared).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/reader_model.h"
#include "platform/cp866.h"
#include "tests/question_box.h"
#include "tests/random_script.h"
#include "tests/support.h"

namespace {

const std::string Drawn = "LT;PU;PA400,100;PD;PA800,600;\r\n";  // what Drag(400, 100, 800, 600) stores
const std::string SegmentsFull = CP866("Таблица отрезков заполнена.");
const std::string StringsFull = CP866("Таблица строк заполнена.");
const std::string OpenFailed = CP866(" Нельзя открыть файл; нажмите Esc.");

// The megabyte files take longer than other runs.
const int LongRun = 120;

// The megabyte files are large: a passing test leaves no copies behind.
void RemoveWhenPassed(const RunResult& r) {
  std::error_code ignored;
  if (!::testing::Test::HasFailure()) std::filesystem::remove_all(r.dir, ignored);
}

// Pixels in which two shots differ outside the given rectangle; -1 when their sizes differ.
int DifferencesOutside(const Image& a, const Image& b, int left, int top, int right, int bottom) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return -1;
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (x < left || x > right || y < top || y > bottom) n += a.At(x, y) != b.At(x, y);
  return n;
}

// Segment i of the long files: two different ends, the smaller first, all over the drawing area.
std::string NthSegment(int i) {
  int x1 = 360 + i % 800, y1 = 60 + (i * 7) % 1400;
  return HpglSegment(x1, y1, x1 + 1 + (i * 13) % 800, 50 + (i * 3) % 1440);
}

TEST(Limits, FullTablesRefuseEveryCommandAndKeepTheDrawing) {
  std::string full = VgaHeader;
  for (int i = 0; i < FullSegments; ++i) full += NthSegment(i);
  for (int i = 0; i < FullStrings; ++i) full += HpglText(360 + (i * 37) % 1600, 60 + (i * 11) % 1400, "t" + std::to_string(i));
  RunResult r = RunWithFiles({{"full.plt", full}},
                        Start + ReadCommand("full.plt") + MenuClick(9) + ShotAt("ref.png", 1000, 750) +
                        Drag(1000, 200, 1500, 300) + "shot line.png\n" +
                        MenuClick(5) + "click 1000 700\ntype x\nkey Enter\nshot text.png\n" +
                        MenuClick(8) + "type 90\nkey Enter\ntype 3\nkey Enter\nclick 1000 700\nclick 1200 700\nshot arc.png\n" +
                        MenuClick(10) + "click 600 600\nclick 900 900\ntype 40\nkey Enter\nshot arrow.png\n" +
                        MenuClick(9) + ShotAt("end.png", 1000, 750) + WriteCommand("out.plt") + ExitCommand(), LongRun,
                        SmallTables);
  // The refusals left the drawing unchanged and unmodified: the exit asked nothing.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), full);
  EXPECT_TRUE(StatusShows(ShotOf(r, "line.png"), SegmentsFull));
  EXPECT_TRUE(StatusShows(ShotOf(r, "text.png"), StringsFull));
  EXPECT_TRUE(StatusShows(ShotOf(r, "arc.png"), SegmentsFull));
  EXPECT_TRUE(StatusShows(ShotOf(r, "arrow.png"), SegmentsFull));
  // Redrawn from the tables, the screen is what it was before the refused commands.
  Image ref = ShotOf(r, "ref.png"), end = ShotOf(r, "end.png");
  ASSERT_GT(ref.width, 0);
  EXPECT_EQ(ref.grey, end.grey);
  RemoveWhenPassed(r);
}

TEST(Limits, HundredThousandSegmentLinesKeepTheFirstThatFit) {
  std::string file = VgaHeader, kept = VgaHeader + Drawn;
  for (int i = 0; i < 100000; ++i) {
    std::string line = NthSegment(i);
    file += line;
    if (i < FullSegments - 1) kept += line;
  }
  file += HpglText(1500, 1000, "after");
  kept += HpglText(1500, 1000, "after");
  RunResult r = RunWithFiles({{"many.plt", file}}, Start + Drag(400, 100, 800, 600) + ReadCommand("many.plt") +
                                                  "shot s.png\n" + WriteCommand("out.plt") + ExitCommand(), LongRun,
                             SmallTables);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string out = ReadFileBytes(r.dir + "/out.plt");
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, 1u + static_cast<size_t>(FullSegments) + 1u);
  EXPECT_EQ(out, kept);
  EXPECT_TRUE(StatusShows(ShotOf(r, "s.png"), SegmentsFull));
  RemoveWhenPassed(r);
}

struct LongLineCase {
  const char* name;
  std::string file;
  std::string stored;  // record lines the tables hold after the drawn segment
};

TEST(Limits, MegabyteLinesAreReadOrSkippedAsTheRulesSay) {
  std::string mb, flat;  // a megabyte of text with line feeds in it, and one without
  for (int i = 0; i < (1 << 20); ++i) {
    mb += static_cast<char>(i % 997 == 996 ? '\n' : 'a' + i % 26);
    flat += static_cast<char>('a' + i % 26);
  }
  std::string first100 = mb.substr(0, 100);
  const std::string seg = HpglSegment(10, 20, 30, 40), next = HpglText(500, 800, "next");
  const std::vector<LongLineCase> cases = {
      {"TextWithItsTerminator", VgaHeader + HpglText(400, 700, mb) + next, HpglText(400, 700, first100) + next},
      {"TextRunningToTheEnd", VgaHeader + "PU;PA400,700;LB" + mb, HpglText(400, 700, first100)},
      {"HeaderLine", flat + "\r\n" + seg + next, seg + next},
      {"JunkAfterASegment", VgaHeader + "LT;PU;PA10,20;PD;PA30,40;" + flat + "\r\n" + HpglSegment(50, 60, 70, 80),
       seg + HpglSegment(50, 60, 70, 80)},
  };
  for (const LongLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunWithFiles({{"long.plt", c.file}}, Start + Drag(400, 100, 800, 600) + ReadCommand("long.plt") +
                                                      WriteCommand("out.plt") + ExitCommand(), LongRun);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Drawn + c.stored);
    RemoveWhenPassed(r);
  }
}


std::string Noise(Random* rnd, size_t size) {
  std::string s;
  for (size_t i = 0; i < size; ++i) s += static_cast<char>(rnd->Below(256));
  return s;
}

// A number as a file may hold it: blanks or line feeds in front, a sign, leading zeros.
std::string LooseNumber(Random* rnd) {
  static const std::vector<std::string> fronts = {"", "", "", " ", "\t", "\n", " \r\n "};
  static const std::vector<std::string> signs = {"", "", "", "-", "+"};
  std::string zeros(static_cast<size_t>(rnd->Below(8) == 0 ? rnd->Below(4) : 0), '0');
  return fronts[static_cast<size_t>(rnd->Below(7))] + signs[static_cast<size_t>(rnd->Below(5))] + zeros +
         std::to_string(rnd->Below(rnd->Below(400) == 0 ? 40000 : 2500));
}

// Segment lines, then text lines, of every shape the reader takes, and now and then a piece
// that ends the reading (a blank before a command, a stray byte, a number beyond 16 bits).
std::string RecordLines(Random* rnd, int segments, int texts) {
  static const std::vector<std::string> ends = {";\r\n", ";\r\n", "\r\n", ";SP1;junk\r\n", ";\n", ";\r\r\n"};
  std::string s;
  for (int i = 0; i < segments; ++i) {
    if (rnd->Below(1500) == 0) s += rnd->Below(2) ? " " : std::string(1, static_cast<char>(rnd->Below(256)));
    s += "LT;PU;PA" + LooseNumber(rnd) + "," + LooseNumber(rnd) + ";PD;PA" + LooseNumber(rnd) + "," +
         LooseNumber(rnd) + ends[static_cast<size_t>(rnd->Below(6))];
  }
  for (int i = 0; i < texts; ++i) {
    if (rnd->Below(1500) == 0) s += rnd->Below(2) ? " " : std::string(1, static_cast<char>(rnd->Below(256)));
    std::string label = Noise(rnd, static_cast<size_t>(rnd->Below(130)));
    for (char& c : label)
      if (c == '\x1A' && rnd->Below(20)) c = 'z';  // mostly kept from ending the data
    s += "PU;PA" + LooseNumber(rnd) + "," + LooseNumber(rnd) + ";LB" + label + "\x03;\r\n";
  }
  return s;
}

// The file the writer makes of the drawn segment followed by what the reading rules store.
std::string ExpectedAfterReading(const std::string& file) {
  ModelRead m = ModelReadFile(file, 1, 0);
  std::string out = VgaHeader + Drawn;
  for (const ModelSegment& s : m.segments) out += HpglSegment(s.x1, s.y1, s.x2, s.y2);
  for (const ModelText& t : m.texts) out += Crlf("PU;PA" + std::to_string(t.x) + "," + std::to_string(t.y) + ";LB" + t.text + "\x03;\n");
  return out;
}

TEST(Limits, RandomBytesReadAsTheRulesSay) {
  struct Flavour {
    const char* name;
    std::string file;
  };
  std::vector<Flavour> flavours;
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    Random rnd{seed};
    flavours.push_back({"noise", Noise(&rnd, 65536)});
    flavours.push_back({"noise after a header", VgaHeader + Noise(&rnd, 65536)});
    flavours.push_back({"record lines", VgaHeader + RecordLines(&rnd, 400, 200)});
  }
  int recordsFound = 0;
  for (const Flavour& f : flavours) {
    SCOPED_TRACE(f.name);
    ModelRead m = ModelReadFile(f.file, 1, 0);
    recordsFound += static_cast<int>(m.segments.size() + m.texts.size());
    RunResult r = RunWithFiles({{"noise.plt", f.file}}, Start + Drag(400, 100, 800, 600) + ReadCommand("noise.plt") +
                                                       WriteCommand("out.plt") + ExitCommand(), LongRun);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), ExpectedAfterReading(f.file));
  }
  // The record lines make real records, so the comparison above is more than the drawn segment.
  EXPECT_GT(recordsFound, 100);
}

// Opening fails: the message stays through other keys until Esc, then screen and drawing are as before.
void ExpectRefusedUntilEsc(const std::string& name, int row, const std::string& prepare = "",
                           const std::vector<std::string>& env = {}) {
  SCOPED_TRACE(name);
  std::string dir = MakeTempDir();
  chmod(dir.c_str(), 0777);
  if (!prepare.empty()) {
    int made = system(("cd '" + dir + "' && " + prepare).c_str());
    ASSERT_EQ(made, 0) << prepare;
  }
  RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + MenuPoint(row) + "shot before.png\n" + MenuClick(row) +
                             Typed(name) + "shot m1.png\nkey y\nkey Enter\nshot m2.png\nkey Esc\nshot after.png\n" +
                             WriteCommand("out.plt") + ExitCommand(),
                         env, dir, 15);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QuestionShown(ShotOf(r, "m1.png"), OpenFailed));
  EXPECT_TRUE(QuestionShown(ShotOf(r, "m2.png"), OpenFailed));
  Image before = ShotOf(r, "before.png");
  ASSERT_GT(before.width, 0);
  EXPECT_EQ(before.grey, ShotOf(r, "after.png").grey);
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Drawn);
}

TEST(Limits, DirectoriesAndMissingPlacesCannotBeOpened) {
  for (int row : {0, 1}) {
    SCOPED_TRACE(row == 0 ? "reading" : "writing");
    ExpectRefusedUntilEsc("sub", row, "mkdir sub");
    ExpectRefusedUntilEsc("sub/", row, "mkdir sub");
    ExpectRefusedUntilEsc("nodir/x", row);
  }
  ExpectRefusedUntilEsc("missing", 0);
}

TEST(Limits, UnreadableFileCannotBeOpened) {
  // Mode 000 does not keep root from reading: as root the program runs as the user nobody.
  std::vector<std::string> env;
  if (geteuid() == 0) env.push_back("@uid=65534");
  ExpectRefusedUntilEsc("locked", 0, "printf 'IN;\\r\\nLT;PU;PA1,2;PD;PA3,4;\\r\\n' > locked && chmod 000 locked",
                        env);
}

// Files that never end or never open: the reader must not wait on them for ever.
TEST(Limits, EndlessAndBlockingFilesAreRefused) {
  ExpectRefusedUntilEsc("/dev/zero", 0);
  ExpectRefusedUntilEsc("pipe", 0, "mkfifo pipe");
}

TEST(Limits, NameOfNinetyNineCharactersStopsAtItsBox) {
  std::string name99;
  for (int i = 0; i < 99; ++i) name99 += static_cast<char>('a' + i % 26);
  std::string name55 = name99.substr(0, 55);
  RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + MenuPoint(1) + "shot before.png\n" + MenuClick(1) +
                         "type " + name99.substr(0, 54) + "\nshot typing.png\ntype " + name99.substr(54, 1) +
                         "\nshot stopped.png\ntype " + name99.substr(55) + "\nkey Enter\nshot rest.png\n" +
                         MenuClick(0) + "type " + name99 + "\nkey Enter\n" + WriteCommand("out.plt") + ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  // The 55th character ended the input: the file has the first 55 characters as its name.
  EXPECT_EQ(ReadFileBytes(r.dir + "/" + name55), VgaHeader + Drawn);
  for (size_t n = 56; n <= 99; ++n) EXPECT_FALSE(FileExists(r.dir + "/" + name99.substr(0, n))) << n;
  Image before = ShotOf(r, "before.png"), typing = ShotOf(r, "typing.png");
  ASSERT_GT(before.width, 0);
  // The 54 characters stand after the prompt; the text cursor touches the last cell.
  EXPECT_TRUE(TextAt(typing, 104 + 11 * 8, 30, name99.substr(0, 53)));
  // Box gone, the characters after it went to the main loop, which has no use for them. The
  // 55th character's cell, columns 624 to 631, reaches past the box's saved strip (to 629).
  EXPECT_EQ(DifferencesOutside(before, ShotOf(r, "stopped.png"), 630, 23, 631, 30), 0);
  EXPECT_EQ(DifferencesOutside(before, ShotOf(r, "rest.png"), 630, 23, 631, 30), 0);
  // Reading with the same long name reads that file: the segment twice.
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Drawn + Drawn);
}

// Nothing a script sends is dropped: a line of thousands of keys reaches the program whole.
TEST(Limits, ScriptLinesOfThousandsOfKeysArriveWhole) {
  std::string right = "bytes", left = "bytes";
  for (int i = 0; i < 5000; ++i) right += " 00 4D";
  for (int i = 0; i < 4900; ++i) left += " 00 4B";
  RunResult r = RunZerik(Start + right + "\n" + left + "\n" + Drag(400, 500, 400, 700) + WriteCommand("out.plt") +
                         ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  // A hundred Right keys more than Left ones move the whole segment by a hundred units.
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + HpglSegment(500, 500, 500, 700));
}

// A script of the largest size, 64 MiB, nearly all of it one type line: it is read, checked and
// applied, and its keys come as one batch, the first of them answering the question of Выход.
TEST(Limits, ScriptOfSixtyFourMebibytesInOneTypeLineRuns) {
  std::string head = Start + Drag(400, 500, 400, 700) + WriteCommand("out.plt") + Drag(600, 500, 600, 700) +
                     ExitCommand() + "type n";
  std::string script = head + std::string((64u << 20) - head.size() - 1, 'a') + "\n";
  ASSERT_EQ(script.size(), 64u << 20);
  RunResult r = RunZerik(script);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + HpglSegment(400, 500, 400, 700));
  RemoveTree(r.dir);
}

// A script that is no file, or a device that never ends, is refused at once.
TEST(Limits, ScriptThatIsADirectoryOrADeviceIsRefused) {
  std::string dir = MakeTempDir();
  for (const std::string& script : {dir, std::string("/dev/zero"), std::string("/dev/null/x")}) {
    SCOPED_TRACE(script);
    std::string out = dir + "/out", err = dir + "/err";
    std::string command = "timeout 20 " + std::string(ZERIK_BINARY) + " --script '" + script + "' >" + out +
                          " 2>" + err + " </dev/null";
    int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(ReadFileBytes(err).find("cannot read the script"), std::string::npos) << ReadFileBytes(err);
  }
}

}  // namespace

namespace {

// ZERIK_MAX_SEGMENTS lowers the segment table's limit to a number from 1 up; other values leave
// the limit as it is, and a reading of more than the old 8000 segments is then whole.
TEST(Limits, TheTablesLimitIsLoweredOnlyByANumberFromOneUp) {
  std::string file = VgaHeader;
  for (int i = 0; i < FullSegments + 1; ++i) file += NthSegment(i);
  const struct {
    const char* value;
    size_t kept;
  } cases[] = {{"5", 5}, {"1", 1}, {"0", FullSegments + 1}, {"-3", FullSegments + 1}, {"12x", FullSegments + 1},
               {"99999999999", FullSegments + 1}, {"", FullSegments + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    RunResult r = RunWithFiles({{"in.plt", file}}, Start + ReadCommand("in.plt") + "shot s.png\n" +
                                                       WriteCommand("out.plt") + ExitCommand() + "key n\n",
                               60, {std::string("ZERIK_MAX_SEGMENTS=") + c.value});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ParseDrawing(ReadFileBytes(r.dir + "/out.plt")).segments.size(), c.kept);
    EXPECT_EQ(StatusShows(ShotOf(r, "s.png"), SegmentsFull), c.kept <= static_cast<size_t>(FullSegments));
    RemoveWhenPassed(r);
  }
}

}  // namespace
