// Where the settings live, how one is changed in an INI file, and which languages
// the menu offers.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "TempTree.h"
#include "common/MyLanguage.h"
#include "common/Settings.h"
#include "platform/Platform.h"

using namespace dublora;
using testutil::TempTree;
namespace fs = std::filesystem;

namespace {

// Runs `act` in a child process as the ordinary user 65534 when the tests run as root
// (whom no permission stops), else in this process; gives what `act` gave.
bool AsOrdinaryUser(const std::function<bool()>& act) {
  // Without root, permission checks already apply, so act runs in this process.
  if (geteuid() != 0) return act();
  // The drop to user 65534 happens only in the forked child, so the test process keeps root for
  // everything after.
  pid_t pid = fork();
  if (pid == 0) {
    // setgroups and setgid come before setuid. Once the user id is dropped, the process may no
    // longer change its groups.
    bool dropped = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
    // _exit leaves the child without running atexit handlers or test teardown. Status 2 marks a
    // failed drop, kept apart from act's 0 or 1.
    _exit(dropped ? (act() ? 0 : 1) : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Only a normal exit with status 0 counts as act returning true. Status 2, or a crash, also
  // fails this expectation.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become the ordinary user";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Looks only at the names directly in dir, not below it. True if any name contains ".tmp".
bool HasTempFile(const std::string& dir) {
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(Settings, WhereTheyAreReadAndWritten) {
  // The programs' folder holds "Language=beside"; the user's file, where there is
  // one, says what each case gives it.
  struct Case {
    const char* name;
    bool besideWritable;
    const char* xdg;       // XDG_CONFIG_HOME: "@" stands for the test's folder
    const char* userText;  // the user's config.ini; nullptr: none
    const char* read;      // the language read
    const char* written;   // the file saved to, below the test's folder
  } cases[] = {
      {"portable: beside only, the user's file ignored", true, "", "[Main]\nLanguage=user\n", "beside",
       "exe/config.ini"},
      {"installed: the user's file first", false, "", "[Main]\nLanguage=user\n", "user",
       "home/.config/dublora/config.ini"},
      {"installed: a key missing there falls back beside", false, "", "[Main]\nTheme=dark\n", "beside",
       "home/.config/dublora/config.ini"},
      {"installed: no user's file falls back beside", false, "", nullptr, "beside", "home/.config/dublora/config.ini"},
      {"installed: an empty value is a value", false, "", "[Main]\nLanguage=\n", "", "home/.config/dublora/config.ini"},
      {"XDG_CONFIG_HOME absolute", false, "@/cfg", "[Main]\nLanguage=user\n", "user", "cfg/dublora/config.ini"},
      {"XDG_CONFIG_HOME relative: ignored", false, "cfg", "[Main]\nLanguage=user\n", "user",
       "home/.config/dublora/config.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    t.file("exe/config.ini", "[Main]\nLanguage=beside\n");
    // "@" becomes the tree's root, so "@/cfg" turns into an absolute path inside the tree while
    // "cfg" stays relative.
    std::string xdg = c.xdg;
    if (xdg.rfind("@", 0) == 0) xdg = t.root() + xdg.substr(1);
    // The user's path is found first so the case can create that file. Its text is written
    // relative to the tree root, hence the substr past the root and its separator.
    const std::string user = UserConfigFile(xdg, t.path("home"));
    if (c.userText) t.file(user.substr(t.root().size() + 1), c.userText);
    // With besideWritable true, the file beside the programs is both read and written and the
    // user's file is ignored. With it false, the user's file is read first, the one beside is read
    // after it, and the user's file is written.
    SettingsFiles files = SettingsFilesFor(t.path("exe") + "/", c.besideWritable, user);
    // "russian" comes back only when no file has the key at all. An empty value, once found, is
    // returned as it is.
    EXPECT_EQ(ReadSetting(files, "Main", "Language", "russian"), c.read);
    EXPECT_EQ(files.write, t.path(c.written));
  }
  TempTree bare;
  SettingsFiles none = SettingsFilesFor(bare.path("exe/"), false, bare.path("user.ini"));
  EXPECT_EQ(ReadSetting(none, "Main", "Language", "russian"), "russian") << "no file at all: the default";
}

TEST(Settings, UnwritableBesideMeansTheUsersFile) {
  TempTree t;
  // Even root may not write a folder where config.ini should be.
  t.dir("exe/config.ini");
  // XDG_CONFIG_HOME is changed only around the call, then restored, or removed if it was empty.
  // Later tests therefore see the environment they started with.
  const std::string outer = platform::GetEnv("XDG_CONFIG_HOME");
  setenv("XDG_CONFIG_HOME", t.path("cfg").c_str(), 1);
  // This overload judges writability itself. A folder named config.ini cannot be written, so the
  // user's file becomes the write target and is read before the one beside.
  SettingsFiles files = SettingsFilesFor(t.path("exe") + "/");
  outer.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", outer.c_str(), 1);
  EXPECT_EQ(files.write, t.path("cfg/dublora/config.ini"));
  EXPECT_EQ(files.read, (std::vector<std::string>{t.path("cfg/dublora/config.ini"), t.path("exe/config.ini")}));
}

TEST(SetIniText, ChangesOnlyTheOneValue) {
  struct Case {
    const char* name;
    // before is the input text and after is the exact expected output, byte for byte, line ends
    // and byte-order mark included.
    std::string before, after;
  } cases[] = {
      {"value replaced, everything else kept",
       "; settings\n[Other]\nLanguage=not this one\n\n[Main]\n  language =  russian\nTheme=dark\n",
       "; settings\n[Other]\nLanguage=not this one\n\n[Main]\n  language =  english\nTheme=dark\n"},
      {"CR LF kept", "[Main]\r\nLanguage=russian\r\nTheme=dark\r\n", "[Main]\r\nLanguage=english\r\nTheme=dark\r\n"},
      {"empty value filled", "[Main]\nLanguage=\n", "[Main]\nLanguage=english\n"},
      {"key added after the section's last entry, with its line ends",
       "[Main]\r\nTheme=dark\r\n; note\r\n\r\n[Next]\r\nA=b\r\n",
       "[Main]\r\nTheme=dark\r\nLanguage=english\r\n; note\r\n\r\n[Next]\r\nA=b\r\n"},
      {"key added to an empty section", "[main]\n[Next]\n", "[main]\nLanguage=english\n[Next]\n"},
      {"section added at the end", "; settings\n[Other]\nA=1\n",
       "; settings\n[Other]\nA=1\n[Main]\nLanguage=english\n"},
      {"a last line without its end", "[Main]\nTheme=dark", "[Main]\nTheme=dark\nLanguage=english\n"},
      {"empty file", "", "[Main]\nLanguage=english\n"},
      {"the first entry is the one read, in a second block of the section",
       "[Main]\nA=1\n[X]\n[ MAIN ]\nLanguage=russian\nlanguage=other\n",
       "[Main]\nA=1\n[X]\n[ MAIN ]\nLanguage=english\nlanguage=other\n"},
      {"comments and lines before any section are no entries", "Language=russian\n[Main]\n;Language=russian\n",
       "Language=russian\n[Main]\nLanguage=english\n;Language=russian\n"},
      {"byte-order mark", "\xEF\xBB\xBF[Main]\r\nLanguage=russian\r\n", "\xEF\xBB\xBF[Main]\r\nLanguage=english\r\n"},
      {"a mark alone", "\xEF\xBB\xBF", "\xEF\xBB\xBF[Main]\nLanguage=english\n"},
      {"code page 1251 bytes pass through", "[\xCC\xE5\xED\xFE]\nA=\xC0\n[Main]\nLanguage=russian\n",
       "[\xCC\xE5\xED\xFE]\nA=\xC0\n[Main]\nLanguage=english\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetIniText works on text alone. Reading the result back checks that the section it matched
    // without regard to case or spaces, such as "[main]" or "[ MAIN ]", is the one the reader
    // uses.
    const std::string after = SetIniText(c.before, "Main", "Language", "english");
    EXPECT_EQ(after, c.after);
    IniTable read;
    // The result is passed through platform::DecodeText before parsing, so the byte-order-mark and
    // 1251 cases are read back through the same decoding.
    read.Parse(platform::DecodeText(after));
    EXPECT_EQ(read.Read("Main", "Language", ""), "english") << "the reader finds what was written";
  }
}

// Each test gets a fresh temporary tree and an error string that WriteIniString fills when it
// fails.
class WriteIni : public ::testing::Test {
 protected:
  TempTree t;
  std::string error;
};

TEST_F(WriteIni, ReplacesTheFileWholeKeepingItsPermissions) {
  const std::string file = t.file("cfg/config.ini", "; mine\r\n[Main]\r\nLanguage=russian\r\n");
  // 0640 differs from the 0644 a new file gets, so finding it again shows the replacement took
  // over the old mode.
  fs::permissions(file, fs::perms(0640));
  ASSERT_TRUE(WriteIniString(file, "Main", "Language", "english", error)) << error;
  EXPECT_EQ(TempTree::read(file), "; mine\r\n[Main]\r\nLanguage=english\r\n");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
  EXPECT_FALSE(HasTempFile(t.path("cfg")));

  // Missing file and folders are made; a new file is readable by all.
  const std::string fresh = t.path("new/deeper/config.ini");
  ASSERT_TRUE(WriteIniString(fresh, "Main", "Language", "english", error)) << error;
  EXPECT_EQ(TempTree::read(fresh), "[Main]\nLanguage=english\n");
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0644));

  // A settings file kept elsewhere and linked in stays linked.
  const std::string kept = t.file("dotfiles/dublora.ini", "[Main]\nLanguage=russian\n");
  // The path written to is a link into another folder. The link must survive, and the new text
  // must land in the file it points to.
  fs::create_symlink(kept, t.path("cfg/linked.ini"));
  ASSERT_TRUE(WriteIniString(t.path("cfg/linked.ini"), "Main", "Language", "english", error)) << error;
  EXPECT_TRUE(fs::is_symlink(t.path("cfg/linked.ini")));
  EXPECT_EQ(TempTree::read(kept), "[Main]\nLanguage=english\n");
}

TEST_F(WriteIni, AFailureLeavesEverythingAsItWas) {
  struct Case {
    const char* name;
    std::string file, value;
    // sizeCap caps the size of any file written during the call. -1 leaves the limit alone.
    int64_t sizeCap;
  } cases[] = {
      {"a folder in the file's place", t.dir("tree/folder.ini"), "english", -1},
      {"a file in the folder's place", t.path("tree/plain/config.ini"), "english", -1},
      {"the disk fills while the new text is written", t.path("tree/config.ini"), std::string(200, 'x'), 100},
      {"a value that would make a second line", t.path("tree/config.ini"), "english\n[Main]", -1},
  };
  // These files are made after the cases are built. The first case's t.dir makes its folder at
  // once, while the other paths only name files.
  t.file("tree/plain", "not a folder");
  t.file("tree/config.ini", "[Main]\nLanguage=russian\n");
  // One snapshot serves every case, so a case that changed the tree would also make each later
  // case fail.
  const auto before = t.snapshot("tree");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old limit is kept and put back straight after the call, so later cases and tests write
    // without the cap. 200 bytes of value cannot fit under a cap of 100.
    const int64_t oldCap = c.sizeCap >= 0 ? platform::SetFileSizeLimit(c.sizeCap) : 0;
    const bool written = WriteIniString(c.file, "Main", "Language", c.value, error);
    if (c.sizeCap >= 0) platform::SetFileSizeLimit(oldCap);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(t.snapshot("tree"), before) << "nothing changed, no temporary file left";
  }
}

TEST_F(WriteIni, AnOrdinaryUserCannotWriteAFolderThatIsNotTheirs) {
  // The installed case: a settings file and folder of root's, read-only for others.
  const std::string file = t.file("opt/config.ini", "[Main]\nLanguage=russian\n");
  // The tree root at 0755 lets the ordinary user reach opt. opt at 0555 and the file at 0444
  // forbid both writing in place and making a new file beside it.
  fs::permissions(t.root(), fs::perms(0755));
  fs::permissions(file, fs::perms(0444));
  fs::permissions(t.path("opt"), fs::perms(0555));
  std::string seen;
  // A false result also comes when the drop to the ordinary user fails; AsOrdinaryUser then fails
  // its own check.
  EXPECT_FALSE(AsOrdinaryUser([&] { return WriteIniString(file, "Main", "Language", "english", seen); }));
  // Write permission on opt is given back so its contents can be removed afterwards.
  fs::permissions(t.path("opt"), fs::perms(0755));
  EXPECT_EQ(TempTree::read(file), "[Main]\nLanguage=russian\n");
  EXPECT_FALSE(HasTempFile(t.path("opt")));
}

TEST(ListLanguages, EveryLanguageFileByItsOwnName) {
  TempTree t;
  t.file("Languages/russian", "[Strings]\r\nLanguageName=\xD0\xF3\xF1\xF1\xEA\xE8\xE9\r\n");  // code page 1251
  t.file("Languages/english", "[Strings]\nLanguageName=English\n");
  t.file("Languages/klingon", "[Strings]\nCopying=...\n");
  t.file("Languages/.english.swp", "[Strings]\nLanguageName=Backup\n");
  t.dir("Languages/folder");
  fs::create_symlink(t.path("Languages/english"), t.path("Languages/linked"));
  fs::create_symlink(t.path("nowhere"), t.path("Languages/broken"));
  ASSERT_EQ(mkfifo(t.path("Languages/pipe").c_str(), 0644), 0);
  std::vector<std::string> shown;
  // Each language is shown as its file name and its LanguageName, and the expected list is in
  // file-name order.
  for (const LanguageFile& l : ListLanguages(t.root() + "/")) shown.push_back(l.file + ":" + l.name);
  // klingon has no LanguageName, so it is shown by its file name. The dot-file, the folder, the
  // broken link and the pipe are left out. The working link is listed under its own name with its
  // target's LanguageName.
  EXPECT_EQ(shown,
            (std::vector<std::string>{"english:English", "klingon:klingon", "linked:English", "russian:Русский"}));
  TempTree bare;
  EXPECT_TRUE(ListLanguages(bare.root() + "/").empty()) << "no Languages folder";
}
