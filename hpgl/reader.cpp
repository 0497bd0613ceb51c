#include "hpgl/reader.h"
int WasEmpty = 0;
void ReadHpglFile() {}
void ReadHpglStream(FILE*) {}
