// The drawing as SVG, PDF, EPS or PNG for documents: as the screen shows it, 0.1 mm a unit.
#pragma once
#include <cstdio>
#include <string>

enum ExportFormat { ExportNone = 0, ExportSvg, ExportPdf, ExportEps, ExportPng };

// The format named by the file name's extension (any letter case); ExportNone for any other.
int ExportFormatOf(const char* name);

// Writes the whole drawing to a stream opened with mode "wb"; 1 when every byte was handed
// to it, 0 with a reason in *error (when error is not null), also when a signal stopped it
// (LongJobGoesOn).
int ExportDrawingStream(FILE* file, int format, std::string* error);
