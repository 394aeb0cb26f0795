// A copy of the built portable install in a temporary folder, and a way to run its
// programs as cron or a systemd timer would: no display, output kept in files.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "TempTree.h"

namespace testutil {

/// The lines of a log file with their "(yyyy-mm-dd) hh-nn-ss " stamps removed.
std::vector<std::string> LogLines(const std::string& file);

class InstallFixture : public ::testing::Test {
 protected:
  std::string Script(const std::string& program, const std::string& args, bool asUser);
  /// Copies `items` of the built install (DUBLORA_DIST_DIR) into t/install.
  void CopyInstall(std::initializer_list<const char*> items);
  /// Runs `program` of the install with `args` (already quoted for sh), without a
  /// display; standard output goes to t/out, standard error to t/err.
  int RunInstalled(const std::string& program, const std::string& args);
  /// The same as an ordinary user (uid and gid 65534) when the tests run as root,
  /// which permissions would not stop: the whole temporary tree is given to that
  /// user first.
  int RunInstalledAsUser(const std::string& program, const std::string& args);
  /// Gives the temporary tree to the ordinary user now (RunInstalledAsUser does it on
  /// its first call), so a test can add files that stay root's.
  void GiveTreeToUser();
  /// Starts the program as RunInstalled does without waiting; gives the process id.
  int64_t StartInstalled(const std::string& program, const std::string& args);
  /// The engine's log in the install, without stamps.
  std::vector<std::string> Log() const { return LogLines(install + "/dublora.log"); }
  /// A message text of a shipped language file (the Russian one unless named).
  std::string Text(const std::string& key, const std::string& language = "russian") const;

  TempTree t;
  std::string install;

 private:
  bool treeGiven_ = false;
};

/// The engine of a copied install, a source folder and a destination path beside it.
class EngineFixture : public InstallFixture {
 protected:
  void SetUp() override {
    CopyInstall({"dublora", "config.ini", "Languages"});
    src = t.dir("src");
    dst = t.path("dst");
  }
  /// Runs the installed engine with `args` as cron would.
  int Engine(const std::string& args) { return RunInstalled("dublora", args); }

  std::string src, dst;
};

}  // namespace testutil
