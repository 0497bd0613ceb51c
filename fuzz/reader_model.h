// What reading a drawing file adds to the tables, worked out on the file's raw bytes with
// the reading rules, independently of the program's stream and tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ModelSegment {
  int16_t x1, y1, x2, y2;
};

struct ModelText {
  int16_t x, y;
  std::string text;  // as the table keeps it: at most 100 bytes, cut at a zero byte
};

struct ModelRead {
  std::vector<ModelSegment> segments;  // stored, in table order
  std::vector<ModelText> texts;        // stored, in table order
  int refusedSegments = 0;             // offered to a full segment table
  int refusedTexts = 0;                // offered to a full string table
  bool whole = true;                   // the tables got everything after the header line
};

// The bytes as a text-mode stream delivers them: CR dropped, 1Ah ends the data.
inline std::string ModelTextModeBytes(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    if (c == '\r') continue;
    if (c == '\x1A') break;
    out += c;
  }
  return out;
}

struct ModelCursor {
  const std::string& data;
  size_t at;
  int Get() { return at < data.size() ? static_cast<unsigned char>(data[at++]) : -1; }
  void Unget(int c) {
    if (c != -1) --at;
  }
  void SkipLine() {
    int c;
    do c = Get(); while (c != -1 && c != '\n');
  }
  bool Literal(const char* text) {
    for (; *text; ++text) {
      int c = Get();
      if (c != static_cast<unsigned char>(*text)) {
        Unget(c);
        return false;
      }
    }
    return true;
  }
};

// %d into a signed 16-bit value; a value beyond 16 bits sets tooBig (the reading ends there).
inline bool ModelNumber(ModelCursor* in, int16_t* value, bool* tooBig) {
  int c = in->Get();
  while (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') c = in->Get();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = in->Get();
  }
  if (c < '0' || c > '9') {
    in->Unget(c);
    return false;
  }
  long long magnitude = 0;
  for (; c >= '0' && c <= '9'; c = in->Get())
    if (magnitude < 1000000) magnitude = magnitude * 10 + (c - '0');
  in->Unget(c);
  long long v = negative ? -magnitude : magnitude;
  if (v < -32768 || v > 32767) {
    *tooBig = true;
    return false;
  }
  *value = static_cast<int16_t>(v);
  return true;
}

// Reads the raw file into tables that already hold segmentsBefore and textsBefore records.
// segmentLimit and textLimit: the most records the tables take.
inline ModelRead ModelReadFile(const std::string& raw, int segmentsBefore, int textsBefore, int segmentLimit = 8000,
                               int textLimit = 1000) {
  ModelRead r;
  std::string data = ModelTextModeBytes(raw);
  ModelCursor in{data, 0};
  bool tooBig = false;
  in.SkipLine();
  // A pattern that failed after taking any byte was a record that could not be read.
  size_t recordStart;
  for (;;) {
    int16_t v[4];
    recordStart = in.at;
    if (!in.Literal("LT;PU;PA") || !ModelNumber(&in, &v[0], &tooBig) || !in.Literal(",") ||
        !ModelNumber(&in, &v[1], &tooBig) || !in.Literal(";PD;PA") || !ModelNumber(&in, &v[2], &tooBig) ||
        !in.Literal(",") || !ModelNumber(&in, &v[3], &tooBig)) {
      if (in.at != recordStart) r.whole = false;
      break;
    }
    if (v[0] != v[2] || v[1] != v[3]) {
      if (segmentsBefore + static_cast<int>(r.segments.size()) >= segmentLimit) {
        ++r.refusedSegments;
      } else if (v[0] > v[2] || (v[0] == v[2] && v[1] > v[3])) {
        r.segments.push_back({v[2], v[3], v[0], v[1]});
      } else {
        r.segments.push_back({v[0], v[1], v[2], v[3]});
      }
    }
    in.SkipLine();
  }
  while (!tooBig) {
    int16_t x, y;
    recordStart = in.at;
    if (!in.Literal("PU;PA") || !ModelNumber(&in, &x, &tooBig) || !in.Literal(",") ||
        !ModelNumber(&in, &y, &tooBig) || !in.Literal(";LB")) {
      if (in.at != recordStart) r.whole = false;
      break;
    }
    std::string label;
    int c;
    for (c = in.Get(); c != -1 && c != 3; c = in.Get()) label += static_cast<char>(c);
    in.SkipLine();
    std::string text = label.substr(0, 100);
    text = text.substr(0, text.find('\0'));
    // Only a label ended by its 03h and kept byte for byte was read whole.
    if (c != 3 || text != label) r.whole = false;
    if (textsBefore + static_cast<int>(r.texts.size()) >= textLimit) ++r.refusedTexts;
    else r.texts.push_back({x, y, text});
  }
  if (tooBig) r.whole = false;
  // Past the last record only blanks, tabs and line ends may be left.
  if (r.whole && data.find_first_not_of(" \t\n", in.at) != std::string::npos) r.whole = false;
  return r;
}
