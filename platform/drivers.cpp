// The display drivers and stroked fonts linked into the program.
#include "platform/graph.h"

// Width factor that makes a width x height screen look square on a 4:3 monitor, height factor 10000.
static constexpr int SquareAspectX(int width, int height) {
  return static_cast<int>((2LL * 10000 * 4 * height + 3LL * width) / (2LL * 3 * width));
}

const DriverImage CgaDriverImage = {"cga", CGA, 640, 200, SquareAspectX(640, 200), 10000};
const DriverImage EgaVgaDriverImage = {"vga", VGA, 640, 480, 10000, 10000};
const DriverImage EgaModeImage = {"ega", EGA, 640, 350, SquareAspectX(640, 350), 10000};
const DriverImage HercDriverImage = {"herc", HERCMONO, 720, 348, SquareAspectX(720, 348), 10000};
const DriverImage HighResDriverImage = {"svga", HIGHRES, 1024, 768, SquareAspectX(1024, 768), 10000};

static_assert(SquareAspectX(640, 350) == 7292 && SquareAspectX(640, 200) == 4167 &&
              SquareAspectX(720, 348) == 6444 && SquareAspectX(1024, 768) == 10000 &&
              SquareAspectX(640, 480) == 10000, "aspect factors of the linked adapters");

const FontImage TriplexFontImage = {"TRIP"};
const FontImage SmallFontImage = {"LITT"};
const FontImage SansSerifFontImage = {"SANS"};
