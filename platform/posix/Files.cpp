// Files, folders, attributes and the trash on POSIX systems.
#include "platform/Platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {

namespace {

// What one status query tells about an entry, whichever call delivered it.
struct Status {
  uint32_t mode = 0;
  int64_t size = 0;
  FileTimes times;
  uint64_t device = 0;
  uint64_t inode = 0;
};

int64_t Nanoseconds(int64_t seconds, int64_t nanos) { return seconds * 1000000000 + nanos; }

void FromStat(const struct stat& st, Status& out) {
  out.mode = st.st_mode;
  out.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
  out.times.access = Nanoseconds(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  out.times.write = Nanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  out.times.creation = out.times.write;
  out.device = st.st_dev;
  out.inode = st.st_ino;
}

// statx is the only call that reports a birth time. Kernels or sandboxes without it
// are remembered after the first refusal, so each later query costs one call only.
std::atomic<bool> g_statxMissing{false};

// Status of `name` relative to `dirFd` (AT_FDCWD for a plain path; an empty name with
// AT_EMPTY_PATH for an open handle).
bool StatAt(int dirFd, const char* name, int flags, Status& out) {
  if (!g_statxMissing.load(std::memory_order_relaxed)) {
    struct statx sx;
    if (statx(dirFd, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
      out.mode = sx.stx_mode;
      out.size = S_ISDIR(sx.stx_mode) ? 0 : static_cast<int64_t>(sx.stx_size);
      out.times.access = Nanoseconds(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
      out.times.write = Nanoseconds(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
      out.times.creation = (sx.stx_mask & STATX_BTIME)
                               ? Nanoseconds(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                               : out.times.write;
      // The same numbering as st_dev, so identities from both calls compare equal.
      out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
      out.inode = sx.stx_ino;
      return true;
    }
    if (errno != ENOSYS && errno != EPERM) return false;
    g_statxMissing.store(true, std::memory_order_relaxed);
  }
  struct stat st;
  if (fstatat(dirFd, name, &st, flags) != 0) return false;
  FromStat(st, out);
  return true;
}

std::string LastComponent(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? std::string() : std::string("/");
  size_t start = path.rfind('/', end);
  start = (start == std::string::npos) ? 0 : start + 1;
  return path.substr(start, end - start + 1);
}

std::string WithoutTrailingSeparators(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? path : std::string("/");
  return path.substr(0, end + 1);
}

// ---------------------------------------------------------------------------
// Wildcards. A name that is plain ASCII (nearly all of them) is matched byte by
// byte; otherwise both sides become sequences of case-folded code points, each
// byte that is not valid UTF-8 standing for itself, so that `?` takes one whole
// character and capital Cyrillic meets small Cyrillic.

constexpr uint32_t kStar = '*';
constexpr uint32_t kQuestion = '?';
// Bytes outside valid UTF-8 are kept apart from every code point.
constexpr uint32_t kRawByte = 0x110000;

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void FoldedCodePoints(const std::string& s, std::vector<uint32_t>& out) {
  out.clear();
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  int32_t length = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // Step over a single byte only, so a broken sequence never swallows the
      // character after it.
      out.push_back(kRawByte + bytes[start]);
      i = start + 1;
    } else {
      out.push_back(static_cast<uint32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)));
    }
  }
}

// The classic single-backtrack matcher: on a mismatch after a star, the star takes
// one more character. Linear in practice, quadratic at worst, never exponential.
template <typename T, typename Fold>
bool Wild(const T* name, size_t n, const T* mask, size_t m, Fold fold) {
  size_t i = 0, j = 0;
  size_t star = SIZE_MAX, resume = 0;
  while (i < n) {
    if (j < m && static_cast<uint32_t>(mask[j]) == kStar) {
      star = j++;
      resume = i;
    } else if (j < m && (static_cast<uint32_t>(mask[j]) == kQuestion || fold(mask[j]) == fold(name[i]))) {
      ++i;
      ++j;
    } else if (star != SIZE_MAX) {
      j = star + 1;
      i = ++resume;
    } else {
      return false;
    }
  }
  while (j < m && static_cast<uint32_t>(mask[j]) == kStar) ++j;
  return j == m;
}

bool MatchesEverything(const std::string& mask) { return mask == "*" || mask == "*.*"; }

// A mask prepared once for a whole directory.
class Mask {
 public:
  explicit Mask(const std::string& mask)
      : text_(mask), all_(MatchesEverything(mask)), ascii_(IsAscii(mask)) {
    if (!all_) FoldedCodePoints(mask, folded_);
  }

  bool Matches(const std::string& name) {
    if (all_) return true;
    if (ascii_ && IsAscii(name))
      return Wild(name.data(), name.size(), text_.data(), text_.size(), AsciiLower);
    FoldedCodePoints(name, scratch_);
    return Wild(scratch_.data(), scratch_.size(), folded_.data(), folded_.size(),
                [](uint32_t c) { return c; });
  }

 private:
  std::string text_;
  bool all_;
  bool ascii_;
  std::vector<uint32_t> folded_;
  std::vector<uint32_t> scratch_;
};

// ---------------------------------------------------------------------------

// Empties the directory open as `dirFd` (which this takes over), not following links.
void ClearDirectory(int dirFd) {
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return;
  }
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    bool isDir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      isDir = S_ISDIR(st.st_mode);
    }
    if (!isDir) {
      unlinkat(dirFd, name, 0);
      continue;
    }
    // A folder without write or search permission for its owner cannot be emptied;
    // we may still give them back to it when it is ours.
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_IRWXU) != S_IRWXU)
      fchmodat(dirFd, name, (st.st_mode | S_IRWXU) & 07777, 0);
    int sub = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) ClearDirectory(sub);
    unlinkat(dirFd, name, AT_REMOVEDIR);
  }
  closedir(dir);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------

uint32_t AttrFromMode(const std::string& name, uint32_t mode) {
  uint32_t attr = (mode & 07777u) << 16;
  if (S_ISDIR(mode)) attr |= kAttrDirectory;
  if (!(mode & S_IWUSR)) attr |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= kAttrHidden;
  return attr;
}

uint32_t GetAttr(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return kInvalidAttr;
  return AttrFromMode(LastComponent(path), st.st_mode);
}

namespace {

// The mode that gives a file with `currentMode` the bits of `attr`.
uint32_t ModeForAttr(uint32_t attr, uint32_t currentMode) {
  uint32_t mode = (attr >> 16) & 07777u;
  if (mode == 0) mode = currentMode;
  if (attr & kAttrReadOnly)
    mode &= ~static_cast<uint32_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  return mode;
}

}  // namespace

bool SetAttr(const std::string& path, uint32_t attr) {
  // A failed query's value handed back would otherwise set every bit, setuid included.
  if (attr == kInvalidAttr) return false;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  uint32_t current = st.st_mode & 07777u;
  uint32_t mode = ModeForAttr(attr, current);
  // Asking for what is already there must not fail on a file owned by someone else.
  if (mode == current) return true;
  return chmod(path.c_str(), mode) == 0;
}

bool SetHandleAttr(FileHandle h, uint32_t attr) {
  if (attr == kInvalidAttr) return false;
  // With permission bits given, the current mode does not matter.
  if (attr >> 16) return fchmod(h, ModeForAttr(attr, 0)) == 0;
  struct stat st;
  if (fstat(h, &st) != 0) return false;
  uint32_t current = st.st_mode & 07777u;
  uint32_t mode = ModeForAttr(attr, current);
  return mode == current || fchmod(h, mode) == 0;
}

bool MatchMask(const std::string& name, const std::string& mask) {
  Mask m(mask);
  return m.Matches(name);
}

bool ListDir(const std::string& dir, const std::string& mask, EntryKind kind,
             const std::function<bool(const DirEntry&)>& onEntry) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  int fd = dirfd(d);
  Mask matcher(mask);
  DirEntry entry;
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // When the directory entry already tells the kind, an unwanted one costs no query.
    if ((kind == EntryKind::Files && e->d_type == DT_DIR) ||
        (kind == EntryKind::Dirs && e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN))
      continue;
    entry.name.assign(name);
    if (!matcher.Matches(entry.name)) continue;
    Status st;
    if (!StatAt(fd, name, 0, st)) {
      // A broken link, or a link into a folder we may not enter: the link itself.
      if (!StatAt(fd, name, AT_SYMLINK_NOFOLLOW, st)) continue;  // gone meanwhile
      st.size = 0;
    }
    bool isDir = S_ISDIR(st.mode);
    if ((kind == EntryKind::Files && isDir) || (kind == EntryKind::Dirs && !isDir)) continue;
    entry.attr = AttrFromMode(entry.name, st.mode);
    entry.size = st.size;
    entry.times = st.times;
    entry.device = st.device;
    entry.inode = st.inode;
    if (!onEntry(entry)) break;
  }
  closedir(d);
  return true;
}

bool FileIdentity(const std::string& path, uint64_t& device, uint64_t& inode) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  device = st.st_dev;
  inode = st.st_ino;
  return true;
}

// ---------------------------------------------------------------------------

FileHandle OpenRead(const std::string& path) {
  // Opened without blocking, so a pipe with no writer cannot hang the caller, then
  // looked at through the handle: one path look-up instead of two.
  int fd;
  do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return kInvalidHandle;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = error;
    return kInvalidHandle;
  }
  // Reads of a regular file never block anyway; a device is read as usual.
  if (!S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

CreateTarget CheckCreateAt(const std::string& path, FileHandle source) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return lstat(path.c_str(), &st) == 0 ? CreateTarget::Replaceable
                                                                         : CreateTarget::Absent;
  // Root could write anyway; the read-only bit is a promise to the user, not a lock.
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return CreateTarget::Refused;
  if (source != kInvalidHandle) {
    struct stat src;
    if (fstat(source, &src) == 0 && src.st_dev == st.st_dev && src.st_ino == st.st_ino)
      return CreateTarget::Refused;
  }
  return CreateTarget::Replaceable;
}

bool CanCreateAt(const std::string& path, FileHandle source) {
  return CheckCreateAt(path, source) != CreateTarget::Refused;
}

FileHandle CreateUnnamedFile(const std::string& dir) {
  // The name is given through /proc; without it the file could never be named.
  static const bool procFds = access("/proc/self/fd", X_OK) == 0;
  if (!procFds) return kInvalidHandle;
  int fd;
  do fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool LinkUnnamedFile(FileHandle h, const std::string& path) {
  std::string self = "/proc/self/fd/" + std::to_string(h);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

FileHandle CreateFile(const std::string& path, FileHandle source) {
  if (!CanCreateAt(path, source)) {
    errno = EACCES;
    return kInvalidHandle;
  }
  int fd;
  do fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

FileHandle CreateTempFile(const std::string& dir, const std::string& prefix,
                          const std::string& suffix, std::string& path) {
  std::string name = dir;
  if (!name.empty() && name.back() != kSeparator) name += kSeparator;
  name += prefix;
  name += "XXXXXX";
  name += suffix;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  path = fd >= 0 ? std::string(buffer.data()) : std::string();
  return fd;
}

int64_t ReadFile(FileHandle h, void* buffer, int64_t n) {
  if (n < 0) return -1;
  size_t want = static_cast<size_t>(std::min<int64_t>(n, SSIZE_MAX));
  ssize_t got;
  do got = read(h, buffer, want);
  while (got < 0 && errno == EINTR);
  return got;
}

int64_t WriteFile(FileHandle h, const void* buffer, int64_t n) {
  if (n < 0) return -1;
  const char* p = static_cast<const char*>(buffer);
  int64_t left = n;
  while (left > 0) {
    ssize_t done = write(h, p, static_cast<size_t>(std::min<int64_t>(left, SSIZE_MAX)));
    if (done < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (done == 0) {  // no progress and no error: a full medium in all but name
      errno = ENOSPC;
      return -1;
    }
    p += done;
    left -= done;
  }
  return n;
}

int64_t CopyRange(FileHandle src, FileHandle dst, int64_t n) {
  if (n <= 0) return 0;
  size_t want = static_cast<size_t>(std::min<int64_t>(n, SSIZE_MAX));
  for (;;) {
    ssize_t done = copy_file_range(src, nullptr, dst, nullptr, want, 0);
    if (done >= 0) return done;
    switch (errno) {
      case EINTR:
        continue;
      // The kernel cannot do it between these two files (another file system, a
      // special file, a sandbox that hides the call); reading and writing can.
      case EXDEV:
      case ENOSYS:
      case EINVAL:
      case EOPNOTSUPP:
      case EPERM:
        return kCopyUnsupported;
      case EBADF:
        // Also given for a special file; only handles that are really unusable fail.
        if (fcntl(src, F_GETFL) >= 0 && fcntl(dst, F_GETFL) >= 0) return kCopyUnsupported;
        return -1;
      default:
        return -1;
    }
  }
}

int64_t HandleSize(FileHandle h) {
  struct stat st;
  if (fstat(h, &st) != 0) return -1;
  return st.st_size;
}

bool GetTimes(FileHandle h, FileTimes& times) {
  int64_t size;
  return GetSizeAndTimes(h, size, times);
}

bool GetSizeAndTimes(FileHandle h, int64_t& size, FileTimes& times) {
  Status st;
  if (h < 0 || !StatAt(h, "", AT_EMPTY_PATH, st)) return false;
  times = st.times;
  size = st.size;
  return true;
}

bool SetTimes(FileHandle h, const FileTimes& times) {
  auto toTimespec = [](int64_t ns) {
    struct timespec ts;
    int64_t sec = ns / 1000000000;
    int64_t rest = ns % 1000000000;
    if (rest < 0) {  // before 1970: the nanoseconds must still count forwards
      rest += 1000000000;
      --sec;
    }
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rest);
    return ts;
  };
  struct timespec stamps[2] = {toTimespec(times.access), toTimespec(times.write)};
  return futimens(h, stamps) == 0;
}

bool CloseFile(FileHandle h) {
  if (h < 0) return false;
  // Linux releases the handle even when close is interrupted; trying again could
  // close a handle another thread has just been given.
  return close(h) == 0 || errno == EINTR;
}

bool RenameReplace(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RemoveTree(const std::string& given) {
  std::string path = WithoutTrailingSeparators(given);
  if (path.empty() || path == "/") return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  if ((st.st_mode & S_IRWXU) != S_IRWXU) chmod(path.c_str(), (st.st_mode | S_IRWXU) & 07777);
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) ClearDirectory(fd);
  rmdir(path.c_str());
  return !Exists(path);
}

bool MoveToTrash(const std::string& given) {
  std::string path = WithoutTrailingSeparators(given);
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;

  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  bool trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (trashed) return true;

  // Mounts without a trash (system mounts, a mount whose top folder we may not
  // write, a trash folder that cannot be made): as on a drive without a Recycle
  // Bin, the item goes for good. Any other failure leaves it where it is.
  bool noTrash = error && error->domain == G_IO_ERROR &&
                 (error->code == G_IO_ERROR_NOT_SUPPORTED || error->code == G_IO_ERROR_PERMISSION_DENIED);
  if (error) g_error_free(error);
  if (!noTrash) return false;
  return S_ISDIR(st.st_mode) ? RemoveTree(path) : unlink(path.c_str()) == 0;
}

bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

int64_t FreeSpace(const std::string& path) {
  if (path.empty()) return -1;
  std::string p = path;
  if (p[0] != kSeparator) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return -1;
    p = std::string(cwd) + kSeparator + p;
  }
  for (;;) {
    struct stat st;
    if (stat(p.c_str(), &st) == 0) {
      struct statvfs vfs;
      if (statvfs(p.c_str(), &vfs) != 0) return -1;
      unsigned __int128 bytes = static_cast<unsigned __int128>(vfs.f_bavail) * vfs.f_frsize;
      return bytes > INT64_MAX ? INT64_MAX : static_cast<int64_t>(bytes);
    }
    if (p == "/") return -1;
    p = WithoutTrailingSeparators(p);
    size_t cut = p.rfind(kSeparator);
    p = (cut == 0 || cut == std::string::npos) ? std::string("/") : p.substr(0, cut);
  }
}

}  // namespace platform
