#include "shell/EngineInvocation.h"

#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/TextUtils.h"
#include "platform/Platform.h"

namespace dublora {

namespace {

// One piece of the command line: the switch and its value. `quoted` pieces are shown
// between double quotes in the text; as arguments no piece is ever quoted.
struct Piece {
  const char* sw;
  std::string value;
  bool quoted;
};

std::vector<Piece> MakePieces(const EngineParams& p, RunMode mode = RunMode::Real) {
  // No task flag is n, so a preview's letters hold it exactly once.
  std::string letters = FlagLetters(p);
  if (mode == RunMode::Preview) letters += 'n';
  std::vector<Piece> pieces{
      {"SYNC", "", false},
      {"-c", p.Comment, true},
      {"-s", p.Source, true},
      {"-d", p.Dest, true},
      {"-m", p.SyncMask, false},
      {"-p", std::to_string(p.PrecMin), false},
      {"-F", letters, false},
  };
  std::string exclusions = TrimText(p.ExcludeMask);
  if (!exclusions.empty()) pieces.push_back({"-x", exclusions, false});
  return pieces;
}

constexpr size_t kMaskPiece = 4;  // -m; the list view shows it only when it is not "*.*"
constexpr size_t kFirstSummaryPiece = 5;  // -p: the list view always shows -p, -F and -x

std::string JoinPieces(const std::vector<Piece>& pieces, size_t first) {
  std::string text;
  for (size_t i = first; i < pieces.size(); ++i) {
    if (i > first) text += ' ';
    text += pieces[i].sw;
    if (pieces[i].quoted) text += '"';
    text += pieces[i].value;
    if (pieces[i].quoted) text += '"';
  }
  return text;
}

}  // namespace

EngineParams ParamsFromTask(const TTaskRec& task) {
  EngineParams p;
  p.Comment = GetText(task.Comment);
  p.Source = GetText(task.Source);
  p.Dest = GetText(task.Dest);
  p.SyncMask = GetText(task.SyncMask);
  p.ExcludeMask = GetText(task.ExcludeMask);
  p.PrecMin = task.PrecMin;
  p.SubDirs = GetFlag(task.SubDirs);
  p.PreserveDate = GetFlag(task.PreserveDate);
  p.Hidden = GetFlag(task.Hidden);
  p.FullSync = GetFlag(task.FullSync);
  p.UseRecycleBin = GetFlag(task.UseRecycleBin);
  p.NoEmptyDirs = GetFlag(task.NoEmptyDirs);
  p.NoBeep = GetFlag(task.NoBeep);
  p.Minimized = GetFlag(task.Minimized);
  p.LowPriority = GetFlag(task.LowPriority);
  return p;
}

int32_t ParsePrecision(const std::string& text) {
  // TryStrToInt also takes hexadecimal forms; a precision is decimal only.
  if (text.find_first_of("$xX") != std::string::npos) return 0;
  int32_t value = 0;
  return TryStrToInt(text, value) ? value : 0;
}

std::string FlagLetters(const EngineParams& p) {
  std::string letters;
  if (p.SubDirs) letters += 's';
  if (p.PreserveDate) letters += 'd';
  if (p.Hidden) letters += 'h';
  if (p.FullSync) letters += 'c';
  if (p.UseRecycleBin) letters += 'r';
  if (p.NoEmptyDirs) letters += 'e';
  if (p.NoBeep) letters += 'q';
  if (p.Minimized) letters += 't';
  if (p.LowPriority) letters += 'l';
  return letters;
}

std::string MakeCommandLine(const EngineParams& params, RunMode mode) {
  return JoinPieces(MakePieces(params, mode), 0);
}

std::string MakeCommandLine(const TTaskRec& task, RunMode mode) { return MakeCommandLine(ParamsFromTask(task), mode); }

std::vector<std::string> MakeEngineArgs(const EngineParams& params, RunMode mode) {
  std::vector<std::string> args;
  for (const Piece& piece : MakePieces(params, mode)) args.push_back(piece.sw + piece.value);
  return args;
}

std::vector<std::string> MakeEngineArgs(const TTaskRec& task, RunMode mode) {
  return MakeEngineArgs(ParamsFromTask(task), mode);
}

std::string MakeParamSummary(const EngineParams& params) {
  std::vector<Piece> pieces = MakePieces(params);
  std::string summary = JoinPieces(pieces, kFirstSummaryPiece);
  if (params.SyncMask == "*.*") return summary;
  // An empty mask or one with blanks would not be seen between the other pieces.
  Piece& mask = pieces[kMaskPiece];
  mask.quoted = mask.value.empty() || mask.value.find(' ') != std::string::npos;
  return JoinPieces({mask}, 0) + " " + summary;
}

std::string EngineProgram(const std::string& exeDir) { return AddSlash(exeDir) + "dublora"; }

int RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
               const PumpFn& pump) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  int64_t pid = platform::StartProcess(argv, workDir);
  if (pid < 0) return kEngineNotStarted;
  // No time limit: a command-line run of the engine ends by itself, and the run of
  // all waits for its exit code to tell how the task went.
  if (!pump) return platform::WaitProcess(pid, nullptr);
  return platform::WaitProcess(pid, [&pump] {
    pump();
    return true;
  });
}

int RunTask(const TTaskList& list, int index, const ConfirmFn& confirm, const std::string& exeDir,
            const PumpFn& pump, RunMode mode) {
  if (index < 0 || index >= list.TaskCount) return kEngineNotRun;
  const EngineParams params = ParamsFromTask(list.Tasks[static_cast<size_t>(index)]);
  // A preview is asked about in words of its own: "Run this task?" would let someone
  // think the files are about to change.
  const char* question = mode == RunMode::Preview ? "DoPreviewAsk" : "DoSyncAsk";
  if (confirm && !confirm(LangStr(question) + "\r\n" + MakeCommandLine(params, mode))) return kEngineNotRun;
  return RunProcess(EngineProgram(exeDir), MakeEngineArgs(params, mode), exeDir, pump);
}

int RunTask(const TTaskList& list, int index, const ConfirmFn& confirm) {
  return RunTask(list, index, confirm, platform::ExeDir());
}

std::string TaskOutcomeText(int number, const std::string& comment, int result, RunMode mode) {
  std::string text = "Task " + std::to_string(number);
  if (!comment.empty()) text += " (" + EscapeControlChars(comment) + ")";
  text += ": ";
  // A preview's line must not read as a run's: someone scanning the log for what was
  // done would otherwise count a preview as a backup made.
  const bool preview = mode == RunMode::Preview;
  if (preview && result != kEngineNotStarted) text += "preview ";
  switch (result) {
    case kEngineCompleted: return text + "completed";
    case kEngineCancelled: return text + "cancelled";
    case kEngineNotStarted: return text + "the engine could not be started" + (preview ? " for the preview" : "");
    default: return text + "failed, exit code " + std::to_string(result);
  }
}

bool RunAllTally::Add(int result) {
  if (result == kEngineNotStarted || result == kEngineNotRun) {
    notStarted = true;
    return false;
  }
  ++ran;
  if (result == kEngineCancelled) {
    // A cancel in the engine's window means the person wants the run to end, as
    // Stop does; going on would undo that choice at the next task.
    cancelled = true;
    return false;
  }
  if (result != kEngineCompleted) ++failed;
  return true;
}

int RunAllTally::ExitCode() const {
  if (cancelled || stopped) return 2;
  return AllCompleted() ? 0 : 1;
}

}  // namespace dublora
