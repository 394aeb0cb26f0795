// An unattended run when nobody can see a window: the same worker and the same log,
// with the terminal (when there is one) in place of the windows. No window, and no
// part of the window toolkit, is set up.
#pragma once

#include <string>
#include <vector>

#include "common/MyLog.h"

namespace dublora {

/// Prints each log line of an unattended run to the terminal that started it.
class TerminalEcho : public LogWindow {
 public:
  void Deliver(const std::string& line, int windowLimit) override;
};

/// Does what the engine does with its command line (`words`, the raw arguments,
/// and `text`, them joined) with no window: the usage text on standard output, or
/// the run with its checks, the job, its log lines, the end tones and the notice of a
/// cancel; a start that asks only for the window ends with 2 and says why on
/// standard error. A run ends like a cancel on SIGTERM, SIGINT or SIGHUP. The boxes
/// nobody could answer become log lines or take the answer that changes nothing.
/// Gives the exit code.
int RunWithoutWindows(const std::vector<std::string>& words, const std::string& text);

}  // namespace dublora
