#include "commands/arc.h"
void ArcCommand(int16_t*, int16_t*) {}
double VectorAngle(float, float) { return 0; }
