#include "engine/EngineApp.h"

#include "engine/_globals.h"
#include "platform/Platform.h"

namespace dublora::EngineApp {

namespace {
bool headless = false;
int outcome = 0;
}  // namespace

std::string LogFileName() { return platform::ExeDir() + "dublora.log"; }

bool Headless() { return headless; }
void SetHeadless(bool h) { headless = h; }

void JobEnded(bool cancelled) { outcome = cancelled ? 2 : (JobErrors > 0 ? 1 : 0); }
void StartCheckFailed() { outcome = 3; }
int ExitCode() { return CmdLineMode ? outcome : 0; }

}  // namespace dublora::EngineApp
