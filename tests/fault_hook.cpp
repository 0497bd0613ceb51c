// Faults that a full disk does not give, for the tests only: this library is preloaded into the
// program (LD_PRELOAD) and makes its file calls fail as ZERIK_FAULT says, "call:pattern[:n]",
// or several such faults separated by commas. The pattern is looked for in the last part of a
// file's name (a pattern ending in "$" only at its end); only files open for writing (and, for
// syncdir and tmpfile, folders) are touched, so reading, shots and the output go on as ever. A
// file without a name (O_TMPFILE) counts as the one last looked up with lstat before it was
// made: the program looks up the name it writes.
//   write:P[:n]  the n-th write (1 unless given) to such a file and every later one fail (EIO)
//   short:P      every write to such a file takes at most three bytes
//   slow:P[:n]   every write to such a file waits n milliseconds (100 unless given) first
//   pwrite:P     every pwrite to such a file fails (EIO)
//   ftruncate:P  every ftruncate of such a file fails (EIO) and changes nothing
//   fsync:P      fsync of such a file fails (EIO)
//   close:P      close of such a file closes it and reports EIO
//   rename:P[:n] the n-th rename or link onto a name holding P (1 unless given) and every later
//                one fail (EIO) and change nothing
//   unlink:P     unlinking a name holding P fails (EACCES) and changes nothing
//   syncdir:P    fsync of a folder whose name holds P fails (EIO)
//   tmpfile:P    a file without a name cannot be made in a folder whose name holds P (EOPNOTSUPP)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
  char call[16];      // the call that fails
  char pattern[256];  // what the name of a file it fails for holds
  long count = 0;     // the n of the fault, 0 when not given
  long seen = 0;      // calls it counts seen so far: writes to matching files, renames and links
};

// A file made without a name and the name it stands for.
struct Unnamed {
  dev_t dev;
  ino_t ino;
  char name[256];
};

const int MaxFaults = 4;
const int MaxUnnamed = 16;

int FaultRead = 0;        // ZERIK_FAULT has been looked at
Fault Faults[MaxFaults];  // the faults it asks for
int FaultCount = 0;       // faults in use
char LookedUp[256];       // the last part of the name last looked up with lstat
Unnamed UnnamedFiles[MaxUnnamed];
int UnnamedMade = 0;  // files without a name seen so far; the table keeps the last ones

void ReadFault() {
  if (FaultRead) return;
  FaultRead = 1;
  const char* spec = getenv("ZERIK_FAULT");
  while (spec && *spec && FaultCount < MaxFaults) {
    const char* end = strchr(spec, ',');
    size_t length = end ? static_cast<size_t>(end - spec) : strlen(spec);
    char one[300];
    if (length < sizeof one) {
      memcpy(one, spec, length);
      one[length] = 0;
      char* colon = strchr(one, ':');
      Fault& f = Faults[FaultCount];
      if (colon && static_cast<size_t>(colon - one) < sizeof f.call) {
        *colon = 0;
        char* pattern = colon + 1;
        char* count = strchr(pattern, ':');
        if (count) {
          *count = 0;
          f.count = atol(count + 1);
        }
        if (*pattern && strlen(pattern) < sizeof f.pattern) {
          strcpy(f.call, one);
          strcpy(f.pattern, pattern);
          ++FaultCount;
        }
      }
    }
    spec = end ? end + 1 : nullptr;
  }
}

// The fault asked for the call, or null.
Fault* FaultFor(const char* call) {
  ReadFault();
  for (int i = 0; i < FaultCount; ++i)
    if (strcmp(Faults[i].call, call) == 0) return &Faults[i];
  return nullptr;
}

const char* LastPart(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

int NameHolds(const Fault* f, const char* path) {
  const char* name = LastPart(path);
  size_t length = strlen(f->pattern);
  if (length == 0 || f->pattern[length - 1] != '$') return strstr(name, f->pattern) != nullptr;
  size_t have = strlen(name);
  return have >= length - 1 && memcmp(name + have - (length - 1), f->pattern, length - 1) == 0;
}

// The name an unnamed file stands for, or null for a file with a name of its own.
// The newest first: a freed inode number comes back for a later file.
const char* UnnamedName(const struct stat& st) {
  int kept = UnnamedMade < MaxUnnamed ? UnnamedMade : MaxUnnamed;
  for (int k = 1; k <= kept; ++k) {
    const Unnamed& u = UnnamedFiles[(UnnamedMade - k) % MaxUnnamed];
    if (u.dev == st.st_dev && u.ino == st.st_ino) return u.name;
  }
  return nullptr;
}

// The descriptor is a file open for writing (or a folder) whose name holds the pattern.
int Matches(const Fault* f, int fd, int folder) {
  if (!f) return 0;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  struct stat st;
  if (n < 0 || fstat(fd, &st) != 0) return 0;
  path[n] = 0;
  if (folder) return S_ISDIR(st.st_mode) && NameHolds(f, path);
  int flags = fcntl(fd, F_GETFL);
  // Only a file still without a name stands for the name looked up; once linked it has its own.
  const char* unnamed = strstr(path, " (deleted)") ? UnnamedName(st) : nullptr;
  return S_ISREG(st.st_mode) && flags >= 0 && (flags & O_ACCMODE) != O_RDONLY &&
         NameHolds(f, unnamed ? unnamed : path);
}

// One more call the fault counts: 1 when it is the n-th or a later one.
int Counted(Fault* f) { return ++f->seen >= (f->count > 0 ? f->count : 1); }

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// A file without a name just made: noted with the name it stands for.
int OpenedUnnamed(int fd) {
  if (fd < 0) return fd;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    Unnamed& u = UnnamedFiles[UnnamedMade++ % MaxUnnamed];
    u.dev = st.st_dev;
    u.ino = st.st_ino;
    strcpy(u.name, LookedUp);
  }
  return fd;
}

// A file without a name is refused in the folder.
int RefusesUnnamed(const char* folder) {
  Fault* f = FaultFor("tmpfile");
  char real[PATH_MAX];
  return f && realpath(folder, real) && NameHolds(f, real);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t size) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  Fault* f = FaultFor("write");
  if (Matches(f, fd, 0) && Counted(f)) {
    errno = EIO;
    return -1;
  }
  if (size > 3 && Matches(FaultFor("short"), fd, 0)) size = 3;
  Fault* slow = FaultFor("slow");
  if (Matches(slow, fd, 0)) usleep(static_cast<useconds_t>((slow->count > 0 ? slow->count : 100) * 1000));
  return next(fd, buf, size);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t size, off_t at) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (Matches(FaultFor("pwrite"), fd, 0)) {
    errno = EIO;
    return -1;
  }
  return next(fd, buf, size, at);
}

extern "C" int ftruncate(int fd, off_t length) {
  static auto next = Next<int (*)(int, off_t)>("ftruncate");
  if (Matches(FaultFor("ftruncate"), fd, 0)) {
    errno = EIO;
    return -1;
  }
  return next(fd, length);
}

extern "C" int fsync(int fd) {
  static auto next = Next<int (*)(int)>("fsync");
  if (Matches(FaultFor("fsync"), fd, 0) || Matches(FaultFor("syncdir"), fd, 1)) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

extern "C" int close(int fd) {
  static auto next = Next<int (*)(int)>("close");
  if (Matches(FaultFor("close"), fd, 0)) {
    next(fd);
    errno = EIO;
    return -1;
  }
  return next(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static auto next = Next<int (*)(const char*, const char*)>("rename");
  Fault* f = FaultFor("rename");
  if (f && NameHolds(f, to) && Counted(f)) {
    errno = EIO;
    return -1;
  }
  return next(from, to);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  Fault* f = FaultFor("rename");
  if (f && NameHolds(f, to) && Counted(f)) {
    errno = EIO;
    return -1;
  }
  return next(fromFolder, from, toFolder, to, flags);
}

extern "C" int unlink(const char* path) {
  static auto next = Next<int (*)(const char*)>("unlink");
  Fault* f = FaultFor("unlink");
  if (f && NameHolds(f, path)) {
    errno = EACCES;
    return -1;
  }
  return next(path);
}

extern "C" int lstat(const char* path, struct stat* st) {
  static auto next = Next<int (*)(const char*, struct stat*)>("lstat");
  snprintf(LookedUp, sizeof LookedUp, "%s", LastPart(path));
  return next(path, st);
}

extern "C" int open(const char* path, int flags, ...) {
  static auto next = Next<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if ((flags & O_CREAT) || unnamed) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (!unnamed) return next(path, flags, mode);
  if (RefusesUnnamed(path)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return OpenedUnnamed(next(path, flags, mode));
}
