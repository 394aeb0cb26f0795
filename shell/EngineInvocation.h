// Turning a task into the engine's command line and running the engine with it.
// The same list of pieces gives the text people see (confirmation box, log) and
// the argument vector the engine is started with, so the two never disagree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/TaskList.h"

namespace dublora {

/// What the engine is started with. Filled from a stored task (ParamsFromTask) or
/// by the task editor from its controls as typed; texts are UTF-8.
struct EngineParams {
  std::string Comment;
  std::string Source;
  std::string Dest;
  std::string SyncMask;
  std::string ExcludeMask;  // as stored or typed; trimmed when the pieces are built
  int32_t PrecMin = 0;
  bool SubDirs = false;
  bool PreserveDate = false;
  bool Hidden = false;
  bool FullSync = false;
  bool UseRecycleBin = false;
  bool NoEmptyDirs = false;
  bool NoBeep = false;
  bool Minimized = false;
  bool LowPriority = false;

  bool operator==(const EngineParams&) const = default;
};

EngineParams ParamsFromTask(const TTaskRec& task);

/// The editor's precision text read as a signed decimal integer (leading blanks
/// allowed); 0 when it is not one or does not fit in 32 bits.
int32_t ParsePrecision(const std::string& text);

/// The letters of the set flags in the engine's order s d h c r e q t l.
std::string FlagLetters(const EngineParams& params);

/// How the engine is to take a task: a real run, or a preview (flag letter n), which
/// lists and compares as a run does, writes the same lines to the log and changes
/// nothing. A preview is a way of running, not a property of the task: no task
/// stores it, and a run of all never asks for it.
enum class RunMode { Real, Preview };

/// The parameter text: SYNC -c"comment" -s"source" -d"dest" -m<mask> -p<n> -F<letters>
/// and, when the trimmed exclusion list is not empty, -x<list>. Nothing is escaped.
/// A preview's -F letters end with n.
std::string MakeCommandLine(const EngineParams& params, RunMode mode = RunMode::Real);
std::string MakeCommandLine(const TTaskRec& task, RunMode mode = RunMode::Real);

/// The same pieces as the engine's arguments (program not included), one value per
/// argument and without quotes: a quote, blank or switch inside a value stays in it.
std::vector<std::string> MakeEngineArgs(const EngineParams& params, RunMode mode = RunMode::Real);
std::vector<std::string> MakeEngineArgs(const TTaskRec& task, RunMode mode = RunMode::Real);

/// The task list's parameter column: -p<n> -F<letters> and the -x piece when there
/// is one, after a -m piece when the mask is not "*.*" (quoted when it is empty or
/// holds a blank), so that a wrong mask shows; no comment.
std::string MakeParamSummary(const EngineParams& params);

/// The engine program beside the shell: `exeDir` (with or without a trailing
/// separator) followed by "dublora".
std::string EngineProgram(const std::string& exeDir);

/// The engine's exit codes, and what a start of the engine gives when it did not run.
constexpr int kEngineCompleted = 0;   // every file handled
constexpr int kEngineFailures = 1;    // completed, but something failed
constexpr int kEngineCancelled = 2;   // cancelled in the engine
constexpr int kEngineStartCheck = 3;  // a start check failed; no job ran
constexpr int kEngineNotStarted = -1;  // the program could not be started
constexpr int kEngineNotRun = -2;      // not a task, or the question was declined

/// Called about every 50 ms while the engine runs; nullptr blocks until it ends.
using PumpFn = std::function<void()>;

/// Starts `program` with `args` in `workDir` (empty: the current folder), no shell
/// involved, and waits for it to end without a time limit. Gives its exit code (128 +
/// the signal's number when a signal ended it), kEngineNotStarted when it could not
/// be started.
int RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
               const PumpFn& pump = nullptr);

/// Asked before a run with LangStr("DoSyncAsk") (a preview: "DoPreviewAsk"), CR LF
/// and the parameter text; gives true when OK was chosen.
using ConfirmFn = std::function<bool(const std::string& text)>;

/// Runs entry `index` of the list through the engine in `exeDir` (the working folder
/// too), after asking `confirm` when one is given. Gives the engine's exit code once
/// it has ended; kEngineNotRun when the index is not a task or the question was
/// declined; kEngineNotStarted when the engine could not be started.
int RunTask(const TTaskList& list, int index, const ConfirmFn& confirm, const std::string& exeDir,
            const PumpFn& pump = nullptr, RunMode mode = RunMode::Real);
/// The same with the engine beside the running program.
int RunTask(const TTaskList& list, int index, const ConfirmFn& confirm);

/// How a task's run ended, as the log tells it: "Task <number> (<comment>): " and
/// "completed", "failed, exit code <n>", "cancelled" or "the engine could not be
/// started"; a preview's: "preview completed", "preview failed, exit code <n>",
/// "preview cancelled" or "the engine could not be started for the preview".
/// `number` counts from 1; an empty comment leaves out the brackets; the comment's
/// control characters are escaped. Fixed English, like every log line.
std::string TaskOutcomeText(int number, const std::string& comment, int result, RunMode mode = RunMode::Real);

/// The tally of a run of all, from which its end is told and its exit code taken.
struct RunAllTally {
  int total = 0;            // tasks in the list
  int ran = 0;              // engine runs that ended, whatever their exit code
  int failed = 0;           // of them, those that ended neither completed nor cancelled
  bool cancelled = false;   // an engine run was cancelled (exit code 2)
  bool stopped = false;     // Stop, or closing the window, left tasks unrun
  bool notStarted = false;  // the engine could not be started

  /// Counts one RunTask result; true when the run of all goes on after it.
  bool Add(int result);
  bool AllCompleted() const { return ran == total && failed == 0 && !cancelled && !stopped && !notStarted; }
  /// An unattended run's exit code: 0 when every task completed; 2 when a task was
  /// cancelled or the run stopped; 1 otherwise (a task failed, or the engine could
  /// not be started).
  int ExitCode() const;
};

}  // namespace dublora
