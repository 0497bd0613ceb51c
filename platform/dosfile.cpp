// DOS text-mode streams over the file system. A file opened for writing is built under a
// temporary name beside it and takes the file's name only when it was closed complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/font.h"

struct DosStream {
  int fd;
  int ended;               // a 1Ah byte was read: the data ends there
  int failed;              // a write went wrong: the close throws the new data away
  int binary;              // bytes are written as they are, line feeds without a CR
  FILE* file;              // the stream over this cookie, for its error flag at the close
  std::string tempPath;    // where the new data grows; empty for a stream that reads
  std::string targetPath;  // the name the new data takes at the close
};

static const int MaxLinkDepth = 40;       // links followed before a chain counts as a loop
static const size_t MaxTempStem = 200;    // bytes of the file's name kept in its temporary name
static const int TempNameAttempts = 100;  // temporary names tried before giving up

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
  if (s->binary) {
    if (!WriteAll(s->fd, buf, size)) { s->failed = 1; return -1; }
    return static_cast<ssize_t>(size);
  }
  char out[8192];
  size_t o = 0;
  for (size_t i = 0; i < size; ++i) {
    if (buf[i] == '\n') out[o++] = '\r';
    out[o++] = buf[i];
    if (o >= sizeof out - 2) {
      if (!WriteAll(s->fd, out, o)) { s->failed = 1; return -1; }
      o = 0;
    }
  }
  if (o > 0 && !WriteAll(s->fd, out, o)) { s->failed = 1; return -1; }
  return static_cast<ssize_t>(size);
}

// A folder that cannot be synced still lists the complete file under its name: the save stands.
static void SyncFolder(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The new data goes to the disk before it takes the name, so the name never leads to a part of it.
static int FinishReplacement(DosStream* s) {
  int ok = !s->failed && !ferror(s->file) && fsync(s->fd) == 0;
  if (close(s->fd) != 0) ok = 0;
  if (ok && rename(s->tempPath.c_str(), s->targetPath.c_str()) != 0) ok = 0;
  if (!ok) {
    int error = errno != 0 ? errno : EIO;
    unlink(s->tempPath.c_str());
    errno = error;
    return -1;
  }
  SyncFolder(s->targetPath);
  return 0;
}

static int DiscardAtClose = 0;  // 1 while DosDiscard closes a stream: its new data is dropped

static int DosStreamClose(void* cookie) {
  DosStream* s = static_cast<DosStream*>(cookie);
  if (DiscardAtClose) s->failed = 1;
  int r = s->tempPath.empty() ? close(s->fd) : FinishReplacement(s);
  delete s;
  return r;
}

// The stream over an open descriptor; null (the descriptor left to the caller) when it cannot be made.
static FILE* StartStream(DosStream* s, const char* mode) {
  cookie_io_functions_t io;
  io.read = DosStreamRead;
  io.write = DosStreamWrite;
  io.seek = nullptr;
  io.close = DosStreamClose;
  FILE* f = fopencookie(s, mode, io);
  if (!f) return nullptr;
  s->file = f;
  // The program has one thread: the stream needs no locking per character.
  __fsetlocking(f, FSETLOCKING_BYCALLER);
  return f;
}

// Follows a chain of symbolic links to the name at its end, which may not exist yet.
// 1: that name exists (st tells what it is), 0: it does not, -1: it cannot be reached (errno).
static int ResolveLinks(std::string* path, struct stat* st) {
  for (int depth = 0; depth <= MaxLinkDepth; ++depth) {
    if (lstat(path->c_str(), st) != 0) return errno == ENOENT ? 0 : -1;
    if (!S_ISLNK(st->st_mode)) return 1;
    char link[PATH_MAX];
    ssize_t n = readlink(path->c_str(), link, sizeof link);
    if (n < 0) return -1;
    if (n == 0 || static_cast<size_t>(n) == sizeof link) {
      errno = n == 0 ? ENOENT : ENAMETOOLONG;
      return -1;
    }
    std::string next(link, static_cast<size_t>(n));
    size_t slash = path->rfind('/');
    // A relative link is taken from the folder the link stands in.
    if (next[0] != '/' && slash != std::string::npos) next = path->substr(0, slash + 1) + next;
    *path = next;
  }
  errno = ELOOP;
  return -1;
}

static std::string TempSuffix() {
  static uint32_t made = 0;  // temporary names made so far in this run
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  uint32_t v = static_cast<uint32_t>(now.tv_nsec) ^ (static_cast<uint32_t>(getpid()) << 12) ^
               (++made * 2654435761u);
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += digits[v % 36];
    v /= 36;
  }
  return suffix;
}

// The owner and group of the old file; a saver who may not give the file away keeps at least the group.
static int KeepOwner(int fd, const struct stat& old) {
  return fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
}

// Writing: only a regular file or a new name is written, and through a temporary file beside it.
static FILE* OpenReplacement(const char* path, int binary) {
  if (path[0] == 0) {
    errno = ENOENT;
    return nullptr;
  }
  std::string target = path;
  struct stat st;
  int exists = ResolveLinks(&target, &st);
  if (exists < 0) return nullptr;
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string stem = target.substr(folder.size());
  // A pipe or device is never opened: it could hold the editor up or swallow the drawing.
  if (exists && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return nullptr;
  }
  if (stem.empty() || stem == "." || stem == "..") {
    errno = EISDIR;
    return nullptr;
  }
  // A file its user may not write stays as it is, even where its folder would let it be replaced.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < TempNameAttempts && fd < 0; ++attempt) {
    temp = folder + "." + stem.substr(0, MaxTempStem) + "." + TempSuffix();
    // Private until it has the old file's permissions; a new file gets those of any new file.
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return nullptr;
  }
  if (fd < 0) return nullptr;
  if (exists) {
    KeepOwner(fd, st);
    // Where the old permissions cannot be given, the file stays private rather than open to all.
    fchmod(fd, st.st_mode & 07777);
  }
  DosStream* s = new DosStream{fd, 0, 0, binary, nullptr, temp, target};
  FILE* f = StartStream(s, "w");
  if (!f) {
    close(fd);
    unlink(temp.c_str());
    delete s;
    return nullptr;
  }
  return f;
}

void DosDiscard(FILE* file) {
  DiscardAtClose = 1;
  fclose(file);
  DiscardAtClose = 0;
}

FILE* DosOpen(const char* cp866name, const char* mode) {
  return OpenNativeStream(Cp866ToUtf8(cp866name).c_str(), mode);
}

FILE* OpenNativeStream(const char* path, const char* mode) {
  if (strcmp(mode, "w") == 0) return OpenReplacement(path, 0);
  if (strcmp(mode, "wb") == 0) return OpenReplacement(path, 1);
  if (strcmp(mode, "r") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  // Opened without waiting, so that a pipe nobody writes to cannot hold the editor up.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  // A directory is no file; a device or pipe read as a drawing may never end.
  struct stat st;
  int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? ENODEV : 0;
  if (error != 0) {
    close(fd);
    errno = error;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  DosStream* s = new DosStream{fd, 0, 0, 0, nullptr, std::string(), std::string()};
  FILE* f = StartStream(s, "r");
  if (!f) {
    close(fd);
    delete s;
    return nullptr;
  }
  return f;
}
