#include "engine/ConsoleRun.h"

#include <cstdio>

#include "common/MyLanguage.h"
#include "engine/CmdLine.h"
#include "engine/EngineApp.h"
#include "engine/HeadlessJob.h"
#include "engine/JobStart.h"
#include "engine/_globals.h"
#include "platform/Platform.h"

namespace dublora {

namespace {

// The progress window's part when there is none: an error question is logged and
// answered Ignore, and the question before a mass deletion is answered No.
class ConsoleReceiver : public ProgressReceiver {
 public:
  void HandleProgressMessage(const ProgressMessage& m) override {
    if (m.code == pmErrorAsk) LogIgnoredError(ErrorQuestionText(m));
  }
};

}  // namespace

void TerminalEcho::Deliver(const std::string& line, int /*windowLimit*/) {
  std::string shown = line;
  if (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\r\n") == 0) shown.erase(shown.size() - 2, 1);
  platform::WriteStdout(shown);
}

int RunWithoutWindows(const std::vector<std::string>& words, const std::string& text) {
  CmdLineValues values;
  const CmdLineDecision d = ParseCommandLine(words, text, values);
  if (!d.run && !d.usage) {
    std::fputs("dublora: no display is available; the window needs one.\n"
               "For an unattended run use: dublora SYNC -s<source> -d<destination> [-F<flags>] ...\n",
               stderr);
    return 2;
  }
  // An unattended run stopped by systemd, `timeout`, Ctrl-C or a closed terminal
  // ends like a cancel: the copy in progress leaves nothing half written behind.
  if (d.run) platform::InstallCancelSignals(&CancelFlag);
  EngineApp::SetHeadless(true);

  const bool haveBuffer = AllocCopyBuffer();
  LangInitFromConfig(platform::ExeDir());
  if (!haveBuffer) std::fprintf(stderr, "dublora: %s\n", LangStr("ErrorGetMem").c_str());

  TerminalEcho echo;
  if (d.run && platform::StdoutIsTerminal()) LogSetEcho(&echo);
  LogInit(nullptr, EngineApp::LogFileName(), false);
  if (d.usage) {
    std::string usage = UsageText() + "\r\n";
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fflush(stdout);
  }
  if (d.run) {
    CmdLineMode = true;
    NoBeep = values.NoBeep;
    Minimized = values.Minimized;
    LogWrite("Command Line: " + text);
    SyncJob job;
    std::string trimmed;
    if (!PrepareJob(values, job, trimmed, LogIgnoredError)) {
      EngineApp::StartCheckFailed();
    } else if (haveBuffer) {
      StartTime = platform::NowDayCount();
      LogWrite("Synchronization " + values.Source + " -> " + values.Dest);
      ConsoleReceiver receiver;
      RunJob(job, receiver);
      if (!NoBeep) PlayEndTones();
      const bool cancelled = CancelFlag;
      EngineApp::JobEnded(cancelled);
      if (cancelled) LogIgnoredError(LangStr("JobCanceled"));
    }
  }
  LogSetEcho(nullptr);
  LogClose();
  ReleaseCopyBuffer();
  return EngineApp::ExitCode();
}

}  // namespace dublora
