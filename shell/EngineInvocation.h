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

/// The parameter text: SYNC -c"comment" -s"source" -d"dest" -m<mask> -p<n> -F<letters>
/// and, when the trimmed exclusion list is not empty, -x<list>. Nothing is escaped.
std::string MakeCommandLine(const EngineParams& params);
std::string MakeCommandLine(const TTaskRec& task);

/// The same pieces as the engine's arguments (program not included), one value per
/// argument and without quotes: a quote, blank or switch inside a value stays in it.
std::vector<std::string> MakeEngineArgs(const EngineParams& params);
std::vector<std::string> MakeEngineArgs(const TTaskRec& task);

/// The task list's parameter column: -p<n> -F<letters> and the -x piece when there
/// is one; no mask, comment or quotes.
std::string MakeParamSummary(const EngineParams& params);

/// The engine program beside the shell: `exeDir` (with or without a trailing
/// separator) followed by "dublora".
std::string EngineProgram(const std::string& exeDir);

/// Starts `program` with `args` in `workDir` (empty: the current folder), no shell
/// involved, and waits for it to end without a time limit. True when it was started
/// and has ended, whatever its exit code; false when it could not be started.
bool RunProcess(const std::string& program, const std::vector<std::string>& args,
                const std::string& workDir);

/// Asked before a run with LangStr("DoSyncAsk"), CR LF and the parameter text;
/// gives true when OK was chosen.
using ConfirmFn = std::function<bool(const std::string& text)>;

/// Runs entry `index` of the list through the engine in `exeDir` (the working folder
/// too), after asking `confirm` when one is given. False when the index is not a
/// task, the question was declined or the engine could not be started; true once
/// the engine has ended, however its run went.
bool RunTask(const TTaskList& list, int index, const ConfirmFn& confirm, const std::string& exeDir);
/// The same with the engine beside the running program.
bool RunTask(const TTaskList& list, int index, const ConfirmFn& confirm);

}  // namespace dublora
