// The engine's windows: started by `dublora` in its own place when a display is
// there. Start-up in the order the windows rely on, then the event loop.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/Dialogs.h"
#include "common/Headless.h"
#include "common/LangForm.h"
#include "common/MyLanguage.h"
#include "common/MyLog.h"
#include "engine/CmdLine.h"
#include "engine/ConsoleRun.h"
#include "engine/EngineApp.h"
#include "engine/Form_Main.h"
#include "engine/ShowError.h"
#include "engine/_globals.h"
#include "platform/Platform.h"


int main(int argc, char** argv) {
  using namespace dublora;
  // The raw words, read before the toolkit takes its own options out of them.
  std::vector<std::string> words(argv, argv + argc);
  std::string text = JoinCommandLine(words);

  CmdLineValues probe;
  const CmdLineDecision requested = ParseCommandLine(words, text, probe);
  // Nobody could see a window: the run needs none, and none is made.
  if (!HasDisplay()) return RunWithoutWindows(words, text);
  // A command-line run stopped by systemd, `timeout`, Ctrl-C or a closed terminal
  // ends like a cancel: the copy in progress leaves nothing half written behind.
  if (requested.run) platform::InstallCancelSignals(&CancelFlag);
  // Windows on the offscreen platform are seen by nobody: a box there would wait for
  // ever, so it goes to standard error with the answer that changes nothing, and the
  // end of a run does not pause for a person.
  const bool unseen = platform::GetEnv("QT_QPA_PLATFORM").rfind("offscreen", 0) == 0;
  if (unseen) {
    EngineApp::SetHeadless(true);
    QuietToolkitMessages();
  }
  bool haveBuffer = AllocCopyBuffer();
  QApplication app(argc, argv);
  QApplication::setApplicationName(kAppTitle);
  if (unseen) SetUiDialogs(MakeHeadlessDialogs());
  const std::string exeDir = platform::ExeDir();
  LangInitFromConfig(exeDir);
  LangInstallToolkitTranslation();
  if (!haveBuffer) ShowErrorAsk(LangStr("ErrorGetMem"));

  TerminalEcho echo;
  if (requested.run && platform::StdoutIsTerminal()) LogSetEcho(&echo);

  TFormMain form;
  form.SetCommandLine(words, text);
  form.show();
  QTimer::singleShot(0, &form, [&form] { form.FormActivate(); });
  app.exec();
  LogSetEcho(nullptr);
  LogClose();
  ReleaseCopyBuffer();
  return EngineApp::ExitCode();
}
