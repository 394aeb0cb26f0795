// Path and file helpers over real temporary folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempTree.h"
#include "common/MyFilesLite.h"
#include "platform/Platform.h"

using namespace dublora;
using testutil::TempTree;
namespace fs = std::filesystem;

// DelSlash removes only one trailing separator, so "/data//" becomes "/data/". AddSlash adds a
// separator only when the last character is not one already, so "/data//" comes back unchanged.
// For both, the empty string stays empty instead of turning into "/".
TEST(PathText, SlashesAndLastChar) {
  struct Case {
    const char* name;
    std::string in, delSlash, addSlash;
  } cases[] = {
      {"root", "/", "", "/"},
      {"trailing separator", "/data/", "/data", "/data/"},
      {"two trailing separators lose one", "/data//", "/data/", "/data//"},
      {"no separator", "/data", "/data", "/data/"},
      {"empty stays empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DelSlash(c.in), c.delSlash);
    EXPECT_EQ(AddSlash(c.in), c.addSlash);
  }
  // LastChar of an empty string gives the null character instead of failing, so callers can test
  // the last character without checking the length first.
  EXPECT_EQ(LastChar(""), '\0');
  EXPECT_EQ(LastChar("abc"), 'c');
}

// NormalizeFolder does more than DelSlash: it collapses every run of separators and drops "."
// steps, so "/data/./x/." gives "/data/x". A bare root such as "//" still ends as "/". A relative
// path never becomes absolute, and blanks are kept because they can be part of a name.
TEST(PathText, NormalizeFolder) {
  struct Case {
    const char* name;
    std::string typed, normal;
  } cases[] = {
      {"already plain", "/data/x", "/data/x"},
      {"one trailing separator", "/data/", "/data"},
      {"several trailing separators", "/data//", "/data"},
      {"doubled inside", "/data//x///y", "/data/x/y"},
      {"dot steps inside and at the end", "/data/./x/.", "/data/x"},
      {"the root stays the root", "//", "/"},
      {"relative stays relative", "./x//", "./x"},
      {"blanks belong to names", "/my disk /x ", "/my disk /x "},
      {"empty stays empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizeFolder(c.typed), c.normal);
  }
}

TEST(SizeToStr, Table) {
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 Bytes"},
      {1023, "1023 Bytes"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {(int64_t{1} << 20) - 1, "1024.00 KB"},  // the unit is chosen before rounding
      {int64_t{1} << 30, "1.00 GB"},
      {int64_t{1} << 40, "1.00 TB"},
      {int64_t{1} << 50, "1.00 ***"},
      {-1, "unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeToStr(c.bytes), c.text) << c.bytes;
}

// The path ends in a separator, and every missing level must exist afterwards. Repeating the call
// on existing folders counts as success, and so does the root; an empty path is a failure.
TEST(ForceDirs, CreatesEveryMissingLevelParentsFirst) {
  TempTree t;
  std::string deep = t.path("a/b/c/");
  ASSERT_TRUE(ForceDirs(deep));
  EXPECT_TRUE(DirExists(t.path("a")));
  EXPECT_TRUE(DirExists(t.path("a/b")));
  EXPECT_TRUE(DirExists(t.path("a/b/c")));
  EXPECT_TRUE(ForceDirs(deep)) << "an existing folder is success";
  EXPECT_TRUE(ForceDirs("/")) << "the root exists";
  EXPECT_FALSE(ForceDirs(""));
}

// The working folder is moved into the temporary tree so that "x/y" resolves there. EXPECT rather
// than ASSERT is used so that the old folder is always restored and later tests start from their
// usual place.
TEST(ForceDirs, RelativePath) {
  TempTree t;
  fs::path old = fs::current_path();
  fs::current_path(t.root());
  EXPECT_TRUE(ForceDirs("x/y"));
  fs::current_path(old);
  EXPECT_TRUE(DirExists(t.path("x/y")));
}

// A plain file sits where the first folder should be, so creation must fail. It must leave no
// partial folder beneath it and must not touch the file's content.
TEST(ForceDirs, FailsCleanlyWhereItCannot) {
  TempTree t;
  t.file("blocker", "a file where a folder should be");
  EXPECT_FALSE(ForceDirs(t.path("blocker/sub/deeper")));
  EXPECT_FALSE(fs::exists(t.path("blocker/sub")));
  EXPECT_EQ(TempTree::read(t.path("blocker")), "a file where a folder should be");
}

TEST(DirTests, ExistsEmptyAvailable) {
  TempTree t;
  t.dir("empty");
  t.dir("withsub/inner");
  t.file("withfile/f.txt", "x");
  t.file("plain.txt", "x");

  EXPECT_TRUE(DirExists(t.path("empty")));
  EXPECT_FALSE(DirExists(t.path("plain.txt")));
  EXPECT_FALSE(DirExists(t.path("missing")));
  // DirExists and IsDirectory disagree on a missing path. DirExists says no, while IsDirectory
  // treats attributes it cannot read as a directory.
  EXPECT_TRUE(IsDirectory(t.path("missing"))) << "unreadable attributes count as a directory";
  EXPECT_FALSE(IsDirectory(t.path("plain.txt")));

  // A missing folder counts as empty. With the second argument true, only subdirectories count as
  // entries, so a folder that holds just one file is then empty.
  EXPECT_TRUE(DirIsEmpty(t.path("missing")));
  EXPECT_TRUE(DirIsEmpty(t.path("empty")));
  EXPECT_FALSE(DirIsEmpty(t.path("withsub"))) << "one empty subdirectory is an entry";
  EXPECT_FALSE(DirIsEmpty(t.path("withfile")));
  EXPECT_TRUE(DirIsEmpty(t.path("withfile"), true)) << "directories only";

  EXPECT_TRUE(PathAvailable(t.root()));
  EXPECT_FALSE(PathAvailable(t.path("missing")));
}

// A path not yet created still reports free space, taken from the nearest existing folder above
// it. A one-character path gives -1, except for the root, which is a volume of its own.
TEST(DiskFree, NearestExistingFolderAnswers) {
  TempTree t;
  EXPECT_GT(DiskFree(t.path("not/yet/made")), 0);
  EXPECT_GT(DiskFree(t.root()), 0);
  EXPECT_GT(DiskFree("/"), 0) << "the root is a volume";
  EXPECT_EQ(DiskFree("x"), -1) << "fewer than two characters";
  EXPECT_EQ(DiskFree(""), -1);
}

TEST(DeleteFileEx, FilesTreesAndMissingPaths) {
  TempTree t;
  std::string file = t.file("f.txt", "x");
  t.file("tree/a/b.txt", "x");
  t.file("tree/c.txt", "x");
  // The inner folder loses owner write permission, so its file cannot be unlinked as things stand.
  // The whole tree is still expected to go.
  fs::permissions(t.path("tree/a"), fs::perms::owner_write, fs::perm_options::remove);

  EXPECT_FALSE(DeleteFileEx(t.path("missing"), true, false));
  EXPECT_TRUE(DeleteFileEx(file, true, false));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(DeleteFileEx(t.path("tree"), true, false));
  EXPECT_FALSE(fs::exists(t.path("tree")));
}

// symlink_status looks at the link entry itself rather than at its target. So the check proves
// that the link was removed, and the read proves that the folder it pointed to survived.
TEST(DeleteFileEx, LinkToFolderGoesNotItsTarget) {
  TempTree t;
  t.file("outside/keep.txt", "keep");
  fs::create_directory_symlink(t.path("outside"), t.path("link"));
  EXPECT_TRUE(DeleteFileEx(t.path("link"), true, false));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.path("link"))));
  EXPECT_EQ(TempTree::read(t.path("outside/keep.txt")), "keep");
}

TEST(DeleteFileEx, SaysWhenTheTrashWasMissing) {
  TempTree t;
  std::string file = t.file("f.txt", "x");
  bool forGood = true;
  // When the trash is not asked for, the out flag comes back false even though it went in true.
  EXPECT_TRUE(DeleteFileEx(file, true, false, &forGood));
  EXPECT_FALSE(forGood) << "no trash was asked for";

  // /dev/shm is a system mount: GIO keeps no trash there and says so before it
  // would look at any user's trash.
  std::error_code ec;
  if (!fs::is_directory("/dev/shm", ec)) GTEST_SKIP() << "no /dev/shm here";
  // The tick count keeps the folder name apart from other runs. The folder is removed before the
  // expectations, so a failing check leaves nothing behind in the shared mount.
  std::string shm = "/dev/shm/dublora-delete-test-" + std::to_string(platform::TickCount());
  fs::create_directories(shm + "/folder");
  std::ofstream(shm + "/folder/y.txt") << "y";
  forGood = false;
  bool deleted = DeleteFileEx(shm + "/folder", true, true, &forGood);
  bool gone = !fs::exists(shm + "/folder");
  fs::remove_all(shm, ec);
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(gone);
  EXPECT_TRUE(forGood);
}

TEST(FileSize64, SizesAndMissing) {
  TempTree t;
  EXPECT_EQ(FileSize64(t.sized("f", 98305)), 98305);
  EXPECT_EQ(FileSize64(t.file("empty")), 0);
  EXPECT_EQ(FileSize64(t.path("missing")), -1);
}

TEST(ExecAndWait, ExitCodeArgumentsAndFailedStart) {
  TempTree t;
  int pumped = 0;
  // The script writes its first positional argument, which is the fourth list item, into out.txt
  // in the given working folder and then exits with 3. The argument holds blanks, quotes and a
  // dash, so any quoting or re-splitting on the way would change the written text.
  int code = ExecAndWait("/bin/sh", {"-c", "printf '%s' \"$1\" > out.txt; exit 3", "sh", "a \"quoted\" -x arg"},
                         t.root(), WindowState::Normal, [&] {
                           ++pumped;
                           return true;
                         });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(TempTree::read(t.path("out.txt")), "a \"quoted\" -x arg") << "one argument, never re-split";
  // A program that cannot be started gives -1 instead of an exit code.
  EXPECT_EQ(ExecAndWait(t.path("no-such-program"), {}, "", WindowState::Normal), -1);
}
