#include "SyncFixture.h"

#include <sys/resource.h>

#include <csignal>

#include "common/MyLanguage.h"
#include "common/MyLog.h"

namespace testutil {

using namespace dublora;

void SyncFixture::SetUp() {
  src = t.dir("src");
  dst = t.path("dst");
  logFile = t.path("dublora.log");
  LangSetFile("");  // message keys stand for their texts
  LogInit(nullptr, logFile, true);
  logLinesSeen_ = 1;  // "Started"
}

void SyncFixture::TearDown() {
  LogClose();
  CancelFlag = false;
}

SyncJob SyncFixture::Job() const {
  SyncJob job;
  job.Source = src;
  job.Dest = dst;
  job.NoBeep = true;
  return job;
}

std::vector<std::string> SyncFixture::Run(const SyncJob& job) {
  receiver.messages.clear();
  RunJob(job, receiver);
  std::string text = TempTree::read(logFile);
  std::vector<std::string> lines;
  size_t pos = 0, end;
  while ((end = text.find("\r\n", pos)) != std::string::npos) {
    lines.push_back(text.substr(pos + 22, end - pos - 22));
    pos = end + 2;
  }
  std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(logLinesSeen_), lines.end());
  logLinesSeen_ = lines.size();
  return fresh;
}

std::vector<std::string> SyncFixture::With(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

FileSizeLimit::FileSizeLimit(long long bytes) {
  std::signal(SIGXFSZ, SIG_IGN);  // a write past the cap then fails with EFBIG
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  oldSoft_ = old.rlim_cur;
  oldHard_ = old.rlim_max;
  rlimit cap{static_cast<rlim_t>(bytes), old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &cap);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit old{static_cast<rlim_t>(oldSoft_), static_cast<rlim_t>(oldHard_)};
  setrlimit(RLIMIT_FSIZE, &old);
}

}  // namespace testutil
