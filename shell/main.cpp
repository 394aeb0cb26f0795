// The batch shell program: start-up in the order the windows rely on, then the
// event loop. Without a display it can still run a task list unattended, on Qt's
// offscreen platform, where no box waits for a person.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Dialogs.h"
#include "common/Headless.h"
#include "common/MyLanguage.h"
#include "platform/Platform.h"
#include "shell/ShellForm_Edit.h"
#include "common/LangForm.h"
#include "shell/ShellForm_Main.h"

int main(int argc, char** argv) {
  using namespace dublora;
  // The raw arguments, read before the toolkit takes its own options out of them.
  const std::vector<std::string> args(argv + 1, argv + argc);

  const bool headless = !HasDisplay();
  const bool listNamed = !args.empty() && !args[0].empty();
  if (headless) {
    if (!listNamed) {
      std::fputs("DubloraShell: no display is available; the window needs one.\n"
                 "For an unattended run name a task list: DubloraShell <list>.task\n",
                 stderr);
      return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // On the offscreen platform, forced here or asked for, nobody reads the toolkit's
  // complaints about a screen that is not there.
  if (headless || platform::GetEnv("QT_QPA_PLATFORM").rfind("offscreen", 0) == 0) QuietToolkitMessages();

  QApplication app(argc, argv);
  // The engines started from here must see no display either, so that they too
  // run without waiting for anyone.
  if (headless) unsetenv("QT_QPA_PLATFORM");
  QApplication::setApplicationName(kShellAppTitle);
  // Windows nobody sees, however the offscreen platform came to be chosen: a box there
  // would wait for ever, so it goes to standard error and takes the answer that
  // changes nothing. (The window tests put their own scripted answers in place.)
  const bool nobodyWatching = headless || QGuiApplication::platformName() == "offscreen";
  if (nobodyWatching) SetUiDialogs(MakeHeadlessDialogs());
  const std::string exeDir = platform::ExeDir();
  LangInitFromConfig(exeDir);
  LangInstallToolkitTranslation();

  TShellForm form(exeDir, args);
  form.NobodyWatching = nobodyWatching;
  // The message has gone to standard error; an empty window nobody sees would
  // never end.
  if (nobodyWatching && form.ArgumentFailed) return 1;
  TShellFormEdit editor(&form, exeDir);
  form.ShellFormEdit = &editor;
  // The shell stays at normal priority: the engines it starts would inherit an idle
  // class, and an engine run by an ordinary user could not leave it again, so every
  // task would run at idle priority whatever its L flag says. The shell itself only
  // waits; each engine sets the priority its task asks for.

  form.show();
  QTimer::singleShot(0, &form, [&form] { form.FormActivate(); });
  const int code = app.exec();
  // An unattended run tells how its tasks went; a window closed by its user is no
  // failure.
  return form.AutoRun ? form.RunExitCode : code;
}
