// The built shell as a real process, as cron or a systemd timer starts it: no
// display, a task list on its command line, the real engine beside it in a copy of
// the portable install.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "InstallFixture.h"
#include "common/MyLanguage.h"
#include "platform/Platform.h"
#include "shell/EngineInvocation.h"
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

  // The shell on the offscreen platform asked for by name, as a script may start it
  // with a display at hand; killed after a minute should it wait for somebody.
  int ShellOffscreen(const std::string& args) {
    const std::string script = "unset DISPLAY WAYLAND_DISPLAY; export QT_QPA_PLATFORM=offscreen HOME='" + t.root() +
                               "'; exec timeout -s KILL 60 '" + install + "/DubloraShell' " + args + " >'" +
                               t.path("out") + "' 2>'" + t.path("err") + "'";
    return platform::WaitProcess(platform::StartProcess({"/bin/sh", "-c", script}, t.root()), nullptr);
  }

  // The lines the shell wrote to the engine's log, one per task.
  Lines Outcomes() const {
    Lines outcomes;
    for (const std::string& line : Log())
      if (line.rfind("Task ", 0) == 0) outcomes.push_back(line);
    return outcomes;
  }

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
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    EXPECT_NE(std::find(starts[i], starts[i + 1], "Completed."), starts[i + 1]) << "run " << i + 1;
    const std::string outcome = "Task " + std::to_string(i + 1) + " (task " + std::to_string(i + 1) + "): completed";
    EXPECT_NE(std::find(starts[i], starts[i + 1], outcome), starts[i + 1]) << "after its run: " << outcome;
  }
}

TEST_F(ShellProcess, AFailedTaskEndsTheNightWithExitOne) {
  t.file("src1/a.txt", "alpha");
  t.file("src3/c.txt", "gamma");  // src2 is missing
  const std::string list = WriteList(3);

  EXPECT_EQ(Shell("'" + list + "'"), 1) << TempTree::read(t.path("err"));
  EXPECT_EQ(t.snapshot("dst1"), t.snapshot("src1"));
  EXPECT_EQ(t.snapshot("dst3"), t.snapshot("src3")) << "a failed task does not stop the others";
  EXPECT_EQ(Outcomes(), (Lines{"Task 1 (task 1): completed", "Task 2 (task 2): failed, exit code 3",
                               "Task 3 (task 3): completed"}));
  EXPECT_EQ(TempTree::read(t.path("err")), "");
}

TEST_F(ShellProcess, MissingEngineEndsTheRunWithExitOneAndSaysSo) {
  t.file("src1/a.txt", "alpha");
  t.file("src2/b.txt", "beta");
  fs::remove(install + "/dublora");
  ASSERT_EQ(Shell("'" + WriteList(2) + "'"), 1);
  EXPECT_FALSE(fs::exists(t.path("dst1")));
  EXPECT_FALSE(fs::exists(t.path("dst2")));
  EXPECT_EQ(TempTree::read(t.path("err")),
            "DubloraShell: the engine could not be started: " + install + "/dublora\n")
      << "one line, and none of the toolkit's chatter";
  EXPECT_EQ(TempTree::read(t.path("out")), "");
  EXPECT_EQ(Outcomes(), Lines{"Task 1 (task 1): the engine could not be started"});
}

TEST_F(ShellProcess, ListThatCannotBeUsedEndsWithExitOne) {
  const std::string missing = t.path("gone.task");
  const std::string broken = t.file("broken.task", "not a list");
  // Texts that would retarget the task: a NUL would send the engine to the folder the
  // bytes before it name (here the parent of the real source, with full
  // synchronisation into an empty destination), a line break would forge log lines.
  auto forged = [&](const std::string& name, size_t offset, const std::string& bytes) {
    t.file("data/photos/a.jpg", "photo");
    TTaskList list;
    TTaskRec task = DefaultTask();
    SetText(task.Source, t.path("data/photos"));
    SetText(task.Dest, t.path("empty"));
    unsigned char* field = reinterpret_cast<unsigned char*>(&task) + offset;
    field[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(field + 1, bytes.data(), bytes.size());
    list.AddTask(task);
    const std::string path = t.path(name);
    EXPECT_TRUE(list.SaveTaskList(path));
    return path;
  };
  const std::string nul = forged("nul.task", offsetof(TTaskRec, Source), t.path("data") + std::string("\0/photos", 8));
  const std::string crlf = forged("crlf.task", offsetof(TTaskRec, Comment), "Docs\r\n(2020-01-01) 00-00-00 Completed.");
  struct Case {
    const char* name;
    std::string path, message;
    bool offscreen;
  } cases[] = {
      {"missing", missing, Text("FileNotFound") + " " + missing, false},
      {"not a list", broken, "Error reading file \"" + broken + "\"", false},
      {"NUL inside the source", nul, "Error reading file \"" + nul + "\"", false},
      {"CR LF in the comment", crlf, "Error reading file \"" + crlf + "\"", false},
      // Asked for by name, the offscreen platform has nobody to answer a box either.
      {"missing, offscreen", missing, Text("FileNotFound") + " " + missing, true},
      {"not a list, offscreen", broken, "Error reading file \"" + broken + "\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.offscreen ? ShellOffscreen("'" + c.path + "'") : Shell("'" + c.path + "'"), 1);
    std::string err = TempTree::read(t.path("err"));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(install + "/dublora.log")) << "no engine ran";
  EXPECT_FALSE(fs::exists(t.path("empty")));
  EXPECT_TRUE(fs::exists(t.path("data/photos/a.jpg")));
}

// A preview is asked for in the window only (a list on the command line runs for
// real); the window starts the engine through this same invocation, so here the real
// engine gets a preview of a stored task exactly as the window's Preview gives it.
TEST_F(ShellProcess, APreviewOfATaskChangesNothingAndLogsWhatARunWouldDo) {
  t.file("src1/new.txt", "new");
  t.file("src1/kept.txt", "kept");
  t.file("src1/changed.txt", "changed in the source");
  t.file("dst1/kept.txt", "kept");
  t.file("dst1/changed.txt", "old");
  t.file("dst1/stale.txt", "a full synchronisation deletes this");
  for (const char* kept : {"src1/kept.txt", "dst1/kept.txt"}) t.setMtime(kept, 1600000000);
  t.setMtime("src1/changed.txt", 1600007200);
  t.setMtime("dst1/changed.txt", 1600000000);
  TTaskList list;
  ASSERT_TRUE(list.LoadTaskList(WriteList(1)));
  const auto before = t.snapshot("dst1");

  ASSERT_EQ(RunTask(list, 0, nullptr, install + "/", nullptr, RunMode::Preview), kEngineCompleted)
      << testing::PrintToString(Log());
  EXPECT_EQ(t.snapshot("dst1"), before);
  EXPECT_EQ(fs::last_write_time(t.path("dst1/changed.txt")), fs::last_write_time(t.path("dst1/kept.txt")));

  const Lines log = Log();
  auto commandLine =
      std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Command Line: ", 0) == 0; });
  ASSERT_NE(commandLine, log.end()) << testing::PrintToString(log);
  EXPECT_TRUE(commandLine->ends_with(" -Fsdhcrqn")) << *commandLine;
  auto begin =
      std::find(log.begin(), log.end(), "Preview: nothing is changed; the lines below say what a real run would do.");
  auto end = std::find(begin, log.end(), "Preview ended: nothing was changed.");
  ASSERT_NE(end, log.end()) << testing::PrintToString(log);
  for (const std::string& line : {"Copy " + t.path("src1/new.txt"), "Update " + t.path("dst1/changed.txt"),
                                  "Delete file " + t.path("dst1/stale.txt"), std::string("Completed.")})
    EXPECT_NE(std::find(begin, end, line), end) << line << "\n" << testing::PrintToString(log);
}

TEST_F(ShellProcess, WindowAloneNeedsADisplay) {
  EXPECT_EQ(Shell(""), 2);
  EXPECT_NE(TempTree::read(t.path("err")).find("display"), std::string::npos);
  EXPECT_EQ(Shell("''"), 2) << "an empty first argument names no list";
}
