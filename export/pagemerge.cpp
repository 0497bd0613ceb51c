// The segments of a vector export are written as page operators here and put in front of the
// page cairo wrote for the texts: cairo took 40 ms to analyse and print 8000 strokes.
#include "export/pagemerge.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/workers.h"

// The first `what` at or after `from` that is not followed by a letter, or npos.
static size_t FindWord(const std::string& text, const std::string& what, size_t from, size_t end) {
  for (size_t at = text.find(what, from); at != std::string::npos && at + what.size() <= end;
       at = text.find(what, at + 1)) {
    size_t after = at + what.size();
    if (after >= text.size() || !isalpha(static_cast<unsigned char>(text[after]))) return at;
  }
  return std::string::npos;
}

// A whole decimal number at `at`; -1 when there is none.
static long NumberAt(const std::string& text, size_t at, size_t* end) {
  size_t i = at;
  long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - at < 12) value = value * 10 + (text[i++] - '0');
  if (i == at) return -1;
  *end = i;
  return value;
}

// Operators up to this size are compressed in one piece, as they always were; larger ones in
// pieces of this size on several threads, each piece's stream ended on a byte so that they join.
static const size_t DeflatePiece = size_t{1} << 20;

// One piece as raw deflate data, the last one ending the stream, and its Adler-32. 0 when zlib failed.
static int DeflatePieceOf(const std::string& in, size_t from, int last, std::string* out, uLong* check) {
  z_stream z;
  memset(&z, 0, sizeof z);
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  size_t length = std::min(DeflatePiece, in.size() - from);
  // The piece before it as the dictionary, so that its first bytes compress as they would have.
  size_t window = std::min<size_t>(from, 32768);
  int ok = window == 0 || deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(in.data() + from - window),
                                               static_cast<uInt>(window)) == Z_OK;
  try {
    out->resize(deflateBound(&z, static_cast<uLong>(length)) + 16);
  } catch (const std::bad_alloc&) {
    ok = 0;
  }
  if (ok) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + from));
    z.avail_in = static_cast<uInt>(length);
    z.next_out = reinterpret_cast<Bytef*>(&(*out)[0]);
    z.avail_out = static_cast<uInt>(out->size());
    int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    ok = (last ? r == Z_STREAM_END : r == Z_OK) && z.avail_in == 0 && z.avail_out > 0;
    out->resize(out->size() - z.avail_out);
  }
  deflateEnd(&z);
  *check = adler32(1, reinterpret_cast<const Bytef*>(in.data() + from), static_cast<uInt>(length));
  return ok;
}

static int Deflate(const std::string& in, std::string* out) {
  if (in.size() <= DeflatePiece) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    out->resize(size);
    if (compress2(reinterpret_cast<Bytef*>(&(*out)[0]), &size, reinterpret_cast<const Bytef*>(in.data()),
                  static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
      return 0;
    out->resize(size);
    return 1;
  }
  size_t count = (in.size() + DeflatePiece - 1) / DeflatePiece;
  std::vector<std::string> pieces;
  std::vector<uLong> checks;
  try {
    pieces.resize(count);
    checks.resize(count);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::atomic<int> failed(0);
  RunInParts(static_cast<int32_t>(count), Processors(), [&](int32_t k) {
    size_t i = static_cast<size_t>(k);
    if (!DeflatePieceOf(in, i * DeflatePiece, i + 1 == count, &pieces[i], &checks[i])) failed = 1;
  });
  if (failed) return 0;
  // The zlib stream: its header as compress2 writes it, the pieces, the Adler-32 of all the data.
  uLong check = checks[0];
  for (size_t i = 1; i < count; ++i)
    check = adler32_combine(check, checks[i], static_cast<z_off_t>(std::min(DeflatePiece, in.size() - i * DeflatePiece)));
  out->assign("\x78\x9c");
  for (const std::string& piece : pieces) *out += piece;
  for (int shift = 24; shift >= 0; shift -= 8) *out += static_cast<char>((check >> shift) & 0xFF);
  return 1;
}

int AddOperatorsToPdfPage(std::string* pdf, const std::string& operators) {
  const std::string& in = *pdf;
  // The last cross-reference table: one section from object 0, twenty bytes an entry.
  size_t start = in.rfind("startxref");
  if (start == std::string::npos) return 0;
  size_t at = start + 9;
  while (at < in.size() && (in[at] == '\r' || in[at] == '\n' || in[at] == ' ')) ++at;
  size_t end = 0;
  long xref = NumberAt(in, at, &end);
  if (xref <= 0 || static_cast<size_t>(xref) >= start || in.compare(static_cast<size_t>(xref), 4, "xref") != 0) return 0;
  at = static_cast<size_t>(xref) + 4;
  while (at < in.size() && (in[at] == '\r' || in[at] == '\n')) ++at;
  long first = NumberAt(in, at, &end);
  if (first != 0 || end >= in.size() || in[end] != ' ') return 0;
  long count = NumberAt(in, end + 1, &end);
  if (count < 2 || count > 1000000) return 0;
  at = end;
  while (at < in.size() && (in[at] == '\r' || in[at] == '\n' || in[at] == ' ')) ++at;
  size_t entries = at;
  if (entries + 20 * static_cast<size_t>(count) > start) return 0;
  std::vector<long> offsets(static_cast<size_t>(count), -1);
  for (long i = 0; i < count; ++i) {
    const char* entry = in.c_str() + entries + 20 * i;
    if (entry[10] != ' ' || entry[16] != ' ' || (entry[17] != 'n' && entry[17] != 'f')) return 0;
    if (entry[17] == 'f') continue;
    size_t e = 0;
    long offset = NumberAt(in, entries + 20 * i, &e);
    if (offset <= 0 || offset >= xref || strncmp(entry + 11, "00000", 5) != 0) return 0;
    offsets[static_cast<size_t>(i)] = offset;
  }
  size_t trailer = entries + 20 * static_cast<size_t>(count);
  if (in.compare(trailer, 7, "trailer") != 0) return 0;
  std::string dictionary = in.substr(trailer, start - trailer);
  std::string oldSize = "/Size " + std::to_string(count);
  size_t sizeAt = FindWord(dictionary, oldSize, 0, dictionary.size());
  if (sizeAt == std::string::npos || isdigit(static_cast<unsigned char>(dictionary[sizeAt + oldSize.size()]))) return 0;
  dictionary.replace(sizeAt, oldSize.size(), "/Size " + std::to_string(count + 1));

  // The one page, and the one content stream it names.
  size_t page = std::string::npos, pageEnd = 0;
  for (long i = 1; i < count; ++i) {
    long o = offsets[static_cast<size_t>(i)];
    if (o < 0) continue;
    std::string head = std::to_string(i) + " 0 obj";
    if (in.compare(static_cast<size_t>(o), head.size(), head) != 0) return 0;
    size_t close = in.find("endobj", static_cast<size_t>(o));
    if (close == std::string::npos || close > static_cast<size_t>(xref)) return 0;
    if (FindWord(in, "/Type /Page", static_cast<size_t>(o), close) != std::string::npos &&
        in.find("stream", static_cast<size_t>(o)) > close) {
      if (page != std::string::npos) return 0;
      page = static_cast<size_t>(o);
      pageEnd = close;
    }
  }
  if (page == std::string::npos) return 0;
  size_t contents = in.find("/Contents ", page);
  if (contents == std::string::npos || contents > pageEnd || in.find("/Contents ", contents + 1) < pageEnd) return 0;
  long stream = NumberAt(in, contents + 10, &end);
  if (stream <= 0 || stream >= count || in.compare(end, 4, " 0 R") != 0) return 0;
  size_t referenceEnd = end + 4;

  std::string packed;
  if (!Deflate(operators, &packed)) return 0;
  std::string array = "/Contents [ " + std::to_string(count) + " 0 R " + std::to_string(stream) + " 0 R ]";
  long shift = static_cast<long>(array.size()) - static_cast<long>(referenceEnd - contents);

  std::string out;
  out.reserve(in.size() + packed.size() + 256);
  out.append(in, 0, contents);
  out += array;
  out.append(in, referenceEnd, static_cast<size_t>(xref) - referenceEnd);
  long added = static_cast<long>(out.size());
  out += std::to_string(count) + " 0 obj\n<< /Length " + std::to_string(packed.size()) +
         "\n   /Filter /FlateDecode\n>>\nstream\n";
  out += packed;
  out += "\nendstream\nendobj\n";
  long table = static_cast<long>(out.size());
  out += "xref\n0 " + std::to_string(count + 1) + "\n";
  char entry[40];
  out += "0000000000 65535 f \n";
  for (long i = 1; i <= count; ++i) {
    long o = i == count ? added : offsets[static_cast<size_t>(i)];
    if (o < 0) {
      out += "0000000000 00000 f \n";
      continue;
    }
    if (i < count && static_cast<size_t>(o) > contents) o += shift;
    snprintf(entry, sizeof entry, "%010ld 00000 n \n", o);
    out += entry;
  }
  out += dictionary;
  out += "startxref\n" + std::to_string(table) + "\n%%EOF\n";
  pdf->swap(out);
  return 1;
}

int AddOperatorsToEpsPage(std::string* eps, const std::string& operators) {
  // cairo's prolog names the operators by their PDF letters; each one used must be defined so.
  static const char* const Needed[] = {
      "/q { gsave } bind def",        "/Q { grestore } bind def",      "/cm { 6 array astore concat } bind def",
      "/w { setlinewidth } bind def", "/J { setlinecap } bind def",    "/j { setlinejoin } bind def",
      "/M { setmiterlimit } bind def", "/d { setdash } bind def",      "/m { moveto } bind def",
      "/l { lineto } bind def",       "/S { stroke } bind def",        "/g { setgray } bind def"};
  size_t prologEnd = eps->find("\n%%EndProlog");
  if (prologEnd == std::string::npos) return 0;
  for (const char* definition : Needed) {
    size_t at = eps->find(definition);
    if (at == std::string::npos || at > prologEnd) return 0;
  }
  const std::string mark = "\n%%EndPageSetup\n";
  size_t setup = eps->find(mark, prologEnd);
  if (setup == std::string::npos || eps->find(mark, setup + 1) != std::string::npos) return 0;
  eps->insert(setup + mark.size(), operators);
  return 1;
}
