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
#include <cstdlib>
#include <cstring>
#include <ctime>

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
  explicit Mask(const std::string& given) {
    // No name on Windows ends in a blank or a dot, so its search drops them from a
    // mask too, and a mask typed as "*.txt " still finds the files. The exception is
    // a final "*.": there the dot asks for names without one ("*." is the files
    // without an extension).
    size_t end = given.find_last_not_of(' ');
    std::string mask = end == std::string::npos ? std::string() : given.substr(0, end + 1);
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, "*.") == 0) {
      noDot_ = true;
      mask.pop_back();
    } else {
      end = mask.find_last_not_of(". ");
      mask.resize(end == std::string::npos ? 0 : end + 1);
    }
    text_ = mask;
    none_ = mask.empty();
    all_ = !noDot_ && MatchesEverything(mask);
    ascii_ = IsAscii(mask);
    if (!all_) FoldedCodePoints(mask, folded_);
  }

  bool Matches(const std::string& name) {
    if (none_) return false;
    if (all_) return true;
    // A dot byte is never part of a longer UTF-8 sequence, so this holds for any name.
    if (noDot_ && name.find('.') != std::string::npos) return false;
    if (ascii_ && IsAscii(name))
      return Wild(name.data(), name.size(), text_.data(), text_.size(), AsciiLower);
    FoldedCodePoints(name, scratch_);
    return Wild(scratch_.data(), scratch_.size(), folded_.data(), folded_.size(),
                [](uint32_t c) { return c; });
  }

 private:
  std::string text_;
  bool none_ = false;
  bool noDot_ = false;
  bool all_ = false;
  bool ascii_ = false;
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

namespace {

bool IsSpecialMode(uint32_t mode) {
  return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

void SetError(std::string* error, const std::string& what, int code) {
  if (error && error->empty()) *error = what + std::strerror(code);
}

}  // namespace

bool ListDir(const std::string& dir, const std::string& mask, EntryKind kind,
             const std::function<bool(const DirEntry&)>& onEntry, LinkMode links, std::string* error) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    SetError(error, "", errno);
    return false;
  }
  const bool follow = links == LinkMode::Follow;
  int fd = dirfd(d);
  Mask matcher(mask);
  DirEntry entry;
  bool complete = true;
  for (;;) {
    errno = 0;
    dirent* e = readdir(d);
    if (!e) {
      // The end of the folder, or a read that failed half way: then what was not
      // delivered must not count as absent.
      if (errno != 0) {
        complete = false;
        SetError(error, "", errno);
      }
      break;
    }
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // When the directory entry already tells the kind, an unwanted one costs no query.
    bool maybeDir = e->d_type == DT_DIR || e->d_type == DT_UNKNOWN || (follow && e->d_type == DT_LNK);
    if ((kind == EntryKind::Files && e->d_type == DT_DIR) || (kind == EntryKind::Dirs && !maybeDir)) continue;
    entry.name.assign(name);
    if (!matcher.Matches(entry.name)) continue;
    Status st;
    bool isLink = e->d_type == DT_LNK;
    if (!StatAt(fd, name, follow ? 0 : AT_SYMLINK_NOFOLLOW, st)) {
      int cause = errno;
      // A broken link, or a link into a folder we may not enter: the link itself.
      if (!StatAt(fd, name, AT_SYMLINK_NOFOLLOW, st)) {
        if (errno == ENOENT) continue;  // gone meanwhile
        complete = false;
        SetError(error, entry.name + ": ", errno);
        continue;
      }
      if (!S_ISLNK(st.mode)) {
        // The entry is there but cannot be described: it must not pass for absent.
        complete = false;
        SetError(error, entry.name + ": ", cause);
        continue;
      }
      st.size = 0;
      isLink = true;
    } else if (e->d_type == DT_UNKNOWN) {
      Status own;
      isLink = follow ? (StatAt(fd, name, AT_SYMLINK_NOFOLLOW, own) && S_ISLNK(own.mode)) : S_ISLNK(st.mode);
    } else if (!follow) {
      isLink = S_ISLNK(st.mode);
    }
    if (S_ISLNK(st.mode)) st.size = 0;
    bool isDir = S_ISDIR(st.mode);
    if ((kind == EntryKind::Files && isDir) || (kind == EntryKind::Dirs && !isDir)) continue;
    entry.attr = AttrFromMode(entry.name, st.mode);
    entry.size = st.size;
    entry.times = st.times;
    entry.device = st.device;
    entry.inode = st.inode;
    entry.link = isLink;
    entry.special = IsSpecialMode(st.mode);
    if (!onEntry(entry)) break;
  }
  closedir(d);
  return complete;
}

bool FileIdentity(const std::string& path, uint64_t& device, uint64_t& inode) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  device = st.st_dev;
  inode = st.st_ino;
  return true;
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  std::string out(real);
  free(real);
  return out;
}

std::vector<FileId> IdentityChain(const std::string& given) {
  std::vector<FileId> chain;
  std::string path = WithoutTrailingSeparators(given);
  if (path.empty()) return chain;
  // A folder that does not exist yet will be made below its nearest existing one.
  std::string p;
  while ((p = RealPath(path)).empty()) {
    if (path == "/" || path == ".") return chain;
    size_t cut = path.rfind(kSeparator);
    path = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : path.substr(0, cut);
  }
  for (;;) {
    struct stat st;
    if (stat(p.c_str(), &st) == 0) chain.push_back({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
    if (p == "/") break;
    size_t cut = p.rfind(kSeparator);
    p = cut == 0 || cut == std::string::npos ? std::string("/") : p.substr(0, cut);
  }
  return chain;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(WithoutTrailingSeparators(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool HardLink(const std::string& from, const std::string& to) {
  return linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0;
}

bool MakeUniqueDir(const std::string& dir, const std::string& prefix, const std::string& suffix,
                   std::string& path) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string base = dir;
  if (!base.empty() && base.back() != kSeparator) base += kSeparator;
  uint64_t seed = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(time(nullptr));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull + static_cast<uint64_t>(attempt);
      name += kChars[(seed >> 33) % (sizeof kChars - 1)];
    }
    path = base + name + suffix;
    if (mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) break;
  }
  path.clear();
  return false;
}

bool RemoveDir(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool CanWriteFile(const std::string& path) {
  struct stat st;
  // Only a regular file (or none yet): a pipe or a device in its place would hang or
  // swallow the writer.
  if (stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) && access(path.c_str(), W_OK) == 0;
  std::string dir = path.substr(0, path.rfind(kSeparator) == std::string::npos ? 0 : path.rfind(kSeparator));
  return access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0;
}

bool AppendToFile(const std::string& path, const std::string& data) {
  int fd;
  do fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool ok = WriteFile(fd, data.data(), static_cast<int64_t>(data.size())) == static_cast<int64_t>(data.size());
  close(fd);
  return ok;
}

bool SameOwner(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_uid == sb.st_uid && sa.st_gid == sb.st_gid;
}

// ---------------------------------------------------------------------------

namespace {

void InfoFromStat(const struct stat& st, FileInfo& info) {
  info.size = st.st_size;
  // st_blocks counts 512-byte units whatever the file system's block size.
  info.allocated = static_cast<int64_t>(st.st_blocks) * 512;
  info.times.access = Nanoseconds(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  info.times.write = Nanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  info.times.creation = info.times.write;
  info.mode = st.st_mode & 07777;
  info.uid = st.st_uid;
  info.gid = st.st_gid;
}

}  // namespace

FileHandle OpenRead(const std::string& path, FileInfo* info) {
  // Opened without blocking, so a pipe with no writer cannot hang the caller, then
  // looked at through the handle: one path look-up instead of two.
  int fd;
  do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return kInvalidHandle;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = error;
    return kInvalidHandle;
  }
  if (info) InfoFromStat(st, *info);
  return fd;
}

bool GetInfo(FileHandle h, FileInfo& info) {
  struct stat st;
  if (fstat(h, &st) != 0) return false;
  InfoFromStat(st, info);
  return true;
}

CreateTarget CheckCreateAt(const std::string& path, FileHandle source) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return CreateTarget::Absent;
  // A link in the way is replaced itself: what it leads to is never looked at.
  if (S_ISLNK(st.st_mode)) return CreateTarget::Replaceable;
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
  // A link in the way is replaced, never written through.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && unlink(path.c_str()) != 0) return kInvalidHandle;
  int fd;
  do fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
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

bool FlushFile(FileHandle h) {
  int r;
  do r = fsync(h);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

bool RenameReplace(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

namespace {

// The folder that holds `path` (given without trailing separators).
std::string ParentOf(const std::string& path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

// The owner's write bit lent to the caller's own read-only folder that holds `path`,
// for as long as this lives. On Windows a read-only folder still lets its entries go;
// here it would refuse them, so a tree of read-only folders removed deepest first
// would fail at every inner one. The folder's mode is put back afterwards.
class ParentWriteLoan {
 public:
  explicit ParentWriteLoan(const std::string& path) : parent_(ParentOf(path)) {
    struct stat st;
    if (stat(parent_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) ||
        st.st_uid != geteuid())
      return;
    mode_ = st.st_mode & 07777;
    lent_ = chmod(parent_.c_str(), mode_ | S_IWUSR) == 0;
  }
  ~ParentWriteLoan() {
    if (!lent_) return;
    int savedErrno = errno;
    chmod(parent_.c_str(), mode_);
    errno = savedErrno;
  }
  ParentWriteLoan(const ParentWriteLoan&) = delete;
  ParentWriteLoan& operator=(const ParentWriteLoan&) = delete;

  bool lent() const { return lent_; }

 private:
  std::string parent_;
  mode_t mode_ = 0;
  bool lent_ = false;
};

// Runs one removal step; when the caller's own read-only folder around `path` is what
// refuses it, the step is tried once more with that folder writable. Folders that
// were writable are never touched.
template <typename Step>
bool InWritableParent(const std::string& path, Step step) {
  if (step()) return true;
  if (errno != EACCES) return false;
  ParentWriteLoan loan(path);
  return loan.lent() && step();
}

// One attempt of GIO's trash: true when done, otherwise the GIO error code in `code`
// (-1 for an error outside GIO's own codes).
bool TrashOnce(const std::string& path, int& code) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  bool trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  code = error && error->domain == G_IO_ERROR ? error->code : -1;
  if (error) g_error_free(error);
  return trashed;
}

}  // namespace

bool RemoveTree(const std::string& given) {
  std::string path = WithoutTrailingSeparators(given);
  if (path.empty() || path == "/") return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return InWritableParent(path, [&] { return unlink(path.c_str()) == 0; });
  if ((st.st_mode & S_IRWXU) != S_IRWXU) chmod(path.c_str(), (st.st_mode | S_IRWXU) & 07777);
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) ClearDirectory(fd);
  InWritableParent(path, [&] { return rmdir(path.c_str()) == 0; });
  return !Exists(path);
}

TrashResult MoveToTrashEx(const std::string& given) {
  std::string path = WithoutTrailingSeparators(given);
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) return TrashResult::Failed;

  int code = -1;
  if (TrashOnce(path, code)) return TrashResult::Trashed;
  // GIO says "not supported" only where the volume keeps no trash (system mounts
  // such as /dev/shm): as on a drive without a Recycle Bin, the item goes for good.
  // Every other refusal keeps it; a deletion the user did not ask for cannot be
  // taken back.
  if (code == G_IO_ERROR_NOT_SUPPORTED)
    return RemoveTree(path) ? TrashResult::DeletedNoTrash : TrashResult::Failed;
  if (code != G_IO_ERROR_PERMISSION_DENIED) return TrashResult::Failed;

  // Moving a folder rewrites its ".." entry, which its own write bit guards, and any
  // move needs a writable parent. Both are the owner's to give.
  bool itemLent = false;
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR) && st.st_uid == geteuid())
    itemLent = chmod(path.c_str(), (st.st_mode | S_IWUSR) & 07777) == 0;
  ParentWriteLoan parent(path);
  if (!itemLent && !parent.lent()) return TrashResult::Failed;
  if (TrashOnce(path, code)) return TrashResult::Trashed;
  if (itemLent) chmod(path.c_str(), st.st_mode & 07777);
  return TrashResult::Failed;
}

bool MoveToTrash(const std::string& path) { return MoveToTrashEx(path) != TrashResult::Failed; }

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

// ---------------------------------------------------------------------------
// Sparse files, owners, flushing.

bool HasHoles(FileHandle h) {
  FileInfo info;
  return GetInfo(h, info) && info.allocated < info.size;
}

namespace {

// SEEK_DATA or SEEK_HOLE from `from`, leaving the position as it was: callers look
// ahead while they copy, and the copy goes on from its own position.
int64_t SeekExtent(FileHandle h, int64_t from, int whence) {
  off_t here = lseek(h, 0, SEEK_CUR);
  if (here < 0) return -1;
  off_t found = lseek(h, static_cast<off_t>(from), whence);
  int error = errno;
  lseek(h, here, SEEK_SET);
  if (found >= 0) return found;
  if (error == ENXIO) {
    // At or past the end: for data the rest is a hole; for a hole, the end is one.
    struct stat st;
    if (fstat(h, &st) == 0) return st.st_size;
  }
  errno = error;
  return -1;
}

}  // namespace

int64_t NextDataOffset(FileHandle h, int64_t from) { return SeekExtent(h, from, SEEK_DATA); }

int64_t NextHoleOffset(FileHandle h, int64_t from) { return SeekExtent(h, from, SEEK_HOLE); }

bool SeekTo(FileHandle h, int64_t offset) { return lseek(h, static_cast<off_t>(offset), SEEK_SET) >= 0; }

bool SetFileLength(FileHandle h, int64_t length) {
  int rc;
  do rc = ftruncate(h, static_cast<off_t>(length));
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool KeepOwner(FileHandle dst, FileHandle src) {
  FileInfo info;
  return GetInfo(src, info) && KeepOwner(dst, info);
}

bool KeepOwner(FileHandle dst, const FileInfo& src) {
  static const uid_t euid = geteuid();
  static const gid_t egid = getegid();
  // The usual case, one's own files: a new file has that owner and group already.
  if (src.uid == euid && src.gid == egid) return true;
  if (euid == 0) return fchown(dst, src.uid, src.gid) == 0;
  struct stat d;
  if (fstat(dst, &d) != 0) return false;
  // An ordinary user cannot give a file away but may still pass on a group of theirs.
  if (src.gid != d.st_gid && fchown(dst, static_cast<uid_t>(-1), src.gid) == 0) d.st_gid = src.gid;
  return src.uid == d.st_uid && src.gid == d.st_gid;
}

bool SyncFileSystem(const std::string& path) {
  int fd;
  do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool ok = syncfs(fd) == 0;
  int error = errno;
  close(fd);
  errno = error;
  return ok;
}

namespace {
// strerror_r comes in two kinds: the GNU one gives the text, the POSIX one fills the
// buffer and gives 0.
[[maybe_unused]] const char* ErrorTextOf(const char* text, const char* /*buffer*/) { return text; }
[[maybe_unused]] const char* ErrorTextOf(int rc, const char* buffer) { return rc == 0 ? buffer : "Unknown error"; }
}  // namespace

std::string LastErrorText() {
  int error = errno;
  char buffer[256] = {};
  std::string text = ErrorTextOf(strerror_r(error, buffer, sizeof buffer), buffer);
  errno = error;
  return text;
}

}  // namespace platform
