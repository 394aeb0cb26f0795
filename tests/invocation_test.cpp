// The engine's command line built from a task, and real engine runs through a
// stand-in script that records the arguments it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TempTree.h"
#include "common/MyLanguage.h"
#include "shell/EngineInvocation.h"
#include "shell/TaskList.h"

using namespace dublora;
using testutil::TempTree;
namespace fs = std::filesystem;

namespace {

// All nine task flags are set. The cases below show them as the nine letters "sdhcreqtl" after -F.
EngineParams AllFlags(EngineParams p) {
  p.SubDirs = p.PreserveDate = p.Hidden = p.FullSync = p.UseRecycleBin = true;
  p.NoEmptyDirs = p.NoBeep = p.Minimized = p.LowPriority = true;
  return p;
}

// The flags stay at EngineParams defaults, which come out as a bare "-F".
EngineParams Params(const std::string& comment, const std::string& source, const std::string& dest,
                    const std::string& mask, int32_t prec, const std::string& exclusions) {
  EngineParams p;
  p.Comment = comment;
  p.Source = source;
  p.Dest = dest;
  p.SyncMask = mask;
  p.PrecMin = prec;
  p.ExcludeMask = exclusions;
  return p;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// Each case checks the shown text and the argument list from the same parameters. In the text,
// only the comment, source and destination are quoted. In the argument list, each switch and its
// value form one item with no quotes. Exclusions are trimmed at both ends and -x is left out when
// nothing remains, while the mask keeps its blanks: " *.txt " gives "-m *.txt ".
TEST(EngineCommandLine, TextAndArgumentsFromTheSamePieces) {
  // A task fresh from DefaultTask yields mask "*.*", precision 0 and flags "sdhcr", as the second
  // case shows.
  const EngineParams newTask = ParamsFromTask([] {
    TTaskRec t = DefaultTask();
    SetText(t.Source, R"(C:\A)");
    SetText(t.Dest, R"(D:\B)");
    return t;
  }());
  struct Case {
    const char* name;
    EngineParams params;
    std::string text;
    std::vector<std::string> args;
  } cases[] = {
      {"every flag and exclusions",
       AllFlags(Params("Docs", R"(C:\Docs)", R"(D:\Copy\Docs)", "*.*", 2, ".avi;.mpeg")),
       R"(SYNC -c"Docs" -s"C:\Docs" -d"D:\Copy\Docs" -m*.* -p2 -Fsdhcreqtl -x.avi;.mpeg)",
       {"SYNC", "-cDocs", R"(-sC:\Docs)", R"(-dD:\Copy\Docs)", "-m*.*", "-p2", "-Fsdhcreqtl", "-x.avi;.mpeg"}},
      {"new task defaults", newTask, R"(SYNC -c"" -s"C:\A" -d"D:\B" -m*.* -p0 -Fsdhcr)",
       {"SYNC", "-c", R"(-sC:\A)", R"(-dD:\B)", "-m*.*", "-p0", "-Fsdhcr"}},
      {"empty mask", Params("", "/a", "/b", "", 1, ""), R"(SYNC -c"" -s"/a" -d"/b" -m -p1 -F)",
       {"SYNC", "-c", "-s/a", "-d/b", "-m", "-p1", "-F"}},
      {"no flags, exclusions follow", Params("n", "/a", "/b", "*", 0, ".bak"),
       R"(SYNC -c"n" -s"/a" -d"/b" -m* -p0 -F -x.bak)",
       {"SYNC", "-cn", "-s/a", "-d/b", "-m*", "-p0", "-F", "-x.bak"}},
      {"blanks-only exclusions add no -x", Params("", "/a", "/b", "*.*", 0, " \t \r\n "),
       R"(SYNC -c"" -s"/a" -d"/b" -m*.* -p0 -F)", {"SYNC", "-c", "-s/a", "-d/b", "-m*.*", "-p0", "-F"}},
      {"outer blanks trimmed, inner kept", Params("", "/a", "/b", " *.txt ", 0, "  .avi; .tmp ;x \t"),
       R"(SYNC -c"" -s"/a" -d"/b" -m *.txt  -p0 -F -x.avi; .tmp ;x)",
       {"SYNC", "-c", "-s/a", "-d/b", "-m *.txt ", "-p0", "-F", "-x.avi; .tmp ;x"}},
      {"negative precision", Params("", "/a", "/b", "*.*", -5, ""), R"(SYNC -c"" -s"/a" -d"/b" -m*.* -p-5 -F)",
       {"SYNC", "-c", "-s/a", "-d/b", "-m*.*", "-p-5", "-F"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeCommandLine(c.params), c.text);
    EXPECT_EQ(MakeEngineArgs(c.params), c.args);
  }
}

// Quotes and switch-like text inside a value stay in that value's single argument. So
// "-d../elsewhere" in the comment cannot act as a second destination switch.
TEST(EngineCommandLine, AValueNeverBecomesASwitch) {
  EngineParams p = AllFlags(Params(R"(" -d../elsewhere -Fc)", "/my files/src", "/backup dir", "*.t\"x",
                                   0, R"(.a" -d/x)"));
  const std::vector<std::string> args = MakeEngineArgs(p);
  const std::vector<std::string> expected = {"SYNC",  R"(-c" -d../elsewhere -Fc)", "-s/my files/src",
                                             "-d/backup dir", "-m*.t\"x", "-p0", "-Fsdhcreqtl", R"(-x.a" -d/x)"};
  EXPECT_EQ(args, expected);
  // The shown text keeps the values unescaped, as people have always read it.
  EXPECT_EQ(MakeCommandLine(p),
            R"(SYNC -c"" -d../elsewhere -Fc" -s"/my files/src" -d"/backup dir" -m*.t"x -p0 -Fsdhcreqtl -x.a" -d/x)");
}

// Preview mode appends "n" as the last flag letter after the task's own letters, so a bare "-F"
// becomes "-Fn". Only the flag argument changes; a comment reading "-Fn" is left as it is.
TEST(EngineCommandLine, APreviewIsTheTaskWithNAddedToItsFlags) {
  struct Case {
    const char* name;
    EngineParams params;
    std::string text;
    std::vector<std::string> args;
  } cases[] = {
      {"every flag", AllFlags(Params("Docs", "/a", "/b", "*.*", 2, ".avi")),
       R"(SYNC -c"Docs" -s"/a" -d"/b" -m*.* -p2 -Fsdhcreqtln -x.avi)",
       {"SYNC", "-cDocs", "-s/a", "-d/b", "-m*.*", "-p2", "-Fsdhcreqtln", "-x.avi"}},
      {"no flags, exclusions follow", Params("", "/a", "/b", "*", 0, ".bak"),
       R"(SYNC -c"" -s"/a" -d"/b" -m* -p0 -Fn -x.bak)", {"SYNC", "-c", "-s/a", "-d/b", "-m*", "-p0", "-Fn", "-x.bak"}},
      // A value that looks like a flag list stays a value, and gains no n.
      {"a comment holding -Fn", Params("-Fn", "/a", "/b", "*.*", 0, ""), R"(SYNC -c"-Fn" -s"/a" -d"/b" -m*.* -p0 -Fn)",
       {"SYNC", "-c-Fn", "-s/a", "-d/b", "-m*.*", "-p0", "-Fn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeCommandLine(c.params, RunMode::Preview), c.text);
    EXPECT_EQ(MakeEngineArgs(c.params, RunMode::Preview), c.args);
  }
  // A stored task previews with its own flags; a run of it still has none.
  TTaskRec task = DefaultTask();
  SetText(task.Source, "/a");
  SetText(task.Dest, "/b");
  // The overload taking a stored task adds "n" only in preview. MakeParamSummary has no mode and
  // always shows the task's own flags.
  EXPECT_EQ(MakeEngineArgs(task, RunMode::Preview).back(), "-Fsdhcrn");
  EXPECT_EQ(MakeEngineArgs(task).back(), "-Fsdhcr");
  EXPECT_EQ(MakeParamSummary(ParamsFromTask(task)), "-p0 -Fsdhcr") << "the list shows the task, never a preview";
}

// ParsePrecision accepts leading blanks, an optional sign and digits. Anything else gives 0: a
// trailing blank, a decimal point, a hex prefix, or a value beyond the int32 range. So
// "2147483647" is kept, but "2147483648" gives 0.
TEST(EngineCommandLine, EditorValuesGoInAsTyped) {
  struct Case {
    const char* text;
    int32_t value;
  } precisions[] = {
      {"5", 5}, {"-3", -3}, {"+7", 7}, {" 12", 12}, {"", 0}, {"abc", 0}, {"5 ", 0},
      {"1.5", 0}, {"$10", 0}, {"0x10", 0}, {"2147483647", 2147483647}, {"2147483648", 0},
  };
  for (const Case& c : precisions) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParsePrecision(c.text), c.value);
  }

  // The editor's start is not cut to the record's capacities; a stored task is.
  EngineParams typed = Params(std::string(300, 'c'), "/a", "/b", std::string(200, 'm'), 0, "");
  EXPECT_EQ(MakeEngineArgs(typed)[1], "-c" + std::string(300, 'c'));
  EXPECT_EQ(MakeEngineArgs(typed)[4], "-m" + std::string(200, 'm'));
  TTaskRec stored = DefaultTask();
  SetText(stored.Comment, typed.Comment);
  SetText(stored.SyncMask, typed.SyncMask);
  EXPECT_EQ(MakeEngineArgs(stored)[1], "-c" + std::string(250, 'c'));
  EXPECT_EQ(MakeEngineArgs(stored)[4], "-m" + std::string(125, 'm'));
}

// The summary leaves out the comment, source and destination. It also leaves out a "*.*" mask, but
// shows any other, quoted when it is empty or holds a blank. Exclusions are trimmed, and -x
// disappears when only blanks remain.
TEST(EngineCommandLine, ParameterSummaryOfTheListView) {
  EXPECT_EQ(MakeParamSummary(AllFlags(Params("c", "/a", "/b", "*.*", 2, " .avi;.mpeg "))),
            "-p2 -Fsdhcreqtl -x.avi;.mpeg");
  EXPECT_EQ(MakeParamSummary(Params("c", "/a", "/b", "*.*", -1, "  ")), "-p-1 -F");
  // Any other mask is shown, so that a wrong one can be seen in the list.
  struct Case {
    const char* mask;
    const char* summary;
  } masks[] = {
      {"*.doc", "-m*.doc -p0 -F"},
      {"*.DOC", "-m*.DOC -p0 -F"},
      {"*", "-m* -p0 -F"},
      {"", "-m\"\" -p0 -F"},
      {"my *.txt", "-m\"my *.txt\" -p0 -F"},
  };
  for (const Case& c : masks) EXPECT_EQ(MakeParamSummary(Params("c", "/a", "/b", c.mask, 0, "")), c.summary) << c.mask;
}

// Each line names the task by number, then by comment in parentheses if the comment is not empty.
// Start-check results and signal codes such as 137 read as failures with their exit code. Control
// characters in the comment are written as \x escapes, so a comment can never begin a new log
// line. Preview lines add the word preview.
TEST(RunOutcome, LogLineOfEachEnd) {
  struct Case {
    int number;
    std::string comment;
    int result;
    std::string line;
    RunMode mode = RunMode::Real;
  } cases[] = {
      {1, "Documents", kEngineCompleted, "Task 1 (Documents): completed"},
      {2, "Photos", kEngineFailures, "Task 2 (Photos): failed, exit code 1"},
      {3, "Photos", kEngineStartCheck, "Task 3 (Photos): failed, exit code 3"},
      {4, "Мои файлы", kEngineCancelled, "Task 4 (Мои файлы): cancelled"},
      {5, "Docs", kEngineNotStarted, "Task 5 (Docs): the engine could not be started"},
      {6, "killed", 128 + 9, "Task 6 (killed): failed, exit code 137"},
      {7, "", kEngineCompleted, "Task 7: completed"},
      {8, "a\r\n(2020-01-01) 00-00-00 forged\tline", kEngineCompleted,
       "Task 8 (a\\x0D\\x0A(2020-01-01) 00-00-00 forged\\x09line): completed"},
      // A preview's line never reads as a run's.
      {2, "Photos", kEngineCompleted, "Task 2 (Photos): preview completed", RunMode::Preview},
      {3, "Photos", kEngineFailures, "Task 3 (Photos): preview failed, exit code 1", RunMode::Preview},
      {4, "", kEngineCancelled, "Task 4: preview cancelled", RunMode::Preview},
      {5, "Docs", kEngineNotStarted, "Task 5 (Docs): the engine could not be started for the preview",
       RunMode::Preview},
  };
  for (const Case& c : cases) EXPECT_EQ(TaskOutcomeText(c.number, c.comment, c.result, c.mode), c.line) << c.line;
}

// Add returns whether the run may go on. A cancel (result 2) or kEngineNotStarted ends it. A start
// that never happened is not counted as ran. The exit code is 0 when all tasks completed, 1 when
// any failed or could not start, and 2 when cancelled or stopped; 2 outweighs 1.
TEST(RunOutcome, TallyOfARunOfAll) {
  struct Case {
    const char* name;
    int total;
    std::vector<int> results;
    bool lastEndsTheRun;  // every earlier result lets the run go on
    bool stopped;
    int ran, failed, exitCode;
    bool allCompleted;
  } cases[] = {
      {"every task completed", 3, {0, 0, 0}, false, false, 3, 0, 0, true},
      {"empty list", 0, {}, false, false, 0, 0, 0, true},
      {"a failure goes on", 3, {0, 1, 0}, false, false, 3, 1, 1, false},
      {"a failed start check goes on", 2, {3, 0}, false, false, 2, 1, 1, false},
      {"a signal counts as a failure", 2, {0, 137}, false, false, 2, 1, 1, false},
      {"a cancel stops", 3, {0, 2}, true, false, 2, 0, 2, false},
      {"a cancel outweighs a failure", 3, {1, 2}, true, false, 2, 1, 2, false},
      {"no engine stops", 2, {kEngineNotStarted}, true, false, 0, 0, 1, false},
      {"stopped between tasks", 3, {0}, false, true, 1, 0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunAllTally tally;
    tally.total = c.total;
    // Add must return true for every result except the last one in cases marked lastEndsTheRun.
    for (size_t i = 0; i < c.results.size(); ++i)
      EXPECT_EQ(tally.Add(c.results[i]), !(c.lastEndsTheRun && i + 1 == c.results.size())) << i;
    // stopped is set only after all results are added, so ExitCode and AllCompleted must read it
    // when called. For example, total 3 with one completed task and stopped set gives exit code 2.
    tally.stopped = c.stopped;
    EXPECT_EQ(tally.ran, c.ran);
    EXPECT_EQ(tally.failed, c.failed);
    EXPECT_EQ(tally.ExitCode(), c.exitCode);
    EXPECT_EQ(tally.AllCompleted(), c.allCompleted);
  }
}

// Each test gets a fresh temporary tree and a list holding one task. The task's comment imitates
// switches, and its folders contain a blank and non-ASCII letters.
class EngineRun : public ::testing::Test {
 protected:
  // The stand-in engine lives in a folder with a blank in its name; it waits a moment
  // (so a caller that does not wait finds no output), records its arguments one per
  // line and its working folder, and fails with exit code 3, which the caller gets.
  void SetUp() override {
    // The engine folder carries a trailing separator, the form in which RunTask and EngineProgram
    // receive it.
    exeDir_ = tree_.dir("My Tools") + "/";
    out_ = tree_.path("args.txt");
    pwdOut_ = tree_.path("pwd.txt");
    const std::string engine = tree_.file("My Tools/dublora",
                                          "#!/bin/sh\n"
                                          "sleep 0.3\n"
                                          "pwd -P > '" + pwdOut_ + "'\n"
                                          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out_ + "'\n"
                                          "exit 3\n");
    // replace sets exactly these bits, so the owner can execute the script whatever the default
    // mask allowed.
    fs::permissions(engine, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);

    TTaskRec task = DefaultTask();
    SetText(task.Comment, R"(" -d../elsewhere -Fc)");
    SetText(task.Source, tree_.path("src dir"));
    SetText(task.Dest, tree_.path("дест"));
    SetText(task.ExcludeMask, " .tmp; .bak ");
    // Every test uses task index 0, so the test stops at once if the task could not be added.
    ASSERT_TRUE(list_.AddTask(task));
  }

  TempTree tree_;
  TTaskList list_;
  std::string exeDir_, out_, pwdOut_;
};

TEST_F(EngineRun, TheEngineGetsEachValueAsOneArgument) {
  std::vector<std::string> asked;
  // The callback receives the question text and returns true to start. RunTask waits for the
  // engine, so the script's exit code 3 comes back as kEngineStartCheck and the argument file
  // already exists.
  const int result = RunTask(list_, 0, [&](const std::string& text) {
    asked.push_back(text);
    return true;
  }, exeDir_);
  EXPECT_EQ(result, kEngineStartCheck);
  ASSERT_TRUE(fs::exists(out_)) << "RunTask returned before the engine had ended";
  const std::vector<std::string> expected = {
      "SYNC", R"(-c" -d../elsewhere -Fc)", "-s" + tree_.path("src dir"), "-d" + tree_.path("дест"),
      "-m*.*", "-p0", "-Fsdhcr", "-x.tmp; .bak"};
  EXPECT_EQ(Lines(TempTree::read(out_)), expected);
  // pwd -P prints the resolved working folder, so it is compared with the canonical engine folder.
  // The engine must run inside its own folder.
  EXPECT_EQ(Lines(TempTree::read(pwdOut_)), std::vector<std::string>{fs::canonical(exeDir_).string()});
  ASSERT_EQ(asked.size(), 1u);
  // The question is the DoSyncAsk language string, then CRLF, then the stored task's displayed
  // command line.
  EXPECT_EQ(asked[0], LangStr("DoSyncAsk") + "\r\n" + MakeCommandLine(list_.Tasks[0]));
}

TEST_F(EngineRun, APreviewStartsTheEngineWithNAfterItsOwnQuestion) {
  std::vector<std::string> asked;
  const int result = RunTask(
      list_, 0,
      [&](const std::string& text) {
        asked.push_back(text);
        return true;
      },
      exeDir_, nullptr, RunMode::Preview);
  EXPECT_EQ(result, kEngineStartCheck) << "the engine's exit code, as for a run";
  const std::vector<std::string> expected = {
      "SYNC", R"(-c" -d../elsewhere -Fc)", "-s" + tree_.path("src dir"), "-d" + tree_.path("дест"),
      "-m*.*", "-p0", "-Fsdhcrn", "-x.tmp; .bak"};
  EXPECT_EQ(Lines(TempTree::read(out_)), expected);
  ASSERT_EQ(asked.size(), 1u);
  // The preview asks its own question and shows the very command that was started, including "n".
  EXPECT_EQ(asked[0], LangStr("DoPreviewAsk") + "\r\n" + R"(SYNC -c"" -d../elsewhere -Fc" -s")" +
                          tree_.path("src dir") + R"(" -d")" + tree_.path("дест") +
                          R"(" -m*.* -p0 -Fsdhcrn -x.tmp; .bak)")
      << "the text shown is the command started";

  // The argument file is removed, so its absence afterwards proves that a declined preview started
  // nothing.
  fs::remove(out_);
  EXPECT_EQ(RunTask(list_, 0, [](const std::string&) { return false; }, exeDir_, nullptr, RunMode::Preview),
            kEngineNotRun);
  EXPECT_FALSE(fs::exists(out_)) << "declined, nothing starts";
}

TEST_F(EngineRun, NothingStartsWhenDeclinedOrOutOfRange) {
  int asked = 0;
  // Declining asks exactly once and returns kEngineNotRun. Indexes -1, 1 and 1000 fall outside the
  // one-task list and also give kEngineNotRun. The missing output files prove that no engine ran.
  EXPECT_EQ(RunTask(list_, 0, [&](const std::string&) { return ++asked, false; }, exeDir_), kEngineNotRun);
  EXPECT_EQ(asked, 1);
  for (int index : {-1, 1, 1000}) EXPECT_EQ(RunTask(list_, index, nullptr, exeDir_), kEngineNotRun) << index;
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_FALSE(fs::exists(pwdOut_));
}

TEST_F(EngineRun, AnEngineThatCannotStartSaysSo) {
  struct Case {
    const char* name;
    std::string exeDir;
  } cases[] = {
      {"no engine in the folder", tree_.dir("empty") + "/"},
      {"engine not executable", [&] {
         // This script would create the argument file if it ran. With only read and write
         // permission it must not start.
         fs::permissions(tree_.file("plain/dublora", "#!/bin/sh\ntouch '" + out_ + "'\n"),
                         fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
         return tree_.path("plain") + "/";
       }()},
      {"folder missing", tree_.path("nowhere") + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both RunTask and RunProcess, given EngineProgram's path, report kEngineNotStarted, a value
    // kept apart from any exit code the engine returns.
    EXPECT_EQ(RunTask(list_, 0, nullptr, c.exeDir), kEngineNotStarted);
    EXPECT_EQ(RunProcess(EngineProgram(c.exeDir), {"SYNC"}, ""), kEngineNotStarted);
  }
  EXPECT_FALSE(fs::exists(out_));
}

TEST(EngineProcess, ExitCodesComeBackAndThePumpRunsMeanwhile) {
  struct Case {
    const char* script;
    int code;
  } cases[] = {{"exit 0", 0}, {"exit 1", 1}, {"exit 2", 2}, {"exit 3", 3}, {"kill -KILL $$", 128 + 9}};
  // A shell killed by signal 9 is reported as 128 plus the signal number, which is 137, and the
  // tally above counts that as a failure.
  for (const Case& c : cases) EXPECT_EQ(RunProcess("/bin/sh", {"-c", c.script}, ""), c.code) << c.script;

  int pumped = 0;
  // The pump callback keeps being called while the process runs, so a script lasting 0.3 seconds
  // must let it run at least twice.
  EXPECT_EQ(RunProcess("/bin/sh", {"-c", "sleep 0.3; exit 1"}, "", [&] { ++pumped; }), 1);
  EXPECT_GE(pumped, 2) << "the window is served while the engine runs";
}
