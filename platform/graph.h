// The graphics library: a one-bit framebuffer behind the classic calls.
#pragma once
#include <cstdint>

enum { DETECT = 0, CGA = 1, EGA = 3, VGA = 9, HERCMONO = 7, HIGHRES = 11 };
enum { grOk = 0, grNoInitGraph = -1, grNotDetected = -2, grFileNotFound = -3,
       grInvalidDriver = -4, grNoLoadMem = -5, grInvalidFont = -11 };
enum { COPY_PUT = 0, XOR_PUT = 1, OR_PUT = 2, AND_PUT = 3, NOT_PUT = 4 };
enum { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2, BOTTOM_TEXT = 0, TOP_TEXT = 2 };

struct viewporttype { int left, top, right, bottom, clip; };

// A display adapter with its linked driver; registered images are these records.
struct DriverImage {
  const char* name;     // value of ZERIK_ADAPTER that selects it
  int driver;           // driver number reported by detection
  int width, height;    // pixels
  int xasp, yasp;       // yasp / xasp = pixel height / pixel width
};
struct FontImage { const char* name; };

extern const DriverImage CgaDriverImage, EgaVgaDriverImage, HercDriverImage, HighResDriverImage;
extern const DriverImage EgaModeImage;  // the EGA/VGA driver on an EGA; served by EgaVgaDriverImage
extern const FontImage TriplexFontImage, SmallFontImage, SansSerifFontImage;

int registerfarbgidriver(const void* driver);
int registerfarbgifont(const void* font);
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
int graphresult();
void closegraph();
int getmaxx();
int getmaxy();
void getaspectratio(int* xasp, int* yasp);
void setwritemode(int mode);
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void outtextxy(int x, int y, const char* text);
void settextjustify(int horiz, int vert);
int textwidth(const char* text);
int textheight(const char* text);
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* buffer);
void putimage(int left, int top, const void* buffer, int op);
void getviewsettings(viewporttype* vp);
void setviewport(int left, int top, int right, int bottom, int clip);
void clearviewport();
int getpixel(int x, int y);  // screen coordinates; 0 outside

// A line's two ends in pixels, as line() takes them.
struct PixelLine {
  int16_t x1, y1, x2, y2;
};
// Writes the lines from..to-1 that are drawn to out, in order, and returns how many it wrote;
// DrawLines calls it on several threads at once, for ranges that do not overlap.
typedef int32_t (*PixelLinesOf)(int32_t from, int32_t to, PixelLine* out);
// Lines 0..count-1, the same pixels as line() for each in turn in the current write mode and
// viewport. From LinesThreadsFrom lines on, their ends are taken and the lines drawn on up to
// LineThreads threads, each drawing every line clipped to bands of pixel rows of its own.
void DrawLines(int32_t count, PixelLinesOf ends);
const int32_t LinesThreadsFrom = 32768;  // lines from which DrawLines starts threads
extern int32_t LineThreads;      // threads DrawLines may use, the processor's count unless changed
extern int32_t LastLineThreads;  // threads the latest DrawLines drew with, 0 when it drew nothing

// Memory hooks supplied by the program: initgraph takes the framebuffer through
// _graphgetmem, closegraph returns it through _graphfreemem.
void* _graphgetmem(uint32_t size);
void _graphfreemem(void* ptr, uint32_t size);

// What the display backends read.
extern uint8_t* FrameBits;     // one bit a pixel, MSB leftmost, rows of FrameStride bytes; null when off
extern int FrameWidth;         // pixels across, 0 when graphics are off
extern int FrameHeight;        // pixels down
extern int FrameStride;        // bytes a row
extern const DriverImage* ActiveDriver;  // adapter in use, null when graphics are off
// Spare bytes after the last row, so that a line may write a whole word at the last byte.
const uint32_t FrameTail = 8;
// Pixels of the screen detection will find (the window's size is chosen before graphics start).
void DetectedScreenSize(int* width, int* height);
