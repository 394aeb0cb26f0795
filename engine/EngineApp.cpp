#include "engine/EngineApp.h"

#include <cstdio>

#include "common/MyLog.h"
#include "engine/_globals.h"
#include "platform/Platform.h"

namespace dublora::EngineApp {

namespace {
bool headless = false;
int outcome = 0;
}  // namespace

std::string LogFileName() {
  std::string movedFrom;
  std::string file = EngineLogFile(platform::ExeDir(), &movedFrom);
  // Said when the log is begun there, so that a log that is not beside the programs
  // is never lost in silence; an installed copy then stays quiet on later runs, where
  // every line on standard error would become a mail from cron.
  if (!movedFrom.empty() && platform::GetAttr(file) == platform::kInvalidAttr)
    std::fprintf(stderr, "dublora: cannot write %s; the log goes to %s\n", movedFrom.c_str(), file.c_str());
  return file;
}

bool Headless() { return headless; }
void SetHeadless(bool h) { headless = h; }

void JobEnded(bool cancelled) { outcome = cancelled ? 2 : (JobErrors > 0 ? 1 : 0); }
void StartCheckFailed() { outcome = 3; }
int ExitCode() { return CmdLineMode ? outcome : 0; }

}  // namespace dublora::EngineApp
