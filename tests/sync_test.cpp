// The synchronisation pass over real folders, without any window: each test builds a
// small tree, runs a job, and compares the destination and the log with what they
// should be.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "SyncFixture.h"
#include "engine/CopyFile.h"
#include "engine/Progress.h"

using namespace dublora;
using testutil::SyncFixture;
using testutil::HasTempFiles;
using testutil::TempTree;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Collects log lines into a set, so a check ignores the order in which files are listed and
// copied; repeated lines collapse into one.
std::set<std::string> Set(const Lines& l) { return {l.begin(), l.end()}; }

// fs::status follows symbolic links, and only the permission bits of the result are kept, so the
// comparisons below look at mode bits alone.
fs::perms Perms(const std::string& p) { return fs::status(p).permissions(); }

// The job's lines without its closing summary (its counts are tested on their own).
Lines WithoutSummary(const Lines& log) {
  // Keeps every line except those that begin with "Summary: ". rfind with start position 0 can
  // only match at the very front, so it works as a prefix test, and a "Summary: " later in a line
  // does not drop that line.
  Lines out;
  for (const std::string& l : log)
    if (l.rfind("Summary: ", 0) != 0) out.push_back(l);
  return out;
}

}  // namespace

// The fixture gives each test the tree t, the roots src and dst, Run, Job, With and the message
// receiver used below.
class SyncTest : public SyncFixture {};

// A first run into an empty destination. Both trees must match, the empty folder included, while
// only the two files get Copy lines. TotalSize and BytesCopied are 9 because "alpha" has 5 bytes
// and "beta" has 4.
TEST_F(SyncTest, FirstCopyMirrorsTheTreeAndLogsEveryCopy) {
  t.file("src/a.txt", "alpha");
  t.file("src/sub/b.bin", "beta");
  t.dir("src/empty");
  Lines log = Run();
  EXPECT_EQ(t.snapshot("dst"), t.snapshot("src"));
  EXPECT_EQ(Set(With(log, "Copy ")), (std::set<std::string>{src + "/a.txt", src + "/sub/b.bin"}));
  EXPECT_EQ(log.front(), "Scaning source...");
  EXPECT_EQ(log.back(), "Completed.");
  EXPECT_EQ(JobErrors, 0);
  EXPECT_EQ(TotalSize, 9);
  EXPECT_EQ(BytesCopied, 9);
}

TEST_F(SyncTest, FullSyncLeavesUnchangedReplacesChangedDeletesExtras) {
  t.file("src/same.txt", "same");
  t.file("src/changed.txt", "new content");
  t.file("src/keep/k.txt", "k");
  t.file("src/only.doc", "doc");
  Run();
  t.file("src/changed.txt", "newer content!");
  t.file("dst/extra.txt", "extra");
  t.file("dst/keep/extra.jpg", "extra");
  t.file("dst/gone/deeper/x", "x");
  // Gives same.txt's copy exactly the source's time. With equal size and time it must be left
  // alone, so only changed.txt, whose size went from 11 to 14 bytes, is updated.
  fs::last_write_time(t.path("dst/same.txt"), fs::last_write_time(t.path("src/same.txt")));

  SyncJob job = Job();
  job.SyncMask = "*.txt";  // selects source files only: the destination's .jpg and .doc go too
  Lines log = Run(job);
  // Every source file already has a copy from the first run, so nothing counts as new.
  EXPECT_TRUE(With(log, "Copy ").empty());
  EXPECT_EQ(With(log, "Update "), Lines{dst + "/changed.txt"});
  EXPECT_EQ(Set(With(log, "Delete file ")),
            (std::set<std::string>{dst + "/extra.txt", dst + "/keep/extra.jpg", dst + "/only.doc"}));
  EXPECT_EQ(With(log, "Delete dir "), (Lines{dst + "/gone/deeper", dst + "/gone"})) << "deepest first";
  EXPECT_EQ(TempTree::read(t.path("dst/changed.txt")), "newer content!");
  EXPECT_FALSE(fs::exists(t.path("dst/only.doc")));
  EXPECT_EQ(log.back(), "Completed.");
}

// Pins the exact order of the full-sync log: listing, copying, then both structure scans and the
// removal pass. The stray folder old is deleted only after the copy.
TEST_F(SyncTest, RemovalPassLogLinesInOrder) {
  t.file("src/a", "a");
  t.dir("dst/old");
  Lines log = WithoutSummary(Run());
  EXPECT_EQ(log, (Lines{"Scaning source...", "Copy " + src + "/a", "Scan source structure...",
                        "Scan destination structure...", "Removing incorrect directories in destination...",
                        "Delete dir " + dst + "/old", "Completed."}));
}

TEST_F(SyncTest, ToleranceEdges) {
  const int64_t base = 1700000000;  // an even second
  // Both files hold "data", so only the time decides. The cases pin the tolerance at PrecMin × 60
  // + 6 seconds. With PrecMin 2, files 126 s apart are still equal and files 128 s apart are
  // replaced. With PrecMin 0, 4 s is equal and 8 s is replaced.
  struct Case {
    const char* name;
    int32_t precMin;
    int64_t destOffsetSeconds;
    bool replaced;
  } cases[] = {
      {"exactly PrecMin minutes apart: equal", 2, 120, false},
      {"within PrecMin + 0.1 minutes: equal", 2, 126, false},
      {"beyond PrecMin + 0.1 minutes: replaced", 2, 128, true},
      {"precision 0 still allows a few seconds", 0, 4, false},
      {"precision 0: eight seconds apart replaced", 0, 8, true},
      {"a negative precision replaces even an identical time", -5, 0, true},
  };
  // All cases reuse one tree. Each pass rewrites both files and their times before the run, so a
  // previous case's copy cannot carry into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.file("src/f", "data");
    t.setMtime("src/f", base);
    t.file("dst/f", "data");
    t.setMtime("dst/f", base + c.destOffsetSeconds);
    SyncJob job = Job();
    job.PrecMin = c.precMin;
    Lines log = Run(job);
    EXPECT_EQ(With(log, "Update ").size(), c.replaced ? 1u : 0u);
  }
}

// Both files carry the same time, yet their sizes differ (4 and 5 bytes), so the copy is replaced
// and takes the source's content.
TEST_F(SyncTest, SizeDifferenceReplacesWhateverTheTime) {
  t.file("src/f", "four");
  t.file("dst/f", "five!");
  fs::last_write_time(t.path("dst/f"), fs::last_write_time(t.path("src/f")));
  EXPECT_EQ(With(Run(), "Update "), Lines{dst + "/f"});
  EXPECT_EQ(TempTree::read(t.path("dst/f")), "four");
}

// After a plain first copy, only the source gains execute bits. This must lead to an attribute
// update of the copy, not a new copy or a content update.
TEST_F(SyncTest, PermissionChangeOnlyUpdatesAttributes) {
  t.file("src/tool.sh", "#!/bin/sh\n");
  Run();
  fs::permissions(t.path("src/tool.sh"), fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
  Lines log = Run();
  EXPECT_EQ(With(log, "Update attributes "), Lines{dst + "/tool.sh"});
  EXPECT_TRUE(With(log, "Copy ").empty());
  // The dst prefix separates a content update from an "Update attributes " line, which also starts
  // with "Update ".
  EXPECT_TRUE(With(log, "Update " + dst).empty());
  EXPECT_EQ(Perms(t.path("dst/tool.sh")), Perms(t.path("src/tool.sh")));
}

TEST_F(SyncTest, CopiesKeepPermissionsAndTimes) {
  t.file("src/run", "x");
  // 0750 and 0444 check that both group-only bits and a read-only mode reach the copy.
  fs::permissions(t.path("src/run"), fs::perms(0750));
  t.file("src/ro", "y");
  fs::permissions(t.path("src/ro"), fs::perms(0444));
  t.setMtime("src/run", 1600000000);
  Run();
  EXPECT_EQ(Perms(t.path("dst/run")), fs::perms(0750));
  EXPECT_EQ(Perms(t.path("dst/ro")), fs::perms(0444));
  EXPECT_EQ(fs::last_write_time(t.path("dst/run")), fs::last_write_time(t.path("src/run")));

  SyncJob noDates = Job();
  noDates.PreserveDate = false;
  // With FullSync off, every file is copied again whatever its state. The copy is rewritten and,
  // with PreserveDate off, its time differs from the source's 1600000000.
  noDates.FullSync = false;
  Run(noDates);
  EXPECT_NE(fs::last_write_time(t.path("dst/run")), fs::last_write_time(t.path("src/run")));
}

// Runs the same job twice. The second run copies both files again although they are unchanged,
// deletes nothing, and its log skips the structure scans and the removal pass.
TEST_F(SyncTest, WithoutFullSyncEverythingIsCopiedAgainAndNothingDeleted) {
  t.file("src/a", "a");
  t.file("src/s/b", "b");
  t.file("dst/extra", "e");
  SyncJob job = Job();
  job.FullSync = false;
  Run(job);
  Lines log = Run(job);
  EXPECT_EQ(With(log, "Copy ").size(), 2u);
  EXPECT_TRUE(With(log, "Delete").empty());
  EXPECT_TRUE(fs::exists(t.path("dst/extra")));
  EXPECT_EQ(WithoutSummary(log), (Lines{"Scaning source...", "Copy " + src + "/a", "Copy " + src + "/s/b", "Completed."}));
}

TEST_F(SyncTest, NoEmptyDirs) {
  t.file("src/full/f", "f");
  t.file("src/excluded/junk.tmp", "j");
  t.file("src/nested/deeper/junk.tmp", "j");

  // The folders excluded and nested/deeper hold nothing but .tmp files, which the job excludes.
  // The job sets both the mask text and its list form.
  SyncJob plain = Job();
  plain.FullSync = false;
  plain.NoEmptyDirs = true;
  plain.ExcludeMask = ".tmp";
  plain.ExcludeList = {".tmp"};
  Run(plain);
  EXPECT_TRUE(fs::exists(t.path("dst/excluded"))) << "without full sync every folder is still made";
  EXPECT_TRUE(fs::exists(t.path("dst/nested/deeper")));

  SyncJob full = plain;
  full.FullSync = true;
  // Reuses the first run's destination. With FullSync, the folders left empty by exclusion go:
  // three Delete dir lines, for excluded, nested/deeper and nested.
  Lines log = Run(full);
  EXPECT_TRUE(fs::exists(t.path("dst/full/f")));
  EXPECT_FALSE(fs::exists(t.path("dst/excluded")));
  EXPECT_FALSE(fs::exists(t.path("dst/nested")));
  EXPECT_EQ(With(log, "Delete dir ").size(), 3u) << "nested empty folders go deepest first, in one run";
}

TEST_F(SyncTest, ExcludedFolderKeepsItsDestinationCopy) {
  t.file("src/cache/c.bin", "c");
  t.file("src/a.avi", "movie");
  t.file("src/a.txt", "text");
  Run();
  t.file("dst/cache/sub/old", "o");
  SyncJob job = Job();
  // The upper-case "/CACHE" entry has to match the folder cache, and ".avi" has to match the file
  // a.avi. The sub folder exists only in the destination.
  job.ExcludeList = SplitExcludeMask("/CACHE;.avi");
  Lines log = Run(job);
  EXPECT_TRUE(fs::exists(t.path("dst/cache/c.bin"))) << "an excluded folder's copy keeps its files";
  EXPECT_FALSE(fs::exists(t.path("dst/cache/sub"))) << "but loses subfolders the source lacks";
  EXPECT_FALSE(fs::exists(t.path("dst/a.avi"))) << "an excluded file's copy is an extra file";
  EXPECT_TRUE(fs::exists(t.path("dst/a.txt")));
  // The exclusion step is logged right after the first line, "Scaning source...".
  EXPECT_EQ(log[1], "Applying excluding mask...");
}

TEST_F(SyncTest, ExclusionTextInTheSourcesOwnPathExcludesNothing) {
  // The source root itself now contains the exclusion text "backup". The test expects matching to
  // ignore the root, so a is copied and the extra b is still deleted.
  src = t.dir("backup-src");
  t.file("backup-src/a", "a");
  t.file("dst/b", "b");
  SyncJob job = Job();
  job.ExcludeList = SplitExcludeMask("backup");
  Run(job);
  EXPECT_EQ(TempTree::read(t.path("dst/a")), "a");
  EXPECT_FALSE(fs::exists(t.path("dst/b")));
}

TEST_F(SyncTest, SourceThatCannotBeOpened) {
  t.file("src/good", "g");
  fs::create_symlink(t.path("nowhere"), t.path("src/broken"));  // lists as a file, cannot be opened
  t.file("dst/broken", "old copy");
  // Backdating the copy by five hours puts it far outside the tolerance, so the job does try to
  // replace it. Its old content surviving shows that the failed open leaves the destination alone.
  fs::last_write_time(t.path("dst/broken"), fs::last_write_time(t.path("src/good")) - std::chrono::hours(5));

  // One OK answer for the one question the broken link raises. The job is then expected to go on
  // and count one error.
  receiver.errorAnswers = {Answer::OK};
  Lines log = Run();
  auto asks = receiver.Of(pmErrorAsk);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].line1, "ErrorFileOpen");
  EXPECT_EQ(asks[0].line2, src + "/broken");
  EXPECT_EQ(TempTree::read(t.path("dst/good")), "g") << "the job goes on";
  EXPECT_EQ(TempTree::read(t.path("dst/broken")), "old copy") << "the old copy stays";
  EXPECT_EQ(log.back(), "Completed.");
  EXPECT_EQ(JobErrors, 1);
}

// There are three broken links, but a Cancel answers the first question. No further questions
// follow, there is no removal pass, and pmFinished is still the last message.
TEST_F(SyncTest, ErrorAnsweredCancelEndsTheJobWithoutFurtherQuestions) {
  for (const char* n : {"b1", "b2", "b3"}) fs::create_symlink(t.path("nowhere"), t.path(std::string("src/") + n));
  receiver.errorAnswers = {Answer::Cancel};
  Lines log = Run();
  EXPECT_EQ(receiver.Of(pmErrorAsk).size(), 1u);
  EXPECT_EQ(log.back(), "Canceled.");
  EXPECT_TRUE(With(log, "Scan source structure").empty()) << "no removal pass after a cancel";
  EXPECT_EQ(receiver.messages.back().code, pmFinished);
}

// With no answers queued, each of the three broken links raises its own question and counts its
// own error.
TEST_F(SyncTest, EveryFailureAskedWhileAnswersAreOK) {
  for (const char* n : {"b1", "b2", "b3"}) fs::create_symlink(t.path("nowhere"), t.path(std::string("src/") + n));
  Lines log = Run();
  EXPECT_EQ(receiver.Of(pmErrorAsk).size(), 3u);
  EXPECT_EQ(JobErrors, 3);
}

// The source has a file where the destination has a non-empty folder of that name. Creating the
// copy fails, the full sync's removal pass then deletes the folder, and only a second run can
// write the file.
TEST_F(SyncTest, DestinationFolderBearingAFilesName) {
  t.file("src/report", "data");
  t.file("dst/report/inside", "x");
  Lines first = Run();
  auto asks = receiver.Of(pmErrorAsk);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].line1, "ErrorFileCreate");
  EXPECT_EQ(asks[0].line2, dst + "/report");
  EXPECT_EQ(With(first, "Delete dir "), Lines{dst + "/report"}) << "the removal pass takes the folder";
  Run();
  EXPECT_EQ(TempTree::read(t.path("dst/report")), "data") << "and the next run copies the file";
}

// The copy carries a read-only mode that the source lacks. FullSync is off, so the file is copied
// regardless of its state.
TEST_F(SyncTest, ReadOnlyCopyIsReplacedWhenOnlyTheCopyCarriesTheBit) {
  t.file("src/f", "new");
  t.file("dst/f", "old!");
  fs::permissions(t.path("dst/f"), fs::perms(0444));
  SyncJob job = Job();
  job.FullSync = false;
  Run(job);
  EXPECT_EQ(receiver.Of(pmErrorAsk).size(), 1u) << "a read-only copy refuses the create";
  EXPECT_EQ(TempTree::read(t.path("dst/f")), "old!");
  Run(job);
  EXPECT_TRUE(receiver.Of(pmErrorAsk).empty()) << "the failed run gave the copy the source's bits";
  EXPECT_EQ(TempTree::read(t.path("dst/f")), "new");
}

// The destination equals the source and FullSync is off, so each of the two files is copied onto
// itself. The test expects one create error per file and an unchanged tree.
TEST_F(SyncTest, SameFolderAsSourceAndDestinationChangesNothing) {
  t.file("src/a", "alpha");
  t.file("src/sub/b", "beta");
  auto before = t.snapshot("src");
  SyncJob job = Job();
  job.Dest = src;
  job.FullSync = false;
  Run(job);
  EXPECT_EQ(t.snapshot("src"), before);
  EXPECT_EQ(receiver.Of(pmErrorAsk).size(), 2u);
  for (auto& m : receiver.Of(pmErrorAsk)) EXPECT_EQ(m.line1, "ErrorFileCreate");
}

// An 8 MiB (8388608-byte) source replaces a 1000-byte copy. Cancelling mid-copy must leave the old
// copy byte for byte and no temporary file, with BytesCopied below the full size.
TEST_F(SyncTest, CancelDuringALargeCopyLeavesNoTempFileAndTheOldCopy) {
  t.sized("src/big", 8 << 20, 1);
  t.sized("dst/big", 1000, 2);
  auto oldCopy = TempTree::read(t.path("dst/big"));
  receiver.cancelAfter = 6;  // status, status, status, a few progress messages: mid-copy
  Lines log = Run();
  EXPECT_EQ(log.back(), "Canceled.");
  EXPECT_EQ(TempTree::read(t.path("dst/big")), oldCopy);
  EXPECT_FALSE(HasTempFiles(dst));
  EXPECT_LT(BytesCopied, 8 << 20);
}

TEST_F(SyncTest, WriteFailureIsReportedAndTheOldCopyStays) {
  t.sized("src/big", 3 << 20, 1);
  t.sized("dst/big", 1000, 2);
  auto oldCopy = TempTree::read(t.path("dst/big"));
  Lines log;
  {
    // The file-size cap holds only inside this block, so the reads and checks after the run are
    // not limited. With 1 MiB as the limit, the 3 MiB copy fails part way.
    testutil::FileSizeLimit cap(1 << 20);
    log = Run();
  }
  auto asks = receiver.Of(pmErrorAsk);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].line1, "ErrorFileWrite");
  EXPECT_EQ(asks[0].line2, dst + "/big");
  EXPECT_EQ(TempTree::read(t.path("dst/big")), oldCopy);
  EXPECT_FALSE(HasTempFiles(dst));
  // A write failure answered OK does not end the job, unlike a cancel.
  EXPECT_EQ(log.back(), "Completed.");
}

TEST_F(SyncTest, MessageOrder) {
  // cancelAfter 0 leaves the job uncancelled, and 1 cancels at the first message. In every case
  // the first message is the Scaning status, and exactly one pmFinished closes the run.
  struct Case {
    const char* name;
    bool fail;
    size_t cancelAfter;
  } cases[] = {{"normal", false, 0}, {"failing", true, 0}, {"cancelled at once", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.file("src/a", "a");
    if (c.fail) fs::create_symlink(t.path("nowhere"), t.path("src/b"));
    receiver.cancelAfter = c.cancelAfter;
    Run();
    ASSERT_FALSE(receiver.messages.empty());
    EXPECT_EQ(receiver.messages.front().code, pmStatus);
    EXPECT_EQ(receiver.messages.front().line1, "Scaning");
    EXPECT_EQ(receiver.messages.back().code, pmFinished);
    EXPECT_EQ(receiver.Of(pmFinished).size(), 1u);
    // fs::remove_all on a symlink removes the link, not its target, and does nothing when the case
    // made no src/b. So each case starts with src/a alone.
    fs::remove_all(t.path("src/b"));
  }
}

// An empty file still gets exactly one progress message, at 100 percent, and its copy is created.
TEST_F(SyncTest, ProgressOfEmptyAndExactBlockFiles) {
  t.file("src/empty", "");
  Run();
  auto p = receiver.Of(pmProgress);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].percent, 100);
  EXPECT_TRUE(fs::exists(t.path("dst/empty")));

  // Removing the empty file leaves the new 98304-byte file as the second run's only copy, so every
  // progress message belongs to it: one at 0 and one at 100.
  fs::remove(t.path("src/empty"));
  t.sized("src/block", 98304);
  Run();
  p = receiver.Of(pmProgress);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].percent, 0);
  EXPECT_EQ(p[1].percent, 100);
}

// Cancelling at the first message stops before any copy. The log holds only the listing line and
// "Canceled.", and CancelFlag stays set afterwards.
TEST_F(SyncTest, CancelBeforeTheFirstCopy) {
  t.file("src/a", "a");
  receiver.cancelAfter = 1;
  Lines log = Run();
  EXPECT_EQ(WithoutSummary(log), (Lines{"Scaning source...", "Canceled."}));
  EXPECT_FALSE(fs::exists(t.path("dst/a")));
  EXPECT_TRUE(CancelFlag);
}

TEST_F(SyncTest, CancelWhileTheSourceIsListedKeepsAPartialTotal) {
  int64_t full = 0;
  for (int d = 0; d < 100; ++d)
    for (int f = 0; f < 100; ++f) {
      t.file("src/d" + std::to_string(d) + "/f" + std::to_string(f), "x");
      // Each file holds one byte, so the file count equals the full total size: 10000.
      ++full;
    }
  receiver.cancelAfter = 1;  // while the worker lists the source
  Lines log = Run();
  EXPECT_LT(TotalSize, full);
  EXPECT_EQ(log.back(), "Canceled.");
  EXPECT_TRUE(With(log, "Copy ").empty());
}

// The cancel request comes at the second message and is answered No. CancelFlag ends up clear, and
// both files are still copied.
TEST_F(SyncTest, CancelQuestionAnsweredNoGoesOn) {
  t.file("src/a", "a");
  t.file("src/b", "b");
  receiver.cancelAfter = 2;
  receiver.cancelAnswerYes = false;
  Lines log = Run();
  EXPECT_EQ(log.back(), "Completed.");
  EXPECT_FALSE(CancelFlag);
  EXPECT_EQ(With(log, "Copy ").size(), 2u);
}

TEST_F(SyncTest, TrashReceivesReplacedAndDeletedFiles) {
  const std::string trash = TrashHome() + "/Trash/files";
  t.file("src/f", "new");
  t.file("dst/f", "old copy");
  t.file("dst/extra", "extra");
  SyncJob job = Job();
  job.UseRecycleBin = true;
  // A negative PrecMin makes the replacement of f unconditional, as ToleranceEdges shows.
  job.PrecMin = -5;
  Run(job);
  EXPECT_EQ(TempTree::read(t.path("dst/f")), "new");
  EXPECT_FALSE(fs::exists(t.path("dst/extra")));
  // The folders lie on the home trash's file system, so that trash takes them.
  std::set<std::string> trashed;
  // Trashed files are recognised by content, not by name. Other entries already in the trash do
  // not affect the count checks.
  for (auto& e : fs::directory_iterator(trash)) trashed.insert(TempTree::read(e.path().string()));
  EXPECT_TRUE(trashed.count("old copy"));
  EXPECT_TRUE(trashed.count("extra"));
}

TEST_F(SyncTest, NewFileNeverShowsHalfWritten) {
  struct Case {
    const char* name;
    bool fullSync;
    bool cancel;  // else a write failure
  } cases[] = {
      {"cancel, listed folder", true, true},
      {"cancel, without full synchronisation", false, true},
      {"write failure, listed folder", true, false},
      {"write failure, without full synchronisation", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the destination before each case makes big a new file every time, so any file under
    // its name could only be a partial copy.
    fs::remove_all(dst);
    t.sized("src/big", 3 << 20, 3);
    SyncJob job = Job();
    job.FullSync = c.fullSync;
    // cancelAfter 6 stops mid-copy, as in the large-copy cancel test. 0 leaves cancelling off, so
    // the size cap causes the failure instead.
    receiver.cancelAfter = c.cancel ? 6 : 0;
    Lines log;
    if (c.cancel) {
      log = Run(job);
    } else {
      testutil::FileSizeLimit cap(1 << 20);
      log = Run(job);
    }
    EXPECT_FALSE(fs::exists(dst + "/big")) << "no file under the real name";
    EXPECT_FALSE(HasTempFiles(dst));
    EXPECT_EQ(log.back(), c.cancel ? "Canceled." : "Completed.");
  }
}
