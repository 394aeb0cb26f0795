// The operating-system layer. Everything above it calls the system only through
// these functions; a POSIX implementation lives beside this header, a Win32 one can
// be added later. Plain C++, no Qt, no exceptions across the interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------
// Attribute word. The low half keeps the Windows bit layout; the POSIX permission
// bits (mode & 07777) travel in the upper half, so a copy keeps its permissions.
constexpr uint32_t kAttrReadOnly = 0x01;   // the owner may not write
constexpr uint32_t kAttrHidden = 0x02;     // the name starts with "."
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kInvalidAttr = 0xFFFFFFFFu;  // what a failed query yields

/// Builds the attribute word from a name and a POSIX mode.
uint32_t AttrFromMode(const std::string& name, uint32_t mode);

/// The attribute word of `path` (links followed; a broken link reports the link
/// itself, as ListDir does), kInvalidAttr when it cannot be read.
uint32_t GetAttr(const std::string& path);

/// Gives `path` the bits of `attr`: the permission bits of its upper half when it has
/// any, then the read-only bit (set: no write for anyone; clear: owner may write).
bool SetAttr(const std::string& path, uint32_t attr);

// ---------------------------------------------------------------------------
// Time. A file time is nanoseconds since 1970-01-01 UTC. A day-count time is a
// double: days since 1899-12-30, the fraction being the time of day, local.
struct FileTimes {
  int64_t creation = 0;
  int64_t access = 0;
  int64_t write = 0;
};

/// Seconds east of UTC in force now (daylight saving included).
int64_t UtcOffsetNow();

/// A file time converted to a local day-count time through the DOS date-time step:
/// the current UTC offset is added, odd seconds are dropped, and a time outside
/// 1980-01-01..2107-12-31 gives the current local time instead.
double FileTimeToDayCount(int64_t fileTime, int64_t utcOffsetSeconds);

/// The current local date and time as a day-count time.
double NowDayCount();

/// Local broken-down time, for the log's stamp and the elapsed-time display.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime NowLocal();

/// A monotonic millisecond tick count.
uint64_t TickCount();

// ---------------------------------------------------------------------------
// Directory enumeration with the Windows wildcard rules.

/// `*` any run, `?` one character, letter case ignored, "*.*" (and "*") every name.
/// Trailing blanks and dots of the mask are dropped, but a final "*." takes only
/// names without a dot ("*." the names without an extension); a mask that is empty
/// then takes nothing.
bool MatchMask(const std::string& name, const std::string& mask);

struct DirEntry {
  std::string name;
  uint32_t attr = 0;     // of what the entry leads to when links are followed
  int64_t size = 0;      // 0 for a directory
  FileTimes times;
  uint64_t device = 0;   // identity of what the entry leads to (links followed)
  uint64_t inode = 0;
  bool link = false;     // the entry itself is a symbolic link
  bool special = false;  // a device, a FIFO or a socket: never to be read as a file
};

enum class EntryKind { Files, Dirs, All };
/// Follow: a link is described by what it leads to (a broken one by itself).
/// NoFollow: a link is an entry of its own, never a directory.
enum class LinkMode { Follow, NoFollow };

/// Calls `onEntry` for every entry of `dir` (with or without a trailing separator)
/// that is of `kind` and whose name matches `mask`; "." and ".." are never delivered.
/// `onEntry` returns false to stop. Gives false when the directory could not be
/// listed completely (it cannot be opened or read, or an entry of it cannot be
/// queried), with the reason in `error` when given; what could be read is delivered.
bool ListDir(const std::string& dir, const std::string& mask, EntryKind kind,
             const std::function<bool(const DirEntry&)>& onEntry, LinkMode links = LinkMode::Follow,
             std::string* error = nullptr);

/// Device and inode of what `path` leads to; false when it cannot be read.
bool FileIdentity(const std::string& path, uint64_t& device, uint64_t& inode);

struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};
/// The identities of the folder `path` leads to and of every folder above it, up to
/// the root, along its real path (links and ".." resolved). A path that does not
/// exist yet starts at its nearest existing folder. Empty when nothing can be read.
/// Bind mounts show the same identity in both places, so a nesting through one is seen.
std::vector<FileId> IdentityChain(const std::string& path);

/// Whether `path` itself is a symbolic link.
bool IsLink(const std::string& path);
/// The path with every link, "." and ".." resolved; empty when that cannot be done
/// (something along it is missing or may not be looked into).
std::string RealPath(const std::string& path);
/// Gives the file (or link) `from` a second name `to` on the same volume.
bool HardLink(const std::string& from, const std::string& to);
/// Creates a new folder in `dir` named `prefix` + random + `suffix`, private to the
/// caller; its full path is returned in `path`.
bool MakeUniqueDir(const std::string& dir, const std::string& prefix, const std::string& suffix,
                   std::string& path);
/// Removes an empty folder.
bool RemoveDir(const std::string& path);
/// Whether this process may write the file `path`, or create it when it is missing.
bool CanWriteFile(const std::string& path);
/// Appends `data` to the file `path` (made when missing) in one write: opened, written
/// and closed, so another program can read the file between any two calls.
bool AppendToFile(const std::string& path, const std::string& data);
/// Whether two paths (links followed) have the same owner and group.
bool SameOwner(const std::string& a, const std::string& b);

// ---------------------------------------------------------------------------
// Files through handles.
using FileHandle = int;
constexpr FileHandle kInvalidHandle = -1;

/// What one query of an open file tells.
struct FileInfo {
  int64_t size = 0;
  int64_t allocated = 0;  // bytes the file system holds for it (less than size: holes)
  FileTimes times;        // creation is the write time: one query cannot tell it
  uint32_t mode = 0;      // permission bits
  uint32_t uid = 0;
  uint32_t gid = 0;
};

/// Opens for reading, never refusing others anything. Only a regular file is opened:
/// a directory cannot be read as a file, a pipe would block until a writer came, and
/// a device could hang the reader or never end. With `info`, what the check of the
/// open file found is handed back, so the caller needs no query of its own.
FileHandle OpenRead(const std::string& path, FileInfo* info = nullptr);
/// One query of an open file.
bool GetInfo(FileHandle h, FileInfo& info);

/// Whether a file may be created (or replaced) at `path`: refused when an existing
/// file there is read-only or a directory (also for root), or is the same file as the
/// open `source` (pass kInvalidHandle when there is none).
bool CanCreateAt(const std::string& path, FileHandle source);

enum class CreateTarget { Absent, Replaceable, Refused };
/// The CanCreateAt checks, telling also whether anything is there yet.
CreateTarget CheckCreateAt(const std::string& path, FileHandle source);

/// Creates or truncates `path` for reading and writing, after the CanCreateAt checks.
FileHandle CreateFile(const std::string& path, FileHandle source);

/// Creates a new, empty file in `dir` named `prefix` + random + `suffix` for
/// writing; its full path is returned in `path`.
FileHandle CreateTempFile(const std::string& dir, const std::string& prefix,
                          const std::string& suffix, std::string& path);

/// Creates a file in `dir` that has no name yet, for writing: it vanishes when closed
/// unless LinkUnnamedFile gave it one first. kInvalidHandle where the file system
/// cannot do that (the caller then uses CreateTempFile).
FileHandle CreateUnnamedFile(const std::string& dir);
/// Gives an unnamed file the name `path`; fails when anything is there already.
bool LinkUnnamedFile(FileHandle h, const std::string& path);

/// Reads up to n bytes: the count, 0 at the end, -1 on failure.
int64_t ReadFile(FileHandle h, void* buffer, int64_t n);
/// Writes exactly n bytes (retrying short writes): n, or -1 on failure.
int64_t WriteFile(FileHandle h, const void* buffer, int64_t n);
/// Moves up to n bytes from `src` to `dst` in the kernel: the count moved, 0 at the
/// end of `src`, -1 on failure, kCopyUnsupported when the kernel cannot do it here.
constexpr int64_t kCopyUnsupported = -2;
int64_t CopyRange(FileHandle src, FileHandle dst, int64_t n);

/// Size of an open file, -1 on failure.
int64_t HandleSize(FileHandle h);
bool GetTimes(FileHandle h, FileTimes& times);
/// Size and times of an open file in one query.
bool GetSizeAndTimes(FileHandle h, int64_t& size, FileTimes& times);
/// Sets access and write time (a creation time cannot be set here).
bool SetTimes(FileHandle h, const FileTimes& times);
/// SetAttr through an open handle.
bool SetHandleAttr(FileHandle h, uint32_t attr);
bool CloseFile(FileHandle h);
/// Waits until what was written through `h` is on the disk.
bool FlushFile(FileHandle h);

/// Renames `from` to `to`, replacing an existing file `to` atomically.
bool RenameReplace(const std::string& from, const std::string& to);
bool DeleteFile(const std::string& path);
/// Removes a directory with everything below it (links are removed, not followed).
bool RemoveTree(const std::string& path);
/// MoveToTrashEx(path) != TrashResult::Failed: the item is gone from its place.
bool MoveToTrash(const std::string& path);
/// Creates one directory; its parent must exist.
bool MakeDir(const std::string& path);

/// Free bytes for an unprivileged user on the volume of the nearest existing folder
/// at or above `path`; -1 when none can be asked.
int64_t FreeSpace(const std::string& path);

// ---------------------------------------------------------------------------
// Text (UTF-8 inside the programs; bytes that are not valid UTF-8 pass unchanged).
constexpr char kSeparator = '/';

/// Unicode lower-casing, independent of the process locale.
std::string ToLower(const std::string& text);
/// Case-insensitive equality (Unicode case folding).
bool SameTextIgnoreCase(const std::string& a, const std::string& b);
bool IsValidUtf8(const std::string& bytes);
/// Bytes in code page 1251 as UTF-8.
std::string Cp1251ToUtf8(const std::string& bytes);
/// UTF-8 as it stands when valid, else read as code page 1251; a UTF-8 byte-order
/// mark is dropped.
std::string DecodeText(const std::string& bytes);

// ---------------------------------------------------------------------------
// Processes.

/// The folder of the running program with a trailing separator.
std::string ExeDir();
/// The running program's own path.
std::string ExePath();

/// Starts `argv[0]` (a path) with the arguments `argv` in `workDir` (empty: the current
/// folder), no shell involved. Gives the process id, or -1 when the start failed.
int64_t StartProcess(const std::vector<std::string>& argv, const std::string& workDir);

/// Replaces the running program with `path`, handing it `argv` as they are (argv[0]
/// included). Returns only when that failed.
void ExecProgram(const std::string& path, const std::vector<std::string>& argv);

/// Waits for a started process. `pump` is called about every 50 ms while it runs
/// (nullptr: block); when it gives false the wait ends with kStillRunning. Gives the
/// exit code, or 128 + the signal number that ended it.
constexpr int kStillRunning = 259;
int WaitProcess(int64_t pid, const std::function<bool()>& pump);

/// Idle: the idle scheduling class and the idle I/O class; normal: back to both
/// normal classes.
bool SetIdlePriority(bool idle);
/// The same for the calling thread alone. A thread started later inherits it, so a
/// worker made idle leaves the rest of the program at normal priority, and the next
/// worker starts normal again without having to raise anything.
bool SetThreadIdlePriority(bool idle);

/// Sounds one tone of `hz` for `ms` milliseconds on the default sound device and
/// returns when it has been played; silent and at once where there is none, or when
/// the environment variable DUBLORA_NO_SOUND is set to anything non-empty.
void PlayTone(int hz, int ms);

/// While a recorder is set, PlayTone hands every tone to it instead of sounding it,
/// so that tests can see which tones a run produces. An empty recorder ends this.
using ToneRecorder = std::function<void(int hz, int ms)>;
void SetToneRecorder(ToneRecorder recorder);

/// Whether the X display named like DISPLAY ("[host]:number[.screen]") accepts a
/// connection now.
bool XDisplayReachable(const std::string& display);
/// Whether the Wayland display named like WAYLAND_DISPLAY accepts a connection now.
bool WaylandDisplayReachable(const std::string& display);

/// Whether standard output goes to a terminal (a person watching).
bool StdoutIsTerminal();
/// Writes text to standard output at once.
void WriteStdout(const std::string& text);

/// Caps the size of files this process may write (-1: no cap) and gives the cap
/// that was in force; a write past it then fails instead of ending the process.
/// Tests use it to meet a full disk without a small file system.
int64_t SetFileSizeLimit(int64_t bytes);

/// Reads an environment variable; empty when unset.
std::string GetEnv(const std::string& name);

// ---------------------------------------------------------------------------
// The trash.

enum class TrashResult { Trashed, DeletedNoTrash, Failed };
/// Moves `path` (file or directory) into the desktop's trash. A read-only file or
/// folder that the trash refuses is made owner-writable (and its parent folder too,
/// when that is what refuses and the caller owns it; the parent's mode is put back)
/// and tried again; if it is still refused it stays where it is (Failed). Only where
/// the volume has no trash at all (GIO says not supported) is it deleted for good
/// (DeletedNoTrash), as Windows does on a drive without a Recycle Bin.
TrashResult MoveToTrashEx(const std::string& path);

// ---------------------------------------------------------------------------
// Cancel by signal.

/// SIGTERM, SIGINT and SIGHUP become a cancel request: the first one stores true into
/// `flag` (an atomic the caller owns, lock-free, living as long as the process) and
/// counts; a second one ends the process at once with the default action of that
/// signal. A signal the process was started with ignored (nohup, a background job)
/// stays ignored.
void InstallCancelSignals(std::atomic<bool>* flag);
/// How many cancel signals have arrived since InstallCancelSignals.
int CancelSignalCount();

// ---------------------------------------------------------------------------
// Sparse files, owners, flushing.

/// Whether an open regular file has holes worth skipping (fewer bytes allocated than
/// its size).
bool HasHoles(FileHandle h);
/// The offset of the first data at or after `from` in an open file (SEEK_DATA); the
/// file's size when only a hole follows; -1 when the file system cannot tell (then
/// treat everything as data). The read/write position stays where it was.
int64_t NextDataOffset(FileHandle h, int64_t from);
/// The offset where the hole at or after `from` begins (SEEK_HOLE; the end of the
/// file counts as one); -1 when it cannot tell. The position stays where it was.
int64_t NextHoleOffset(FileHandle h, int64_t from);
/// Moves the read/write position of an open file.
bool SeekTo(FileHandle h, int64_t offset);
/// Sets the length of an open file (a trailing hole stays a hole).
bool SetFileLength(FileHandle h, int64_t length);
/// Gives `dst` the owner and group of `src` where this process may (as root); true
/// when afterwards dst has the same owner and group as src (also when they were equal
/// already, e.g. an ordinary user copying own files). A change of owner clears the
/// setuid and setgid bits, so the permission bits are to be set after it.
bool KeepOwner(FileHandle dst, FileHandle src);
/// The same with what is known of the source already; costs nothing when the source
/// is the caller's own with the caller's own group.
bool KeepOwner(FileHandle dst, const FileInfo& src);
/// Flushes the whole file system that holds `path` to disk (syncfs on the folder);
/// false with errno kept when that fails.
bool SyncFileSystem(const std::string& path);
/// The text of the last system error (strerror of errno) of the calling thread, for
/// log lines. errno stays as it was.
std::string LastErrorText();

}  // namespace platform
