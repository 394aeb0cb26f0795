// Copying one source file into the destination for the copy pass.
#pragma once

#include <atomic>
#include <string>

#include "engine/FilesList.h"
#include "engine/Progress.h"
#include "engine/_globals.h"

namespace dublora {

/// What a copy needs of the job that runs it.
struct JobContext {
  const SyncJob& job;
  ProgressTransport& progress;
  const std::atomic<bool>& terminated;  // the worker has been asked to stop
  mutable std::string verifiedDir;      // the destination folder last seen to exist
  JobTotals& totals;                    // what the job has done so far

  bool Stopped() const { return CancelFlag || terminated; }
};

/// Copies `e` to `destPath`, block by block, reporting progress and putting every
/// failure to the receiver as a question. The copy is written to a temporary file
/// beside `destPath` and renamed over it only when complete, with the source's
/// attribute bits and (with PreserveDate) its times; a replaced file's old copy goes
/// only then (into the trash with UseRecycleBin). A failed or cancelled copy leaves
/// no temporary file and the old copy as it was.
/// Gives true when the job was stopped (cancel or terminate) during the copy.
bool CopyEntry(const TMyFile& e, const std::string& destPath, const JobContext& ctx);

/// The temporary files of a copy in progress are named with this prefix and suffix.
extern const char* const kTempPrefix;
extern const char* const kTempSuffix;
/// Whether a name is one of those temporary names.
bool IsTempName(const std::string& name);

}  // namespace dublora
