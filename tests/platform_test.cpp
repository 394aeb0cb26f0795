// The POSIX platform layer, against real folders on disk.
#include "platform/Platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "TempTree.h"

namespace fs = std::filesystem;
using testutil::TempTree;

namespace {

// Some tests need a process of their own: GIO reads HOME and XDG_DATA_HOME once per
// process, so the trash a test chooses is only certain in a fresh one; and root passes
// every permission check, so read-only folders only mean something to another user.
// Such a test starts this program again with DUBLORA_TEST_CHILD naming the task and
// DUBLORA_TEST_PATHS the paths (one a line); the program does only that and ends with
// the number of failures as its exit code.
int CancelSignalsChild(const std::vector<std::string>& args);
// Both are declared ahead because the initializer of kChildTask calls them before their
// definitions further down.
int KeepOwnerChild(const std::vector<std::string>& paths);

// A namespace-scope constant is initialised before main, so a child started with
// DUBLORA_TEST_CHILD does its task right here and leaves through std::_Exit, which skips
// destructors and atexit handlers; no test runs in the child. In the parent the variable is unset
// and the value is just 0.
const int kChildTask = [] {
  std::string task = platform::GetEnv("DUBLORA_TEST_CHILD");
  if (task.empty()) return 0;
  std::istringstream in(platform::GetEnv("DUBLORA_TEST_PATHS"));
  std::vector<std::string> paths;
  // The path list is split at newlines, the form that RunChild builds.
  for (std::string path; std::getline(in, path);) paths.push_back(path);
  if (task == "cancel-signals") std::_Exit(CancelSignalsChild(paths));
  if (task == "keep-owner") std::_Exit(KeepOwnerChild(paths));
  int failures = 0;
  for (const std::string& path : paths) {
    // The task decides which result counts as success: "trash" wants MoveToTrash to succeed,
    // "trash-deleted" wants the item deleted because no trash applies, "trash-refused" wants a
    // plain failure, and "remove" wants RemoveTree to succeed; any other task name fails every
    // path.
    bool ok = task == "trash"           ? platform::MoveToTrash(path)
              : task == "trash-deleted" ? platform::MoveToTrashEx(path) == platform::TrashResult::DeletedNoTrash
              : task == "trash-refused" ? platform::MoveToTrashEx(path) == platform::TrashResult::Failed
                                        : task == "remove" && platform::RemoveTree(path);
    if (!ok) ++failures;
  }
  // The exit code is the number of paths whose result was not the expected one, so 0 means all of
  // them passed.
  std::_Exit(failures);
}();

// Runs a child task with `prefix` (a program and its arguments that start the rest,
// such as /usr/bin/env with variables) in front; gives its exit code.
int RunChild(std::vector<std::string> prefix, const std::string& task, const std::vector<std::string>& paths) {
  // Each path ends with its own newline, matching the getline split in the child.
  std::string list;
  for (const std::string& p : paths) list += p + "\n";
  std::vector<std::string> argv = std::move(prefix);
  // /usr/bin/env sets both variables and then starts this very binary; because the prefix comes
  // first, a prefix such as setpriv runs env, and so the child, as another user.
  for (const std::string& s : {std::string("/usr/bin/env"), "DUBLORA_TEST_CHILD=" + task,
                               "DUBLORA_TEST_PATHS=" + list, platform::ExePath()})
    argv.push_back(s);
  int64_t pid = platform::StartProcess(argv, "");
  // -1 when the process could not start; otherwise the child's exit code as WaitProcess gives it.
  return pid < 0 ? -1 : platform::WaitProcess(pid, nullptr);
}

// The attribute word keeps the POSIX mode in its upper 16 bits, masked with 07777 so that setuid,
// setgid and sticky count; the lower half holds the kAttr flags. A 0755 folder, for example, gives
// Perms 0755 and Low kAttrDirectory.
uint32_t Perms(uint32_t attr) { return (attr >> 16) & 07777; }
uint32_t Low(uint32_t attr) { return attr & 0xFFFF; }

// perm_options::replace sets exactly p instead of adding to the bits already there.
void Chmod(const std::string& path, fs::perms p) { fs::permissions(path, p, fs::perm_options::replace); }
// std::filesystem perms values equal the POSIX mode bits, so the result compares directly with
// octal numbers such as 0750u.
uint32_t ModeOf(const std::string& path) { return static_cast<uint32_t>(fs::status(path).permissions()); }

std::string Read(const std::string& path) { return TempTree::read(path); }

// Runs a command line through /bin/sh in `dir` and gives its exit code.
int Shell(const std::string& script, const std::string& dir = "") {
  // The shell is named by its absolute path because StartProcess does not search PATH.
  int64_t pid = platform::StartProcess({"/bin/sh", "-c", script}, dir);
  return pid < 0 ? -1 : platform::WaitProcess(pid, nullptr);
}

std::set<std::string> Names(const std::string& dir, const std::string& mask, platform::EntryKind kind) {
  std::set<std::string> names;
  // Returning true from the callback keeps the listing going.
  platform::ListDir(dir, mask, kind, [&](const platform::DirEntry& e) {
    names.insert(e.name);
    return true;
  });
  return names;
}

// File times here are int64 nanoseconds since the Unix epoch, hence kNs per second; kMinute is one
// minute as a fraction of a day and serves as the tolerance when day counts are compared.
constexpr int64_t kNs = 1000000000;
constexpr double kMinute = 1.0 / (24 * 60);

}  // namespace

// ---------------------------------------------------------------------------
// Attributes

TEST(PlatformAttributes, WordFromWhatIsOnDisk) {
  TempTree t;
  struct Case {
    const char* name;
    const char* rel;  // a trailing '/' makes a folder
    fs::perms perms;
    uint32_t low;
  };
  // The read-only flag is set whenever the owner lacks write, even when the group has it (0464);
  // the upper half carries the whole mode, setgid included, and hidden comes from the leading dot
  // of the name.
  const Case cases[] = {
      {"writable file", "plain.txt", fs::perms(0644), 0},
      {"read-only file", "ro.txt", fs::perms(0444), platform::kAttrReadOnly},
      {"group may write, owner may not", "odd.txt", fs::perms(0464), platform::kAttrReadOnly},
      {"executable keeps its x bits", "run.sh", fs::perms(0755), 0},
      {"setgid survives in the upper half", "sgid", fs::perms(02750), 0},
      {"dot-file is hidden", ".profile", fs::perms(0600), platform::kAttrHidden},
      {"folder", "sub/", fs::perms(0750), platform::kAttrDirectory},
      {"dot-folder", ".git/", fs::perms(0700), platform::kAttrDirectory | platform::kAttrHidden},
      {"read-only folder", "locked/", fs::perms(0555), platform::kAttrDirectory | platform::kAttrReadOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rel = c.rel;
    // The folder rows use the same relative path with the '/' cut off before t.dir.
    std::string path = rel.back() == '/' ? t.dir(rel.substr(0, rel.size() - 1)) : t.file(rel, "x");
    Chmod(path, c.perms);
    uint32_t attr = platform::GetAttr(path);
    EXPECT_EQ(Low(attr), c.low);
    EXPECT_EQ(Perms(attr), static_cast<uint32_t>(c.perms));
  }
  // The name that decides "hidden" is the last component, also with a trailing separator.
  EXPECT_TRUE(platform::GetAttr(t.path(".git/")) & platform::kAttrHidden);
  EXPECT_FALSE(platform::GetAttr(t.path("sub")) & platform::kAttrHidden);
  // A missing path gives kInvalidAttr instead of a word of flags.
  EXPECT_EQ(platform::GetAttr(t.path("missing")), platform::kInvalidAttr);
}

// GetAttr follows links: a link to a folder reports a folder, while a broken link still gets a
// valid word, without the directory flag, rather than kInvalidAttr.
TEST(PlatformAttributes, LinksFollowedBrokenLinkIsAFile) {
  TempTree t;
  t.dir("target");
  fs::create_directory_symlink(t.path("target"), t.path("dirlink"));
  fs::create_symlink(t.path("nowhere"), t.path("broken"));
  EXPECT_TRUE(platform::GetAttr(t.path("dirlink")) & platform::kAttrDirectory);
  uint32_t broken = platform::GetAttr(t.path("broken"));
  ASSERT_NE(broken, platform::kInvalidAttr);
  EXPECT_FALSE(broken & platform::kAttrDirectory);
}

TEST(PlatformAttributes, SetAttrRoundTripAndReadOnlyBit) {
  TempTree t;
  // A copy takes the source's word: the permissions travel.
  std::string src = t.file("src.sh", "#!/bin/sh\n");
  std::string dst = t.file("dst.sh");
  Chmod(src, fs::perms(0750));
  Chmod(dst, fs::perms(0600));
  // Giving one file the GetAttr word of another copies the mode, here turning 0600 into 0750, and
  // the two words then match.
  ASSERT_TRUE(platform::SetAttr(dst, platform::GetAttr(src)));
  EXPECT_EQ(ModeOf(dst), 0750u);
  EXPECT_EQ(platform::GetAttr(dst), platform::GetAttr(src));

  struct Case {
    const char* name;
    fs::perms before;
    uint32_t attr;
    uint32_t after;
  };
  // With an upper half of zero, the present mode stays and only the owner write bit follows the
  // flag: 0444 becomes 0644. A nonzero upper half is taken as the mode, so 0440 becomes 0640 with
  // owner write added, while the read-only flag clears every write bit, so 0664 becomes 0444.
  const Case cases[] = {
      {"read-only bit takes every write bit", fs::perms(0666), platform::kAttrReadOnly, 0444},
      {"read-only wins over the upper half's write bits", fs::perms(0600),
       platform::kAttrReadOnly | (0664u << 16), 0444},
      {"cleared bit gives the owner write, nothing more", fs::perms(0444), 0, 0644},
      {"cleared bit with an upper half lacking owner write", fs::perms(0600), 0440u << 16, 0640},
      {"already so: nothing to change", fs::perms(0644), 0, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = t.file("case.txt");
    Chmod(path, c.before);
    EXPECT_TRUE(platform::SetAttr(path, c.attr));
    EXPECT_EQ(ModeOf(path), c.after);
    // Read back, the read-only flag in the lower half agrees with what was set.
    EXPECT_EQ(Low(platform::GetAttr(path)) & platform::kAttrReadOnly, c.attr & platform::kAttrReadOnly);
  }

  // The value of a failed query must never be applied (it would set setuid and all).
  std::string keep = t.file("keep.txt");
  Chmod(keep, fs::perms(0644));
  // SetAttr refuses kInvalidAttr and leaves the mode at 0644.
  EXPECT_FALSE(platform::SetAttr(keep, platform::kInvalidAttr));
  EXPECT_EQ(ModeOf(keep), 0644u);
  EXPECT_FALSE(platform::SetAttr(t.path("missing"), 0));
}

// ---------------------------------------------------------------------------
// Creating files

TEST(PlatformCreate, RefusedWhereWindowsWouldRefuse) {
  TempTree t;
  std::string ro = t.file("ro.txt", "precious");
  Chmod(ro, fs::perms(0444));
  std::string dir = t.dir("folder");
  std::string src = t.file("src.txt", "source data");
  std::string hard = t.path("hardlink.txt");
  fs::create_hard_link(src, hard);
  std::string roLink = t.path("ro-link");
  fs::create_symlink(ro, roLink);
  std::string other = t.file("other.txt", "old");
  std::string hidden = t.file(".hidden", "old");

  platform::FileHandle source = platform::OpenRead(src);
  ASSERT_NE(source, platform::kInvalidHandle);

  struct Case {
    const char* name;
    std::string path;
    bool allowed;
  };
  // CanCreateAt looks at the source handle too: a read-only file is refused even where root could
  // write it, a folder is refused, and so is any name of the file the source is open on, its own
  // or a hard link. A link in the way is allowed because the link, not its target, would be
  // replaced.
  const Case cases[] = {
      {"read-only file, even for root", ro, false},
      {"a link to a read-only file: the link itself is replaced", roLink, true},
      {"a directory", dir, false},
      {"the open source itself", src, false},
      {"another name of the open source", hard, false},
      {"another writable file", other, true},
      {"a hidden dot-file", hidden, true},
      {"nothing there yet", t.path("new.txt"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::CanCreateAt(c.path, source), c.allowed);
    // Allowed paths are not created inside the loop; creating over other and over the link is
    // checked after it.
    if (c.allowed) continue;
    // Refused means untouched: no truncation happened on the way.
    std::string before = fs::is_directory(c.path) ? "" : Read(c.path);
    EXPECT_EQ(platform::CreateFile(c.path, source), platform::kInvalidHandle);
    // A folder has no content to compare, so its read is skipped and before stays empty.
    if (!fs::is_directory(c.path)) {
      EXPECT_EQ(Read(c.path), before);
    }
  }
  // Without an open source the same file is fair game.
  EXPECT_TRUE(platform::CanCreateAt(src, platform::kInvalidHandle));

  platform::FileHandle h = platform::CreateFile(other, source);
  ASSERT_NE(h, platform::kInvalidHandle);
  // CreateFile on an existing writable file truncates it to 0 before anything is written.
  EXPECT_EQ(platform::HandleSize(h), 0);  // truncated
  EXPECT_EQ(platform::WriteFile(h, "new", 3), 3);
  EXPECT_TRUE(platform::CloseFile(h));
  EXPECT_EQ(Read(other), "new");
  EXPECT_TRUE(platform::CloseFile(source));

  // A link in the way is replaced by a file of its own; what it led to stays as it was.
  h = platform::CreateFile(roLink, platform::kInvalidHandle);
  ASSERT_NE(h, platform::kInvalidHandle);
  EXPECT_TRUE(platform::CloseFile(h));
  // The name now holds a regular file of its own, and the read-only target still reads "precious".
  EXPECT_FALSE(fs::is_symlink(roLink));
  EXPECT_EQ(Read(ro), "precious");
}

TEST(PlatformCreate, TempFileNamesAndHandles) {
  TempTree t;
  std::string a, b;
  // The folder is given once with a trailing '/' and once without; both files must land directly
  // in the root.
  platform::FileHandle ha = platform::CreateTempFile(t.root() + "/", ".dublora-", ".tmp", a);
  platform::FileHandle hb = platform::CreateTempFile(t.root(), ".dublora-", ".tmp", b);
  ASSERT_NE(ha, platform::kInvalidHandle);
  ASSERT_NE(hb, platform::kInvalidHandle);
  // Two calls with the same prefix and suffix must still give distinct names.
  EXPECT_NE(a, b);
  for (const std::string& p : {a, b}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(fs::path(p).parent_path(), fs::path(t.root()));
    std::string name = fs::path(p).filename();
    EXPECT_EQ(name.rfind(".dublora-", 0), 0u);
    // The prefix ".dublora-" has 9 characters and ".tmp" has 4, so a name longer than 13 has at
    // least one generated character between them.
    EXPECT_TRUE(name.size() > 13 && name.substr(name.size() - 4) == ".tmp");
    EXPECT_TRUE(fs::is_regular_file(p));
  }
  // Written through one handle, read back through another.
  std::string data(200000, 'q');
  // All 200000 bytes go in with one WriteFile call.
  EXPECT_EQ(platform::WriteFile(ha, data.data(), static_cast<int64_t>(data.size())), 200000);
  EXPECT_EQ(platform::HandleSize(ha), 200000);
  platform::CloseFile(ha);
  platform::CloseFile(hb);
  platform::FileHandle r = platform::OpenRead(a);
  // The buffer is larger than the data, so reading more than was written would show up as a larger
  // total rather than as a write past the buffer's end.
  std::string back(300000, '\0');
  int64_t total = 0, n;
  while ((n = platform::ReadFile(r, back.data() + total, 65536)) > 0) total += n;
  // The loop must end on 0 at the end of the file, not on -1, with 200000 bytes read at most 65536
  // at a time.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(total, 200000);
  platform::CloseFile(r);

  std::string none;
  // Creating in a missing folder gives an invalid handle and leaves the name output empty.
  EXPECT_EQ(platform::CreateTempFile(t.path("missing"), "x", ".tmp", none), platform::kInvalidHandle);
  EXPECT_TRUE(none.empty());
}

TEST(PlatformCreate, OpenReadRefusesFoldersAndPipes) {
  TempTree t;
  // mkfifo makes the named pipe through the shell, run inside the tree.
  ASSERT_EQ(Shell("mkfifo pipe", t.root()), 0);
  // A pipe without a writer would block the copy for ever. This test holds both of
  // its ends open, so that an open that should have been refused shows as a handle
  // rather than as a test that never ends.
  std::fstream ends(t.path("pipe"), std::ios::in | std::ios::out);
  ASSERT_TRUE(ends.is_open());
  // The pipe is refused even though it has a writer, and so is a folder: OpenRead gives handles
  // for regular files only.
  EXPECT_EQ(platform::OpenRead(t.path("pipe")), platform::kInvalidHandle);
  EXPECT_EQ(platform::OpenRead(t.dir("folder")), platform::kInvalidHandle);
  // A device could hang the copy or never end: only regular files are read.
  EXPECT_EQ(platform::OpenRead("/dev/zero"), platform::kInvalidHandle);
  EXPECT_EQ(platform::OpenRead(t.path("missing")), platform::kInvalidHandle);
}

// CopyRange moves at most the given count per call and returns how many bytes it moved: 0 at the
// end, kCopyUnsupported where the kernel cannot copy between the two handles, and -1 for bad
// handles.
TEST(PlatformCopy, KernelCopyInBlocksAndFallbackForSpecialFiles) {
  TempTree t;
  std::string src = t.sized("big.bin", 300001, 3);
  platform::FileHandle in = platform::OpenRead(src);
  std::string tmp;
  platform::FileHandle out = platform::CreateTempFile(t.root(), ".dublora-", ".tmp", tmp);
  int64_t moved = 0, n;
  // 300001 bytes in blocks of at most 98304 take at least four calls that move data, since three
  // full blocks reach only 294912.
  while ((n = platform::CopyRange(in, out, 98304)) > 0) {
    EXPECT_LE(n, 98304);
    moved += n;
  }
  EXPECT_EQ(n, 0);
  EXPECT_EQ(moved, 300001);
  platform::CloseFile(in);
  platform::CloseFile(out);
  EXPECT_EQ(Read(tmp), Read(src));

  // A device is no regular file: the kernel refuses, and the caller must learn that
  // it can still read and write, not that the copy failed.
  platform::FileHandle zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_NE(zero, platform::kInvalidHandle);
  platform::FileHandle dst = platform::CreateFile(t.path("zeros"), platform::kInvalidHandle);
  EXPECT_EQ(platform::CopyRange(zero, dst, 4096), platform::kCopyUnsupported);
  char block[4096];
  EXPECT_EQ(platform::ReadFile(zero, block, sizeof block), 4096);
  EXPECT_EQ(platform::WriteFile(dst, block, sizeof block), 4096);
  platform::CloseFile(zero);
  platform::CloseFile(dst);
  // After the fallback, the destination holds the 4096 bytes copied by hand.
  EXPECT_EQ(fs::file_size(t.path("zeros")), 4096u);

  // Invalid handles give -1, not kCopyUnsupported, so the caller can tell a failure from a hint to
  // fall back.
  EXPECT_EQ(platform::CopyRange(platform::kInvalidHandle, platform::kInvalidHandle, 10), -1);
}

TEST(PlatformCopy, TimesThroughHandles) {
  TempTree t;
  std::string path = t.file("stamped.txt", "x");
  struct Case {
    const char* name;
    int64_t access, write;
  };
  // The second row lies before the Unix epoch with a fraction of a second, -157766400 s plus 0.25
  // s; it must come back as the same nanosecond count through the handle and through the listing.
  const Case cases[] = {
      {"2007 with nanoseconds", 1179133406 * kNs + 123456789, 1179133406 * kNs + 500000000},
      {"before 1970: nanoseconds must not turn negative", -157766400 * kNs + 250000000,
       -157766400 * kNs + 750000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // CreateFile reopens and truncates the file each round, so every round sets its times on a
    // fresh handle.
    platform::FileHandle h = platform::CreateFile(path, platform::kInvalidHandle);
    platform::FileTimes set;
    set.access = c.access;
    set.write = c.write;
    ASSERT_TRUE(platform::SetTimes(h, set));
    platform::FileTimes got;
    ASSERT_TRUE(platform::GetTimes(h, got));
    platform::CloseFile(h);
    EXPECT_EQ(got.access, c.access);
    EXPECT_EQ(got.write, c.write);
    // Some creation time is reported, whatever the file system keeps.
    EXPECT_NE(got.creation, 0);
    // The listing reports the same times as the handle.
    platform::ListDir(t.root(), "stamped.txt", platform::EntryKind::Files, [&](const platform::DirEntry& e) {
      // The mask names the one file, so these checks run for it alone.
      EXPECT_EQ(e.times.write, c.write);
      EXPECT_EQ(e.times.access, c.access);
      EXPECT_EQ(e.times.creation, got.creation);
      return true;
    });
  }
}

// ---------------------------------------------------------------------------
// Wildcards and listing

TEST(PlatformMask, WindowsRules) {
  struct Case {
    const char* name;
    const char* file;
    const char* mask;
    bool match;
  };
  // MatchMask treats "*.*" as any name, dotless ones included; trailing blanks and dots are
  // dropped from the mask, "*." takes only names without any dot, letters match regardless of case
  // in ASCII and Cyrillic, and '?' stands for one whole UTF-8 character, with a stray byte
  // counting as one.
  const Case cases[] = {
      {"*.* takes a name without a dot", "README", "*.*", true},
      {"*.* takes a dot-file", ".bashrc", "*.*", true},
      {"* takes everything", "a.b.c", "*", true},
      {"extension", "notes.txt", "*.txt", true},
      {"extension only, empty stem", ".txt", "*.txt", true},
      {"the star backtracks over dots", "a.txt.old.txt", "*.txt", true},
      {"a longer extension does not match", "notes.txt.bak", "*.txt", false},
      {"? is exactly one character", "a1.log", "a?.log", true},
      {"? is not zero characters", "a.log", "a?.log", false},
      {"? is not two characters", "a12.log", "a?.log", false},
      {"several stars", "report-2024-final.doc", "rep*20*final*", true},
      {"stars in a row", "abc", "a**c", true},
      {"ASCII letter case", "README.TXT", "readme.*", true},
      {"Cyrillic capitals against a small mask", "ФАЙЛ.TXT", "файл.*", true},
      {"Cyrillic name against an ASCII mask", "ФАЙЛ.TXT", "*.txt", true},
      {"Cyrillic small name against a capital mask", "отчёт.doc", "ОТЧЁТ.DOC", true},
      {"different Cyrillic letters", "ФАЙЛ.TXT", "фаил.*", false},
      {"? takes one Cyrillic letter (two bytes)", "ж.txt", "?.txt", true},
      {"? takes one four-byte character", "\xF0\x9F\x98\x80.png", "?.png", true},
      {"?? is not one Cyrillic letter", "ж.txt", "??.txt", false},
      {"a stray byte is one character", "\xFF.dat", "?.dat", true},
      {"a stray byte beside Cyrillic", "\xFFЖ", "?ж", true},
      {"a stray byte matches itself only", "\xFE", "\xFF", false},
      {"an empty mask matches nothing", "a", "", false},
      {"exact text", "Makefile", "makefile", true},
      {"a prefix is not enough", "Makefile.am", "makefile", false},
      {"a trailing blank is dropped", "README", "*.* ", true},
      {"a trailing dot is dropped", "a.txt", "*.txt.", true},
      {"blanks and dots mixed at the end are dropped", "a.txt", "*.txt .. ", true},
      {"dropping does not widen the mask", "a.txt.bak", "*.txt.", false},
      {"*. takes a name without a dot", "README", "*.", true},
      {"*. refuses a name with a dot", "a.txt", "*.", false},
      {"*. refuses a dot-file", ".bashrc", "*.", false},
      {"*. with blanks after it", "Makefile", "*.  ", true},
      {"prefix and *.", "foobar", "foo*.", true},
      {"prefix and *. refuses an extension", "foo.c", "foo*.", false},
      {"prefix and *. still needs the prefix", "barfoo", "foo*.", false},
      {"*. against Cyrillic without a dot", "ОТЧЁТ", "*.", true},
      {"only blanks match nothing", "a", "   ", false},
      {"only dots match nothing", "a", "..", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::MatchMask(c.file, c.mask), c.match);
  }
  // Many stars against a long near-miss: the matcher must not try every split.
  EXPECT_FALSE(platform::MatchMask(std::string(5000, 'a'), "*a*a*a*a*a*a*a*a*b"));
}

TEST(PlatformListDir, KindsLinksAndNoDotEntries) {
  TempTree t;
  t.file("a.txt", "12345");
  t.file(".hidden");
  t.dir("sub");
  t.dir(".git");
  t.file("outside/target.txt", "abc");
  fs::create_symlink(t.path("outside/target.txt"), t.path("linkfile"));
  fs::create_directory_symlink(t.path("outside"), t.path("linkdir"));
  fs::create_symlink(t.path("nowhere"), t.path("broken"));
  using K = platform::EntryKind;
  using S = std::set<std::string>;
  // ListDir never yields "." or ".."; a link is sorted by what it leads to, so the file link goes
  // with the files and the folder link with the folders, and a broken link, leading nowhere, is
  // listed as a file.
  EXPECT_EQ(Names(t.root(), "*.*", K::Files), (S{"a.txt", ".hidden", "linkfile", "broken"}));
  // A trailing '/' on the folder gives the same listing.
  EXPECT_EQ(Names(t.root() + "/", "*", K::Dirs), (S{"sub", ".git", "outside", "linkdir"}));
  EXPECT_EQ(Names(t.root(), "*", K::All),
            (S{"a.txt", ".hidden", "linkfile", "broken", "sub", ".git", "outside", "linkdir"}));

  std::map<std::string, platform::DirEntry> all;
  platform::ListDir(t.root(), "*", K::All, [&](const platform::DirEntry& e) {
    all[e.name] = e;
    return true;
  });
  EXPECT_EQ(all["a.txt"].size, 5);
  // A folder's entry reports size 0.
  EXPECT_EQ(all["sub"].size, 0);
  EXPECT_TRUE(all["sub"].attr & platform::kAttrDirectory);
  EXPECT_TRUE(all[".git"].attr & platform::kAttrHidden);
  EXPECT_TRUE(all["linkdir"].attr & platform::kAttrDirectory);
  EXPECT_FALSE(all["broken"].attr & platform::kAttrDirectory);
  // A link leads to its target: size and identity are the target's.
  EXPECT_EQ(all["linkfile"].size, 3);
  // FileIdentity gives the device and inode; the link's entry must carry the pair of its target.
  uint64_t dev = 0, ino = 0;
  ASSERT_TRUE(platform::FileIdentity(t.path("outside/target.txt"), dev, ino));
  EXPECT_EQ(all["linkfile"].device, dev);
  EXPECT_EQ(all["linkfile"].inode, ino);
  // FileIdentity follows the link as well, so the folder link and the real folder share an inode,
  // while a broken link has nothing to identify and fails.
  ASSERT_TRUE(platform::FileIdentity(t.path("linkdir"), dev, ino));
  EXPECT_EQ(all["outside"].inode, ino);
  EXPECT_FALSE(platform::FileIdentity(t.path("broken"), dev, ino));
}

TEST(PlatformListDir, MaskStopAndMissingFolder) {
  TempTree t;
  t.file("one.txt");
  t.file("TWO.TXT");
  t.file("three.doc");
  t.dir("folder.txt");
  t.file("ЗАМЕТКИ.TXT");
  using K = platform::EntryKind;
  using S = std::set<std::string>;
  // A folder whose name fits the mask is still no file.
  EXPECT_EQ(Names(t.root(), "*.txt", K::Files), (S{"one.txt", "TWO.TXT", "ЗАМЕТКИ.TXT"}));
  EXPECT_EQ(Names(t.root(), "*.txt", K::Dirs), (S{"folder.txt"}));
  // The lower-case Cyrillic mask finds the upper-case name, so the case rules of MatchMask also
  // hold in listings.
  EXPECT_EQ(Names(t.root(), "заметки.*", K::All), (S{"ЗАМЕТКИ.TXT"}));

  int seen = 0;
  // The callback says stop on its first entry: the listing ends after one, yet ListDir still
  // reports success.
  EXPECT_TRUE(platform::ListDir(t.root(), "*.*", K::All, [&](const platform::DirEntry&) {
    ++seen;
    return false;
  }));
  EXPECT_EQ(seen, 1);
  // A missing folder and a file passed as the folder both make ListDir return false.
  EXPECT_FALSE(platform::ListDir(t.path("missing"), "*.*", K::All, [](const platform::DirEntry&) { return true; }));
  EXPECT_FALSE(platform::ListDir(t.path("one.txt"), "*.*", K::All, [](const platform::DirEntry&) { return true; }));
}

// ---------------------------------------------------------------------------
// Times

TEST(PlatformTime, DayCountThroughDosSteps) {
  // 2007-05-14 is day 39216 after 1899-12-30; 1179133406 is 09:03:26 UTC on it.
  constexpr int64_t kBase = 1179133406;
  // at turns a day and a clock time into the expected value: at(39216, 9, 3, 26) is 39216 + 32606
  // / 86400, about 39216.37738.
  auto at = [](int64_t day, int h, int m, int s) { return day + (h * 3600 + m * 60 + s) / 86400.0; };
  struct Case {
    const char* name;
    int64_t fileTime;
    int64_t offset;
    double expected;
  };
  // FileTimeToDayCount adds the offset, keeps whole seconds rounded down to an even number and
  // gives days with the time of day as the fraction. Across midnight: kBase is 09:03:26, adding
  // 14:56:33 makes 23:59:59, the 3600 offset carries it to 00:59:59 on day 39217, and the even
  // step gives 00:59:58. The range runs from 315532800 s, day 29221 at midnight, to 4354819199 s,
  // whose odd second lands on 23:59:58 of day 75971.
  const Case cases[] = {
      {"known date, no offset", kBase * kNs, 0, at(39216, 9, 3, 26)},
      {"odd second drops to the even one below", (kBase + 1) * kNs, 0, at(39216, 9, 3, 26)},
      {"nanoseconds do not round up", (kBase + 1) * kNs + 999999999, 0, at(39216, 9, 3, 26)},
      {"offset east", kBase * kNs, 3 * 3600, at(39216, 12, 3, 26)},
      {"offset west", kBase * kNs, -5 * 3600, at(39216, 4, 3, 26)},
      {"offset across midnight", (kBase + 14 * 3600 + 56 * 60 + 33) * kNs, 3600, at(39217, 0, 59, 58)},
      {"first DOS second", 315532800 * kNs, 0, at(29221, 0, 0, 0)},
      {"first DOS second reached by the offset", (315532800 - 3600) * kNs, 3600, at(29221, 0, 0, 0)},
      {"last DOS second", 4354819199 * kNs, 0, at(75971, 23, 59, 58)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(platform::FileTimeToDayCount(c.fileTime, c.offset), c.expected);
  }

  struct OutOfRange {
    const char* name;
    int64_t fileTime;
    int64_t offset;
  };
  // Outside that range, including a time that a negative offset pushes below its first second, the
  // result is the current time as NowDayCount gives it, checked to within a minute.
  const OutOfRange outside[] = {
      {"1979, one second before the range", (315532800 - 1) * kNs, 0},
      {"in range in UTC, before it in local time", 315532800 * kNs, -3600},
      {"1970", 0, 0},
      {"before 1970", -kNs / 2, 0},
      {"2108", (4354819199 + 1) * kNs, 0},
  };
  for (const OutOfRange& c : outside) {
    SCOPED_TRACE(c.name);
    double got = platform::FileTimeToDayCount(c.fileTime, c.offset);
    EXPECT_NEAR(got, platform::NowDayCount(), kMinute);
  }
}

TEST(PlatformTime, LocalTimeFollowsTheTimeZone) {
  TempTree t;
  std::string oldTz = platform::GetEnv("TZ");
  // getenv tells an unset TZ from an empty one, so the end of the test can unset it again instead
  // of leaving it empty.
  bool hadTz = std::getenv("TZ") != nullptr;
  // POSIX zone names count west as positive: this is three hours east of UTC.
  setenv("TZ", "XYZ-3", 1);
  // UtcOffsetNow gives seconds east of UTC, so "XYZ-3" yields 10800.
  EXPECT_EQ(platform::UtcOffsetNow(), 3 * 3600);

  // A file written just now reads as "now" with the current offset, and three hours
  // earlier without it.
  std::string path = t.file("now.txt", "x");
  platform::FileHandle h = platform::OpenRead(path);
  platform::FileTimes times;
  ASSERT_TRUE(platform::GetTimes(h, times));
  platform::CloseFile(h);
  double now = platform::NowDayCount();
  EXPECT_NEAR(platform::FileTimeToDayCount(times.write, platform::UtcOffsetNow()), now, kMinute);
  // Without the offset, the same file time reads three hours, 0.125 day, earlier, so NowDayCount
  // is local time.
  EXPECT_NEAR(platform::FileTimeToDayCount(times.write, 0), now - 3.0 / 24, kMinute);

  platform::LocalTime lt = platform::NowLocal();
  // Days from 1899-12-30 by the fields NowLocal gives (civil-from-days in reverse).
  auto daysFromCivil = [](int y, int m, int d) {
    // Years start in March here: January and February count to the year before, so a leap day
    // falls at the end of its year.
    y -= m <= 2;
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // -719468 brings the count to days since the Unix epoch, and +25569 is that epoch's day in
    // this count, the same shift the DOS cases show: 315532800 s is 3652 days, and 29221 - 3652 =
    // 25569.
    return era * 146097 + doe - 719468 + 25569;
  };
  double byFields = daysFromCivil(lt.year, lt.month, lt.day) + (lt.hour * 3600 + lt.minute * 60 + lt.second) / 86400.0;
  // The day count built from NowLocal's fields must agree with NowDayCount to within a minute.
  EXPECT_NEAR(byFields, platform::NowDayCount(), kMinute);

  if (hadTz)
    setenv("TZ", oldTz.c_str(), 1);
  else
    unsetenv("TZ");
}

// ---------------------------------------------------------------------------
// Removing, the trash, folders, free space

namespace {

// Whether this process is held to permission bits; root is not.
bool PermissionsBind(TempTree& t) {
  std::string probe = t.file("probe");
  Chmod(probe, fs::perms(0444));
  // The probe has mode 0444 and is opened for appending; only a process that is not held to
  // permission bits, such as root, gets it open.
  bool bind = !std::ofstream(probe, std::ios::app).is_open();
  fs::remove(probe);
  return bind;
}

// How a child runs as an ordinary user, who is held to permission bits: as this
// process when it is one already (`prefix` empty, `root` false), or through setpriv
// as "nobody" when this is root; then the tree must first be given to that user
// (GiveTree). False when neither is possible.
bool AsOrdinaryUser(TempTree& t, std::vector<std::string>& prefix, bool& root) {
  // A process not held to the bits counts as root and needs setpriv to run the child with uid and
  // gid 65534 and no extra groups.
  root = !PermissionsBind(t);
  prefix.clear();
  if (!root) return true;
  if (!fs::exists("/usr/bin/setpriv")) return false;
  prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  return true;
}

// Gives the whole tree to "nobody" when this is root; false when that failed.
bool GiveTree(TempTree& t, bool root) { return !root || Shell("chown -h -R 65534:65534 .", t.root()) == 0; }

}  // namespace

TEST(PlatformRemove, TreeWithReadOnlyFoldersAndLinksToOutside) {
  TempTree t;
  t.file("outside/keep.txt", "keep");
  t.file("outside/sub/deep.txt", "deep");
  t.file("victim/a.txt", "a");
  t.file("victim/ro/inner.txt", "i");
  t.file("victim/ro/deeper/f.txt", "f");
  t.file("victim/closed/g.txt", "g");
  t.dir("victim/closed/empty");
  fs::create_directory_symlink(t.path("outside"), t.path("victim/dirlink"));
  fs::create_symlink(t.path("outside/keep.txt"), t.path("victim/filelink"));
  fs::create_symlink(t.path("nowhere"), t.path("victim/broken"));
  Chmod(t.path("victim/ro/deeper"), fs::perms(0555));
  Chmod(t.path("victim/ro"), fs::perms(0555));
  Chmod(t.path("victim/closed"), fs::perms::none);
  // victim is 0500 and closed is 0000, so removal must open up folders it can neither write nor
  // list, while the links inside go without being followed.
  Chmod(t.path("victim"), fs::perms(0500));

  // An ordinary user removes the tree directly; root, which ignores the modes, gives the tree to
  // uid 65534 and removes it from a child running as that user.
  if (PermissionsBind(t)) {
    EXPECT_TRUE(platform::RemoveTree(t.path("victim")));
  } else if (fs::exists("/usr/bin/setpriv")) {
    // Everything changes hands to an ordinary user who then removes the tree, so that
    // the read-only folders stand in the way and the outside would be removable too.
    ASSERT_EQ(Shell("chown -h -R 65534:65534 .", t.root()), 0);
    EXPECT_EQ(RunChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, "remove",
                       {t.path("victim")}),
              0);
  } else {
    GTEST_SKIP() << "running privileged and no way to drop the privileges";
  }
  // symlink_status keeps a leftover link at victim from counting as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.path("victim"))));
  // outside must be unchanged, keep.txt and sub/deep.txt included, although victim held a link to
  // the folder and another to the file.
  EXPECT_EQ(t.snapshot("outside"),
            (std::map<std::string, std::string>{{"keep.txt", "keep"}, {"sub", "<dir>"}, {"sub/deep.txt", "deep"}}));
}

TEST(PlatformRemove, LinksFilesAndNothing) {
  TempTree t;
  t.file("outside/keep.txt", "keep");
  // Given a link to a folder, even with a trailing separator, only the link goes.
  fs::create_directory_symlink(t.path("outside"), t.path("link"));
  // The trailing separator would make the system follow the link, yet only the link goes, and the
  // folder it led to keeps its file.
  EXPECT_TRUE(platform::RemoveTree(t.path("link") + "/"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.path("link"))));
  EXPECT_TRUE(fs::exists(t.path("outside/keep.txt")));

  EXPECT_TRUE(platform::RemoveTree(t.file("single.txt")));
  EXPECT_FALSE(fs::exists(t.path("single.txt")));
  // A missing path fails, and so does an empty one.
  EXPECT_FALSE(platform::RemoveTree(t.path("missing")));
  EXPECT_FALSE(platform::RemoveTree(""));
}

TEST(PlatformRemove, RenameDeleteAndMakeDir) {
  TempTree t;
  std::string from = t.file("new.txt", "new");
  std::string to = t.file("old.txt", "old");
  // RenameReplace overwrites an existing target, and fails once the source is gone.
  EXPECT_TRUE(platform::RenameReplace(from, to));
  EXPECT_EQ(Read(to), "new");
  EXPECT_FALSE(fs::exists(from));
  EXPECT_FALSE(platform::RenameReplace(from, to));

  EXPECT_TRUE(platform::DeleteFile(to));
  // DeleteFile fails on a name already deleted and on a folder.
  EXPECT_FALSE(platform::DeleteFile(to));
  EXPECT_FALSE(platform::DeleteFile(t.dir("folder")));

  // MakeDir makes one level only; a trailing '/' is accepted, and an existing folder gives false.
  EXPECT_FALSE(platform::MakeDir(t.path("a/b")));  // the parent must exist
  EXPECT_TRUE(platform::MakeDir(t.path("a")));
  EXPECT_TRUE(platform::MakeDir(t.path("a/b/")));
  EXPECT_FALSE(platform::MakeDir(t.path("a")));
  EXPECT_TRUE(fs::is_directory(t.path("a/b")));
}

namespace {

// A child task with its own home, so that GIO's trash is one inside the test's tree.
int TrashInChild(const std::string& home, const std::string& dataHome, const std::vector<std::string>& paths,
                 const std::string& task = "trash", std::vector<std::string> asUser = {}) {
  // The variables are appended after any user-switching prefix, so env, and the child it starts,
  // run as that user.
  for (const std::string& s : {std::string("/usr/bin/env"), "HOME=" + home, "XDG_DATA_HOME=" + dataHome})
    asUser.push_back(s);
  return RunChild(asUser, task, paths);
}

}  // namespace

TEST(PlatformTrash, FileAndFolderReachTheUserTrash) {
  TempTree t;
  std::string home = t.dir("home");
  std::string data = t.dir("home/data");
  std::string file = t.file("work/report.txt", "report");
  t.file("work/folder/inner/x.txt", "x");
  std::string folder = t.path("work/folder");

  // The folder is given with a trailing '/' and still lands in the trash as "folder".
  ASSERT_EQ(TrashInChild(home, data, {file, folder + "/"}), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(folder));
  // Moved items go under Trash/files in the data home, and each gets a .trashinfo record in
  // Trash/info.
  EXPECT_EQ(Read(data + "/Trash/files/report.txt"), "report");
  EXPECT_EQ(Read(data + "/Trash/files/folder/inner/x.txt"), "x");
  EXPECT_TRUE(fs::exists(data + "/Trash/info/report.txt.trashinfo"));
  EXPECT_TRUE(fs::exists(data + "/Trash/info/folder.trashinfo"));

  // Nothing to move: a failure, and no GIO call needed to say so.
  EXPECT_FALSE(platform::MoveToTrash(t.path("work/missing")));
  EXPECT_FALSE(platform::MoveToTrash(""));
}

TEST(PlatformTrash, MountWithoutTrashDeletesDirectly) {
  // /dev/shm is a system mount of its own: no desktop keeps a trash there.
  std::error_code ec;
  if (!fs::is_directory("/dev/shm", ec)) GTEST_SKIP() << "no /dev/shm here";
  TempTree t;
  std::string home = t.dir("home");
  std::string data = t.dir("home/data");
  std::string base = "/dev/shm/dublora-trash-test-" + std::to_string(platform::TickCount());
  ASSERT_TRUE(platform::MakeDir(base));
  std::ofstream(base + "/file.txt") << "x";
  ASSERT_TRUE(platform::MakeDir(base + "/folder"));
  std::ofstream(base + "/folder/y.txt") << "y";

  // Lists the top-level entries of /dev/shm whose names begin with ".Trash", so a trash folder
  // made on the mount would show as a difference.
  auto mountTrashes = [] {
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator("/dev/shm"))
      if (e.path().filename().string().rfind(".Trash", 0) == 0) found.insert(e.path());
    return found;
  };
  std::set<std::string> trashesBefore = mountTrashes();

  int rc = TrashInChild(home, data, {base + "/file.txt", base + "/folder"}, "trash-deleted");
  // Both results are taken before RemoveTree clears the test folder, so the checks below see what
  // the child left.
  bool gone = !fs::exists(base + "/file.txt") && !fs::exists(base + "/folder");
  std::set<std::string> trashesAfter = mountTrashes();
  platform::RemoveTree(base);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(gone);
  // Gone for good: neither the user's trash nor a new one on the mount holds them.
  EXPECT_FALSE(fs::exists(data + "/Trash/files/file.txt"));
  // No new trash folder appeared on the mount.
  EXPECT_EQ(trashesAfter, trashesBefore);
}

TEST(PlatformTrash, ReadOnlyItemsGoToTheTrashNotAway) {
  TempTree t;
  std::vector<std::string> asUser;
  bool root;
  // root tells whether this is root, and asUser is the prefix that runs the child as an ordinary
  // user.
  if (!AsOrdinaryUser(t, asUser, root)) GTEST_SKIP() << "running privileged and no way to drop the privileges";
  std::string home = t.dir("home");
  std::string data = t.dir("home/data");
  struct Case {
    const char* name;
    const char* item;      // what is trashed
    const char* file;      // the file that holds `content`
    const char* readOnly;  // what is made read-only (0444 for a file, 0555 for a folder)
    const char* inTrash;   // where the content turns up in the trash
    const char* content;
  };
  const Case cases[] = {
      {"read-only file", "work/ro.txt", "work/ro.txt", "work/ro.txt", "ro.txt", "ro"},
      {"read-only folder", "work/rodir", "work/rodir/inner.txt", "work/rodir", "rodir/inner.txt", "inner"},
      {"file in a read-only folder", "work/locked/in.txt", "work/locked/in.txt", "work/locked", "in.txt", "in"},
  };
  std::vector<std::string> items;
  for (const Case& c : cases) {
    t.file(c.file, c.content);
    items.push_back(t.path(c.item));
  }
  std::string kept = t.file("work/theirs/kept.txt", "kept");
  ASSERT_TRUE(GiveTree(t, root));
  if (root) {
    // work/theirs goes back to root, so its folder belongs to someone other than the child.
    ASSERT_EQ(Shell("chown 0:0 work/theirs", t.root()), 0);
  }
  // The modes are set after the change of owner: 0555 for a folder, 0444 for a file.
  for (const Case& c : cases)
    Chmod(t.path(c.readOnly), fs::perms(fs::is_directory(t.path(c.readOnly)) ? 0555 : 0444));

  // A read-only file, a read-only folder and a file inside a read-only folder must all reach the
  // trash with their content.
  EXPECT_EQ(TrashInChild(home, data, items, "trash", asUser), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(fs::exists(t.path(c.item)));
    EXPECT_EQ(Read(data + "/Trash/files/" + c.inTrash), c.content);
  }
  EXPECT_EQ(ModeOf(t.path("work/locked")), 0555u) << "the folder's mode is put back";

  // A folder that belongs to someone else is not ours to open up: refused, the item
  // stays where it is, and is not deleted instead.
  if (root) {
    // Only a root run can give the folder another owner, so this case needs root.
    EXPECT_EQ(TrashInChild(home, data, {kept}, "trash-refused", asUser), 0);
    EXPECT_EQ(Read(kept), "kept");
  }
}

TEST(PlatformRemove, NestedReadOnlyFoldersGoDeepestFirst) {
  struct Case {
    const char* name;
    const char* task;
    bool inTrash;
  };
  // The same nested setup runs once for RemoveTree and once for the trash, each in a fresh tree.
  for (const Case& c : {Case{"removed", "remove", false}, Case{"trashed", "trash", true}}) {
    SCOPED_TRACE(c.name);
    TempTree t;
    std::vector<std::string> asUser;
    bool root;
    // GTEST_SKIP ends the whole test, so neither round runs without a way to act as an ordinary
    // user.
    if (!AsOrdinaryUser(t, asUser, root)) GTEST_SKIP() << "running privileged and no way to drop the privileges";
    std::string home = t.dir("home");
    std::string data = t.dir("home/data");
    t.file("work/a/b/f.txt", "f");
    std::string a = t.path("work/a");
    std::string b = t.path("work/a/b");
    ASSERT_TRUE(GiveTree(t, root));
    Chmod(b, fs::perms(0555));
    Chmod(a, fs::perms(0555));

    // The inner one alone first: the outer one stays, read-only as it was.
    EXPECT_EQ(TrashInChild(home, data, {b}, c.task, asUser), 0);
    EXPECT_FALSE(fs::exists(b));
    // Removing b needs write on a, which is 0555, yet afterwards a reads 0555 again: whatever was
    // opened up has been put back.
    EXPECT_EQ(ModeOf(a), 0555u);
    EXPECT_EQ(TrashInChild(home, data, {a}, c.task, asUser), 0);
    EXPECT_FALSE(fs::exists(a));
    // By then a is empty, so only the trash round finds f.txt under b and a as its own entry.
    EXPECT_EQ(fs::exists(data + "/Trash/files/b/f.txt") && fs::is_directory(data + "/Trash/files/a"), c.inTrash);
  }
}

TEST(PlatformFreeSpace, NearestExistingFolderAnswers) {
  TempTree t;
  t.file("file.txt");
  struct Case {
    const char* name;
    std::string path;
    bool answers;
  };
  const Case cases[] = {
      {"an existing folder", t.root(), true},
      {"a folder not made yet, two levels down", t.path("not/yet/made"), true},
      {"with a trailing separator", t.path("not/yet/"), true},
      {"below a file", t.path("file.txt/x"), true},
      {"relative, resolved against the current folder", "no/such/relative/dir", true},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // FreeSpace answers for the nearest existing folder, so paths not made yet, below a file or
    // relative still get a positive figure; only the empty path gives -1.
    int64_t free = platform::FreeSpace(c.path);
    if (c.answers)
      EXPECT_GT(free, 0);
    else
      EXPECT_EQ(free, -1);
  }
}

// ---------------------------------------------------------------------------
// Sparse files, owners, flushing

TEST(PlatformSparse, HolesAreFoundAndKept) {
  TempTree t;
  constexpr int64_t kMiB = 1 << 20;
  constexpr int64_t kSize = 64 * kMiB;
  constexpr int64_t kBlock = 4096;
  platform::FileHandle h = platform::CreateFile(t.path("sparse.bin"), platform::kInvalidHandle);
  ASSERT_NE(h, platform::kInvalidHandle);
  // SetFileLength makes a 64 MiB file, of which only two 4096-byte blocks are then written, at 1
  // MiB and at the last 4096 bytes, so the rest can stay holes.
  ASSERT_TRUE(platform::SetFileLength(h, kSize));
  std::string block(kBlock, 'd');
  ASSERT_TRUE(platform::SeekTo(h, kMiB));
  ASSERT_EQ(platform::WriteFile(h, block.data(), kBlock), kBlock);
  ASSERT_TRUE(platform::SeekTo(h, kSize - kBlock));
  ASSERT_EQ(platform::WriteFile(h, block.data(), kBlock), kBlock);
  EXPECT_EQ(platform::HandleSize(h), kSize);
  // On a file system that allocates every block there is no hole to look for.
  if (!platform::HasHoles(h)) {
    platform::CloseFile(h);
    GTEST_SKIP() << "this file system keeps no holes";
  }

  // The position is put on the first data block so that the read after the lookups shows they did
  // not move it.
  ASSERT_TRUE(platform::SeekTo(h, kMiB));
  struct Case {
    const char* name;
    bool data;  // looking for data, else for a hole
    int64_t from;
    int64_t found;
  };
  // kMiB is 1048576 and kSize 67108864, so data lies at 1048576 to 1052671 and at 67104768 to
  // 67108863; the hole after the first block starts at 1052672, and from the last block the next
  // hole is the end, 67108864.
  const Case cases[] = {
      {"data after the leading hole", true, 0, kMiB},
      {"data from inside data is where it stands", true, kMiB + 100, kMiB + 100},
      {"the hole after the first block", false, kMiB, kMiB + kBlock},
      {"data after the long hole", true, kMiB + kBlock, kSize - kBlock},
      {"the end counts as a hole", false, kSize - kBlock, kSize},
      {"at the end, only the size is left", true, kSize, kSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.data ? platform::NextDataOffset(h, c.from) : platform::NextHoleOffset(h, c.from), c.found);
  }
  char first = 0;
  EXPECT_EQ(platform::ReadFile(h, &first, 1), 1);
  EXPECT_EQ(first, 'd') << "looking ahead leaves the position where it was";

  // Lengthened, the file gains a trailing hole and no data.
  ASSERT_TRUE(platform::SetFileLength(h, kSize + 16 * kMiB));
  // Lengthened by 16 MiB, the file's next data offset from the old size is the new end, 83886080,
  // since only hole was added.
  EXPECT_EQ(platform::NextDataOffset(h, kSize), kSize + 16 * kMiB);
  platform::CloseFile(h);

  platform::FileHandle dense = platform::OpenRead(t.sized("dense.bin", 100000));
  // A file written in full has no holes.
  EXPECT_FALSE(platform::HasHoles(dense));
  platform::CloseFile(dense);
  // An invalid handle gives false and -1.
  EXPECT_FALSE(platform::HasHoles(platform::kInvalidHandle));
  EXPECT_EQ(platform::NextDataOffset(platform::kInvalidHandle, 0), -1);
}

namespace {

// The child's half of the owner test: pairs of lines, a source and a new copy; a
// pair whose copy does not end up with its source's owner is a failure.
int KeepOwnerChild(const std::vector<std::string>& paths) {
  int failures = 0;
  for (size_t i = 0; i + 1 < paths.size(); i += 2) {
    platform::FileHandle src = platform::OpenRead(paths[i]);
    platform::FileHandle dst = platform::CreateFile(paths[i + 1], src);
    // 100 marks a failed open or create, apart from the counts of KeepOwner failures.
    if (src == platform::kInvalidHandle || dst == platform::kInvalidHandle) return 100;
    if (!platform::KeepOwner(dst, src)) ++failures;
    platform::CloseFile(src);
    platform::CloseFile(dst);
  }
  return failures;
}

}  // namespace

TEST(PlatformOwner, RootGivesCopiesTheSourceOwner) {
  TempTree t;
  std::vector<std::string> asUser;
  bool root;
  bool canDrop = AsOrdinaryUser(t, asUser, root);
  if (!root) GTEST_SKIP() << "only root can give a file away";
  std::string src = t.file("src.txt", "s");
  ASSERT_EQ(Shell("chown 65534:65534 src.txt", t.root()), 0);
  platform::FileHandle s = platform::OpenRead(src);
  platform::FileHandle d = platform::CreateFile(t.path("copy.txt"), s);
  EXPECT_TRUE(platform::KeepOwner(d, s));
  platform::CloseFile(s);
  platform::CloseFile(d);
  // stat -c %u:%g prints the numeric owner and group; test exits 0 only when they read
  // 65534:65534.
  EXPECT_EQ(Shell("test \"$(stat -c %u:%g copy.txt)\" = 65534:65534", t.root()), 0);

  if (!canDrop) GTEST_SKIP() << "no way to drop the privileges";
  // An ordinary user copying own files has nothing to change; root's file it cannot
  // give itself, and says so.
  std::string rootsFile = t.file("user/roots.txt", "r");
  std::string ownFile = t.file("user/own.txt", "o");
  ASSERT_TRUE(GiveTree(t, root));
  ASSERT_EQ(Shell("chown 0:0 user/roots.txt", t.root()), 0);
  // The ordinary user copying its own file gets 0; copying root's file, it cannot give the copy
  // away, KeepOwner fails once and the exit code is 1.
  EXPECT_EQ(RunChild(asUser, "keep-owner", {ownFile, t.path("user/own-copy.txt")}), 0);
  EXPECT_EQ(RunChild(asUser, "keep-owner", {rootsFile, t.path("user/roots-copy.txt")}), 1);
}

TEST(PlatformSync, FlushesTheVolumeOfAnExistingPath) {
  TempTree t;
  EXPECT_TRUE(platform::SyncFileSystem(t.root()));
  EXPECT_TRUE(platform::SyncFileSystem(t.file("f.txt", "x")));
  EXPECT_FALSE(platform::SyncFileSystem(t.path("missing")));
  // The error text of the failed call is still there after it returns and matches
  // strerror(ENOENT).
  EXPECT_EQ(platform::LastErrorText(), std::strerror(ENOENT)) << "the reason survives for the log line";
}

// ---------------------------------------------------------------------------
// Signals

namespace {

// The child's half of the signal test; the lines are the first signal, the second
// one, and one to ignore beforehand (0: none). Ends through the second signal, or
// with the number of the check that failed.
int CancelSignalsChild(const std::vector<std::string>& args) {
  // Three integers are expected; any other count gives 100.
  if (args.size() != 3) return 100;
  int first = std::stoi(args[0]), second = std::stoi(args[1]), ignored = std::stoi(args[2]);
  // What this process inherited (a runner may ignore SIGINT in background jobs) must
  // not decide the case.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
  // static, so the flag whose address goes to InstallCancelSignals stays valid for the rest of the
  // run.
  static std::atomic<bool> cancel{false};
  platform::InstallCancelSignals(&cancel);
  if (ignored != 0) {
    // A signal ignored before InstallCancelSignals must stay ignored: raising it sets no flag and
    // counts nothing, or the child returns 1.
    std::raise(ignored);
    if (cancel || platform::CancelSignalCount() != 0) return 1;
  }
  // The first cancel signal sets the flag and counts 1 without ending the process; otherwise the
  // child returns 2.
  std::raise(first);
  if (!cancel || platform::CancelSignalCount() != 1) return 2;
  // The second signal must end the process, so reaching the return means it survived.
  std::raise(second);
  return 3;  // still alive
}

}  // namespace

TEST(PlatformSignals, FirstOneCancelsSecondOneEnds) {
  struct Case {
    const char* name;
    int first, second, ignored;
    int exitCode;
  };
  const Case cases[] = {
      {"SIGTERM twice", SIGTERM, SIGTERM, 0, 128 + SIGTERM},
      {"a hangup asks, an interrupt ends", SIGHUP, SIGINT, 0, 128 + SIGINT},
      {"a signal ignored from the start stays ignored", SIGTERM, SIGTERM, SIGHUP, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three numbers travel as the "paths", one per line, and the child reads them back as
    // integers. WaitProcess reports a death by signal as 128 plus its number, so a case passes
    // only when the second signal, not a return code, ended the child.
    EXPECT_EQ(RunChild({}, "cancel-signals",
                       {std::to_string(c.first), std::to_string(c.second), std::to_string(c.ignored)}),
              c.exitCode);
  }
}

// ---------------------------------------------------------------------------
// Text

TEST(PlatformText, CaseIgnoresTheProcessLocale) {
  // The C locale knows no letters beyond ASCII, so the Cyrillic and Greek results show that
  // ToLower and SameTextIgnoreCase do not depend on it.
  std::setlocale(LC_ALL, "C");
  struct Lower {
    const char* name;
    const char* in;
    const char* out;
  };
  // Bytes that are not valid UTF-8, whether stray or a sequence cut short at the end, are kept
  // while the letters around them are lowered.
  const Lower lowers[] = {
      {"ASCII", "ReadMe.TXT", "readme.txt"},
      {"Cyrillic", "ПРИВЕТ, Мир", "привет, мир"},
      {"Ё", "ЁЛКА", "ёлка"},
      {"Greek", "ΑΒΓ", "αβγ"},
      {"a stray byte is kept, the letters around it lowered", "AB\xFFДЕ", "ab\xFF" "де"},
      {"a cut sequence is kept", "Ж\xD0", "ж\xD0"},
  };
  for (const Lower& c : lowers) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::ToLower(c.in), c.out);
  }

  struct Same {
    const char* name;
    const char* a;
    const char* b;
    bool same;
  };
  // "Straße" equals "STRASSE", so one character may match two; letters that differ after folding
  // fail, and stray bytes compare as bytes, equal only to themselves.
  const Same sames[] = {
      {"ASCII", "Makefile", "MAKEFILE", true},
      {"ASCII, another letter", "abc", "abd", false},
      {"lengths differ", "abc", "abcd", false},
      {"Cyrillic", "ФАЙЛ.TXT", "файл.txt", true},
      {"й is not и", "файл", "фаил", false},
      {"full case folding", "Straße", "STRASSE", true},
      {"stray bytes equal", "\xFF" "A", "\xFF" "a", true},
      {"stray bytes differ", "\xFE", "\xFF", false},
      {"a stray byte is no letter", "\xD0", "\xF0", false},
  };
  for (const Same& c : sames) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::SameTextIgnoreCase(c.a, c.b), c.same);
    // Each pair is compared in both orders, and the answer must be the same.
    EXPECT_EQ(platform::SameTextIgnoreCase(c.b, c.a), c.same);
  }
}

TEST(PlatformText, Utf8CheckAndDecoding) {
  struct Valid {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // IsValidUtf8 rejects overlong forms, surrogate halves, a sequence cut short, code points above
  // U+10FFFF and plain code page 1251 text; an empty string is valid.
  const Valid valids[] = {
      {"empty", "", true},
      {"Cyrillic", "Привет", true},
      {"four-byte character", "\xF0\x9F\x98\x80", true},
      {"overlong slash", "\xC0\xAF", false},
      {"surrogate half", "\xED\xA0\x80", false},
      {"cut short", "abc\xD0", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"code page 1251 text", "\xCF\xF0\xE8\xE2\xE5\xF2", false},
  };
  for (const Valid& c : valids) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.valid);
  }

  struct Decode {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // DecodeText keeps valid UTF-8, dropping a leading byte-order mark, and reads anything else as
  // code page 1251; ASCII comes out the same either way.
  const Decode decodes[] = {
      {"code page 1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"code page 1251 with Ё and №", "\xA8\xEB\xEA\xE0 \xB9" "1", "Ёлка №1"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFПривет", "Привет"},
      {"UTF-8 without one", "Привет\r\n", "Привет\r\n"},
      {"only the mark", "\xEF\xBB\xBF", ""},
      {"ASCII", "[Main]\r\nLang=english", "[Main]\r\nLang=english"},
  };
  for (const Decode& c : decodes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::DecodeText(c.bytes), c.text);
  }
  // Four one-byte code page 1251 letters become four two-byte UTF-8 letters, eight bytes in all.
  EXPECT_EQ(platform::Cp1251ToUtf8("\xC0\xDF\xE0\xFF"), "АЯая");
}

// ---------------------------------------------------------------------------
// Processes

TEST(PlatformProcess, ExitCodesAndFailedStarts) {
  TempTree t;
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string dir;
    int code;  // -1: the start fails
  };
  // A death by signal reads as 128 plus its number; -1 from StartProcess marks a failed start: a
  // missing program, a bare name (PATH is not searched), a missing working folder or an empty
  // argument list.
  const Case cases[] = {
      {"exit code", {"/bin/sh", "-c", "exit 7"}, "", 7},
      {"ended by a signal", {"/bin/sh", "-c", "kill -TERM $$"}, "", 128 + 15},
      {"a missing program", {t.path("no-such-program")}, "", -1},
      {"a bare name is not searched for", {"sh", "-c", "exit 0"}, t.root(), -1},
      {"a missing working folder", {"/bin/sh", "-c", "exit 0"}, t.path("missing"), -1},
      {"no arguments at all", {}, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t pid = platform::StartProcess(c.argv, c.dir);
    if (c.code == -1) {
      EXPECT_EQ(pid, -1);
      continue;
    }
    ASSERT_GT(pid, 0);
    EXPECT_EQ(platform::WaitProcess(pid, nullptr), c.code);
  }

  int pumped = 0;
  int64_t pid = platform::StartProcess({"/bin/sh", "-c", "sleep 0.2; exit 3"}, "");
  // The pump runs while the wait goes on, and returning true keeps waiting, so the 0.2 s sleep
  // ends with exit code 3 after at least one pump.
  EXPECT_EQ(platform::WaitProcess(pid, [&] { return ++pumped > 0; }), 3);
  EXPECT_GT(pumped, 0);
}

TEST(PlatformProcess, WorkingFolderAndArgumentsArriveIntact) {
  TempTree t;
  std::string dir = t.dir("work dir");
  const std::string tricky = "he said \"hi\" -X /D 'quoted' $HOME *";
  // Results go to absolute paths, so a working folder that is not honoured leaves
  // nothing behind in the test's own folder.
  std::string results = t.dir("results");
  // The script writes its working folder, its first argument and the argument count under results.
  std::string script = "r='" + results + "'; pwd > \"$r/out\"; printf '%s' \"$1\" > \"$r/arg\"; echo $# > \"$r/count\"";
  // "sh" fills $0, so tricky is $1; its quotes, $HOME, '*' and switches must arrive as one
  // untouched argument, with no shell parsing in between.
  int64_t pid = platform::StartProcess({"/bin/sh", "-c", script, "sh", tricky}, dir);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(platform::WaitProcess(pid, nullptr), 0);
  EXPECT_EQ(Read(results + "/out"), fs::canonical(dir).string() + "\n");
  EXPECT_EQ(Read(results + "/arg"), tricky);
  EXPECT_EQ(Read(results + "/count"), "1\n");
}

TEST(PlatformProcess, PumpSayingStopLeavesTheProcessRunning) {
  TempTree t;
  // The child waits for a file only the test creates, so it is surely still running.
  int64_t pid = platform::StartProcess({"/bin/sh", "-c", "while [ ! -e go ]; do sleep 0.02; done; exit 5"}, t.root());
  ASSERT_GT(pid, 0);
  int pumped = 0;
  // The pump returns false on its third call, so WaitProcess gives kStillRunning there and leaves
  // the child unreaped.
  EXPECT_EQ(platform::WaitProcess(pid, [&] { return ++pumped < 3; }), platform::kStillRunning);
  EXPECT_EQ(pumped, 3);
  // Not reaped: it can still be waited for, and it ends as it should.
  t.file("go");
  // Creating "go" lets the child leave, and a second wait collects its exit code 5.
  EXPECT_EQ(platform::WaitProcess(pid, nullptr), 5);
}

TEST(PlatformProcess, OwnPathAndEnvironment) {
  std::string exe = platform::ExePath();
  std::string dir = platform::ExeDir();
  EXPECT_EQ(fs::path(exe).filename(), "platform_test");
  ASSERT_FALSE(dir.empty());
  // ExeDir ends with '/', so appending the file name rebuilds ExePath.
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir + "platform_test", exe);

  setenv("DUBLORA_TEST_VALUE", "a b=c", 1);
  // A value with a blank and '=' comes back whole; an unset variable gives "", as an empty one
  // would.
  EXPECT_EQ(platform::GetEnv("DUBLORA_TEST_VALUE"), "a b=c");
  unsetenv("DUBLORA_TEST_VALUE");
  EXPECT_EQ(platform::GetEnv("DUBLORA_TEST_VALUE"), "");
}

namespace {

// The scheduling policy of the calling thread as the kernel reports it.
int ThreadPolicy() {
  // /proc/thread-self/stat describes the calling thread.
  std::ifstream in("/proc/thread-self/stat");
  std::string line;
  std::getline(in, line);
  // The command name in field 2 sits in parentheses and may hold blanks or ')', so parsing starts
  // after the last ')' and its blank.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  // Reading fields 3 to 41 leaves field 41, the scheduling policy, in field.
  for (int i = 3; i <= 41 && rest >> field; ++i) {
  }
  return std::stoi(field);  // field 41
}

}  // namespace

TEST(PlatformProcess, IdlePriorityReachesEveryThreadAndComesBack) {
  // Linux numbers these policies SCHED_OTHER 0 and SCHED_IDLE 5.
  constexpr int kSchedOther = 0, kSchedIdle = 5;
  // A thread that already runs when the class changes must change with it.
  std::mutex m;
  std::condition_variable cv;
  int ask = 0;
  std::atomic<int> answer{-1};
  // The other thread runs before the change and answers with its own policy when round 1 or 2 is
  // asked for.
  std::thread other([&] {
    for (int round = 1; round <= 2; ++round) {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return ask == round; });
      answer = ThreadPolicy();
      cv.notify_all();
    }
  });
  auto policyOfOther = [&](int round) {
    std::unique_lock<std::mutex> lock(m);
    // answer is cleared to -1 before asking, so the wait takes only the new round's answer.
    answer = -1;
    ask = round;
    cv.notify_all();
    cv.wait(lock, [&] { return answer != -1; });
    return answer.load();
  };

  // SetIdlePriority(true) must move both the calling thread and the one already running to
  // SCHED_IDLE, and false must bring both back.
  EXPECT_TRUE(platform::SetIdlePriority(true));
  EXPECT_EQ(ThreadPolicy(), kSchedIdle);
  EXPECT_EQ(policyOfOther(1), kSchedIdle);
  EXPECT_TRUE(platform::SetIdlePriority(false));
  EXPECT_EQ(ThreadPolicy(), kSchedOther);
  EXPECT_EQ(policyOfOther(2), kSchedOther);
  other.join();
}

// ---------------------------------------------------------------------------
// Tones

TEST(PlatformTone, RecorderHearsEveryToneInOrder) {
  std::vector<std::pair<int, int>> heard;
  // The recorder gets each tone's frequency and length in call order.
  platform::SetToneRecorder([&](int hz, int ms) { heard.emplace_back(hz, ms); });
  platform::PlayTone(1000, 100);
  platform::PlayTone(2000, 100);
  platform::PlayTone(3000, 100);
  platform::SetToneRecorder(nullptr);
  // Silenced through the environment, so the test machine stays quiet.
  setenv("DUBLORA_NO_SOUND", "1", 1);
  // The recorder was cleared before this tone, so heard keeps only the three pairs.
  platform::PlayTone(440, 100);
  unsetenv("DUBLORA_NO_SOUND");
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{1000, 100}, {2000, 100}, {3000, 100}}));
}

TEST(PlatformCreate, UnnamedFileIsNamedOnlyWhenComplete) {
  TempTree t;
  // The file is made in the folder without a name; where the file system cannot do that, the test
  // is skipped.
  platform::FileHandle h = platform::CreateUnnamedFile(t.root());
  if (h == platform::kInvalidHandle) GTEST_SKIP() << "no unnamed files on this file system";
  ASSERT_EQ(platform::WriteFile(h, "data", 4), 4);
  // While it is written, the file has no name, so the tree lists nothing.
  EXPECT_TRUE(t.snapshot().empty()) << "nothing shows while it is written";
  t.file("taken", "old");
  // Linking fails over a name that exists and leaves its content alone.
  EXPECT_FALSE(platform::LinkUnnamedFile(h, t.path("taken"))) << "never over an existing name";
  EXPECT_EQ(TempTree::read(t.path("taken")), "old");
  ASSERT_TRUE(platform::LinkUnnamedFile(h, t.path("new")));
  platform::CloseFile(h);
  EXPECT_EQ(TempTree::read(t.path("new")), "data");

  platform::FileHandle dropped = platform::CreateUnnamedFile(t.root());
  platform::WriteFile(dropped, "lost", 4);
  platform::CloseFile(dropped);
  // After the dropped file, the tree holds only "taken" and "new".
  EXPECT_EQ(t.snapshot().size(), 2u) << "an unnamed file closed unnamed leaves nothing";

  // CheckCreateAt answers in three ways: Absent for a free name, Replaceable for an existing file,
  // Refused for a folder.
  EXPECT_EQ(platform::CheckCreateAt(t.path("none"), platform::kInvalidHandle), platform::CreateTarget::Absent);
  EXPECT_EQ(platform::CheckCreateAt(t.path("new"), platform::kInvalidHandle), platform::CreateTarget::Replaceable);
  EXPECT_EQ(platform::CheckCreateAt(t.root(), platform::kInvalidHandle), platform::CreateTarget::Refused);
}
