// DOS text-mode streams over the file system. A file opened for writing is built in a file
// without a name in its folder (or, where the file system makes none, under a temporary name
// beside it) and takes the file's name only when it was closed complete; where that would
// change what the file is (its owner, its other names, a mount), it is written in place and its
// old bytes are put back when the new ones cannot all be written.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/font.h"

enum StreamKind {
  StreamReads,     // a file read
  StreamReplaces,  // new data in a temporary file, unnamed where it can be, that takes the name at the close
  StreamInPlace,   // new data over the file itself, its old bytes kept to be put back
  StreamCreates    // a file made new, removed again when it is not complete
};

struct DosStream {
  int fd = -1;
  int kind = StreamReads;
  int ended = 0;            // a 1Ah byte was read: the data ends there
  int failed = 0;           // a write went wrong: the close throws the new data away
  int binary = 0;           // bytes are written as they are, line feeds without a CR
  int unnamed = 0;          // replacing: the temporary file has no name until the close links it
  int replacing = 0;        // replacing: a file stood under the name when it was opened
  FILE* file = nullptr;     // the stream over this cookie, for its error flag at the close
  std::string tempPath;     // where the new data grows (replacing under a name)
  std::string targetPath;   // the name the new data takes at the close, or the file made new
  std::string oldBytes;     // in place: the file's old content, when it is kept in memory
  FILE* oldSpill = nullptr; // in place: the old content of a large file, in an unnamed file
  off_t oldSize = 0;        // in place: the old file's length
};

static const int MaxLinkDepth = 40;       // links followed before a chain counts as a loop
static const size_t MaxTempStem = 200;    // bytes of the file's name kept in its temporary name
static const int TempNameAttempts = 100;  // temporary names tried before giving up
static const off_t MaxOldBytesInMemory = 64 << 20;  // larger old files are kept in an unnamed file
static const int OldCopyNames = 100;                // names tried for the copy of a spoiled file's old bytes

// Streams open for writing, in the order they were opened: the program's end finishes them as failed.
static std::vector<FILE*> OpenWrites;

std::string UnremovedTemporary;
std::string SpoiledFile;
std::string SpoiledFileCopy;

static ssize_t DosStreamRead(void* cookie, char* buf, size_t size) {
  DosStream* s = static_cast<DosStream*>(cookie);
  if (s->ended || size == 0) return 0;
  // A stream read as it is passes every byte through.
  if (s->binary) {
    for (;;) {
      ssize_t n = read(s->fd, buf, size);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  char raw[65536];
  for (;;) {
    size_t want = size < sizeof raw ? size : sizeof raw;
    ssize_t n = read(s->fd, raw, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n;
    const char *p = raw, *end = raw + n;
    const char* stop = static_cast<const char*>(memchr(raw, 0x1A, static_cast<size_t>(n)));
    if (stop) {
      end = stop;
      s->ended = 1;
    }
    // The bytes between two CRs copied whole.
    size_t out = 0;
    while (p < end) {
      const char* cr = static_cast<const char*>(memchr(p, '\r', static_cast<size_t>(end - p)));
      const char* to = cr ? cr : end;
      memcpy(buf + out, p, static_cast<size_t>(to - p));
      out += static_cast<size_t>(to - p);
      p = cr ? cr + 1 : end;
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
  // Written out as soon as it holds 8190 bytes or more, as when each byte was put in in turn.
  auto written = [&] {
    if (o < sizeof out - 2) return true;
    if (!WriteAll(s->fd, out, o)) return false;
    o = 0;
    return true;
  };
  // Each line's bytes are copied whole, a CR put before its LF.
  for (const char *p = buf, *end = buf + size; p < end;) {
    const char* lf = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* stop = lf ? lf : end;
    while (p < stop) {
      size_t n = std::min(static_cast<size_t>(stop - p), sizeof out - 2 - o);
      memcpy(out + o, p, n);
      o += n;
      p += n;
      if (!written()) { s->failed = 1; return -1; }
    }
    if (!lf) break;
    out[o++] = '\r';
    out[o++] = '\n';
    ++p;
    if (!written()) { s->failed = 1; return -1; }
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

// A temporary file that cannot be removed is named to the caller: the user must know it is there.
static void RemoveTemporary(const std::string& path) {
  int error = errno;
  if (unlink(path.c_str()) != 0 && errno != ENOENT) UnremovedTemporary = path;
  errno = error;
}

static std::string TempSuffix();
static std::string FolderOf(const std::string& path);

// A hidden name beside the file for its new data: ".NAME.XXXXXX".
static std::string TemporaryNameFor(const std::string& target) {
  std::string folder = FolderOf(target);
  return folder + "." + target.substr(folder.size(), MaxTempStem) + "." + TempSuffix();
}

// The name by which the system opens the file of a descriptor, whether it has a name or not.
static std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the unnamed file of fd the name path; EEXIST when the name is taken.
static int LinkUnnamed(int fd, const std::string& path) {
  return linkat(AT_FDCWD, DescriptorPath(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

// An unnamed file is linked only once it is complete: where no file stood, straight under the
// name; else under a temporary name that at once replaces the file.
static int FinishUnnamed(DosStream* s, int ok) {
  int error = ok ? 0 : errno != 0 ? errno : EIO;
  // A close that fails fails for a copy of the descriptor as well, while the data has no name.
  int copy = ok ? dup(s->fd) : -1;
  if (ok && (copy < 0 || close(copy) != 0)) {
    ok = 0;
    error = errno;
  }
  int linked = 0;  // 1: under the name itself, 2: under the temporary name
  if (ok && !s->replacing && LinkUnnamed(s->fd, s->targetPath) == 0) linked = 1;
  if (ok && !linked && !s->replacing && errno != EEXIST) {
    ok = 0;
    error = errno;
  }
  for (int attempt = 0; ok && !linked; ++attempt) {
    s->tempPath = TemporaryNameFor(s->targetPath);
    if (LinkUnnamed(s->fd, s->tempPath) == 0) {
      linked = 2;
    } else if (errno != EEXIST || attempt + 1 == TempNameAttempts) {
      ok = 0;
      error = errno;
    }
  }
  // Its data reached the disk and its close was tried on the copy: this close changes nothing.
  close(s->fd);
  if (linked == 2 && rename(s->tempPath.c_str(), s->targetPath.c_str()) != 0) {
    ok = 0;
    error = errno;
    RemoveTemporary(s->tempPath);
  }
  if (!ok) {
    errno = error != 0 ? error : EIO;
    return -1;
  }
  SyncFolder(s->targetPath);
  return 0;
}

// The new data goes to the disk before it takes the name, so the name never leads to a part of it.
static int FinishReplacement(DosStream* s) {
  int ok = !s->failed && !ferror(s->file) && fsync(s->fd) == 0;
  if (s->unnamed) return FinishUnnamed(s, ok);
  if (close(s->fd) != 0) ok = 0;
  if (ok && rename(s->tempPath.c_str(), s->targetPath.c_str()) != 0) ok = 0;
  if (!ok) {
    int error = errno != 0 ? errno : EIO;
    RemoveTemporary(s->tempPath);
    errno = error;
    return -1;
  }
  SyncFolder(s->targetPath);
  return 0;
}

// The file cut to length; a file already that long needs no cut, even where the cut fails.
static bool CutTo(int fd, off_t length) {
  if (ftruncate(fd, length) == 0) return true;
  int error = errno;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size == length) return true;
  errno = error;
  return false;
}

// The kept old content written from its start through fd, or to the file of to when it is not -1
// (pwrite to fd, write to to); 1 when all of it was written.
static int WriteOldBytes(DosStream* s, int to) {
  auto put = [&](const char* p, size_t n, off_t at) {
    return to >= 0 ? (WriteAll(to, p, n) ? static_cast<ssize_t>(n) : -1) : pwrite(s->fd, p, n, at);
  };
  if (s->oldSpill) {
    int from = fileno(s->oldSpill);
    char chunk[65536];
    for (off_t at = 0; at < s->oldSize;) {
      size_t want = static_cast<size_t>(s->oldSize - at < off_t(sizeof chunk) ? s->oldSize - at : off_t(sizeof chunk));
      ssize_t n = pread(from, chunk, want, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || put(chunk, static_cast<size_t>(n), at) != n) return 0;
      at += n;
    }
  } else {
    const char* p = s->oldBytes.data();
    for (off_t at = 0; at < s->oldSize;) {
      ssize_t n = put(p + at, static_cast<size_t>(s->oldSize - at), at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;
      at += n;
    }
  }
  return 1;
}

// The kept old content back over the file, at its old length; 1 when the file holds it again.
// A failing sync still leaves it so, as the system shows the file: the caller reports the error.
static int PutOldBytesBack(DosStream* s) {
  if (!WriteOldBytes(s, -1) || !CutTo(s->fd, s->oldSize)) return 0;
  fsync(s->fd);
  return 1;
}

// A file that holds neither its old nor its new bytes: the old ones go to a new file beside it,
// NAME.old (or NAME.old1 and on), so that they outlive the program; both names are for the user.
static void KeepSpoiledFile(DosStream* s) {
  SpoiledFile = s->targetPath;
  for (int n = 0; n < OldCopyNames; ++n) {
    std::string copy = s->targetPath + ".old" + (n == 0 ? std::string() : std::to_string(n));
    int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return;
    int whole = WriteOldBytes(s, fd) && fsync(fd) == 0;
    if (close(fd) != 0) whole = 0;
    if (!whole) {
      unlink(copy.c_str());
      return;
    }
    SyncFolder(copy);
    SpoiledFileCopy = copy;
    return;
  }
}

// The new data ends where the last write ended; what it could not replace whole is put back.
static int FinishInPlace(DosStream* s) {
  errno = 0;
  off_t end = lseek(s->fd, 0, SEEK_CUR);
  int ok = !s->failed && !ferror(s->file) && end >= 0 && CutTo(s->fd, end) && fsync(s->fd) == 0;
  int error = errno != 0 ? errno : EIO;
  if (!ok && !PutOldBytesBack(s)) KeepSpoiledFile(s);
  // Once fsync took the new data the file holds it whole; the close can no longer undo that.
  close(s->fd);
  if (s->oldSpill) fclose(s->oldSpill);
  if (!ok) {
    errno = error;
    return -1;
  }
  return 0;
}

// A file made new stays only when all of it reached the disk.
static int FinishCreated(DosStream* s) {
  int ok = !s->failed && !ferror(s->file) && fsync(s->fd) == 0;
  if (close(s->fd) != 0) ok = 0;
  if (!ok) {
    int error = errno != 0 ? errno : EIO;
    unlink(s->targetPath.c_str());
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
  for (size_t i = 0; i < OpenWrites.size(); ++i)
    if (OpenWrites[i] == s->file) {
      OpenWrites.erase(OpenWrites.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  if (s->kind != StreamReads) {
    UnremovedTemporary.clear();
    SpoiledFile.clear();
    SpoiledFileCopy.clear();
  }
  int r = s->kind == StreamReplaces  ? FinishReplacement(s)
          : s->kind == StreamInPlace ? FinishInPlace(s)
          : s->kind == StreamCreates ? FinishCreated(s)
                                     : close(s->fd);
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
  // Streams are used by the main thread alone (a picture's drawing threads touch only its pixels):
  // the stream needs no locking per character.
  __fsetlocking(f, FSETLOCKING_BYCALLER);
  if (s->kind != StreamReads) OpenWrites.push_back(f);
  return f;
}

// The folder a name stands in, with its slash ("" for the working folder).
static std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A link in a sticky folder that everyone may write is followed only when it belongs to the
// saver or to the folder's owner: anyone else could have put it there to aim the save elsewhere.
static int MayFollowLink(const std::string& path, const struct stat& link) {
  std::string folder = FolderOf(path);
  struct stat dir;
  if (stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return 0;
  if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return 1;
  return link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

// Follows a chain of symbolic links to the name at its end, which may not exist yet.
// 1: that name exists (st tells what it is), 0: it does not, -1: it cannot be reached (errno).
static int ResolveLinks(std::string* path, struct stat* st) {
  for (int depth = 0; depth <= MaxLinkDepth; ++depth) {
    if (lstat(path->c_str(), st) != 0) return errno == ENOENT ? 0 : -1;
    if (!S_ISLNK(st->st_mode)) return 1;
    if (!MayFollowLink(*path, *st)) {
      errno = EACCES;
      return -1;
    }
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

// The stream over a descriptor opened for writing; null (descriptor closed) when it cannot be made.
// temp is the temporary file's name, empty for an unnamed one or a file made new.
static FILE* StartWriting(int fd, int kind, int binary, const std::string& temp, const std::string& target,
                          int replacing) {
  DosStream* s = new DosStream;
  s->fd = fd;
  s->kind = kind;
  s->binary = binary;
  s->unnamed = kind == StreamReplaces && temp.empty();
  s->replacing = replacing;
  s->tempPath = temp;
  s->targetPath = target;
  FILE* f = StartStream(s, "w");
  if (!f) {
    close(fd);
    if (!temp.empty()) unlink(temp.c_str());
    delete s;
  }
  return f;
}

// The old file's bytes read through fd, into memory or, for a large file, an unnamed file.
static bool KeepOldBytes(int fd, off_t size, DosStream* s) {
  s->oldSize = size;
  if (size > MaxOldBytesInMemory) {
    s->oldSpill = tmpfile();
    if (!s->oldSpill) return false;
  } else {
    s->oldBytes.resize(static_cast<size_t>(size));
  }
  char chunk[65536];
  for (off_t at = 0; at < size;) {
    size_t want = static_cast<size_t>(size - at < off_t(sizeof chunk) ? size - at : off_t(sizeof chunk));
    char* into = s->oldSpill ? chunk : &s->oldBytes[static_cast<size_t>(at)];
    ssize_t n = pread(fd, into, want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // the file grew shorter while it was read
      return false;
    }
    if (s->oldSpill && fwrite(chunk, 1, static_cast<size_t>(n), s->oldSpill) != static_cast<size_t>(n)) return false;
    at += n;
  }
  return !s->oldSpill || fflush(s->oldSpill) == 0;
}

// The file itself opened for the new data, its old bytes kept first; the file must still be
// the one looked at (old), so that nothing put in its place meanwhile is written.
static FILE* OpenInPlace(const std::string& target, const struct stat& old, int binary) {
  int fd = open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat now;
  if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != old.st_dev || now.st_ino != old.st_ino) {
    close(fd);
    errno = EAGAIN;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  DosStream* s = new DosStream;
  s->fd = fd;
  s->kind = StreamInPlace;
  s->binary = binary;
  s->targetPath = target;
  if (!KeepOldBytes(fd, now.st_size, s)) {
    int error = errno;
    if (s->oldSpill) fclose(s->oldSpill);
    close(fd);
    delete s;
    errno = error;
    return nullptr;
  }
  FILE* f = StartStream(s, "w");
  if (!f) {
    if (s->oldSpill) fclose(s->oldSpill);
    close(fd);
    delete s;
  }
  return f;
}

// A file on a mount of its own (a bind mount) cannot be replaced from its folder; a bind mount
// within one file system shows only in the mount's number.
static bool OnItsOwnMount(const std::string& folder, const std::string& target, const struct stat& file) {
  const char* dirName = folder.empty() ? "." : folder.c_str();
  struct stat dir;
  if (stat(dirName, &dir) == 0 && dir.st_dev != file.st_dev) return true;
  struct statx a, b;
  if (statx(AT_FDCWD, dirName, 0, STATX_MNT_ID, &a) != 0 || !(a.stx_mask & STATX_MNT_ID)) return false;
  if (statx(AT_FDCWD, target.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &b) != 0 || !(b.stx_mask & STATX_MNT_ID))
    return false;
  return a.stx_mnt_id != b.stx_mnt_id;
}

// A file without a name in the folder, which a killed program leaves nowhere; -1 where the file
// system makes none or it could not be linked later through its descriptor's name.
static int OpenUnnamed(const std::string& folder, mode_t mode) {
  int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (faccessat(AT_FDCWD, DescriptorPath(fd).c_str(), F_OK, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Writing: only a regular file or a new name is written. A new name, or a file of one name that
// the saver's replacement can keep as it is, is written to a temporary file in its folder
// (without a name where the file system allows) that takes its name; any other file is written
// in place.
static FILE* OpenReplacement(const char* path, int binary) {
  if (path[0] == 0) {
    errno = ENOENT;
    return nullptr;
  }
  std::string target = path;
  struct stat st;
  int exists = ResolveLinks(&target, &st);
  if (exists < 0) return nullptr;
  std::string folder = FolderOf(target);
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
  // Its other names would keep the old data; a mount cannot be renamed over.
  if (exists && (st.st_nlink > 1 || OnItsOwnMount(folder, target, st))) return OpenInPlace(target, st, binary);

  std::string temp;
  // Private until it has the old file's permissions; a new file gets those of any new file.
  mode_t mode = exists ? 0600 : 0666;
  int fd = OpenUnnamed(folder, mode);
  for (int attempt = 0; attempt < TempNameAttempts && fd < 0; ++attempt) {
    temp = TemporaryNameFor(target);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  // A folder that takes no new file (read-only, no free inodes) may still hold a writable file.
  if (fd < 0) return exists ? OpenInPlace(target, st, binary) : nullptr;
  if (exists) {
    // A saver who may not give the file its owner and group back writes it in place instead.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      close(fd);
      if (!temp.empty()) unlink(temp.c_str());
      return OpenInPlace(target, st, binary);
    }
    fchmod(fd, st.st_mode & 07777);
  }
  return StartWriting(fd, StreamReplaces, binary, temp, target, exists);
}

// A file made new under its name, private to its user; an existing name, link or not, fails.
static FILE* OpenNewFile(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  return StartWriting(fd, StreamCreates, 0, std::string(), path, 0);
}

void DosDiscard(FILE* file) {
  DiscardAtClose = 1;
  fclose(file);
  DiscardAtClose = 0;
}

void DiscardOpenWrites() {
  while (!OpenWrites.empty()) DosDiscard(OpenWrites.back());
}

FILE* DosOpen(const char* cp866name, const char* mode) {
  return OpenNativeStream(Cp866ToUtf8(cp866name).c_str(), mode);
}

FILE* OpenNativeStream(const char* path, const char* mode) {
  if (strcmp(mode, "w") == 0) return OpenReplacement(path, 0);
  if (strcmp(mode, "wb") == 0) return OpenReplacement(path, 1);
  if (strcmp(mode, "x") == 0) return OpenNewFile(path);
  int binary = strcmp(mode, "rb") == 0;
  if (strcmp(mode, "r") != 0 && !binary) {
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
  DosStream* s = new DosStream;
  s->fd = fd;
  s->binary = binary;
  FILE* f = StartStream(s, "r");
  if (!f) {
    close(fd);
    delete s;
    return nullptr;
  }
  return f;
}

int ListFolder(const char* cp866folder, std::vector<std::string>* names) {
  names->clear();
  std::string folder = Cp866ToUtf8(cp866folder);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return -1;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string cp866 = Utf8ToCp866(name);
    // A name is offered only when its CP866 spelling opens the same file and shows as text.
    bool shown = Cp866ToUtf8(cp866.c_str()) == name;
    for (unsigned char c : cp866) shown = shown && c >= 0x20;
    if (shown) names->push_back(cp866);
  }
  closedir(dir);
  std::sort(names->begin(), names->end());
  return 0;
}
