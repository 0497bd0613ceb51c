// DOS text-mode streams over the file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/font.h"

struct DosStream {
  int fd;
  int ended;  // a 1Ah byte was read: the data ends there
};

static ssize_t DosStreamRead(void* cookie, char* buf, size_t size) {
  DosStream* s = static_cast<DosStream*>(cookie);
  if (s->ended || size == 0) return 0;
  char raw[4096];
  for (;;) {
    size_t want = size < sizeof raw ? size : sizeof raw;
    ssize_t n = read(s->fd, raw, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n;
    size_t out = 0;
    for (ssize_t i = 0; i < n; ++i) {
      if (raw[i] == '\r') continue;
      if (raw[i] == 0x1A) { s->ended = 1; break; }
      buf[out++] = raw[i];
    }
    if (out > 0 || s->ended) return static_cast<ssize_t>(out);
  }
}

static bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

static ssize_t DosStreamWrite(void* cookie, const char* buf, size_t size) {
  DosStream* s = static_cast<DosStream*>(cookie);
  char out[8192];
  size_t o = 0;
  for (size_t i = 0; i < size; ++i) {
    if (buf[i] == '\n') out[o++] = '\r';
    out[o++] = buf[i];
    if (o >= sizeof out - 2) {
      if (!WriteAll(s->fd, out, o)) return -1;
      o = 0;
    }
  }
  if (o > 0 && !WriteAll(s->fd, out, o)) return -1;
  return static_cast<ssize_t>(size);
}

static int DosStreamClose(void* cookie) {
  DosStream* s = static_cast<DosStream*>(cookie);
  int r = close(s->fd);
  delete s;
  return r;
}

FILE* DosOpen(const char* cp866name, const char* mode) {
  return OpenNativeStream(Cp866ToUtf8(cp866name).c_str(), mode);
}

FILE* OpenNativeStream(const char* path, const char* mode) {
  int flags;
  if (strcmp(mode, "r") == 0) flags = O_RDONLY;
  else if (strcmp(mode, "w") == 0) flags = O_WRONLY | O_CREAT | O_TRUNC;
  else { errno = EINVAL; return nullptr; }
  // Opened without waiting, so that a pipe nobody writes to cannot hold the editor up.
  int fd = open(path, flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return nullptr;
  // A directory is no file; a device or pipe read as a drawing may never end.
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (flags == O_RDONLY && !S_ISREG(st.st_mode))) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  DosStream* s = new DosStream{fd, 0};
  cookie_io_functions_t io;
  io.read = DosStreamRead;
  io.write = DosStreamWrite;
  io.seek = nullptr;
  io.close = DosStreamClose;
  FILE* f = fopencookie(s, mode, io);
  if (!f) {
    close(fd);
    delete s;
    return nullptr;
  }
  // The program has one thread: the stream needs no locking per character.
  __fsetlocking(f, FSETLOCKING_BYCALLER);
  return f;
}
