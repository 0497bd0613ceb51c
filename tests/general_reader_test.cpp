// Files of other programs: what the own reader takes nothing from is read as general HP-GL,
// fitted into the drawing area, said on the status line and left changed; own files stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "tests/drawing_file.h"
#include "tests/external_tools.h"
#include "tests/question_box.h"
#include "tests/support.h"

namespace {

const std::string Partial = CP866(" Файл прочитан не полностью.");
const std::vector<std::string> Headless = {"DISPLAY=", "WAYLAND_DISPLAY=", "ZERIK_ADAPTER=", "ZERIK_MOUSE="};
const std::string SaveQuestion = CP866("Сохранить чертеж? (Y/N/Esc): ");

std::string OtherProgram(int segments, int texts, const std::string& scale) {
  return std::string(CP866(" Файл другой программы: отрезков ")) + std::to_string(segments) + CP866(", строк ") +
         std::to_string(texts) + CP866(", масштаб ") + scale + ".";
}

// Чтение of in.plt into the empty drawing, then Запись of out.plt: the bytes saved.
std::string ReadAndSave(const std::string& file, RunResult* run = nullptr) {
  RunResult r = RunWithDrawing(file, Start + ReadDrawing() + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  if (run) *run = r;
  return ReadFileBytes(r.dir + "/out.plt");
}

struct FormCase {
  const char* name;
  std::string file;
  std::string stored;  // lines after the header, LF line ends
};

// Points inside the drawing area in the file's own units: the picture is taken one to one.
std::vector<FormCase> FormCases() {
  const std::string seg = "LT;PU;PA600,600;PD;PA900,700;\n";
  return {
      {"LowerCase", "in;pu600,600;pd900,700;", seg},
      {"NoSemicolons", "IN PU600,600PD900,700 PU PA1000,800 PD1200,900",
       seg + "LT;PU;PA1000,800;PD;PA1200,900;\n"},
      {"BlanksAsSeparators", "IN;PU 600 600;PD 900 700 1000 800;", seg + "LT;PU;PA900,700;PD;PA1000,800;\n"},
      {"LineEndsInsideAListAndATrailingComma", "IN;\r\nPU600,\r\n600;PD900,\n700,;\n", seg},
      {"SignedAndDecimalNumbers", "IN;PU+600.4,600;PD900,700.0;PR-300,-100.2;", seg + "LT;PU;PA600,600;PD;PA900,700;\n"},
      {"RelativePairs", "IN;PU600,600;PR;PD300,100,0,200;", seg + "LT;PU;PA900,700;PD;PA900,900;\n"},
      {"AbsolutePairsAfterPenDown", "IN;PD;PU600,600;PD;PA900,700,900,900;", seg + "LT;PU;PA900,700;PD;PA900,900;\n"},
      {"DotsAreDropped", "IN;PU600,600;PD;PD600,600;PD900,700;PU;PD;", seg},
      {"LabelWithDefaultTerminator", "IN;PU500,500;LBabc\x03;", "PU;PA500,500;LBabc\x03;\n"},
      {"TerminatorSetAndReset", "IN;DT*;PU500,500;LBhello*PU600,600;LBworld*DT;PU700,700;LBa*b\x03",
       "PU;PA500,500;LBhello\x03;\nPU;PA600,600;LBworld\x03;\nPU;PA700,700;LBa*b\x03;\n"},
      // Bytes that would end the saved label or the file's data are left out.
      {"LabelWithoutTheSavedFilesEndBytes", std::string("IN;DT*;PU500,500;LBa\x03" "b\x1A" "c\0d*", 27),
       "PU;PA500,500;LBabcd\x03;\n"},
      // Half a centimetre wide characters: a cell of 300 plotter units across, 800 up.
      {"LabelsGoOnByTheirCells", "IN;SI0.5,1;PU500,500;LBab\x03LBcd\x03PU500,500;CP2,1;LBe\x03",
       "PU;PA500,500;LBab\x03;\nPU;PA1100,500;LBcd\x03;\nPU;PA1100,1300;LBe\x03;\n"},
      {"LabelLinesBecomeTexts", "IN;SI0.5,0.25;PU500,700;LBone\r\ntwo\x03",
       "PU;PA500,700;LBone\x03;\nPU;PA500,500;LBtwo\x03;\n"},
      {"LabelBytesKept", "IN;PU500,500;LB" + std::string(CP866("чертеж")) + "\x03",
       "PU;PA500,500;LB" + std::string(CP866("чертеж")) + "\x03;\n"},
      {"LongLabelKeepsItsFirstHundredBytes", "IN;PU500,500;LB" + std::string(130, 'x') + "\x03",
       "PU;PA500,500;LB" + std::string(100, 'x') + "\x03;\n"},
      {"CommentIsNotExecuted", "IN;CO \"PU;PA400,400;PD;PA500,500;\";PU600,600;PD900,700;", seg},
      {"OtherInstructionsAreSkipped", "IN;SP1;LT;VS10;PW0.35;WU0;ZZ1,2,3;SI0.2,0.3;PU600,600;PD900,700;SP0;", seg},
      {"PclWrapper",
       "\x1B" "E\x1B%0BIN;PU600,600;PD900,700;\x1B%0A\x1B&l0H\x1B*b3W\x01\x02\x03\x1B*t300R\x1B" "E", seg},
      {"PlotterDeviceControl", "\x1B.(;\x1B.I81;;17:\x1B.N;19:IN;PU600,600;PD900,700;\x1B.)", seg},
      {"LeadingEtxAndSubstitute", "\x03\x1AIN;PU600,600;PD900,700;", seg},
      {"OneLineFile", "IN;SP1;PU600,600;PD900,700,1200,900;PU500,500;LBone line\x03;SP0;",
       seg + "LT;PU;PA900,700;PD;PA1200,900;\nPU;PA500,500;LBone line\x03;\n"},
      // 600 is 1200 at base 64, digits 48 and 18 ("o", then 191 + 18 ending the number).
      {"EncodedPolyline", "IN;PE<=o\xD1o\xD1W\xC8G\xC2\n\xBFO\xC5;", seg + "LT;PU;PA900,700;PD;PA900,900;\n"},
      {"EncodedPolylineSevenBit", "IN;PE7<=OD`OD`WqGe;", seg},
      {"EncodedPolylineFractionalBits", "IN;PE>\xC1<=_\xE4_\xE4o\xD1O\xC5;", seg},
      {"ArcThroughAPointCounterclockwise", "IN;PU1100,800;PD;AT1000,900,900,800,45;",
       "LT;PU;PA1071,871;PD;PA1100,800;\nLT;PU;PA1000,900;PD;PA1071,871;\nLT;PU;PA929,871;PD;PA1000,900;\n"
       "LT;PU;PA900,800;PD;PA929,871;\n"},
      {"ArcThroughAPointClockwise", "IN;PU1100,800;PD;AT1000,700,900,800,45;",
       "LT;PU;PA1071,729;PD;PA1100,800;\nLT;PU;PA1000,700;PD;PA1071,729;\nLT;PU;PA929,729;PD;PA1000,700;\n"
       "LT;PU;PA900,800;PD;PA929,729;\n"},
      {"RelativeArcThroughAPoint", "IN;PU1100,800;PD;RT-100,100,-200,0,45;",
       "LT;PU;PA1071,871;PD;PA1100,800;\nLT;PU;PA1000,900;PD;PA1071,871;\nLT;PU;PA929,871;PD;PA1000,900;\n"
       "LT;PU;PA900,800;PD;PA929,871;\n"},
      {"ArcThroughPointsOnALineIsALine", "IN;PU600,600;PD;AT750,650,900,700;", seg},
      {"EdgeRectangleLeavesThePen", "IN;PU600,600;EA900,700;PD1000,800;",
       "LT;PU;PA600,600;PD;PA900,600;\nLT;PU;PA900,600;PD;PA900,700;\nLT;PU;PA600,700;PD;PA900,700;\n"
       "LT;PU;PA600,600;PD;PA600,700;\nLT;PU;PA600,600;PD;PA1000,800;\n"},
      {"RelativeFilledRectangleIsItsOutline", "IN;PU600,600;RR300,100;",
       "LT;PU;PA600,600;PD;PA900,600;\nLT;PU;PA900,600;PD;PA900,700;\nLT;PU;PA600,700;PD;PA900,700;\n"
       "LT;PU;PA600,600;PD;PA600,700;\n"},
      {"Wedge", "IN;PU1000,800;EW100,0,90,45;",
       "LT;PU;PA1000,800;PD;PA1100,800;\nLT;PU;PA1071,871;PD;PA1100,800;\nLT;PU;PA1000,900;PD;PA1071,871;\n"
       "LT;PU;PA1000,800;PD;PA1000,900;\n"},
      {"ScaledToTheDrawingsOwnUnits", "IN;SC356,1987,50,1492;SR1.2,3.0;\npu600,600;pd900,700;", seg},
  };
}

TEST(GeneralReader, EachFormReadsAsItsPicture) {
  for (const FormCase& c : FormCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAndSave(c.file), VgaHeader + Crlf(c.stored));
  }
}

// Pictures outside the drawing area: one uniform scale, centred, proportions kept.
std::vector<FormCase> FitCases() {
  return {
      // Plotter units 0..1000 x 0..2000: 0,721 drawing units a plotter unit, centred across.
      {"PlotterUnitsTallPicture", "IN;PU0,0;PD1000,0,1000,2000;",
       "LT;PU;PA811,50;PD;PA1532,50;\nLT;PU;PA1532,50;PD;PA1532,1492;\n"},
      {"ScaleWithInputPoints", "IN;IP0,0,1000,2000;SC0,10,0,20;PU0,0;PD10,0,10,20;",
       "LT;PU;PA811,50;PD;PA1532,50;\nLT;PU;PA1532,50;PD;PA1532,1492;\n"},
      // Without IP, P1 and P2 stand 10000 x 7200 plotter units apart: the picture is wider than tall.
      {"ScaleWithoutInputPoints", "IN;SC0,100,0,100;PU0,0;PD100,100;", "LT;PU;PA356,184;PD;PA1987,1358;\n"},
      // Isotropic: one user unit is 50 plotter units both ways, the square centred in P1..P2.
      {"IsotropicScale", "IN;IP0,0,2000,1000;SC0,10,0,20,1;PU0,0;PD10,20;", "LT;PU;PA811,50;PD;PA1532,1492;\n"},
      // Seven parameters: the isotropic square at the right of P1..P2, beside a line in plotter units.
      {"IsotropicScaleAtTheRight", "IN;IP0,0,2000,1000;PU0,0;PD2000,0;SC0,10,0,20,1,100,0;PU0,0;PD10,20;",
       "LT;PU;PA356,363;PD;PA1987,363;\nLT;PU;PA1579,363;PD;PA1987,1179;\n"},
      // Type 2: P1 is the user origin, 90 and 50 plotter units a user unit.
      {"PointFactorScale", "IN;IP0,0,2000,1000;PU0,0;PD2000,0;SC0,90,0,50,2;PU0,0;PD10,20;",
       "LT;PU;PA356,363;PD;PA1987,363;\nLT;PU;PA356,363;PD;PA1090,1179;\n"},
      {"ScalingTurnedOff", "IN;SC0,1,0,1;SC;PU0,0;PD1000,0,1000,2000;",
       "LT;PU;PA811,50;PD;PA1532,50;\nLT;PU;PA1532,50;PD;PA1532,1492;\n"},
      // Turned a quarter counterclockwise: the tall picture lies on its side.
      {"Rotated", "IN;RO 90;PU0,0;PD1000,0,1000,2000;",
       "LT;PU;PA1987,363;PD;PA1987,1179;\nLT;PU;PA356,1179;PD;PA1987,1179;\n"},
      // A label's anchor belongs to the picture it is fitted with.
      {"LabelAnchorIsFitted", "IN;PU0,0;PD1000,0;PU1000,2000;LBtop\x03",
       "LT;PU;PA811,50;PD;PA1532,50;\nPU;PA1532,1492;LBtop\x03;\n"},
  };
}

TEST(GeneralReader, PicturesOutsideTheAreaAreFittedWhole) {
  for (const FormCase& c : FitCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAndSave(c.file), VgaHeader + Crlf(c.stored));
  }
}

struct Point {
  double x, y;
};

// The saved segments, each end as read back.
std::vector<SavedSegment> SegmentsOf(const std::string& saved) {
  SavedDrawing d = ParseDrawing(saved);
  EXPECT_TRUE(d.ok) << saved;
  return d.segments;
}

// Every end of every segment lies on the circle, within the rounding to whole units.
void ExpectOnCircle(const std::vector<SavedSegment>& segs, Point centre, double r) {
  for (const SavedSegment& s : segs) {
    EXPECT_NEAR(std::hypot(s.x1 - centre.x, s.y1 - centre.y), r, 1.0) << s;
    EXPECT_NEAR(std::hypot(s.x2 - centre.x, s.y2 - centre.y), r, 1.0) << s;
  }
}

TEST(GeneralReader, CirclesAndArcsAreChords) {
  // 30 degree chords; the pen is back at the centre afterwards, where the next line starts.
  std::vector<SavedSegment> circle = SegmentsOf(ReadAndSave("IN;PU1000,800;CI100,30;PD1000,700;"));
  ASSERT_EQ(circle.size(), 13u);
  EXPECT_EQ(circle.back(), Ordered(1000, 800, 1000, 700));
  circle.pop_back();
  ExpectOnCircle(circle, {1000, 800}, 100);
  EXPECT_EQ(circle.front(), Ordered(1100, 800, 1087, 850));

  // The default chord angle is 5 degrees.
  std::vector<SavedSegment> plain = SegmentsOf(ReadAndSave("IN;PU1000,800;CI200;"));
  EXPECT_EQ(plain.size(), 72u);
  ExpectOnCircle(plain, {1000, 800}, 200);

  // A quarter arc counterclockwise from the pen, in 10 degree chords, ends at 90 degrees.
  std::vector<SavedSegment> arc = SegmentsOf(ReadAndSave("IN;PU1100,800;PD;AA1000,800,90,10;"));
  ASSERT_EQ(arc.size(), 9u);
  ExpectOnCircle(arc, {1000, 800}, 100);
  EXPECT_EQ(arc.back(), Ordered(1017, 898, 1000, 900));

  // A relative centre, clockwise, then the pen goes on from the arc's end.
  std::vector<SavedSegment> rel = SegmentsOf(ReadAndSave("IN;PU1100,800;PD;AR-100,0,-180,45;PD900,600;"));
  ASSERT_EQ(rel.size(), 5u);
  EXPECT_EQ(rel.back(), Ordered(900, 800, 900, 600));
  rel.pop_back();
  ExpectOnCircle(rel, {1000, 800}, 100);

  // With the pen up an arc only moves the pen.
  EXPECT_EQ(SegmentsOf(ReadAndSave("IN;PU1100,800;AA1000,800,90;PD1000,1000;")),
            std::vector<SavedSegment>{Ordered(1000, 900, 1000, 1000)});
}

// Whatever the chord angle or the radius, a circle has a bounded number of chords.
TEST(GeneralReader, ChordCountIsBounded) {
  std::vector<SavedSegment> fine = SegmentsOf(ReadAndSave("IN;PU1000,800;CI500,0.0001;"));
  EXPECT_GT(fine.size(), 300u);
  EXPECT_LE(fine.size(), 1000u);
  RunResult r;
  std::vector<SavedSegment> huge =
      SegmentsOf(ReadAndSave("IN;PU0,0;CI1" + std::string(30, '0') + ",0.0001;", &r));
  EXPECT_GT(huge.size(), 300u);
  EXPECT_LE(huge.size(), 1000u);
  // The circle fills the area's height, centred.
  for (const SavedSegment& s : huge) {
    EXPECT_NEAR(std::hypot(s.x1 - 1171.5, s.y1 - 771), 721, 1.5) << s;
  }
}

// Polygon mode: the points between PM0 and PM2 are drawn by EP or FP, once, as their outline.
std::vector<FormCase> PolygonCases() {
  const std::string seg = "LT;PU;PA600,600;PD;PA900,700;\n";
  const std::string triangle =
      "LT;PU;PA600,600;PD;PA900,600;\nLT;PU;PA900,600;PD;PA900,900;\nLT;PU;PA600,600;PD;PA900,900;\n";
  return {
      // The pen down at PM2: the edge back to the first point closes the polygon.
      {"ClosedWithThePenDown", "IN;PU600,600;PM0;PD900,600,900,900;PM2;EP;", triangle},
      // A polyline: the pen lifted before PM2 leaves it open.
      {"LeftOpenWithThePenUp", "IN;PU600,600;PM0;PD900,600,900,900;PU;PM2;EP;",
       "LT;PU;PA600,600;PD;PA900,600;\nLT;PU;PA900,600;PD;PA900,900;\n"},
      {"AlreadyClosedGetsNoEdgeMore", "IN;PU600,600;PM0;PD900,600,900,900,600,600;PM2;EP;", triangle},
      {"OneEdgeIsDrawnOnce", "IN;PU600,600;PM0;PD900,700;PM2;EP;", seg},
      // Pen-up moves are not drawn; PM2 closes back to the polygon's first point.
      {"PenUpMovesAreNotDrawn", "IN;PU600,600;PM0;PD900,600;PU1000,1000;PD1100,1000;PM2;EP;",
       "LT;PU;PA600,600;PD;PA900,600;\nLT;PU;PA1000,1000;PD;PA1100,1000;\nLT;PU;PA600,600;PD;PA1100,1000;\n"},
      // PM1 closes a subpolygon; the next point starts the next one, the pen moving there up.
      {"SubpolygonsFilledAndEdgedAreDrawnOnce",
       "IN;PU600,600;PM0;PD900,600,900,900;PM1;PA1000,600;PD1200,600,1200,800;PM2;FP;EP;EP;",
       triangle + "LT;PU;PA1000,600;PD;PA1200,600;\nLT;PU;PA1200,600;PD;PA1200,800;\n"
                  "LT;PU;PA1000,600;PD;PA1200,800;\n"},
      {"FillAloneDrawsTheOutline", "IN;PU600,600;PM0;PD900,600,900,900;PM2;FP;", triangle},
      // A polygon never edged nor filled is not drawn, as on paper.
      {"NotOutlinedDrawsNothing", "IN;PU600,600;PM0;PD1000,1000;PM2;PU600,600;PD900,700;", seg},
      // The polygon is drawn where it lies, whatever the pen did in between.
      {"OutlinedLater", "IN;PU600,600;PM0;PD900,600,900,900;PM2;PU1500,1200;EP;", triangle},
      {"PolygonInstructionsOutsidePolygonModeDoNothing", "IN;EP;FP;PM1;PM2;PU600,600;PD900,700;EP;", seg},
      {"RectanglesAndWedgesAreNotTakenInPolygonMode",
       "IN;PU600,600;PM0;EA900,700;RR50,50;EW100,0,90;PD900,700;PU;PM2;EP;", seg},
      // IN and DF leave polygon mode and empty the buffer.
      {"InitializeEmptiesTheBuffer", "IN;PU600,600;PM0;PD1000,1000;IN;PU600,600;PD900,700;EP;", seg},
      {"DefaultsEmptyTheBuffer", "IN;PU600,600;PM0;PD1000,1000;DF;PU600,600;PD900,700;EP;", seg},
      {"LowerCaseAndNoSemicolons", "in pu600,600 pm0 pd900,600,900,900 pm2 ep", triangle},
      // PM0 inside polygon mode starts the polygon again from the pen's place.
      {"StartedAgain", "IN;PU600,600;PM0;PD1000,1000;PM0;PD900,700;PM2;EP;", "LT;PU;PA900,700;PD;PA1000,1000;\n"},
  };
}

TEST(GeneralReader, PolygonModeDrawsTheOutline) {
  for (const FormCase& c : PolygonCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAndSave(c.file), VgaHeader + Crlf(c.stored));
  }
}

// A circle in polygon mode is a subpolygon of its own: its chords, and no edge to its centre.
TEST(GeneralReader, CircleInPolygonModeIsItsChords) {
  std::vector<SavedSegment> chords = SegmentsOf(ReadAndSave("IN;PU1000,800;PM0;CI100,30;PM2;EP;"));
  ASSERT_EQ(chords.size(), 12u);
  ExpectOnCircle(chords, {1000, 800}, 100);
}

// A file ending inside a polygon, or a polygon longer than the buffer: what was drawn is kept
// and the partial message is shown.
TEST(GeneralReader, UnfinishedPolygonGivesThePartialMessage) {
  std::string longPolygon = "IN;PU400,400;PM0;PD";
  for (int i = 0; i < 9000; ++i) longPolygon += i % 2 ? "400,400," : "500,500,";
  longPolygon += "400,400;PM2;EP;";
  struct PolygonEnd {
    const char* name;
    std::string file;
    size_t segments;
  };
  for (const PolygonEnd& c : std::vector<PolygonEnd>{{"EndsInsideThePolygon", "IN;PU600,600;PM0;PD900,700,900,900", 2},
                                                     {"LongerThanTheBuffer", longPolygon, 8000}}) {
    SCOPED_TRACE(c.name);
    RunResult r = RunWithDrawing(c.file, Start + ReadDrawing() + "shot read.png\n" + SaveAndExit());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(StatusShows(ShotOf(r, "read.png"), Partial));
    EXPECT_EQ(ParseDrawing(ReadFileBytes(r.dir + "/out.plt")).segments.size(), c.segments);
  }
}

// P1 alone: P2 keeps its distance from it. A line in plotter units from 0 to 11000 across shows
// where the scaled diagonal lands: 0,148 drawing units a plotter unit, 200 up for the bottom.
TEST(GeneralReader, InputPointsOfTwoParameters) {
  const std::string stored = "LT;PU;PA356,200;PD;PA1987,200;\nLT;PU;PA504,274;PD;PA1987,1342;\n";
  for (const std::string& ip : {std::string("IP1000,500;"), std::string("IP1000,500,11000,7700;"),
                                std::string("IP0,0,10000,7200;IP1000,500;"), std::string("IP;IP1000,500;")}) {
    SCOPED_TRACE(ip);
    EXPECT_EQ(ReadAndSave("IN;PU0,0;PD11000,0;" + ip + "SC0,100,0,100;PU0,0;PD100,100;"),
              VgaHeader + Crlf(stored));
  }
}

// Pages (PG, NR) lie one below the other, a twentieth of a page apart, fitted as one picture.
TEST(GeneralReader, PagesAreLaidOneBelowTheOther) {
  // Two pages of 1000 x 1000 plotter units: 2050 up in all, 0,703 drawing units a unit.
  const std::string two = "LT;PU;PA820,789;PD;PA1523,789;\nLT;PU;PA1523,789;PD;PA1523,1492;\n"
                          "LT;PU;PA820,50;PD;PA1523,753;\n";
  for (const std::string& file :
       {std::string("IN;PU0,0;PD1000,0,1000,1000;PG;PU0,0;PD1000,1000;PG;"),
        std::string("IN;PU0,0;PD1000,0,1000,1000;NR;PU0,0;PD1000,1000;"),
        // Pages with nothing on them are no pages; the pen is up on a new page.
        std::string("PG;IN;PD;PU0,0;PD1000,0,1000,1000;PG1;PG;PA0,0;PD1000,1000;PG;PG;")}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ReadAndSave(file), VgaHeader + Crlf(two));
  }
  // Inside the drawing area, a second page is still laid below the first, and no longer one to one.
  RunResult r;
  std::vector<SavedSegment> segs = SegmentsOf(ReadAndSave("IN;PU600,600;PD900,700;PG;PU600,600;PD900,700;", &r));
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].x1, segs[1].x1);
  EXPECT_EQ(segs[0].x2, segs[1].x2);
  EXPECT_GT(std::min(segs[0].y1, segs[0].y2), std::max(segs[1].y1, segs[1].y2));
  // The label of a page goes with it.
  SavedDrawing d = ParseDrawing(ReadAndSave("IN;PU0,0;PD1000,1000;PG;PU0,0;PD1000,1000;PU0,1000;LBp2\x03"));
  ASSERT_EQ(d.texts.size(), 1u);
  EXPECT_EQ(d.texts[0].x, 820);
  EXPECT_EQ(d.texts[0].y, 753);
}

// The status line names the counts and the scale; the drawing is a conversion, so the exit asks.
TEST(GeneralReader, ReadingSaysSoAndLeavesTheDrawingChanged) {
  struct MessageCase {
    const char* name;
    std::string file;
    std::string status;
  };
  std::vector<MessageCase> cases = {
      {"OneToOne", "IN;PU600,600;PD900,700,1200,900;PU500,500;LBx\x03", OtherProgram(2, 1, "1:1")},
      // 1631 drawing units across 10000 plotter units.
      {"Smaller", "IN;SC0,100,0,100;PU0,0;PD100,100;", OtherProgram(1, 0, "1:6,1")},
      // 1442 drawing units up 36 plotter units.
      {"Larger", "IN;PU0,0;PD0,36;", OtherProgram(1, 0, "40,1:1")},
      {"LowerCaseAfterTheOwnHeader", VgaHeader + "lt;pu;pa600,600;pd;pa900,700;\r\n", OtherProgram(1, 0, "1:1")},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunWithDrawing(c.file, Start + ReadDrawing() + "shot read.png\n" + ExitCommand() +
                                             "shot asked.png\nkey n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(StatusShows(ShotOf(r, "read.png"), c.status));
    ASSERT_TRUE(FileExists(r.dir + "/asked.png"));
    EXPECT_TRUE(QuestionShown(ShotOf(r, "asked.png"), SaveQuestion));
  }
}

// Data the reader cannot take: what was read before it stays, and the partial message is shown.
TEST(GeneralReader, UnreadableDataGivesThePartialMessage) {
  struct BadCase {
    const char* name;
    std::string file;
    std::string stored;
  };
  std::vector<BadCase> cases = {
      {"Empty", "", ""},
      {"NoInstruction", "hello world\n", ""},
      {"Binary", std::string("\x01\x02\xff\x00\x10", 5), ""},
      {"GarbageAfterAVector", "IN;PU600,600;PD900,700;#garbage", "LT;PU;PA600,600;PD;PA900,700;\n"},
      {"NumberTooLarge", "IN;PU600,600;PD900,700;PD1" + std::string(31, '0') + ",5;PD1000,1000;",
       "LT;PU;PA600,600;PD;PA900,700;\n"},
      {"SignWithoutDigits", "IN;PU600,600;PD900,700;PD-,5;", "LT;PU;PA600,600;PD;PA900,700;\n"},
      {"LabelCutByTheEnd", "IN;PU500,500;LBabc", "PU;PA500,500;LBabc\x03;\n"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunWithDrawing(c.file, Start + ReadDrawing() + "shot read.png\n" + WriteCommand("out.plt") +
                                             ExitCommand());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(StatusShows(ShotOf(r, "read.png"), Partial));
    EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Crlf(c.stored));
  }
}

// The program's own empty drawing stays read whole and silent, with or without blanks after it.
TEST(GeneralReader, OwnHeaderAloneStaysAnEmptyDrawing) {
  for (const std::string& file : {VgaHeader, VgaHeader + "\r\n  \t\r\n", std::string("IN;SC1,2,3,4;SR1.2,3.0;")}) {
    SCOPED_TRACE(file);
    RunResult r = RunWithDrawing(file, Start + ReadDrawing() + "shot read.png\n" + ExitCommand() +
                                           "shot asked.png\nkey n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(StatusEmpty(ShotOf(r, "read.png")));
    EXPECT_FALSE(FileExists(r.dir + "/asked.png"));
  }
}

// Чтение into a drawing that holds objects adds the file's objects; one undo takes them all back.
TEST(GeneralReader, ReadingAddsToTheDrawingAsOneStep) {
  RunResult r = RunWithDrawing("IN;PU600,600;PD900,700,1200,900;PU500,500;LBx\x03",
                               Start + Drag(400, 100, 800, 300) + ReadDrawing() + WriteCommand("both.plt") +
                                   MoveTo(1500, 1300) + "key Ctrl-Z\n" + WriteCommand("undone.plt") + ExitCommand() +
                                   "key n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(r.dir + "/both.plt"),
            VgaHeader + Crlf("LT;PU;PA400,100;PD;PA800,300;\nLT;PU;PA600,600;PD;PA900,700;\n"
                             "LT;PU;PA900,700;PD;PA1200,900;\nPU;PA500,500;LBx\x03;\n"));
  EXPECT_EQ(ReadFileBytes(r.dir + "/undone.plt"), VgaHeader + Crlf("LT;PU;PA400,100;PD;PA800,300;\n"));
}

// The drawing named at start goes through the same reading.
TEST(GeneralReader, DrawingNamedAtStartIsConverted) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/plot.plt", "in;pu600,600;pd900,700;");
  WriteFileBytes(dir + "/s.zs", "shot read.png\n" + SaveAndExit());
  std::string log;
  EXPECT_EQ(RunTool({ZERIK_BINARY, "--script", "s.zs", "plot.plt"}, dir, &log, Headless), 0) << log;
  Image read;
  ASSERT_TRUE(ReadPng(dir + "/read.png", &read));
  EXPECT_TRUE(StatusShows(read, OtherProgram(1, 0, "1:1")));
  EXPECT_EQ(ReadFileBytes(dir + "/out.plt"), VgaHeader + "LT;PU;PA600,600;PD;PA900,700;\r\n");
  RemoveTree(dir);
}

// More vectors than the table holds: the table's own message stays, the rest is kept.
TEST(GeneralReader, FullTableSaysSo) {
  std::string file = "IN;PU400,400;PD";
  for (int i = 0; i < 9000; ++i) file += i % 2 ? "400,400," : "500,500,";
  file += "400,400;";
  RunResult r = RunWithDrawing(file, Start + ReadDrawing() + "shot read.png\n" + SaveAndExit(), SmallTables);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusHas(ShotOf(r, "read.png"), CP866("Таблица отрезков заполнена.")));
  EXPECT_EQ(ParseDrawing(ReadFileBytes(r.dir + "/out.plt")).segments.size(), static_cast<size_t>(FullSegments));
}

// --export converts another program's plot and names the scale on standard error.
TEST(GeneralReader, ExportConvertsAndNamesTheScale) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/plot.plt", "IN;SC0,100,0,100;PU0,0;PD100,100;PU50,50;LBmid\x03");
  std::string log;
  EXPECT_EQ(RunTool({ZERIK_BINARY, "--export", "plot.plt", "plot.svg"}, dir, &log, Headless), 0) << log;
  EXPECT_EQ(log, "zerik: plot.plt: a drawing of another program: 1 segment and 1 text at scale 1:6,1\n");
  std::string svg = ReadFileBytes(dir + "/plot.svg");
  EXPECT_NE(svg.find("<line"), std::string::npos);
  EXPECT_NE(svg.find(">mid<"), std::string::npos);

  WriteFileBytes(dir + "/junk.plt", "hello world\n");
  EXPECT_NE(RunTool({ZERIK_BINARY, "--export", "junk.plt", "junk.svg"}, dir, &log, Headless), 0);
  EXPECT_NE(log.find("no segment and no text to export"), std::string::npos) << log;
  EXPECT_FALSE(FileExists(dir + "/junk.svg"));
  RemoveTree(dir);
}

// The message of a reading that passed over instructions it did not know.
std::string PassedOver(int segments, int texts, const std::string& scale) {
  return std::string(CP866(" Пропущены неизв. команды: отрезков ")) + std::to_string(segments) +
         CP866(", строк ") + std::to_string(texts) + CP866(", масштаб ") + scale + ".";
}

struct ReadCase {
  const char* name;
  std::string file;
  std::string stored;  // lines after the header, LF line ends
  std::string status;  // the status line after the reading
};

// Чтение of each file, then its shot and Запись: the status line and the bytes saved.
void ExpectReadAs(const std::vector<ReadCase>& cases, const std::vector<std::string>& env = {}) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunWithDrawing(c.file, Start + ReadDrawing() + "shot read.png\n" + SaveAndExit(), env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(StatusShows(ShotOf(r, "read.png"), c.status));
    EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Crlf(c.stored));
    RemoveTree(r.dir);
  }
}

// An instruction the plotter does not know is passed over to its ';' and the reading goes on.
TEST(GeneralReader, UnknownInstructionsArePassedOver) {
  const std::string seg = "LT;PU;PA600,600;PD;PA900,700;\n", seg2 = "LT;PU;PA1000,800;PD;PA1200,900;\n";
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "QQ" + std::to_string(i) + ";";
  ExpectReadAs({
      // As an NMR program writes its plot: settings of its own between two HP-GL/2 blocks.
      {"BetweenBlocks",
       "\x1B%-12345X\x1B" "E\x1B%0BIN;PU600,600;PD900,700;\x1B%0AX0=0;Y0=0;MaxY=1729;\r\n"
       "\x1B%0BIN;PU1000,800;PD1200,900;\x1B%0A",
       seg + seg2, PassedOver(2, 0, "1:1")},
      {"UnknownMnemonic", "IN;PU600,600;ZZ1,2,3;PD900,700;", seg, PassedOver(1, 0, "1:1")},
      // Letters, blanks and a quoted ';' inside it are its own.
      {"LettersBlanksAndQuotes", "IN;PU600,600;Title=\"A;B\" of 2 PD;\tPD900,700;", seg, PassedOver(1, 0, "1:1")},
      {"LastOneWithoutItsSemicolon", "in;pu600,600;pd900,700;qq5", seg, PassedOver(1, 0, "1:1")},
      {"SixteenInARow", "IN;PU600,600;PD900,700;" + sixteen + "PU1000,800;PD1200,900;", seg + seg2,
       PassedOver(2, 0, "1:1")},
      {"LabelAfterThem", "IN;X0=0;PU500,500;LBx\x03", "PU;PA500,500;LBx\x03;\n", PassedOver(0, 1, "1:1")},
      // Instructions the reading knows and does not act on are no news.
      {"KnownOnesSayNothing", "IN;SP1;LT;VS10;PW0.35;WU0;MG\"a;b\";PU600,600;PD900,700;SP0;", seg,
       OtherProgram(1, 0, "1:1")},
  });
}

// Data that is not HP-GL ends the reading as before: what was read stays, with the partial message.
TEST(GeneralReader, DataThatIsNotHpglStillEndsTheReading) {
  const std::string seg = "LT;PU;PA600,600;PD;PA900,700;\n", tail = "PU1000,800;PD1200,900;";
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "QQ" + std::to_string(i) + ";";
  ExpectReadAs({
      {"UnknownBeforeAnyKnownOne", "X0=0;IN;" + tail, "", Partial},
      {"ControlBytesInAnUnknownOne", "IN;PU600,600;PD900,700;ZZ\x01\x02;" + tail, seg, Partial},
      {"BytesAboveAsciiInAnUnknownOne", "IN;PU600,600;PD900,700;ZZ\xC3\xA9;" + tail, seg, Partial},
      {"LineEndInsideAnUnknownOne", "IN;PU600,600;PD900,700;garbage\r\n" + tail, seg, Partial},
      {"QuoteCutByTheEnd", "IN;PU600,600;PD900,700;ZZ\"abc;" + tail, seg, Partial},
      {"SeventeenInARow", "IN;PU600,600;PD900,700;" + seventeen + tail, seg, Partial},
      {"LetterCutByTheEnd", "IN;PU600,600;PD900,700;Z", seg, Partial},
  });
}

// --export names what was passed over on standard error, as the status line does.
TEST(GeneralReader, ExportSaysUnknownInstructionsWerePassedOver) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/plot.plt", "IN;SC0,100,0,100;X0=0;PU0,0;PD100,100;");
  std::string log;
  EXPECT_EQ(RunTool({ZERIK_BINARY, "--export", "plot.plt", "plot.svg"}, dir, &log, Headless), 0) << log;
  EXPECT_EQ(log, "zerik: plot.plt: a drawing of another program: 1 segment and 0 texts at scale 1:6,1; "
                 "unknown instructions were passed over\n");
  EXPECT_NE(ReadFileBytes(dir + "/plot.svg").find("<line"), std::string::npos);
  RemoveTree(dir);
}

// Vectors that shrink to a point when the picture is fitted take no place in the table: only what
// is stored counts, and only what the full table turned away is refused.
TEST(GeneralReader, VectorsThatVanishWhenFittedTakeNoPlace) {
  // Eight circles of 1000 chords each around the origin, then a line 100000 units long: 102 bytes.
  std::string circles = "IN;SP1;PU0,0;";
  for (int i = 0; i < 8; ++i) circles += "CI1,0.36;";
  std::string file = circles + "PD100000,0;PU0,0;";
  ASSERT_EQ(file.size(), 102u);
  // The same circles before 8500 vectors that stay segments, to and fro: 8000 are stored.
  std::string many = circles + "PU0,0;PD";
  for (int i = 0; i < 8500; ++i) many += i % 2 ? "0,0," : "100000,1000,";
  many += "0,0;";
  std::string stored;
  for (int i = 0; i < FullSegments; ++i) stored += "LT;PU;PA356,763;PD;PA1987,779;\n";
  ExpectReadAs({{"TinyCirclesAndALongLine", file, "LT;PU;PA356,771;PD;PA1987,771;\n", OtherProgram(1, 0, "1:61,3")},
                {"TinyCirclesAndMoreThanTheTableHolds", many, stored, CP866("Таблица отрезков заполнена.")}},
               SmallTables);
  // Only the 500 the full table turned away are refused.
  std::string dir = MakeTempDir(), log;
  WriteFileBytes(dir + "/many.plt", many);
  std::vector<std::string> env = Headless;
  env.insert(env.end(), SmallTables.begin(), SmallTables.end());
  EXPECT_EQ(RunTool({ZERIK_BINARY, "--export", "many.plt", "many.svg"}, dir, &log, env), 0) << log;
  EXPECT_NE(log.find("zerik: many.plt: 500 segments and 0 texts did not fit in the tables"), std::string::npos) << log;
  RemoveTree(dir);
}

// The picture is held whole until it is fitted, up to a bound on its memory: a file beyond it is
// read as far as the bound, and says so.
TEST(GeneralReader, PictureBeyondItsMemoryIsReadAsFarAsItGoes) {
  // 3.8 million vectors of 72 bytes each are more than the 256 MiB the reading holds.
  std::string file = "IN;PU0,0;PR;PD";
  file.reserve(17200000);
  for (int i = 0; i < 1900000; ++i) file += "1,0,-1,0,";
  file += "0,1;";
  RunResult r = RunWithDrawing(file, Start + ReadDrawing() + "shot read.png\n" + SaveAndExit(), SmallTables);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusShows(ShotOf(r, "read.png"), CP866(" Файл прочитан не полностью: он слишком велик.")));
  // What was read fills the table: the same unit line, again and again.
  std::vector<SavedSegment> segs = SegmentsOf(ReadFileBytes(r.dir + "/out.plt"));
  EXPECT_EQ(segs.size(), static_cast<size_t>(FullSegments));
  EXPECT_EQ(std::count(segs.begin(), segs.end(), Ordered(356, 771, 1987, 771)), FullSegments);
  std::string log;
  EXPECT_EQ(RunTool({ZERIK_BINARY, "--export", "in.plt", "in.svg"}, r.dir, &log, Headless), 0) << log;
  EXPECT_NE(log.find("zerik: in.plt: the file is too large to be read whole\n"), std::string::npos) << log;
  EXPECT_NE(log.find("the file was not read to its end"), std::string::npos) << log;
  RemoveTree(r.dir);
}

// A label that is UTF-8 (and not ASCII) becomes code page 866: its characters where the code page
// has them, a plain letter, a dash or a quote where it comes close, '?' for the rest.
TEST(GeneralReader, Utf8LabelsAreDecoded) {
  const std::string cp = CP866("чертеж");
  std::string long1("LB");
  for (int i = 0; i < 130; ++i) long1 += "\xD0\xB6";  // ж
  std::string dashes("LB");
  for (int i = 0; i < 150; ++i) dashes += "\xE2\x80\x93";  // 450 bytes: the 400 held end inside a dash
  struct LabelCase {
    const char* name;
    std::string label;   // LB and its bytes
    std::string stored;  // the text saved
  };
  const std::vector<LabelCase> cases = {
      {"MixedScripts", "LBGr\xC3\xB6\xC3\x9F" "e \xC2\xBD \xE2\x80\x93 \xD1\x87\xD0\xB5\xD1\x80\xD1\x82\xD0\xB5\xD0\xB6",
       "Grose ? - " + cp},
      {"Russian", "LB\xD0\x9F\xD1\x80\xD0\xB8\xD0\x81\xD0\xBC", CP866("ПриЁм")},
      // Degree, square root, numero, a box line, quotes.
      {"SignsTheCodePageHas", "LB\xC2\xB0\xE2\x88\x9A\xE2\x84\x96\xE2\x94\x80\xE2\x80\x9Cq\xE2\x80\x9D",
       "\xF8\xFB\xFC\xC4\"q\""},
      // Heart, arrow, inverse circle and note are 03h, 1Ah, LF and CR in the code page.
      {"CharactersThatWouldEndTheLabel", "LBa\xE2\x99\xA5\xE2\x86\x92\xE2\x97\x99\xE2\x99\xAA\xC2\xA7", "a????\x15"},
      {"LongLabelKeepsItsFirstHundredCharacters", long1, std::string(100, '\xA6')},
      {"HeldBytesEndInsideACharacter", dashes, std::string(100, '-')},
      // Not UTF-8: Latin-1 bytes, and code page 866 itself, stay as they are.
      {"Latin1StaysBytes", "LBGr\xF6\xDF" "e", "Gr\xF6\xDF" "e"},
      {"CodePageBytesStay", "LB" + cp, cp},
      // UTF-8 by chance ("ток") names nothing the code page has or comes close to: it stays.
      {"CodePageThatIsUtf8ByChance", "LB" + std::string(CP866("ток")), CP866("ток")},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAndSave("IN;PU500,500;" + c.label + "\x03"), VgaHeader + Crlf("PU;PA500,500;LB" + c.stored + "\x03;\n"));
  }
  // The pen goes on by characters, not bytes: a cell of 300 plotter units each.
  EXPECT_EQ(ReadAndSave("IN;SI0.5,1;PU500,500;LB\xD0\xB6\xD0\xB6\x03LBab\x03"),
            VgaHeader + Crlf("PU;PA500,500;LB\xA6\xA6\x03;\nPU;PA1100,500;LBab\x03;\n"));
}

// LO puts the label where it says against the pen, in the screen's text cells: 25,04 units
// across and 25,04 up, "abcd" 100,16 units long.
TEST(GeneralReader, LabelOriginPlacesTheText) {
  struct OriginCase {
    const char* origin;
    int x, y;
  };
  const std::vector<OriginCase> cases = {
      {"LO1;", 1000, 800}, {"LO2;", 1000, 787}, {"LO3;", 1000, 775}, {"LO4;", 950, 800}, {"LO5;", 950, 787},
      {"LO6;", 950, 775},  {"LO7;", 900, 800},  {"LO8;", 900, 787},  {"LO9;", 900, 775},
      // Half a cell away from the pen.
      {"LO11;", 1013, 813}, {"LO12;", 1013, 787}, {"LO13;", 1013, 762}, {"LO14;", 950, 813},
      {"LO15;", 950, 787},  {"LO16;", 950, 762},  {"LO17;", 887, 813},  {"LO18;", 887, 787},
      {"LO19;", 887, 762},
      {"LO21;", 1000, 800}, {"LO7;LO;", 1000, 800}, {"LO7;LO10;", 900, 800}, {"LO7;DF;", 1000, 800},
      {"LO7;IN;", 1000, 800},
  };
  for (const OriginCase& c : cases) {
    SCOPED_TRACE(c.origin);
    EXPECT_EQ(ReadAndSave(std::string("IN;") + c.origin + "PU1000,800;LBabcd\x03"),
              VgaHeader + Crlf("PU;PA" + std::to_string(c.x) + "," + std::to_string(c.y) + ";LBabcd\x03;\n"));
  }
  // Each line of a label stands against its own start; the pen ends behind the centred line.
  EXPECT_EQ(ReadAndSave("IN;SI0.5,1;LO6;PU1000,1300;LBab\r\nabcd\x03LO1;LBx\x03"),
            VgaHeader + Crlf("PU;PA975,1275;LBab\x03;\nPU;PA950,475;LBabcd\x03;\nPU;PA1600,500;LBx\x03;\n"));
  // A fitted picture's label is centred over its fitted anchor.
  SavedDrawing d = ParseDrawing(ReadAndSave("IN;PU0,0;PD10000,0;PU5000,0;LO4;LBmiddle\x03"));
  ASSERT_EQ(d.texts.size(), 1u);
  EXPECT_EQ(d.texts[0].x, 1171 - 75);
}

}  // namespace

// ---- Files written by real programs, against what hp2xx draws from them ----

namespace {

struct Vector {
  double x1, y1, x2, y2;
};

// hp2xx's -m hpgl output: PU and PD each with one point.
std::vector<Vector> Hp2xxVectors(const std::string& hpgl) {
  std::vector<Vector> out;
  double px = 0, py = 0;
  bool any = false;
  for (size_t at = 0; (at = hpgl.find('P', at)) != std::string::npos; ++at) {
    char kind = at + 1 < hpgl.size() ? hpgl[at + 1] : 0;
    if (kind != 'U' && kind != 'D') continue;
    double x, y;
    if (sscanf(hpgl.c_str() + at + 2, "%lf,%lf", &x, &y) != 2) continue;
    if (kind == 'D' && any && (x != px || y != py)) out.push_back({px, py, x, y});
    px = x, py = y, any = true;
  }
  return out;
}

// Both axes to 0..1 over the picture's box: the programs agree on where each vector lies in
// the picture, whatever each makes of the page's proportions.
std::vector<Vector> FittedToBox(const std::vector<Vector>& v) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const Vector& s : v) {
    x0 = std::min({x0, s.x1, s.x2});
    x1 = std::max({x1, s.x1, s.x2});
    y0 = std::min({y0, s.y1, s.y2});
    y1 = std::max({y1, s.y1, s.y2});
  }
  std::vector<Vector> out;
  for (const Vector& s : v)
    out.push_back({(s.x1 - x0) / (x1 - x0), (s.y1 - y0) / (y1 - y0), (s.x2 - x0) / (x1 - x0), (s.y2 - y0) / (y1 - y0)});
  return out;
}

bool SameVector(const Vector& a, const Vector& b, double t) {
  auto near = [t](double p, double q, double r, double s) { return std::fabs(p - r) < t && std::fabs(q - s) < t; };
  return (near(a.x1, a.y1, b.x1, b.y1) && near(a.x2, a.y2, b.x2, b.y2)) ||
         (near(a.x1, a.y1, b.x2, b.y2) && near(a.x2, a.y2, b.x1, b.y1));
}

// Vectors of a that no vector of b matches; those shorter than the tolerance (dots) are not looked at.
int Unmatched(const std::vector<Vector>& a, const std::vector<Vector>& b, double t) {
  int missing = 0;
  for (const Vector& s : a) {
    if (std::hypot(s.x2 - s.x1, s.y2 - s.y1) < t) continue;
    bool found = false;
    for (const Vector& o : b)
      if (SameVector(s, o, t)) {
        found = true;
        break;
      }
    if (!found) ++missing;
  }
  return missing;
}

// The file a program writes in dir, or "" (the test is then skipped) when it is not installed.
std::string Made(const std::string& dir, const std::vector<std::string>& args, const std::string& name,
                 const std::vector<std::string>& env = {}) {
  if (FindOnPath(args[0]).empty()) return "";
  std::string log;
  EXPECT_EQ(RunTool(args, dir, &log, env), 0) << log;
  return ReadFileBytes(dir + "/" + name);
}

// The file without its labels (ended by 03h): hp2xx draws them in its stroke font, which
// widens its picture's box, where the program keeps texts.
std::string WithoutLabels(const std::string& file) {
  std::string out;
  for (size_t at = 0; at < file.size();) {
    size_t lb = file.find("LB", at);
    size_t end = lb == std::string::npos ? std::string::npos : file.find('\x03', lb);
    if (end == std::string::npos) {
      out += file.substr(at);
      break;
    }
    out += file.substr(at, lb - at);
    at = end + 1;
  }
  return out;
}

// Чтение of the file (its labels left out), then its segments as saved, against hp2xx's vectors
// of the same file; theirExtras of hp2xx's vectors may have no counterpart.
void ExpectSameGeometryAsHp2xx(const std::string& dir, const std::string& withLabels, size_t leastVectors,
                               int theirExtras = 0) {
  ASSERT_FALSE(FindOnPath("hp2xx").empty()) << "hp2xx is part of the test set-up";
  std::string file = WithoutLabels(withLabels);
  WriteFileBytes(dir + "/in.plt", file);
  std::string log;
  ASSERT_EQ(RunTool({"hp2xx", "-q", "-m", "hpgl", "-f", "ref.hpgl", "in.plt"}, dir, &log), 0) << log;
  std::vector<Vector> theirs = FittedToBox(Hp2xxVectors(ReadFileBytes(dir + "/ref.hpgl")));
  std::string saved = ReadAndSave(file);
  std::vector<Vector> ours;
  for (const SavedSegment& s : ParseDrawing(saved).segments) ours.push_back({1.0 * s.x1, 1.0 * s.y1, 1.0 * s.x2, 1.0 * s.y2});
  ASSERT_GE(ours.size(), leastVectors);
  ours = FittedToBox(ours);
  // Half a percent of the box: drawing units are whole numbers.
  EXPECT_EQ(Unmatched(ours, theirs, 0.005), 0);
  EXPECT_LE(Unmatched(theirs, ours, 0.005), theirExtras);
}

// The texts of a file as the program saves it after Чтение.
std::set<std::string> TextsRead(const std::string& file) {
  std::set<std::string> texts;
  for (const SavedText& t : ParseDrawing(ReadAndSave(file)).texts) texts.insert(t.text);
  return texts;
}

TEST(OtherPrograms, GnuplotHpglTerminalMatchesHp2xx) {
  std::string dir = MakeTempDir();
  std::string file = Made(dir, {"gnuplot", "-e",
                                "set terminal hpgl; set output 'g.plt'; unset xtics; unset ytics; unset key; "
                                "set samples 60; plot [0:6.28] sin(x), cos(x)/2"},
                          "g.plt");
  if (file.empty()) GTEST_SKIP() << "gnuplot is not installed";
  ExpectSameGeometryAsHp2xx(dir, file, 100);
  RemoveTree(dir);
}

// The pcl5 terminal: HP-GL/2 in a PCL wrapper, its lines as encoded polylines.
TEST(OtherPrograms, GnuplotPcl5TerminalMatchesHp2xx) {
  std::string dir = MakeTempDir();
  std::string file = Made(dir, {"gnuplot", "-e",
                                "set terminal pcl5; set output 'g.plt'; unset xtics; unset ytics; unset key; "
                                "set samples 60; plot [0:6.28] sin(x), cos(x)/2"},
                          "g.plt");
  if (file.empty()) GTEST_SKIP() << "gnuplot is not installed";
  ASSERT_NE(file.find("PE"), std::string::npos);
  ExpectSameGeometryAsHp2xx(dir, file, 100);
  RemoveTree(dir);
}

TEST(OtherPrograms, GnuplotLabelsBecomeTexts) {
  std::string dir = MakeTempDir();
  std::string file = Made(dir, {"gnuplot", "-e",
                                "set terminal hpgl; set output 'g.plt'; set title 'Waves'; "
                                "set label 'peak' at 1.57,1; plot [0:6.28] sin(x) title 'sine'"},
                          "g.plt");
  if (file.empty()) GTEST_SKIP() << "gnuplot is not installed";
  RunResult r;
  SavedDrawing d = ParseDrawing(ReadAndSave(file, &r));
  std::set<std::string> texts;
  for (const SavedText& t : d.texts) texts.insert(t.text);
  EXPECT_TRUE(texts.count("Waves"));
  EXPECT_TRUE(texts.count("peak"));
  EXPECT_TRUE(texts.count("sine"));
  EXPECT_TRUE(texts.count("-1"));  // a tick label
  // The peak's label stands above the curve's highest point, left of the picture's middle.
  int peakX = -1, peakY = -1;
  for (const SavedText& t : d.texts)
    if (t.text == "peak") peakX = t.x, peakY = t.y;
  EXPECT_GT(peakX, 356);
  EXPECT_LT(peakX, 1171);
  EXPECT_GT(peakY, 771);
  RemoveTree(dir);
}

// xfig's format: a polyline, a box, a circle, a text; fig2dev's HP-GL draws them in polygon mode.
TEST(OtherPrograms, Fig2devIbmglMatchesHp2xx) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/f.fig",
                 "#FIG 3.2\nLandscape\nCenter\nMetric\nA4\n100.00\nSingle\n-2\n1200 2\n"
                 "2 1 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 3\n\t 1200 1200 4800 1200 4800 3600\n"
                 "2 2 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 5\n\t 1800 1800 3600 1800 3600 3000 1800 3000 1800 1800\n"
                 "1 3 0 1 0 7 50 -1 -1 0.000 1 0.0000 6000 2400 900 900 6000 2400 6900 2400\n"
                 "4 0 0 50 -1 0 12 0.0000 4 135 450 1800 4200 Label\\001\n");
  std::string file = Made(dir, {"fig2dev", "-L", "ibmgl", "f.fig", "f.plt"}, "f.plt");
  if (file.empty()) GTEST_SKIP() << "fig2dev is not installed";
  // hp2xx adds one short stroke of its own where the circle's polygon starts.
  ExpectSameGeometryAsHp2xx(dir, file, 70, 1);
  EXPECT_TRUE(TextsRead(file).count("Label"));
  RemoveTree(dir);
}

// PostScript through pstoedit's HP-GL driver: a triangle, a circle, a text.
TEST(OtherPrograms, PstoeditHpglMatchesHp2xx) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/s.ps",
                 "%!PS\nnewpath 100 100 moveto 400 100 lineto 400 300 lineto closepath stroke\n"
                 "newpath 250 500 80 0 360 arc stroke\n"
                 "/Helvetica findfont 20 scalefont setfont 100 600 moveto (Hello) show\nshowpage\n");
  std::string file = Made(dir, {"pstoedit", "-f", "hpgl", "s.ps", "s.plt"}, "s.plt");
  if (file.empty()) GTEST_SKIP() << "pstoedit is not installed";
  ExpectSameGeometryAsHp2xx(dir, file, 30);
  EXPECT_TRUE(TextsRead(file).count("Hello"));
  RemoveTree(dir);
}

TEST(OtherPrograms, PlotutilsGraphMatchesHp2xx) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/data", "0 0\n1 1\n2 0.5\n3 2\n4 1.5\n");
  if (FindOnPath("graph").empty()) GTEST_SKIP() << "plotutils is not installed";
  std::string log;
  SpawnOptions how;
  how.dir = dir;
  how.out = dir + "/p.plt";
  how.err = dir + "/graph.log";
  pid_t pid = SpawnProgram({"graph", "-T", "hpgl", "-L", "Data", "data"}, how);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(ExitCodeOf(WaitForExit(pid, 60)), 0) << ReadFileBytes(how.err);
  ExpectSameGeometryAsHp2xx(dir, ReadFileBytes(dir + "/p.plt"), 300);
  RemoveTree(dir);
}

// pic's boxes, lines, arrows and circles through plotutils: open lines are polygons left open
// with the pen up, the arrow heads polygons closed by their own last point, the text strokes.
TEST(OtherPrograms, PlotutilsPic2plotMatchesHp2xx) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/d.pic", ".PS\nbox \"in\"\narrow\ncircle \"out\"\nline from (0,0) to (1,1) then to (2,0)\n.PE\n");
  if (FindOnPath("pic2plot").empty()) GTEST_SKIP() << "plotutils is not installed";
  SpawnOptions how;
  how.dir = dir;
  how.out = dir + "/d.plt";
  how.err = dir + "/pic2plot.log";
  pid_t pid = SpawnProgram({"pic2plot", "-T", "hpgl", "d.pic"}, how);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(ExitCodeOf(WaitForExit(pid, 60)), 0) << ReadFileBytes(how.err);
  std::string file = ReadFileBytes(dir + "/d.plt");
  ASSERT_NE(file.find("PM0"), std::string::npos);
  ASSERT_NE(file.find("PU;PM2;EP"), std::string::npos);
  // The arrow heads are filled, then edged: hp2xx hatches the fill with strokes of its own, the
  // program has no fills. Without its FP the file reads the same, and so is compared.
  std::string unfilled = file;
  for (size_t at; (at = unfilled.find("FP;")) != std::string::npos;) unfilled.erase(at, 3);
  ASSERT_NE(unfilled, file);
  EXPECT_EQ(ReadAndSave(unfilled), ReadAndSave(file));
  ExpectSameGeometryAsHp2xx(dir, unfilled, 80);
  RemoveTree(dir);
}

// PostScript through pstoedit's plotutils driver: a closed triangle, an open polyline, a circle.
TEST(OtherPrograms, PstoeditPlotHpglMatchesHp2xx) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/s.ps",
                 "%!PS\nnewpath 100 100 moveto 400 100 lineto 400 300 lineto closepath stroke\n"
                 "newpath 100 400 moveto 300 450 lineto 200 600 lineto stroke\n"
                 "newpath 250 500 80 0 360 arc stroke\nshowpage\n");
  std::string file = Made(dir, {"pstoedit", "-f", "plot-hpgl", "s.ps", "s.plt"}, "s.plt");
  if (file.empty()) GTEST_SKIP() << "pstoedit is not installed";
  ASSERT_NE(file.find("PM0"), std::string::npos);
  ExpectSameGeometryAsHp2xx(dir, file, 60);
  // The open polyline stays open: 2 of its edges, no third back to its start. Its ends as the
  // file has them, in the picture's box: (100,400), (300,450), (200,600) of the page's points.
  std::vector<SavedSegment> segs = ParseDrawing(ReadAndSave(file)).segments;
  int x0 = 10000, x1 = -1, y0 = 10000, y1 = -1;
  for (const SavedSegment& s : segs) {
    x0 = std::min({x0, s.x1, s.x2});
    x1 = std::max({x1, s.x1, s.x2});
    y0 = std::min({y0, s.y1, s.y2});
    y1 = std::max({y1, s.y1, s.y2});
  }
  // The picture's box is (100,100)..(400,600) in points.
  auto at = [&](double px, double py) {
    return Point{x0 + (px - 100) / 300 * (x1 - x0), y0 + (py - 100) / 500 * (y1 - y0)};
  };
  auto has = [&](Point a, Point b) {
    for (const SavedSegment& s : segs)
      if ((std::hypot(s.x1 - a.x, s.y1 - a.y) < 3 && std::hypot(s.x2 - b.x, s.y2 - b.y) < 3) ||
          (std::hypot(s.x1 - b.x, s.y1 - b.y) < 3 && std::hypot(s.x2 - a.x, s.y2 - a.y) < 3))
        return true;
    return false;
  };
  EXPECT_TRUE(has(at(100, 400), at(300, 450)));
  EXPECT_TRUE(has(at(300, 450), at(200, 600)));
  EXPECT_FALSE(has(at(200, 600), at(100, 400)));
  // The triangle is closed: its closing edge back to (100,100).
  EXPECT_TRUE(has(at(400, 300), at(100, 100)));
  RemoveTree(dir);
}

// Inkscape's HP-GL export (a Python extension of its own) of a rectangle and a circle, run
// without a display; its home is the test's directory, where it keeps its settings.
TEST(OtherPrograms, InkscapeHpglExportMatchesHp2xx) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/in.svg",
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\" height=\"100mm\" viewBox=\"0 0 200 100\">\n"
                 "<rect x=\"10\" y=\"10\" width=\"80\" height=\"50\" fill=\"none\" stroke=\"black\"/>\n"
                 "<circle cx=\"140\" cy=\"50\" r=\"30\" fill=\"none\" stroke=\"black\"/>\n</svg>\n");
  std::string file = Made(dir, {"inkscape", "--export-type=hpgl", "--export-filename=out.hpgl", "in.svg"}, "out.hpgl",
                          {"HOME=" + dir, "DISPLAY=", "WAYLAND_DISPLAY="});
  if (file.empty()) GTEST_SKIP() << "inkscape is not installed";
  ASSERT_EQ(file.compare(0, 3, "IN;"), 0) << file;
  ExpectSameGeometryAsHp2xx(dir, file, 100);
  RemoveTree(dir);
}

// Dia's plt export of a box, an ellipse, a line and a text, run without a display: the box an
// edged rectangle (EA), the ellipse a circle (CI), all below the page's top (negative y), no IN.
TEST(OtherPrograms, DiaPltExportMatchesHp2xx) {
  std::string dir = MakeTempDir();
  auto point = [](const char* name, const char* val) {
    return std::string("<dia:attribute name=\"") + name + "\"><dia:point val=\"" + val + "\"/></dia:attribute>";
  };
  auto real = [](const char* name, const char* val) {
    return std::string("<dia:attribute name=\"") + name + "\"><dia:real val=\"" + val + "\"/></dia:attribute>";
  };
  const std::string unfilled = "<dia:attribute name=\"show_background\"><dia:boolean val=\"false\"/></dia:attribute>";
  WriteFileBytes(dir + "/in.dia",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<dia:diagram xmlns:dia=\"http://www.lysator.liu.se/~alla/dia/\">\n"
                 "<dia:layer name=\"Background\" visible=\"true\" active=\"true\">\n"
                 "<dia:object type=\"Standard - Box\" version=\"0\" id=\"O0\">" +
                     point("elem_corner", "1,1") + real("elem_width", "6") + real("elem_height", "4") + unfilled +
                     "</dia:object>\n"
                     "<dia:object type=\"Standard - Ellipse\" version=\"0\" id=\"O1\">" +
                     point("elem_corner", "9,1") + real("elem_width", "4") + real("elem_height", "4") + unfilled +
                     "</dia:object>\n"
                     "<dia:object type=\"Standard - Line\" version=\"0\" id=\"O2\">"
                     "<dia:attribute name=\"conn_endpoints\"><dia:point val=\"1,7\"/><dia:point val=\"13,9\"/>"
                     "</dia:attribute></dia:object>\n"
                     "<dia:object type=\"Standard - Text\" version=\"1\" id=\"O3\">" +
                     point("obj_pos", "1,11") +
                     "<dia:attribute name=\"text\"><dia:composite type=\"text\">"
                     "<dia:attribute name=\"string\"><dia:string>#Hello#</dia:string></dia:attribute>"
                     "<dia:attribute name=\"font\"><dia:font family=\"sans\" style=\"0\" name=\"Helvetica\"/></dia:attribute>" +
                     real("height", "0.8") + point("pos", "1,11") +
                     "<dia:attribute name=\"color\"><dia:color val=\"#000000\"/></dia:attribute>"
                     "<dia:attribute name=\"alignment\"><dia:enum val=\"0\"/></dia:attribute>"
                     "</dia:composite></dia:attribute></dia:object>\n"
                     "</dia:layer>\n</dia:diagram>\n");
  std::string file = Made(dir, {"dia", "-n", "-e", "out.plt", "-t", "plt", "in.dia"}, "out.plt",
                          {"HOME=" + dir, "DISPLAY=", "WAYLAND_DISPLAY="});
  if (file.empty()) GTEST_SKIP() << "dia is not installed";
  ASSERT_NE(file.find("EA"), std::string::npos) << file;
  ASSERT_NE(file.find("CI"), std::string::npos) << file;
  ExpectSameGeometryAsHp2xx(dir, file, 75);
  EXPECT_TRUE(TextsRead(file).count("Hello"));
  RemoveTree(dir);
}

}  // namespace
