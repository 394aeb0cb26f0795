/*
 * Reports whether standard output is a terminal, writes text to it at once, and caps the size of
 * files the process may write.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/Platform.h"

namespace platform {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void WriteStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int64_t SetFileSizeLimit(int64_t bytes) {
  // With SIGXFSZ ignored, a write past the cap fails with EFBIG instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // A negative size lifts the cap; the hard limit is left as it was.
  rlimit cap{bytes < 0 ? RLIM_INFINITY : static_cast<rlim_t>(bytes), old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &cap);
  // The old soft limit (-1 for none) can be passed back to restore it.
  return old.rlim_cur == RLIM_INFINITY ? -1 : static_cast<int64_t>(old.rlim_cur);
}

}  // namespace platform
