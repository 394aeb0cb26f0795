/*
 * Runs the engine's sync inside the test process. SetUp points src, dst and the log at a fresh
 * TempTree and opens the log. Run clears the receiver, runs a job and returns only the log lines
 * added since its previous call. TearDown closes the log and clears the global CancelFlag, so a
 * test that cancelled leaves the next one unstopped.
 */
#include "SyncFixture.h"

#include "InstallFixture.h"

#include <filesystem>

#include "engine/CopyFile.h"

#include <cstdlib>

#include "common/MyLanguage.h"
#include "common/MyLog.h"
#include "platform/Platform.h"

namespace testutil {

using namespace dublora;

void SyncFixture::SetUp() {
  src = t.dir("src");
  dst = t.path("dst");
  logFile = t.path("dublora.log");
  LangSetFile("");  // message keys stand for their texts
  LogInit(nullptr, logFile, true);
  // The freshly opened log already holds one "Started" line, so the first Run skips it.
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
  std::vector<std::string> lines = LogLines(logFile);
  std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(logLinesSeen_), lines.end());
  logLinesSeen_ = lines.size();
  return fresh;
}

const std::string& SyncFixture::TrashHome() {
  // Function-local statics: the tree is made and XDG_DATA_HOME set once per process, and the tree
  // lives until the process ends.
  static TempTree home;
  static const bool set = setenv("XDG_DATA_HOME", home.root().c_str(), 1) == 0;
  (void)set;
  return home.root();
}

std::vector<std::string> SyncFixture::With(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

bool HasLine(const std::vector<std::string>& log, const std::string& start) {
  for (const std::string& l : log)
    if (l.rfind(start, 0) == 0) return true;
  return false;
}

bool HasTempFiles(const std::string& dir) {
  for (auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.path().filename().string().rfind(dublora::kTempPrefix, 0) == 0) return true;
  return false;
}

// Keeps the limit that SetFileSizeLimit gives back so the destructor can put it back.
FileSizeLimit::FileSizeLimit(int64_t bytes) : old_(platform::SetFileSizeLimit(bytes)) {}

FileSizeLimit::~FileSizeLimit() { platform::SetFileSizeLimit(old_); }

}  // namespace testutil
