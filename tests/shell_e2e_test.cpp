// The built shell as a real process, as cron or a systemd timer starts it: no
// display, a task list on its command line, the real engine beside it in a copy of
// the portable install.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "InstallFixture.h"
#include "common/MyLanguage.h"
#include "platform/Platform.h"
#include "shell/TaskList.h"

using namespace dublora;
using testutil::TempTree;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

class ShellProcess : public testutil::InstallFixture {
 protected:
  void SetUp() override { CopyInstall({"dublora", "DubloraShell", "config.ini", "Languages"}); }
  int Shell(const std::string& args) { return RunInstalled("DubloraShell", args); }

  // A list of tasks mirroring src<i> into dst<i>, with a fresh log asked for.
  std::string WriteList(int tasks) {
    TTaskList list;
    for (int i = 1; i <= tasks; ++i) {
      TTaskRec task = DefaultTask();
      SetText(task.Comment, "task " + std::to_string(i));
      SetText(task.Source, t.path("src" + std::to_string(i)));
      SetText(task.Dest, t.path("dst" + std::to_string(i)));
      SetFlag(task.NoBeep, true);
      list.AddTask(task);
    }
    list.NewLog = true;
    const std::string path = t.path("nightly.task");
    EXPECT_TRUE(list.SaveTaskList(path));
    return path;
  }

};

}  // namespace

TEST_F(ShellProcess, UnattendedRunMirrorsEveryTaskInOrder) {
  t.file("src1/a.txt", "alpha");
  t.file("src1/deep/er/b.txt", "beta");
  t.file("src2/c.txt", "gamma");
  t.file("dst2/stale.txt", "removed by the full synchronisation");
  t.sized("src3/big.bin", 3 << 20, 7);
  t.file("install/dublora.log", "(2020-01-01) 00-00-00 OLD-MARKER\r\n");
  const std::string list = WriteList(3);

  ASSERT_EQ(Shell("'" + list + "'"), 0) << TempTree::read(t.path("err"));
  for (const char* n : {"1", "2", "3"})
    EXPECT_EQ(t.snapshot(std::string("dst") + n), t.snapshot(std::string("src") + n)) << n;

  Lines log = Log();
  EXPECT_EQ(std::find(log.begin(), log.end(), "OLD-MARKER"), log.end()) << "the old log was deleted first";
  // Each run starts after the one before it and completes before the next begins.
  std::vector<Lines::iterator> starts;
  auto at = log.begin();
  for (const char* n : {"1", "2", "3"}) {
    at = std::find(at, log.end(), "Synchronization " + t.path(std::string("src") + n) + " -> " +
                                      t.path(std::string("dst") + n));
    ASSERT_NE(at, log.end()) << "run " << n;
    starts.push_back(at);
  }
  starts.push_back(log.end());
  for (size_t i = 0; i + 1 < starts.size(); ++i)
    EXPECT_NE(std::find(starts[i], starts[i + 1], "Completed."), starts[i + 1]) << "run " << i + 1;
}

TEST_F(ShellProcess, MissingEngineEndsTheRunQuietly) {
  t.file("src1/a.txt", "alpha");
  t.file("src2/b.txt", "beta");
  fs::remove(install + "/dublora");
  ASSERT_EQ(Shell("'" + WriteList(2) + "'"), 0);
  EXPECT_FALSE(fs::exists(t.path("dst1")));
  EXPECT_FALSE(fs::exists(t.path("dst2")));
  EXPECT_EQ(TempTree::read(t.path("err")), "") << "no message, and none of the toolkit's chatter";
  EXPECT_EQ(TempTree::read(t.path("out")), "");
}

TEST_F(ShellProcess, ListThatCannotBeUsedEndsWithExitOne) {
  const std::string missing = t.path("gone.task");
  const std::string broken = t.file("broken.task", "not a list");
  struct Case {
    std::string path, message;
  } cases[] = {
      {missing, Text("FileNotFound") + " " + missing},
      {broken, "Error reading file \"" + broken + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Shell("'" + c.path + "'"), 1);
    std::string err = TempTree::read(t.path("err"));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(install + "/dublora.log")) << "no engine ran";
}

TEST_F(ShellProcess, WindowAloneNeedsADisplay) {
  EXPECT_EQ(Shell(""), 2);
  EXPECT_NE(TempTree::read(t.path("err")).find("display"), std::string::npos);
  EXPECT_EQ(Shell("''"), 2) << "an empty first argument names no list";
}
