// dublora-headless: runs one sync job with no window, for the benchmark and for
// quick checks by hand. It reads the engine's own switches through the engine's own
// parser, so what it times is what `dublora SYNC ...` would do.
//
//   dublora-headless SOURCE DEST [-F<letters>] [-m<mask>] [-p<minutes>] [-x<exclusions>] [--log FILE]
//
// Exit code 0 when the job completed without a failure, 1 otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/MyLog.h"
#include "engine/CmdLine.h"
#include "engine/HeadlessJob.h"
#include "engine/JobStart.h"
#include "engine/_globals.h"
#include "platform/Platform.h"

namespace {

// Keeps no history: a run over 200,000 files would otherwise hold every progress
// message in memory, and the benchmark's peak-memory figure would measure the
// receiver instead of the engine.
class CountingReceiver : public dublora::ScriptedReceiver {
 public:
  void HandleProgressMessage(const dublora::ProgressMessage& m) override {
    dublora::ScriptedReceiver::HandleProgressMessage(m);
    if (m.code == dublora::pmStatus && m.line1 == copying) ++copies;
    messages.clear();
  }
  std::string copying = dublora::LangStr("Copying");
  long long copies = 0;
};

int Usage() {
  std::fprintf(stderr,
               "usage: dublora-headless SOURCE DEST [-F<letters>] [-m<mask>] [-p<minutes>] "
               "[-x<exclusions>] [--log FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace dublora;
  // Paths are given bare and become -S/-D words: a bare "/srv/x" would otherwise be
  // read as the switch "s" with the value "rv/x".
  std::vector<std::string> words = {"dublora-headless", "SYNC"};
  std::string logFile;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--log") {
      if (++i >= argc) return Usage();
      logFile = argv[i];
    } else if (!a.empty() && a[0] == '-') {
      words.push_back(a);
    } else if (positional < 2) {
      words.push_back((positional++ == 0 ? "-S" : "-D") + a);
    } else {
      return Usage();
    }
  }
  if (positional != 2) return Usage();

  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  CmdLineValues v;
  ParseCommandLine(words, text, v);

  // The same checks and the same job as `dublora SYNC` makes.
  SyncJob job;
  std::string trimmed;
  if (!PrepareJob(v, job, trimmed, [](const std::string& m) { std::fprintf(stderr, "dublora-headless: %s\n", m.c_str()); }))
    return 3;

  // Without the language file every key stands for itself, which is fine here.
  const std::string lang = platform::ExeDir() + "Languages" + platform::kSeparator + "english";
  if (FileSize64(lang) >= 0) LangSetFile(lang);
  CmdLineMode = true;
  NoBeep = true;
  LogInit(nullptr, logFile, false);
  LogWrite("Synchronization " + job.Source + " -> " + job.Dest);
  if (job.LowPriority) platform::SetIdlePriority(true);

  CountingReceiver receiver;
  receiver.defaultAnswer = Answer::OK;
  receiver.logErrors = true;
  RunJob(job, receiver);
  LogClose();

  const bool cancelled = CancelFlag.load();
  std::fprintf(stderr, "dublora-headless: listed %lld bytes, copied %lld bytes in %lld files, %d errors%s\n",
               static_cast<long long>(TotalSize.load()), static_cast<long long>(BytesCopied.load()),
               receiver.copies, JobErrors.load(), cancelled ? ", cancelled" : "");
  return JobErrors == 0 && !cancelled ? 0 : 1;
}
