// The worker of one synchronisation job: lists the source, drops excluded entries,
// copies, compares destination folders and removes what the source lacks. It
// touches no window; it reports through its ProgressTransport and the log.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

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
  void Execute();
  void ExcludeEntries();
  void CopyPass();
  void CompareDestDir(const std::string& destDir, std::ptrdiff_t position);
  void RemoveOldDirs();
  /// The source entry's path below Source, without a leading separator.
  std::string RelativePart(const std::string& fullName) const;
  bool Stopped() const { return CancelFlag || terminated_; }

  SyncJob job_;
  ProgressTransport& progress_;
  std::atomic<bool> terminated_{false};
  TFileList sourceList_;
  JobContext ctx_;
  std::thread thread_;
};

/// Creates the worker for `job` (Source and Dest already without a trailing
/// separator); it starts running at once.
std::unique_ptr<TThreadCopy> CreateCopyThread(const SyncJob& job, ProgressTransport& progress);

}  // namespace dublora
