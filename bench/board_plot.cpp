// Writes the circuit board's plot of bench/board_plot.h: board_plot SEGMENTS FILE.
#include <cstdio>
#include <cstdlib>

#include "bench/board_plot.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: board_plot SEGMENTS FILE\n");
    return 2;
  }
  BoardPlot board = MakeBoardPlot(atoll(argv[1]));
  FILE* out = fopen(argv[2], "wb");
  // The close is checked too, because buffered bytes may fail to reach the disk only then.
  if (!out || fwrite(board.text.data(), 1, board.text.size(), out) != board.text.size() || fclose(out) != 0) {
    perror(argv[2]);
    return 1;
  }
  // Can exceed the request, as shapes are added whole: asking for 5 gives 8 or 76.
  printf("%lld\n", static_cast<long long>(board.segments));
  return 0;
}
