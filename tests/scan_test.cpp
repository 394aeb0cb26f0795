// Listing trees: the order the sync pass relies on, masks, cancels, links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "SyncFixture.h"
#include "TempTree.h"
#include "engine/FilesList.h"
#include "engine/_globals.h"

using namespace dublora;
using testutil::TempTree;
namespace fs = std::filesystem;

namespace {

// Walks `list` from `i` as the listing of folder `dir`: its files first (exactly
// the files on disk), then each subdirectory's entry followed by its own listing.
size_t CheckListing(const TFileList& list, size_t i, const std::string& dir, std::set<std::string>& dirsSeen) {
  // files gathers what the list names for dir, and onDisk gathers what the directory really holds.
  // Comparing them as sets ignores the order inside the files block.
  std::set<std::string> files, onDisk;
  // The files block ends at the first directory entry. Each file must report dir, trailing
  // separator included, as its Dir().
  for (; i < list.size() && !list[i].IsDir; ++i) {
    EXPECT_EQ(list[i].Dir(), dir) << list[i].Name;
    files.insert(list[i].Name);
  }
  for (auto& e : fs::directory_iterator(dir))
    if (!e.is_directory()) onDisk.insert(e.path().filename().string());
  EXPECT_EQ(files, onDisk) << "the files of " << dir;
  // Only directory entries whose Dir() is this folder are its subfolders. Each recursion returns
  // the index after that whole subtree, so the loop goes on at the next sibling, or stops at an
  // entry that belongs to a parent.
  while (i < list.size() && list[i].IsDir && list[i].Dir() == dir) {
    dirsSeen.insert(list[i].FullName());
    i = CheckListing(list, i + 1, list[i].FullName() + "/", dirsSeen);
  }
  return i;
}

}  // namespace

TEST(ScanFiles, OrderIsFilesThenEachSubtreeDepthFirst) {
  TempTree t;
  t.file("f1", "1");
  t.file("f2", "22");
  t.file("A/a1", "333");
  t.file("A/AA/aa1", "4444");
  t.dir("A/AB");
  t.dir("B");
  t.file("C/c1", "55555");

  TFileList list;
  // The returned total is the sum of the file sizes, 1+2+3+4+5 = 15. Directories add nothing,
  // since the loop below checks that their Size is 0.
  int64_t total = ScanFiles(t.root(), "*.*", list, true, true);
  EXPECT_EQ(total, 1 + 2 + 3 + 4 + 5);
  std::set<std::string> dirs;
  // Walking from index 0 must use up the whole list. An index that stops short would mean an entry
  // outside the files-then-subtrees order.
  EXPECT_EQ(CheckListing(list, 0, t.root() + "/", dirs), list.size());
  // The empty folders A/AB and B still get entries of their own.
  EXPECT_EQ(dirs, (std::set<std::string>{t.path("A"), t.path("A/AA"), t.path("A/AB"), t.path("B"), t.path("C")}));
  for (const TMyFile& e : list) {
    EXPECT_FALSE(e.Skip || e.Update);
    if (e.IsDir) {
      EXPECT_EQ(e.Size, 0);
    }
  }
}

TEST(ScanFiles, MasksHiddenFilesAndTrailingDots) {
  TempTree t;
  t.file("keep.txt", "x");
  t.file("skip.doc", "x");
  t.file(".hidden.txt", "x");
  t.file("Upper.TXT", "x");
  t.dir("folder.txt");           // never a file entry, whatever the mask
  t.file("dots./inside.txt", "x");  // a folder whose name ends in "." is passed over

  TFileList list;
  // With mask "*.txt", both ".hidden.txt" and "Upper.TXT" are matched, so hidden names are listed
  // and the match ignores case.
  ScanFiles(t.root(), "*.txt", list, true, false);
  std::set<std::string> files, dirs;
  for (const TMyFile& e : list) (e.IsDir ? dirs : files).insert(e.Name);
  EXPECT_EQ(files, (std::set<std::string>{"keep.txt", ".hidden.txt", "Upper.TXT"}));
  EXPECT_EQ(dirs, std::set<std::string>{"folder.txt"});

  TFileList all;
  // Nothing inside "dots." is listed, so the folder is not descended into at all.
  ScanFiles(t.root(), "*.*", all, false, true);
  for (const TMyFile& e : all) EXPECT_NE(e.Name, "inside.txt");
}

TEST(ScanFiles, TimesAreEvenSecondsAndRepeatable) {
  TempTree t;
  t.file("odd", "x");
  t.setMtime("odd", 1700000001);  // an odd second
  t.file("old", "x");
  t.setMtime("old", 300000000);   // 1979: outside the DOS range

  TFileList a, b;
  ScanFiles(t.root(), "*.*", a, false, false);
  ScanFiles(t.root(), "*.*", b, false, false);
  ASSERT_EQ(a.size(), 2u);
  // a[i] and b[i] are compared as the same file, which holds only while both scans list in the
  // same order.
  for (size_t i = 0; i < a.size(); ++i) {
    // WriteTime counts days, so multiplying by 86400 gives seconds. Rounding before fmod keeps
    // floating-point error from spoiling a whole even second.
    double seconds = a[i].WriteTime * 86400.0;
    if (a[i].Name == "odd") {
      EXPECT_EQ(a[i].WriteTime, b[i].WriteTime) << "a time in range reads the same every scan";
      EXPECT_NEAR(std::fmod(std::round(seconds), 2.0), 0.0, 1e-9);
    } else {
      EXPECT_GT(a[i].WriteTime, 45000.0) << "a pre-1980 time reads as the scan's time";
    }
  }
}

TEST(ScanFiles, CancelFlag) {
  TempTree t;
  t.file("a", "x");
  t.file("sub/b", "x");

  // With the flag set before a job's scan, the scan returns 0, lists nothing and leaves the flag
  // set.
  CancelFlag = true;
  TFileList byJob;
  ScanOptions job;
  job.byRunningJob = true;
  EXPECT_EQ(ScanFiles(t.root(), "*.*", byJob, true, true, job), 0);
  EXPECT_TRUE(byJob.empty()) << "a job's scan keeps a cancel requested before it";
  EXPECT_TRUE(CancelFlag);

  TFileList tool;
  // Without the job option the scan clears the flag first. 2 is the byte total of the two one-byte
  // files.
  EXPECT_EQ(ScanFiles(t.root(), "*.*", tool, false, true), 2) << "any other scan starts afresh";
  EXPECT_FALSE(CancelFlag);
}

TEST(ScanFiles, UnreadableFolderAndLinkLoops) {
  TempTree t;
  t.file("real/f", "x");
  fs::create_directory_symlink(t.path("real"), t.path("real/loop"));  // leads back up
  fs::create_directory_symlink(t.path("real"), t.path("alias"));      // a second way in

  TFileList list;
  ScanFiles(t.root(), "*.*", list, true, true);
  int loops = 0, files = 0;
  for (const TMyFile& e : list) {
    if (e.Name == "loop") ++loops;
    if (e.Name == "f") ++files;
  }
  // real/f is reached both through real and through alias, so f is listed twice.
  EXPECT_EQ(files, 2) << "a link to a folder is walked like a folder";
  // loop is listed once under real and once under alias, and each time it is not entered.
  EXPECT_EQ(loops, 2) << "the looping link is listed, not entered again";

  TFileList none;
  // A folder that does not exist gives a total of 0 and an empty list, not an error.
  EXPECT_EQ(ScanFiles(t.path("missing"), "*.*", none, true, true), 0);
  EXPECT_TRUE(none.empty());
}

TEST(ScanDirs, OnlyDirectoriesDeepestAfterParents) {
  TempTree t;
  t.file("x/f", "x");
  t.dir("x/y/z");
  t.dir("w");
  // With the flag already set, ScanDirs lists nothing and, unlike ScanFiles, leaves the flag set.
  // That is why the test clears it by hand.
  CancelFlag = true;
  TFileList list;
  ScanDirs(t.root(), list, true);
  EXPECT_TRUE(list.empty()) << "ScanDirs never clears the flag";
  CancelFlag = false;
  ScanDirs(t.root(), list, true);
  std::vector<std::string> names;
  for (const TMyFile& e : list) {
    EXPECT_TRUE(e.IsDir);
    names.push_back(e.FullName());
  }
  // The four entries are x, x/y, x/y/z and w. The file x/f gives no entry.
  ASSERT_EQ(names.size(), 4u);
  auto pos = [&](const std::string& p) { return std::find(names.begin(), names.end(), t.path(p)) - names.begin(); };
  // Each folder's subtree follows it at once: x/y comes right after x, and x/y/z right after x/y.
  EXPECT_EQ(pos("x/y"), pos("x") + 1);
  EXPECT_EQ(pos("x/y/z"), pos("x") + 2);
}

TEST(FileList, RemoveAndRelease) {
  TempTree t;
  t.file("a", "1");
  t.file("b", "2");
  t.file("c", "3");
  TFileList list;
  ScanFiles(t.root(), "*.*", list, false, false);
  // list[2] is remembered before removal. Once index 1 is removed it must sit at index 1, so later
  // entries shift down in their order.
  std::string second = list[2].Name;
  RemoveFileAt(list, 1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].Name, second);
  // An index past the end is ignored: the size stays 2 and nothing is thrown.
  RemoveFileAt(list, 7);
  EXPECT_EQ(list.size(), 2u);
  ReleaseFileList(list);
  EXPECT_TRUE(list.empty());
}
