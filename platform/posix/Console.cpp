#include <unistd.h>

#include <cstdio>

#include "platform/Platform.h"

namespace platform {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void WriteStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace platform
