// A source and a destination folder, a log file and a scripted receiver: most sync
// tests are a few lines on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TempTree.h"
#include "engine/HeadlessJob.h"
#include "engine/_globals.h"

namespace testutil {

class SyncFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// A job from src to dst with the engine's designed defaults, flags quiet.
  dublora::SyncJob Job() const;
  /// Runs `job` to its end; gives the log lines it wrote, without their stamps.
  std::vector<std::string> Run(const dublora::SyncJob& job);
  std::vector<std::string> Run() { return Run(Job()); }

  /// The desktop library reads XDG_DATA_HOME once per process: one trash home, a
  /// temporary folder, serves every test of the process that uses the trash.
  static const std::string& TrashHome();

  /// Lines of `lines` that start with `prefix`, prefix removed.
  static std::vector<std::string> With(const std::vector<std::string>& lines, const std::string& prefix);

  TempTree t;
  std::string src, dst, logFile;
  dublora::ScriptedReceiver receiver;

 private:
  size_t logLinesSeen_ = 0;
};

/// Whether a line of `log` starts with `start`.
bool HasLine(const std::vector<std::string>& log, const std::string& start);
/// Whether any file below `dir` bears the copy's temporary-name prefix.
bool HasTempFiles(const std::string& dir);

/// A temporary cap on the size of files this process writes, so a copy meets a
/// "disk full"-like write failure without a small file system.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(int64_t bytes);
  ~FileSizeLimit();

 private:
  int64_t old_;
};

}  // namespace testutil
