// Records at given places taken out of a table in one pass, or put back in one pass: for the
// tables' removals together and for their undo and redo.
#pragma once
#include <cstdint>

// The records at places (ascending, count of them) taken out; each kept record moves once, down
// past the places taken out before it.
template <typename Record>
void TakeOutPlaces(Record* table, int32_t* size, const int32_t* places, int32_t count) {
  if (count <= 0) return;
  int32_t to = places[0], next = 0;
  for (int32_t from = places[0]; from < *size; ++from) {
    if (next < count && places[next] == from) {
      ++next;
      continue;
    }
    table[to++] = table[from];
  }
  *size = to;
}

// records[k] put back at places[k], the table having room for them; the others move up from the end.
template <typename Record>
void PutBackPlaces(Record* table, int32_t* size, const int32_t* places, int32_t count, const Record* records) {
  int32_t from = *size - 1, next = count - 1;
  for (int32_t to = *size + count - 1; next >= 0; --to) {
    if (places[next] == to) table[to] = records[next--];
    else table[to] = table[from--];
  }
  *size += count;
}
