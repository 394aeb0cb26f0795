// The engine program. Until its windows exist it reads its command line and prints
// what a run would do.
#include <cstdio>
#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "engine/CmdLine.h"
#include "engine/_globals.h"

int main(int argc, char** argv) {
  using namespace dublora;
  std::vector<std::string> words(argv, argv + argc);
  std::string text = JoinCommandLine(words);
  CmdLineValues values;
  CmdLineDecision d = ParseCommandLine(words, text, values);
  if (d.usage) {
    std::string usage = UsageText();
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fputs("\r\n", stdout);
  }
  if (d.run) {
    std::string excluded;
    std::vector<std::string> list = SplitExcludeMask(values.ExcludeMask, &excluded);
    std::printf("Command Line: %s\n", text.c_str());
    std::printf("A synchronisation run would start with:\n%s", DescribeValues(values).c_str());
    std::printf("Precision read as: %d minutes\n", ReadPrecMin(values.PrecMin));
    std::printf("Exclusion entries: %zu\n", list.size());
    for (const std::string& e : list) std::printf("  \"%s\"\n", e.c_str());
    return 0;
  }
  if (!d.usage) std::puts("No run requested: the window would open for interactive use.");
  return 0;
}
