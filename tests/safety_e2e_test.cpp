// The installed engine as cron or a systemd timer runs it, when the world
// misbehaves: what the backup keeps, what the log says, and the exit code.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "InstallFixture.h"
#include "platform/Platform.h"

using testutil::TempTree;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Adds to the engine fixture a command builder, a search of the log by line start, and a filler
// for the source tree. All three work on the fixture's src and dst folders and its tree t.
class EngineSafety : public testutil::EngineFixture {
 protected:
  // Each folder is wrapped in single quotes together with its -s or -d switch. Any extra switches
  // go after the fixed -Fcsdhq set, so Sync("-G100") ends in "-Fcsdhq -G100".
  std::string Sync(const std::string& more = "") { return "SYNC '-s" + src + "' '-d" + dst + "' -Fcsdhq " + more; }
  // The log is read afresh on each call, which the polling loop in the cancel test relies on.
  // rfind at position 0 tests only the start of a line, so a line that merely contains start
  // further in does not count.
  bool Logged(const std::string& start) const {
    Lines log = Log();
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  }
  // Files alternate by index: even ones go to src/b and odd ones to src/a. So 10 files give five
  // in each folder, and 40 give twenty in dst/a after a mirror.
  void Tree(int files) {
    for (int i = 0; i < files; ++i) t.file("src/" + std::string(i % 2 ? "a/" : "b/") + "f" + std::to_string(i), "x");
  }
};

}  // namespace

TEST_F(EngineSafety, UnreadableFolderKeepsItsBackupAndFailsTheRun) {
  Tree(10);
  t.file("src/locked/precious.txt", "only copy left");
  t.file("src/locked/deeper/more.txt", "more");
  // The first run, with full rights, makes the mirror whose locked part must survive the failing
  // run.
  ASSERT_EQ(Engine(Sync()), 0);
  const auto backup = t.snapshot("dst/locked");
  ASSERT_FALSE(backup.empty());
  // Taking every permission away leaves the folder unlistable for the ordinary user the engine is
  // then run as.
  fs::permissions(src + "/locked", fs::perms::none);
  t.file("src/a/new.txt", "new");

  // Exit code 1 is a run that went on to the end with errors. Code 3 in the tests below is a start
  // that was refused.
  EXPECT_EQ(RunInstalledAsUser("dublora", Sync()), 1);
  // Rights come back before the snapshot so that dst/locked can still be compared through the
  // source's own tree afterwards.
  fs::permissions(src + "/locked", fs::perms::owner_all);
  EXPECT_EQ(t.snapshot("dst/locked"), backup) << "nothing below the unreadable folder was deleted";
  EXPECT_EQ(TempTree::read(dst + "/a/new.txt"), "new") << "what could be read was copied";
  EXPECT_TRUE(Logged("***Error: unable to list folder " + src + "/locked (")) << testing::PrintToString(Log());
  Lines log = Log();
  // "Completed." sits third from the end here. The cancel test finds its status fourth from the
  // end, with an error line after it.
  EXPECT_EQ(log[log.size() - 3], "Completed.");
}

TEST_F(EngineSafety, MaskTypedWrongDeletesNothingWithoutADisplay) {
  Tree(40);
  ASSERT_EQ(Engine(Sync()), 0);
  const auto mirror = t.snapshot("dst");
  // No file is named Photos, so the mask selects none of the 40 files. A full sync would delete
  // every one of them, so the guard refuses and leaves dst as it was.
  EXPECT_EQ(Engine(Sync("-mPhotos")), 1);
  EXPECT_EQ(t.snapshot("dst"), mirror);
  EXPECT_TRUE(Logged("***Error: this full synchronisation would delete 40 of the 40 files in " + dst));

  // With -G100 the guard is off, and the files the mask no longer selects are deleted, emptying
  // dst/a.
  EXPECT_EQ(Engine(Sync("-mPhotos -G100")), 0) << "the check turned off";
  EXPECT_TRUE(t.snapshot("dst/a").empty());

  // A limit that is not a number is refused at the start with code 3, before anything runs.
  EXPECT_EQ(Engine(Sync("-Gmany")), 3) << "a limit that is no percentage stops the start";
  EXPECT_TRUE(Logged("***Error: (Ingnored): " + Text("ErrorDeleteLimit") + " -Gmany"));
}

TEST_F(EngineSafety, FoldersTypedWithTrailingSeparatorsNameTheSameFolder) {
  Tree(30);
  t.file("src/sub/deep/x.txt", "x");
  ASSERT_EQ(Engine(Sync()), 0);
  const auto mirror = t.snapshot("dst");
  // "src//" and "dst/./" must be taken as the folders of the first run. If they were not, nothing
  // would match the mirror and files would be deleted and copied again.
  EXPECT_EQ(Engine("SYNC '-s" + src + "//' '-d" + dst + "/./' -Fcsdhq"), 0);
  EXPECT_EQ(t.snapshot("dst"), mirror);
  EXPECT_FALSE(Logged("Delete "));
}

TEST_F(EngineSafety, NestingThroughABindMountIsRefusedBeforeAnythingIsMade) {
  t.file("src/a.txt", "a");
  std::string view = t.dir("view");
  // The destination is the source's parent seen through a bind mount: paths differ,
  // the folders are the same.
  if (mount(t.root().c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "no bind mounts here: " << std::strerror(errno);
  // Both runs happen before umount, so the mount is removed whatever they return. The expectations
  // are checked only after that.
  int code = Engine("SYNC '-s" + src + "' '-d" + view + "' -Fcsdhq");
  std::string inside = src + "/new/folder";
  // The destination lies inside the source and does not exist yet, so the refusal must come before
  // any folder is made.
  int code2 = Engine("SYNC '-s" + src + "' '-d" + inside + "' -Fcsdhq");
  umount(view.c_str());
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(fs::exists(src + "/a.txt"));
  EXPECT_EQ(code2, 3);
  EXPECT_FALSE(fs::exists(src + "/new")) << "a refused start makes no folder";
}

TEST_F(EngineSafety, TerminateSignalCancelsCleanly) {
  // A 64 MiB file (64 << 20 = 67108864 bytes) and 3000 small files keep the job copying long
  // enough for the signal to arrive mid-run.
  t.sized("src/big.bin", 64 << 20, 1);
  for (int i = 0; i < 3000; ++i) t.file("src/many/f" + std::to_string(i), "small");
  int64_t pid = StartInstalled("dublora", Sync());
  ASSERT_GT(pid, 0);
  // As soon as the job copies, systemd (or `timeout`) asks it to stop.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The log is polled every 2 ms, for up to 20 seconds, until the first Copy line appears. The
  // ASSERT after the loop stops the test rather than sending the signal before copying has begun.
  while (!Logged("Copy ") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(Logged("Copy "));
  kill(static_cast<pid_t>(pid), SIGTERM);
  // Exit code 2 is a canceled run.
  EXPECT_EQ(platform::WaitProcess(pid, nullptr), 2);
  Lines log = Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[log.size() - 4], "Canceled.");
  EXPECT_EQ(log[log.size() - 3], "***Error: (Ingnored): " + Text("JobCanceled"));
  // No entry left anywhere under dst may start with the temporary-file prefix.
  for (auto& e : fs::recursive_directory_iterator(dst))
    EXPECT_EQ(e.path().filename().string().rfind(".dublora-", 0), std::string::npos) << e.path();
}

TEST_F(EngineSafety, SetIdBitsNeverOutliveTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of someone else's";
  GiveTreeToUser();
  // root's set-user-id program, copied by an ordinary user: the copy is the user's,
  // so it must not carry the bit.
  std::string prog = t.file("src/prog", "#!/bin/sh\n");
  // 06755 carries the set-group-id bit as well as the set-user-id bit. Both must be gone, since
  // exactly 0755 is expected.
  fs::permissions(prog, fs::perms(06755));
  ASSERT_EQ(RunInstalledAsUser("dublora", Sync()), 0);
  EXPECT_EQ(fs::status(dst + "/prog").permissions(), fs::perms(0755));
}
