// Faults that a full disk does not give, for the tests only: this library is preloaded into the
// program (LD_PRELOAD) and makes its file calls fail as ZERIK_FAULT says, "call:pattern[:n]".
// The pattern is looked for in the last part of a file's name; only files open for writing
// (and, for syncdir, folders) are touched, so reading, shots and the output go on as ever.
//   write:P[:n]  the n-th write (1 unless given) to such a file and every later one fail (EIO)
//   short:P      every write to such a file takes at most three bytes
//   fsync:P      fsync of such a file fails (EIO)
//   close:P      close of such a file closes it and reports EIO
//   rename:P     a rename onto a name holding P fails (EIO) and changes nothing
//   syncdir:P    fsync of a folder whose name holds P fails (EIO)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int FaultRead = 0;          // ZERIK_FAULT has been looked at
static char FaultCall[16];         // the call that fails, empty for none
static char FaultPattern[256];     // what the name of a file it fails for holds
static long FaultFrom = 1;         // the first matching write that fails
static long MatchingWrites = 0;    // writes seen so far to matching files

static void ReadFault() {
  if (FaultRead) return;
  FaultRead = 1;
  const char* spec = getenv("ZERIK_FAULT");
  if (!spec) return;
  const char* colon = strchr(spec, ':');
  if (!colon || static_cast<size_t>(colon - spec) >= sizeof FaultCall) return;
  const char* pattern = colon + 1;
  const char* count = strchr(pattern, ':');
  size_t length = count ? static_cast<size_t>(count - pattern) : strlen(pattern);
  if (length == 0 || length >= sizeof FaultPattern) return;
  memcpy(FaultPattern, pattern, length);
  FaultPattern[length] = 0;
  if (count) FaultFrom = atol(count + 1);
  memcpy(FaultCall, spec, static_cast<size_t>(colon - spec));
  FaultCall[colon - spec] = 0;
}

static int FaultIs(const char* call) {
  ReadFault();
  return strcmp(FaultCall, call) == 0;
}

static int NameHolds(const char* path) {
  const char* slash = strrchr(path, '/');
  return strstr(slash ? slash + 1 : path, FaultPattern) != nullptr;
}

// The descriptor is a file open for writing (or a folder) whose name holds the pattern.
static int Matches(int fd, int folder) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  struct stat st;
  if (n < 0 || fstat(fd, &st) != 0) return 0;
  path[n] = 0;
  if (folder) return S_ISDIR(st.st_mode) && NameHolds(path);
  int flags = fcntl(fd, F_GETFL);
  return S_ISREG(st.st_mode) && flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && NameHolds(path);
}

template <typename Function>
static Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

extern "C" ssize_t write(int fd, const void* buf, size_t size) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (FaultIs("write") && Matches(fd, 0) && ++MatchingWrites >= FaultFrom) {
    errno = EIO;
    return -1;
  }
  if (FaultIs("short") && size > 3 && Matches(fd, 0)) size = 3;
  return next(fd, buf, size);
}

extern "C" int fsync(int fd) {
  static auto next = Next<int (*)(int)>("fsync");
  if ((FaultIs("fsync") && Matches(fd, 0)) || (FaultIs("syncdir") && Matches(fd, 1))) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

extern "C" int close(int fd) {
  static auto next = Next<int (*)(int)>("close");
  if (FaultIs("close") && Matches(fd, 0)) {
    next(fd);
    errno = EIO;
    return -1;
  }
  return next(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static auto next = Next<int (*)(const char*, const char*)>("rename");
  if (FaultIs("rename") && NameHolds(to)) {
    errno = EIO;
    return -1;
  }
  return next(from, to);
}
