// The worker of one synchronisation job: lists the source, drops excluded entries,
// copies, compares destination folders and removes what the source lacks. It
// touches no window; it reports through its ProgressTransport and the log.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/CopyFile.h"
#include "engine/FilesList.h"
#include "engine/Progress.h"
#include "engine/_globals.h"

namespace dublora {

class TThreadCopy {
 public:
  /// Starts running at once with its own copy of `job`.
  TThreadCopy(SyncJob job, ProgressTransport& progress);
  /// Asks the worker to stop and waits for it.
  ~TThreadCopy();
  TThreadCopy(const TThreadCopy&) = delete;
  TThreadCopy& operator=(const TThreadCopy&) = delete;

  /// Asks the worker to stop at its next check point (like a cancel).
  void Terminate() { terminated_ = true; }
  /// Waits until Execute has returned.
  void WaitFor();

 private:
  // What the comparison decided for one destination file; carried out when the
  // copy pass reaches its folder, so the log keeps the order of a folder-by-folder
  // pass while the whole job is known before anything is deleted.
  struct DestAction {
    enum Kind : uint8_t { UpdateAttributes, PrepareUpdate, Delete } kind;
    bool link = false;  // the destination entry is a link: never changed through
    bool temp = false;  // a temporary file a stopped run left behind
    uint32_t attr = 0;
    std::string name;
  };
  struct DirPlan {
    bool listed = false;  // the destination folder was there and was listed
    std::vector<DestAction> actions;
  };

  void Execute();
  void ScanSource();
  void ExcludeEntries();
  void PlanDeletions();
  void PlanDir(std::ptrdiff_t position, const std::string& rel);
  void AskBeforeMassDeletion();
  void CopyPass();
  void EnsureDestFolder(const std::string& dir);
  void ApplyDirPlan(const std::string& destDir, std::ptrdiff_t position);
  void RemoveLeftoverTemps(const std::string& destDir, std::ptrdiff_t position);
  void RemoveOldDirs();
  /// Deletes one destination entry (in a preview only says so), logs and counts it.
  bool DeleteEntry(const std::string& path, bool trash, bool folder);
  /// The own files of the source folder at `position` (-1: the source itself): the
  /// entries after it up to the next folder, as [first, end).
  std::pair<size_t, size_t> OwnFiles(std::ptrdiff_t position) const;
  void FlushDestination();
  /// Whether deleting may go on: the source root is still the folder the job
  /// listed, and can still be listed. Logs once when it is not.
  bool SourceStillThere();
  bool DeletionsAllowed() const { return deletionsAllowed_ && !sourceGone_; }
  /// A source folder that could not be listed completely: nothing below its place
  /// in the destination is deleted.
  void ListFailed(const std::string& folder, const std::string& reason);
  bool Shielded(const std::string& key) const;
  bool MayEnterLink(const std::string& path, const platform::DirEntry& e) const;
  ScanOptions SourceScan();
  /// The source entry's path below Source, without a leading separator.
  std::string RelativePart(const std::string& fullName) const;
  /// The key of a folder below Source or Dest: a separator before and after.
  static std::string Key(const std::string& rel);
  bool Stopped() const { return CancelFlag || terminated_; }

  SyncJob job_;
  ProgressTransport& progress_;
  std::atomic<bool> terminated_{false};
  JobTotals totals_;
  TFileList sourceList_;
  JobContext ctx_;
  platform::FileId sourceId_;
  std::vector<platform::FileId> aboveSource_;  // the folders above the source
  platform::FileId destId_;                    // the destination as the listing began
  bool haveDestId_ = false;
  std::vector<std::string> shielded_;          // keys of folders not listed completely
  // Keys of every folder the source has, excluded ones included: a destination
  // folder among them is not removed by the removal pass.
  std::unordered_set<std::string> knownDirs_;
  std::unordered_set<std::string> unlisted_;  // folders the comparison could not list in the destination
  std::unordered_map<std::ptrdiff_t, DirPlan> plans_;
  int64_t utcOffset_ = 0;    // the local-time offset the comparison reads times with
  int64_t destFiles_ = 0;     // files the destination holds, as the comparison saw them
  int64_t doomedFiles_ = 0;   // of them, those the job would delete
  bool deletionsAllowed_ = true;
  bool sourceGone_ = false;
  std::thread thread_;
};

/// Creates the worker for `job` (Source and Dest already without a trailing
/// separator); it starts running at once.
std::unique_ptr<TThreadCopy> CreateCopyThread(const SyncJob& job, ProgressTransport& progress);

}  // namespace dublora
