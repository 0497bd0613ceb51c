// Запись: the drawing saved under a typed name, as HP-GL or as an export by the name's extension.
#pragma once

// Returns 1 when the drawing was written completely as HP-GL, 0 when it was not. A name ending in
// .svg, .pdf, .eps or .png exports the drawing instead, with the same questions; that returns 0.
int WriteHpglFile();
