// DOS, BIOS and runtime services: text screen, console, interrupt vectors,
// the BIOS keyboard buffer, text-mode file streams and the command interpreter.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Text screen of 80 x 25 cells; everything written also goes to standard output.
void TextClear();
void TextGotoXY(int column, int row);  // counted from 1
void TextWrite(const char* cp866);
void StdoutWrite(const char* cp866);   // what the program writes to standard output: shown like TextWrite
extern uint8_t TextCells[25][80];      // CP866 bytes of the text screen
extern int TextColumn, TextRow;        // text cursor, counted from 0

// Console input (DOS functions 0Bh and 07h).
int ConsoleStatus();                   // nonzero when a byte waits; blocks for the next event otherwise
uint8_t ConsoleRead();                 // one byte, no echo, no break check
void ConsoleFlush();                   // drops every key typed and not yet read (function 0Ch)

// Interrupt vectors (DOS functions 35h and 25h) and calling a handler as an interrupt.
typedef void (*InterruptHandler)();
InterruptHandler GetInterruptVector(int number);
void SetInterruptVector(int number, InterruptHandler handler);
void CallInterrupt(InterruptHandler handler);

// BIOS data area, segment 0040h: word at the given offset (1Ch tail, 1Eh..3Dh type-ahead ring).
uint16_t BiosDataWord(uint16_t offset);

// Text-mode streams: LF is written as CR LF; reading drops CR and stops at 1Ah.
// The name is CP866 and is converted to the file system's encoding. Only regular files are
// opened. Mode "w" writes a temporary file in the folder of the name (at the end of a chain of
// links), a file without a name where the file system makes one, so that a killed program
// leaves nothing, else a hidden one beside it; it replaces the file, keeping its permissions,
// only when fclose finds it complete; when fclose returns EOF the temporary file is gone and
// the old file is as it was, or UnremovedTemporary names what is left. A file that a
// replacement would change (another owner or group, more names, a mount of its own, a folder
// that takes no new file) is written in place, its old bytes put back when fclose fails, or,
// where they cannot be, kept in a copy that SpoiledFileCopy names.
// A link in a sticky folder open to all is followed only when it is the saver's or the
// folder owner's. Mode "wb" is "w" with the bytes written as they are (no CR before LF), for
// files of other formats; mode "rb" reads the bytes as they are (no CR dropped, no end at 1Ah),
// for files of other programs. Mode "x" makes a new private file (no link followed, an existing
// name fails with EEXIST) that stays only when fclose finds it complete.
FILE* DosOpen(const char* cp866name, const char* mode);
FILE* OpenNativeStream(const char* path, const char* mode);  // as DosOpen; the name is the file system's own
void DosDiscard(FILE* file);  // closes a stream opened for writing without giving it the name
// Every stream still open for writing closed as DosDiscard closes one: the program ends with
// no half-written file and no temporary one, and what was replaced or written in place as it was.
void DiscardOpenWrites();
// What the last close of a stream opened for writing left that the user must be told of; names
// are the file system's own, empty for none.
extern std::string UnremovedTemporary;  // a temporary file that could be neither renamed nor removed
extern std::string SpoiledFile;         // a file written in place that holds neither old nor new bytes
extern std::string SpoiledFileCopy;     // the new file with that file's old bytes, empty when none was made

// The names in a folder (CP866; empty: the working folder), as find-first and find-next give
// them: sorted, without "." and "..", and without names that code page 866 cannot spell.
// 0, or -1 when the folder cannot be read.
int ListFolder(const char* cp866folder, std::vector<std::string>* names);
// 1 when the name (CP866) is a folder or a link to one, as find-first's directory attribute says.
int IsFolder(const char* cp866name);

// Runs COMSPEC (or SHELL) with an empty command tail in the starting terminal, or, for a window
// without a terminal, in a new one (x-terminal-emulator -e); waits for it. Its exit status,
// -1 when it could not run, NoTerminal when the window has no terminal and none was found.
const int NoTerminal = -2;
int RunCommandInterpreter();
