// The mirror when the world misbehaves: a source that goes away, a mask typed
// wrong, links and special files where plain files were expected, files that
// change while they are read. Each case is a small real tree; the check is always
// that nothing outside the job's reach changed and nothing good was deleted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "SyncFixture.h"
#include "engine/CopyFile.h"
#include "engine/Progress.h"

using namespace dublora;
using testutil::SyncFixture;
using testutil::TempTree;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using testutil::HasTempFiles;
constexpr auto Has = testutil::HasLine;

class SafetyTest : public SyncFixture {
 protected:
  // A source of `n` files in two folders, mirrored once.
  void Mirrored(int n) {
    for (int i = 0; i < n; ++i) t.file("src/" + std::string(i % 2 ? "a/" : "b/") + "f" + std::to_string(i), "x");
    Run();
    ASSERT_EQ(t.snapshot("dst"), t.snapshot("src"));
  }
};

TEST_F(SafetyTest, SourceReplacedDuringTheRunDeletesNothing) {
  Mirrored(30);
  t.file("src/new.txt", "new");
  // The moment the job copies, the source is moved away and an empty folder of the
  // same name appears, as an unmounted disk leaves its mount point.
  bool swapped = false;
  receiver.onMessage = [&](const ProgressMessage& m) {
    if (swapped || m.code != pmStatus || m.line1 != "Copying") return;
    fs::rename(src, t.path("src-moved"));
    fs::create_directory(src);
    swapped = true;
  };
  Lines log = Run();
  ASSERT_TRUE(swapped);
  EXPECT_EQ(t.snapshot("dst/a"), t.snapshot("src-moved/a"));
  EXPECT_EQ(t.snapshot("dst/b"), t.snapshot("src-moved/b"));
  EXPECT_TRUE(With(log, "Delete ").empty());
  EXPECT_TRUE(Has(log, "***Error: the source folder " + src + " is gone")) << testing::PrintToString(log);
  EXPECT_GT(JobErrors, 0);
}

TEST_F(SafetyTest, MassDeletionAsksFirst) {
  Mirrored(30);
  struct Case {
    const char* name;
    std::string mask;
    int32_t limit;
    bool answerYes;
    bool deleted;  // the files the mask no longer selects are gone
    bool asked;
  } cases[] = {
      {"a mask that selects nothing, answered No", "Photos", 50, false, false, true},
      {"the same, answered Yes", "Photos", 50, true, true, true},
      {"the check turned off with 100", "Photos", 100, false, true, false},
      {"a third of the files goes: under the limit", "f??", 50, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dst);
    Run();
    SyncJob job = Job();
    job.SyncMask = c.mask;
    job.DeleteLimit = c.limit;
    receiver.massDeleteAnswerYes = c.answerYes;
    Lines log = Run(job);
    EXPECT_EQ(!receiver.Of(pmDeleteAsk).empty(), c.asked);
    EXPECT_EQ(!fs::exists(t.path("dst/b/f0")), c.deleted);
    EXPECT_EQ(Has(log, "***Error: this full synchronisation would delete "), !c.deleted);
    EXPECT_EQ(JobErrors > 0, !c.deleted);
    EXPECT_EQ(log.back(), "Completed.");
  }
  // A destination of twenty files or fewer is not guarded.
  fs::remove_all(dst);
  fs::remove_all(src);
  Mirrored(20);
  SyncJob job = Job();
  job.SyncMask = "Photos";
  Run(job);
  EXPECT_TRUE(receiver.Of(pmDeleteAsk).empty());
  EXPECT_TRUE(t.snapshot("dst/a").empty());
}

TEST_F(SafetyTest, EmptiedSourceCountsFoldersTheRemovalPassWouldTake) {
  Mirrored(30);
  // The files lie in folders the source no longer has: only the removal pass would
  // delete them, and the question comes before it.
  fs::remove_all(src);
  fs::create_directory(src);
  Lines log = Run();
  ASSERT_EQ(receiver.Of(pmDeleteAsk).size(), 1u);
  EXPECT_TRUE(Has(log, "***Error: this full synchronisation would delete 30 of the 30 files in " + dst))
      << testing::PrintToString(log);
  EXPECT_EQ(t.snapshot("dst").size(), 32u) << "two folders and thirty files stay";
  EXPECT_TRUE(With(log, "Delete dir ").empty());
}

TEST_F(SafetyTest, DestinationLinksAreNeverFollowed) {
  t.file("outside/keep.txt", "outside");
  t.file("outside/deeper/x.txt", "x");
  t.file("target.txt", "target");
  fs::permissions(t.path("target.txt"), fs::perms(0600));
  t.file("src/sub/s.txt", "s");
  t.file("src/f.txt", "f");
  t.dir("dst");
  fs::create_directory_symlink(t.path("outside"), dst + "/extra");  // the source lacks it
  fs::create_directory_symlink(t.path("outside"), dst + "/sub");    // the source has a folder there
  fs::create_symlink(t.path("target.txt"), dst + "/f.txt");         // the source has a file there
  const auto outsideBefore = t.snapshot("outside");

  for (bool fullSync : {true, false}) {
    SCOPED_TRACE(fullSync ? "full synchronisation" : "copy only");
    SyncJob job = Job();
    job.FullSync = fullSync;
    Lines log = Run(job);
    EXPECT_EQ(t.snapshot("outside"), outsideBefore);
    EXPECT_EQ(TempTree::read(t.path("target.txt")), "target");
    EXPECT_EQ(fs::status(t.path("target.txt")).permissions(), fs::perms(0600));
    EXPECT_FALSE(fs::is_symlink(dst + "/sub"));
    EXPECT_EQ(TempTree::read(dst + "/sub/s.txt"), "s");
    EXPECT_FALSE(fs::is_symlink(dst + "/f.txt"));
    EXPECT_EQ(TempTree::read(dst + "/f.txt"), "f");
    if (fullSync) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(dst + "/extra"))) << "an extra link goes, as a link";
      EXPECT_TRUE(Has(log, "Delete file " + dst + "/extra"));
    }
    EXPECT_EQ(log.back(), "Completed.");
    // The links come back for the second round.
    fs::remove_all(dst + "/sub");
    fs::remove(dst + "/f.txt");
    fs::create_directory_symlink(t.path("outside"), dst + "/sub");
    fs::create_symlink(t.path("target.txt"), dst + "/f.txt");
  }
}

TEST_F(SafetyTest, SourceLinksAboveTheSourceOrIntoTheDestinationAreNotFollowed) {
  t.file("src/a.txt", "a");
  t.file("src/inner/b.txt", "b");
  fs::create_directory_symlink("..", src + "/up");
  fs::create_directory_symlink(src + "/inner", src + "/same-tree");  // an ordinary link: followed
  t.file("dst/old.txt", "old");
  fs::create_directory_symlink(dst, src + "/mirror");
  for (int run = 0; run < 2; ++run) {
    Lines log = Run();
    EXPECT_EQ(JobErrors, 0);
    EXPECT_TRUE(Has(log, "Passed over " + src + "/up ("));
    EXPECT_TRUE(Has(log, "Passed over " + src + "/mirror ("));
    EXPECT_FALSE(fs::exists(dst + "/up"));
    EXPECT_FALSE(fs::exists(dst + "/mirror"));
    EXPECT_EQ(TempTree::read(dst + "/same-tree/b.txt"), "b");
    EXPECT_EQ(t.snapshot("dst").size(), 5u) << "the mirror does not grow from run to run";
  }
}

TEST_F(SafetyTest, SpecialFilesArePassedOverNeverOpened) {
  t.file("src/plain.txt", "p");
  ASSERT_EQ(mkfifo((src + "/pipe").c_str(), 0644), 0);
  // A device that never ends: reading it would fill the destination.
  bool device = mknod((src + "/zero").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
  t.file("dst/pipe", "an old plain file of that name");
  Lines log = Run();
  EXPECT_EQ(JobErrors, 0);
  EXPECT_TRUE(Has(log, "Passed over " + src + "/pipe ("));
  EXPECT_EQ(Has(log, "Passed over " + src + "/zero ("), device);
  EXPECT_FALSE(fs::exists(dst + "/zero"));
  EXPECT_TRUE(With(log, "Copy ") == Lines{src + "/plain.txt"});
  EXPECT_EQ(log.back(), "Completed.");
}

TEST_F(SafetyTest, FolderTypedWithDoubledAndTrailingSeparators) {
  t.file("src/sub/a.txt", "a");
  t.file("src/b.txt", "b");
  Run();
  for (const std::string& typed : {src + "//", src + "/./", t.root() + "//src///"}) {
    SCOPED_TRACE(typed);
    SyncJob job = Job();
    job.Source = typed;
    job.Dest = dst + "//";
    Lines log = Run(job);
    EXPECT_TRUE(With(log, "Delete ").empty()) << testing::PrintToString(log);
    EXPECT_TRUE(With(log, "Copy ").empty());
    EXPECT_EQ(t.snapshot("dst"), t.snapshot("src"));
  }
}

TEST_F(SafetyTest, FileChangingWhileCopiedIsNeverNamed) {
  t.file("src/big", "old");
  Run();
  fs::last_write_time(t.path("dst/big"), fs::last_write_time(t.path("src/big")) - std::chrono::hours(1));
  struct Case {
    const char* name;
    int changes;  // how many copy attempts see the file change
    std::string expect;
  } cases[] = {
      {"changed once: copied again, good", 1, "second"},
      {"changed on every try: the old copy stays", 100, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.sized("src/big", 1 << 20, 7);
    int changed = 0;
    receiver.onMessage = [&](const ProgressMessage& m) {
      // While the first block is copied, the file is rewritten in place: same
      // size, other bytes, a new write time.
      if (m.code != pmProgress || m.percent != 0 || changed >= c.changes) return;
      ++changed;
      t.sized("src/big", 1 << 20, 100 + changed);
      fs::last_write_time(t.path("src/big"), fs::last_write_time(t.path("src/big")) + std::chrono::seconds(changed));
    };
    Lines log = Run();
    if (c.expect == "second") {
      EXPECT_EQ(TempTree::read(dst + "/big"), TempTree::read(t.path("src/big")));
      EXPECT_EQ(JobErrors, 0);
    } else {
      EXPECT_EQ(TempTree::read(dst + "/big"), "old");
      EXPECT_TRUE(Has(log, "***Error: the file changed while it was copied"));
      EXPECT_EQ(JobErrors, 1);
    }
    EXPECT_FALSE(HasTempFiles(dst));
    receiver.onMessage = nullptr;
    t.file("dst/big", "old");
    fs::last_write_time(t.path("dst/big"), fs::last_write_time(t.path("src/big")) - std::chrono::hours(1));
  }
}

TEST_F(SafetyTest, ReplacedFileKeepsItsNameWhileTheOldOneGoesToTheTrash) {
  const std::string trash = TrashHome() + "/Trash/files";
  const int n = 60;
  for (int i = 0; i < n; ++i) {
    t.file("src/f" + std::to_string(i), "new " + std::to_string(i));
    t.file("dst/f" + std::to_string(i), "old " + std::to_string(i));
  }
  // Watches every name for the whole job: none may be missing for a moment.
  std::atomic<bool> done{false};
  std::atomic<int> missing{0};
  std::thread watcher([&] {
    while (!done)
      for (int i = 0; i < n; ++i)
        if (!fs::exists(fs::symlink_status(dst + "/f" + std::to_string(i)))) ++missing;
  });
  SyncJob job = Job();
  job.UseRecycleBin = true;
  job.PrecMin = -5;  // every file counts as changed
  Run(job);
  done = true;
  watcher.join();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(TempTree::read(dst + "/f7"), "new 7");
  EXPECT_FALSE(HasTempFiles(dst));
  std::set<std::string> trashed;
  for (auto& e : fs::directory_iterator(trash)) trashed.insert(TempTree::read(e.path().string()));
  EXPECT_TRUE(trashed.count("old 7"));
}

TEST_F(SafetyTest, LeftoverTemporaryFilesGoInEveryMode) {
  for (bool fullSync : {true, false}) {
    SCOPED_TRACE(fullSync ? "full synchronisation" : "copy only");
    t.file("src/sub/a.txt", "a");
    t.file("src/.dublora-keepme.tmp", "the source's own file of that name");
    t.sized("dst/sub/.dublora-Ab12Cd.tmp", 1 << 16);
    t.file("dst/.dublora-keepme.tmp", "older");
    SyncJob job = Job();
    job.FullSync = fullSync;
    job.UseRecycleBin = true;  // never into the trash: a half copy is nobody's old version
    Run(job);
    EXPECT_FALSE(fs::exists(dst + "/sub/.dublora-Ab12Cd.tmp"));
    EXPECT_EQ(TempTree::read(dst + "/.dublora-keepme.tmp"), "the source's own file of that name");
    fs::remove_all(dst);
  }
}

TEST_F(SafetyTest, SparseFileStaysSparse) {
  std::string big = t.path("src/disk.img");
  t.dir("src");
  {
    std::ofstream f(big, std::ios::binary);
    f.seekp(1 << 20);
    f << "data in the middle";
    f.seekp((32 << 20) - 5);
    f << "tail!";
  }
  fs::resize_file(big, 64 << 20);  // a hole at the end too
  struct stat st;
  ASSERT_EQ(stat(big.c_str(), &st), 0);
  if (st.st_blocks * 512 >= st.st_size) GTEST_SKIP() << "this file system keeps no holes";
  Run();
  ASSERT_EQ(stat((dst + "/disk.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 64 << 20);
  EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the copy's holes stay holes";
  EXPECT_EQ(TempTree::read(dst + "/disk.img"), TempTree::read(big));
}

TEST_F(SafetyTest, AsRootTheOwnerIsKeptElseSetIdBitsAreDropped) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to someone else";
  std::string prog = t.file("src/prog", "#!/bin/sh\n");
  ASSERT_EQ(chown(prog.c_str(), 65534, 65534), 0);
  fs::permissions(prog, fs::perms(04755));
  Run();
  struct stat st;
  ASSERT_EQ(stat((dst + "/prog").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 04755u) << "the owner was kept, so its set-user-id bit may stay";
}

TEST_F(SafetyTest, ControlCharactersInNamesGiveOneLogLine) {
  const std::string name = "evil\n(2026-01-01) 00-00-00 Completed.\r\n\x1b[2J";
  t.file("src/" + name, "x");
  Lines log = Run();
  const std::string shown = "evil\\x0A(2026-01-01) 00-00-00 Completed.\\x0D\\x0A\\x1B[2J";
  EXPECT_EQ(With(log, "Copy "), Lines{src + "/" + shown});
  EXPECT_EQ(std::count(log.begin(), log.end(), "Completed."), 1);
  EXPECT_TRUE(fs::exists(dst + "/" + name)) << "the name itself is copied unchanged";
}
