// The engine program as it starts: a run nobody can see needs no window and none
// of the window toolkit, which alone would take longer to load than a small job
// takes to run. Where a display is, the windows take over (dublora-windows, beside
// this program, with the same arguments and the same process).
#include <cstdio>
#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/Display.h"
#include "engine/CmdLine.h"
#include "engine/ConsoleRun.h"
#include "engine/EngineApp.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
  using namespace dublora;
  std::vector<std::string> words(argv, argv + argc);
  std::string text = JoinCommandLine(words);
  CmdLineValues probe;
  const CmdLineDecision requested = ParseCommandLine(words, text, probe);

  if (HasDisplay()) {
    platform::ExecProgram(platform::ExeDir() + kWindowsProgram, words);
    // Still here: the window program is missing or broken. A run can still be done.
    std::fprintf(stderr, "dublora: cannot start %s%s; running without windows\n", platform::ExeDir().c_str(),
                 kWindowsProgram);
    if (!requested.run && !requested.usage) return 2;
  }
  return RunWithoutWindows(words, text);
}
