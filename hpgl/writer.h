// Saving the drawing as an HP-GL file.
#pragma once

// Returns 1 when the drawing was written completely, 0 when it was not.
int WriteHpglFile();
