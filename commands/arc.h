// The arc command, drawn as chords, and the direction of a vector.
#pragma once
#include <cstdint>

void ArcCommand(int16_t* x, int16_t* y);
double VectorAngle(float dx, float dy);
