// The built engine as a real process, as cron, a systemd timer or the shell starts
// it: no display, a copy of the portable install in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "InstallFixture.h"
#include "platform/Platform.h"

using testutil::TempTree;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

using EngineProcess = testutil::EngineFixture;

}  // namespace

// With the C, S and D flags the destination must end as an exact copy of the source, so the stale
// file there is deleted.
TEST_F(EngineProcess, MirrorsATreeAndLogsTheRunInOrder) {
  t.file("src/a.txt", "alpha");
  t.file("src/sub/b.txt", "beta");
  t.file("dst/stale.txt", "old");
  // Each switch is single-quoted for sh so the path stays inside one word; the logged command line
  // shows the words without those quotes.
  ASSERT_EQ(Engine("SYNC '-s" + src + "' '-d" + dst + "' -Fcsdq"), 0);
  EXPECT_EQ(t.snapshot("dst"), t.snapshot("src"));
  Lines log = Log();
  // At least six lines: the four opening lines checked by index and the three closing ones.
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[0], "Started");
  EXPECT_EQ(log[1], "Command Line: " + install + "/dublora SYNC -s" + src + " -d" + dst + " -Fcsdq");
  EXPECT_EQ(log[2], "Synchronization " + src + " -> " + dst);
  EXPECT_EQ(log[3], "Scaning source...");
  EXPECT_NE(std::find(log.begin(), log.end(), "Delete file " + dst + "/stale.txt"), log.end());
  EXPECT_EQ(log[log.size() - 3], "Completed.");
  EXPECT_EQ(log[log.size() - 2], "Terminated");
  // The log ends with an empty line after "Terminated", which LogLines returns as "".
  EXPECT_EQ(log.back(), "");
}

TEST_F(EngineProcess, ExitCodesTellTheOutcome) {
  t.file("src/a", "a");
  // A broken symlink in the source makes one entry fail, which must give exit code 1 while the
  // other file is still copied.
  fs::create_symlink(t.path("nowhere"), src + "/broken");
  EXPECT_EQ(Engine("SYNC '-s" + src + "' '-d" + dst + "' -Fcq"), 1) << "a file failed";
  Lines log = Log();
  bool found = false;
  for (const std::string& l : log) found |= l.rfind("***Error: (Ingnored): ", 0) == 0;
  EXPECT_TRUE(found);
  EXPECT_EQ(TempTree::read(dst + "/a"), "a") << "and the run went on";

  // SYNC without a source fails the start check with exit code 3.
  EXPECT_EQ(Engine("SYNC"), 3) << "a start check failed";
  log = Log();
  // Third from the end, before "Terminated" and the empty line; the text comes from the shipped
  // Russian language file.
  EXPECT_EQ(log[log.size() - 3], "***Error: (Ingnored): " + Text("ErrorSrcPath"));
}

TEST_F(EngineProcess, UsageWithoutADisplayGoesToStandardOutput) {
  // "/?" is quoted so sh does not expand it as a path pattern.
  EXPECT_EQ(Engine("'/?'"), 0);
  std::string out = TempTree::read(t.path("out"));
  EXPECT_EQ(out.rfind("Dublora v2.1 RC3\r\n", 0), 0u) << out;
  EXPECT_NE(out.find("Example: dublora SYNC"), std::string::npos);
}

TEST_F(EngineProcess, WindowAloneNeedsADisplay) {
  // No arguments asks for the window; without a display that gives exit code 2 and no log at all.
  EXPECT_EQ(Engine(""), 2);
  EXPECT_NE(TempTree::read(t.path("err")).find("display"), std::string::npos);
  EXPECT_FALSE(fs::exists(install + "/dublora.log")) << "nothing was run or logged";
}

TEST_F(EngineProcess, RunWithoutADisplayMakesNoWindow) {
  t.file("src/a.txt", "alpha");
  // The dynamic linker names every library the run loads: a window, even one nobody
  // sees, needs the window toolkit.
  std::string trace = t.dir("trace") + "/libs";
  // LD_DEBUG=files makes the dynamic linker write every library it loads into files named from
  // LD_DEBUG_OUTPUT.
  std::string script = "unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; export LD_DEBUG=files LD_DEBUG_OUTPUT='" +
                       trace + "'; exec '" + install + "/dublora' SYNC '-s" + src + "' '-d" + dst + "' -Fcsdq 2>'" +
                       t.path("err") + "'";
  int64_t pid = platform::StartProcess({"/bin/sh", "-c", script}, t.root());
  EXPECT_EQ(platform::WaitProcess(pid, nullptr), 0) << TempTree::read(t.path("err"));
  EXPECT_EQ(TempTree::read(dst + "/a.txt"), "alpha");
  std::string loaded;
  // The linker may write one file per process, so every file in the folder is read together.
  for (auto& e : fs::directory_iterator(t.path("trace"))) loaded += TempTree::read(e.path().string());
  ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "the trace works";
  EXPECT_EQ(loaded.find("libQt6"), std::string::npos) << "no part of the window toolkit was loaded";
}

TEST_F(EngineProcess, WithADisplayTheWindowProgramTakesOver) {
  CopyInstall({"dublora-windows"});
  t.file("src/a.txt", "alpha");
  auto run = [&] {
    // The offscreen platform stands in for a display here, so the engine passes the job on to
    // dublora-windows, which must still log the words the engine was started with.
    std::string script = "unset DISPLAY WAYLAND_DISPLAY; export QT_QPA_PLATFORM=offscreen; exec '" + install +
                         "/dublora' SYNC '-s" + src + "' '-d" + dst + "' -Fcsdq >'" + t.path("out") + "' 2>'" +
                         t.path("err") + "'";
    return platform::WaitProcess(platform::StartProcess({"/bin/sh", "-c", script}, t.root()), nullptr);
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(TempTree::read(dst + "/a.txt"), "alpha");
  Lines log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], "Command Line: " + install + "/dublora SYNC -s" + src + " -d" + dst + " -Fcsdq")
      << "the window program keeps the words it was started with";

  // Without its window program the job is still done, and standard error says why.
  fs::remove(install + "/dublora-windows");
  fs::remove_all(dst);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(TempTree::read(dst + "/a.txt"), "alpha");
  EXPECT_NE(TempTree::read(t.path("err")).find("dublora-windows"), std::string::npos);
}

TEST_F(EngineProcess, ReadOnlyInstallSendsTheLogToTheStateFolder) {
  t.file("src/a.txt", "alpha");
  GiveTreeToUser();
  // An installed copy the user may not write, as under /opt.
  fs::permissions(install, fs::perms(0555));
  // The install is made read-only just before the run and writable again right after, so the test
  // and the TempTree cleanup can still change it.
  int code = RunInstalledAsUser("dublora", "SYNC '-s" + src + "' '-d" + dst + "' -Fcsdq");
  fs::permissions(install, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(TempTree::read(dst + "/a.txt"), "alpha");
  const std::string moved = t.path(".local/state/dublora/dublora.log");  // HOME is the test's folder
  // A user who could still write the read-only install makes the check meaningless, so the test is
  // skipped then.
  if (geteuid() != 0 && fs::exists(install + "/dublora.log")) GTEST_SKIP() << "this user may write anywhere";
  std::vector<std::string> log = testutil::LogLines(moved);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "Started");
  EXPECT_FALSE(fs::exists(install + "/dublora.log"));
  EXPECT_NE(TempTree::read(t.path("err")).find(moved), std::string::npos) << "standard error says where it went";

  // Once the log is there, later runs (a nightly cron job) say nothing more.
  fs::permissions(install, fs::perms(0555));
  code = RunInstalledAsUser("dublora", "SYNC '-s" + src + "' '-d" + dst + "' -Fcsdq");
  fs::permissions(install, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(code, 0);
  // A second run to the same log writes nothing to standard error, and the log grows.
  EXPECT_EQ(TempTree::read(t.path("err")), "");
  EXPECT_GT(testutil::LogLines(moved).size(), log.size());
}

// The user's config.ini is read first; a Language entry there wins, and one outside [Main] is not
// used, so the Russian config.ini beside the programs applies.
TEST_F(EngineProcess, AnInstalledCopySpeaksTheUsersLanguage) {
  // The programs' folder as under /opt: its config.ini names Russian and is not the
  // user's to write; the user's own config.ini is read before it.
  GiveTreeToUser();
  fs::permissions(install + "/config.ini", fs::perms(0444));
  fs::permissions(install, fs::perms(0555));
  const auto installed = t.snapshot("install");
  struct Case {
    const char* name;
    const char* userConfig;
    const char* language;
  } cases[] = {
      {"the user's choice", "[Main]\nLanguage=english\n", "english"},
      {"none of the user's: the one beside the programs", "[Other]\nLanguage=english\n", "russian"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.file(".config/dublora/config.ini", c.userConfig);  // HOME is the test's folder
    // SYNC alone fails its start check with exit code 3 and logs a translated message, which shows
    // the language in use.
    EXPECT_EQ(RunInstalledAsUser("dublora", "SYNC"), 3) << "a start check failed";
    Lines log = testutil::LogLines(t.path(".local/state/dublora/dublora.log"));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], "***Error: (Ingnored): " + Text("ErrorSrcPath", c.language));
  }
  // Comparing snapshots proves nothing was written into the read-only install.
  EXPECT_EQ(t.snapshot("install"), installed) << "nothing written beside the programs";
  fs::permissions(install, fs::perms::owner_all, fs::perm_options::add);
}

// Each environment names a display that cannot be used; the engine must still run the job on its
// own and exit with 0.
TEST_F(EngineProcess, NoUsableDisplayMeansARunWithoutWindows) {
  t.file("src/a.txt", "alpha");
  struct Case {
    const char* name;
    std::string env;
  } cases[] = {
      {"a stale DISPLAY", "DISPLAY=:77"},
      {"the X platform asked for with no display", "QT_QPA_PLATFORM=xcb"},
      {"Wayland asked for with no display", "QT_QPA_PLATFORM=wayland"},
      {"a Wayland display that is gone", "WAYLAND_DISPLAY=wayland-77 QT_QPA_PLATFORM=wayland"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dst);
    std::string script = "unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; export " + c.env + "; exec '" + install +
                         "/dublora' SYNC '-s" + src + "' '-d" + dst + "' -Fcsdq 2>'" + t.path("err") + "'";
    EXPECT_EQ(platform::WaitProcess(platform::StartProcess({"/bin/sh", "-c", script}, t.root()), nullptr), 0)
        << TempTree::read(t.path("err"));
    EXPECT_EQ(TempTree::read(dst + "/a.txt"), "alpha");
  }
}

TEST_F(EngineProcess, StartUpReadsOnlyRegularFiles) {
  t.file("src/a.txt", "alpha");
  // A pipe in the place of the settings or of the language file would hang the start.
  fs::remove(install + "/config.ini");
  // Opening a FIFO for reading blocks until a writer appears, so the engine has to skip files that
  // are not regular.
  ASSERT_EQ(mkfifo((install + "/config.ini").c_str(), 0644), 0);
  EXPECT_EQ(Engine("SYNC '-s" + src + "' '-d" + dst + "' -Fcsdq"), 0);
  fs::remove(install + "/config.ini");
  // A valid config naming English, so the engine now reads the English language file, which is
  // replaced by a FIFO below.
  t.file("install/config.ini", "[Main]\nLanguage=english\n");
  fs::remove(install + "/Languages/english");
  ASSERT_EQ(mkfifo((install + "/Languages/english").c_str(), 0644), 0);
  fs::remove_all(dst);
  EXPECT_EQ(Engine("SYNC '-s" + src + "' '-d" + dst + "' -Fcsdq"), 0);
  EXPECT_EQ(TempTree::read(dst + "/a.txt"), "alpha");
}
