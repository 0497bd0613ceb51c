// The mouse driver (interrupt 33h) and the polled mouse read built on it.
#pragma once
#include <cstdint>

struct MouseRegs { uint16_t ax, bx, cx, dx; };
void Interrupt33(MouseRegs* regs);     // functions 0, 3, 7 and 8

extern int16_t LastMouseX;             // driver x at the last reported change, -10000 at start
extern int16_t LastMouseY;             // driver y (downward) at the last reported change
extern int16_t LastMouseButtons;       // button mask at the last reported change

int16_t MouseInit(int16_t xmin, int16_t xmax, int16_t ymin, int16_t ymax);  // 0 = no mouse
int16_t MouseRead(int16_t* x, int16_t* y, int16_t* buttons);                 // key code, 0, or -1
