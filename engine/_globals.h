// The options of one synchronisation job and the engine's run state, one instance
// per engine process.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dublora {

/// A snapshot of every option of one job. The starter fills it from the window and
/// hands a copy to the worker, which reads nothing else that can change.
struct SyncJob {
  std::string Source;                    // without one trailing separator
  std::string Dest;
  std::string SyncMask = "*.*";          // selects source files only
  std::string ExcludeMask;
  std::vector<std::string> ExcludeList;  // lower-cased entries of ExcludeMask
  int32_t PrecMin = 1;                   // minutes
  bool FullSync = true;                  // C
  bool PreserveDate = true;              // D
  bool SubDirs = true;                   // S: the pass always walks every subdirectory
  bool Hidden = true;                    // H: hidden files are always included
  bool NoBeep = false;                   // Q
  bool UseRecycleBin = false;            // R
  bool NoEmptyDirs = false;              // E
  bool Minimized = false;                // T
  bool LowPriority = false;              // L
  bool DryRun = false;                   // N: list and compare, say what would be done, change nothing
  /// A full synchronisation that would delete more than this share (in percent) of
  /// the files a destination of over kGuardMinFiles files holds asks first (-G; 100: never).
  int32_t DeleteLimit = 50;
};

constexpr int64_t kGuardMinFiles = 20;

/// Splits an exclusion text into lower-cased entries: the text is trimmed (the
/// trimmed text is returned in `trimmed` when given), every ";" closes an entry (an
/// empty one too), and a last entry is added only when it is not empty. Blanks inside
/// an entry, and one after a ";", stay part of it.
std::vector<std::string> SplitExcludeMask(const std::string& text, std::string* trimmed = nullptr);

/// The precision text as minutes; anything that is not a whole number gives 0.
int32_t ReadPrecMin(const std::string& text);

/// The largest difference of two write times, in days, that still counts as equal:
/// (PrecMin + 0.1) minutes.
double ToleranceDays(int32_t precMin);

// ---------------------------------------------------------------------------
// Engine run state, shared by the worker, the progress window and the
// delete-by-mask tool.

constexpr size_t kCopyBufferSize = 0x18000;  // 98,304 bytes

extern std::atomic<bool> CancelFlag;       // a cancel has been requested
extern std::atomic<int64_t> BytesCopied;   // written by the worker only
extern std::atomic<int64_t> TotalSize;     // set once, after the source scan
extern std::atomic<int> JobErrors;       // failures of the current job (error questions, failed deletions)
extern double StartTime;                   // day-count time; set before the worker exists
extern std::unique_ptr<char[]> CopyBuffer; // the engine's only block buffer

/// What a job did (or, as a preview, would do), for its summary line and the window.
struct JobTotals {
  int64_t copied = 0;        // files the destination did not have
  int64_t updated = 0;       // files replaced by a newer copy
  int64_t bytes = 0;         // bytes of both
  int64_t attributes = 0;    // attribute updates
  int64_t deletedFiles = 0;
  int64_t deletedDirs = 0;
  int64_t errors = 0;
  int64_t seconds = 0;       // how long the job ran
};
/// The totals of the last job; written by its worker before pmFinished.
extern JobTotals LastJobTotals;

/// The summary line of a job: "Summary: copied 120 files (35.20 MB), updated 4,
/// attributes 1, deleted 7 files and 2 folders, 0 errors, 00:00:03".
std::string SummaryLine(const JobTotals& totals);

/// The three rising tones that end a job: 1,000, 2,000 and 3,000 Hz, 100 ms each.
void PlayEndTones();

/// Obtains CopyBuffer; false when the memory cannot be had.
bool AllocCopyBuffer();
void ReleaseCopyBuffer();

// Process-wide flags of the engine program.
extern bool CmdLineMode;  // an unattended run: errors go to the log, not to boxes
extern bool NoBeep;       // set by the F switch only
extern bool Minimized;    // set by the F switch only

}  // namespace dublora
