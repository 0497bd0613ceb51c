// What the files of the general HP-GL reading share; other folders include hpgl/general.h alone.
#pragma once
#include <cstdio>

#include "hpgl/chunks.h"

// ---- hpgl/instructions.cpp: the raw stream, a bounded chunk at a time, and its parameters ----

extern ChunkedStream In;  // the file being read

inline int NextByte() { return NextChunkByte(&In); }

// The byte last taken goes back; EOF was never taken.
inline void GiveBack(int c) {
  if (c != EOF) --In.pos;
}

inline int IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline int IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline int IsDigit(int c) { return c >= '0' && c <= '9'; }

constexpr int Code(char a, char b) { return (a << 8) | b; }

int NextParam(double* value);
int ReadParams(double* p, int max);
void SkipParams();
// The rest of an instruction the plotter does not know, its syntax unknown too: up to the ';'
// that ends it, an escape or the end of the data (a quoted string passed over whole). 0 when a
// line end or a byte no instruction holds (a control byte, one above 7Eh) comes first.
int SkipUnknownInstruction();
void SkipEscape();
int EncodedNumber(int c, int sevenBit, double* value);

// ---- hpgl/pen.cpp: what the instructions do to the plotter and its pen ----

extern int PenDown;            // PD/PU
extern int Rotation;           // RO: 0, 90, 180 or 270 degrees
extern int InPolygon;          // between PM0 and PM2
extern int PolygonOverflowed;  // points were dropped from a full buffer

void StartPen();
// One instruction, its mnemonic taken: 1 done, 0 when its parameters cannot be read, -1 when
// the plotter knows no such instruction (nothing more is taken).
int Execute(int mnemonic);
void OnPaper(double px, double py, double* x, double* y);
double ToUserX(double p);
double ToUserY(double p);
void OutlinePolygon();

// ---- hpgl/fitting.cpp: the picture collected, laid out by pages and fitted into the drawing area ----

extern int PictureFull;  // the picture holds the most records it may keep in memory: the reading stops

void StartPicture();
void KeepVector(double fromX, double fromY, double px, double py);
// A line of a label, text in code page 866, origin its LO (1..9, 11..19).
void KeepLabel(double px, double py, const char* text, int length, int origin);
void EndPage();
void AddPicture();
