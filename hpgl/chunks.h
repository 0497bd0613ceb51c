// A stream read a bounded chunk at a time, so that the readers match their patterns against
// memory; between chunks a long reading gives way to what asks the program to end.
#pragma once
#include <cstddef>
#include <cstdio>

struct ChunkedStream {
  static const size_t Size = 65536;
  unsigned char data[Size];
  size_t length;  // bytes of the stream in data
  size_t pos;     // the next of them
  FILE* source;   // the stream being read
  int ended;      // the stream gave its last byte, or the reading was stopped
  int stopped;    // a signal, the close button or Ctrl-C ended the reading early
};

void StartChunks(ChunkedStream* s, FILE* source);
// The next chunk's first byte, or EOF at the end or when the reading is stopped.
int NextChunk(ChunkedStream* s);
inline int NextChunkByte(ChunkedStream* s) { return s->pos == s->length ? NextChunk(s) : s->data[s->pos++]; }
