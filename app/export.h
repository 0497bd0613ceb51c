// The command-line export: zerik --export DRAWING OUTPUT, without window or display.
#pragma once

// Reads DRAWING into the empty drawing as Чтение does and writes OUTPUT in the format of its
// extension. Exit status 0 when written, 1 when DRAWING gives nothing or OUTPUT cannot be
// written (nothing is left under OUTPUT then), 2 with the usage for an unknown extension.
[[noreturn]] void ExportMain(const char* source, const char* target);
