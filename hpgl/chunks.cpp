// Chunks of a stream for the readers.
#include "hpgl/chunks.h"

#include "platform/platform.h"

void StartChunks(ChunkedStream* s, FILE* source) {
  s->source = source;
  s->length = s->pos = 0;
  s->ended = s->stopped = 0;
}

// Apart from the byte taking, so that that stays small enough to be inlined into the matching.
[[gnu::noinline]] int NextChunk(ChunkedStream* s) {
  if (s->ended) return EOF;
  if (!LongJobGoesOn() || InputAsksToStop()) {
    s->stopped = s->ended = 1;
    return EOF;
  }
  s->length = fread(s->data, 1, ChunkedStream::Size, s->source);
  s->pos = 0;
  if (s->length < ChunkedStream::Size) s->ended = 1;
  if (s->length == 0) return EOF;
  return s->data[s->pos++];
}
