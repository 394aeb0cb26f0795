// A preview lists and compares as a real run does, says the same, and changes
// nothing; every job ends with a summary whose counts agree with its lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <tuple>

#include "SyncFixture.h"

using namespace dublora;
using testutil::SyncFixture;
using testutil::TempTree;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Everything below `root` as a person would compare it: kind, mode, size, write
// time and content of every entry.
using Listing = std::map<std::string, std::tuple<unsigned, long long, long long, long long, std::string>>;
// Keys are full path strings, so two listings match only when taken from the same root; lstat
// describes a link itself, not its target, and only regular files have their content read.
Listing List(const std::string& root) {
  Listing out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    lstat(e.path().c_str(), &st);
    std::string content = S_ISREG(st.st_mode) ? TempTree::read(e.path().string()) : std::string();
    // Write time is kept to the nanosecond, so even a bare touch during the preview makes the
    // listings differ.
    out[e.path().string()] = {st.st_mode, static_cast<long long>(st.st_size), st.st_mtim.tv_sec,
                              st.st_mtim.tv_nsec, content};
  }
  return out;
}

// The job's own lines: markers and the summary's running time left out.
Lines Comparable(const Lines& log) {
  Lines out;
  // Strips a trailing running time such as ", 00:00:01", which can differ between two runs of the
  // same job.
  static const std::regex elapsed(", [0-9]{2}:[0-9]{2}:[0-9]{2}$");
  for (const std::string& l : log) {
    // Drops both preview marker lines, the opening one and the closing one, since a real run
    // prints neither.
    if (l.rfind("Preview", 0) == 0) continue;
    out.push_back(std::regex_replace(l, elapsed, ""));
  }
  return out;
}

size_t Count(const Lines& log, const std::string& prefix) {
  return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
    // "Update " would also match "Update attributes " lines, so those are excluded here and the
    // two counts never overlap.
    return l.rfind(prefix, 0) == 0 && (prefix != "Update " || l.rfind("Update attributes ", 0) != 0);
  }));
}

}  // namespace

class PreviewTest : public SyncFixture {};

TEST_F(PreviewTest, ChangesNothingAndSaysWhatTheRealRunThenDoes) {
  TrashHome();  // the trash flag is on: the real run's trash is a test folder
  t.file("src/same.txt", "same");
  t.file("src/attrs.txt", "attrs");
  t.file("src/changed.txt", "old");
  t.file("src/sub/kept.txt", "kept");
  Run();
  t.file("src/new.txt", "new");
  t.file("src/sub/deeper/new2.txt", "new2");
  t.file("src/changed.txt", "changed!");
  // Only the mode changes while the content stays equal, so a real run should emit exactly one
  // "Update attributes " line.
  fs::permissions(t.path("dst/attrs.txt"), fs::perms(0600));
  t.file("dst/extra.txt", "extra");
  t.file("dst/gone/deeper/x.txt", "x");
  SyncJob job = Job();
  job.UseRecycleBin = true;
  job.PrecMin = 0;
  // With PrecMin at 0, the source copy one hour newer than the destination copy counts as changed
  // and gives the single "Update " line.
  fs::last_write_time(t.path("src/changed.txt"), fs::last_write_time(t.path("dst/changed.txt")) + std::chrono::hours(1));

  // Both listings are taken before the preview, so any write it made would show in the comparisons
  // below.
  const Listing before = List(t.root() + "/src"), beforeDst = List(dst);
  job.DryRun = true;
  Lines preview = Run(job);
  EXPECT_EQ(List(t.root() + "/src"), before);
  EXPECT_EQ(List(dst), beforeDst) << "nothing made, copied, replaced, deleted or touched";
  EXPECT_EQ(preview.front(), "Preview: nothing is changed; the lines below say what a real run would do.");
  EXPECT_EQ(preview.back(), "Preview ended: nothing was changed.");

  job.DryRun = false;
  Lines real = Run(job);
  EXPECT_EQ(Comparable(preview), Comparable(real));
  EXPECT_EQ(Count(real, "Copy "), 2u);
  EXPECT_EQ(Count(real, "Update "), 1u);
  EXPECT_EQ(Count(real, "Update attributes "), 1u);
  EXPECT_EQ(Count(real, "Delete file "), 1u);
  // The expected counts give one deleted file, extra.txt, and two deleted folders, gone and
  // gone/deeper, with x.txt not listed on its own.
  EXPECT_EQ(Count(real, "Delete dir "), 2u);
  EXPECT_EQ(t.snapshot("dst"), t.snapshot("src"));
}

TEST_F(PreviewTest, SummaryCountsAgreeWithTheLines) {
  t.file("src/a.txt", "12345");
  t.file("src/b/c.txt", "123");
  t.file("dst/old.txt", "old");
  t.dir("dst/olddir");
  // Both modes must report the same numbers: two files of 5 + 3 = 8 bytes copied, plus old.txt and
  // olddir deleted.
  for (bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "preview" : "real run");
    SyncJob job = Job();
    job.DryRun = dryRun;
    Lines log = Run(job);
    auto summary = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Summary: ", 0) == 0; });
    ASSERT_NE(summary, log.end());
    EXPECT_EQ(*(summary + 1), "Completed.");
    // Cutting at the last ", " removes the running time from the summary.
    EXPECT_EQ(summary->substr(0, summary->rfind(", ")),
              "Summary: copied 2 files (8 Bytes), updated 0, attributes 0, deleted 1 files and 1 folders, 0 errors");
    EXPECT_EQ(LastJobTotals.copied, 2);
  }
}

TEST_F(PreviewTest, MassDeletionIsReportedNotAsked) {
  for (int i = 0; i < 30; ++i) t.file("src/f" + std::to_string(i), "x");
  Run();
  SyncJob job = Job();
  job.SyncMask = "Photos";
  job.DryRun = true;
  Lines log = Run(job);
  // The preview asks nothing through pmDeleteAsk, reports the mass deletion as one error and
  // deletes nothing.
  EXPECT_TRUE(receiver.Of(pmDeleteAsk).empty());
  EXPECT_EQ(Count(log, "***Error: this full synchronisation would delete 30 of the 30 files"), 1u);
  EXPECT_EQ(Count(log, "Delete file "), 0u) << "as an unattended run: nothing it would delete";
  EXPECT_EQ(JobErrors, 1) << "the exit code of the real run";
}
