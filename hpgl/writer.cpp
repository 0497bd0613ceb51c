#include "hpgl/writer.h"
int WriteHpglFile() { return 0; }
