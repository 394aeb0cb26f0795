/*
 * Builds and runs the shell command lines that start an installed program the way an unattended
 * scheduler would. CopyInstall fills t/install from DUBLORA_DIST_DIR, and Script wraps a program
 * call in /bin/sh with the display variables cleared, HOME pointed at the temporary tree and
 * output sent to t/out and t/err. The Run and Start methods hand that script to the platform's
 * process calls. treeGiven_ makes the change of owner to user 65534 happen once, before the first
 * run as that user.
 */
#include "InstallFixture.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "common/MyLanguage.h"
#include "platform/Platform.h"

namespace testutil {

namespace fs = std::filesystem;

std::vector<std::string> LogLines(const std::string& file) {
  // The stamp is 22 characters including its trailing blank; a line shorter than that is kept
  // whole, so an empty line comes back as "".
  constexpr size_t kStamp = 22;  // "(yyyy-mm-dd) hh-nn-ss "
  std::string text = TempTree::read(file);
  std::vector<std::string> lines;
  size_t pos = 0, end;
  // Only text ended by CRLF counts as a line: anything after the last CRLF is not returned, and
  // text without any CRLF gives no lines.
  while ((end = text.find("\r\n", pos)) != std::string::npos) {
    size_t length = end - pos;
    lines.push_back(length >= kStamp ? text.substr(pos + kStamp, length - kStamp) : text.substr(pos, length));
    pos = end + 2;
  }
  return lines;
}

void InstallFixture::CopyInstall(std::initializer_list<const char*> items) {
  const char* dist = std::getenv("DUBLORA_DIST_DIR");
  // ASSERT_NE returns from this void method when the variable is missing, leaving install empty.
  ASSERT_NE(dist, nullptr);
  install = t.dir("install");
  for (const char* item : items) fs::copy(fs::path(dist) / item, fs::path(install) / item, fs::copy_options::recursive);
}

std::string InstallFixture::Script(const std::string& program, const std::string& args, bool asUser) {
  std::string drop;
  // Dropping to uid and gid 65534 is only done when the tests run as root; otherwise the program
  // runs as the current user.
  if (asUser && geteuid() == 0) {
    if (!treeGiven_) GiveTreeToUser();
    drop = "setpriv --reuid=65534 --regid=65534 --clear-groups -- ";
  }
  // The user's folders follow HOME, whatever the environment the tests run in says.
  return "unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_STATE_HOME; export HOME='" + t.root() +
         "' XDG_DATA_HOME='" + t.path("share") + "'; exec " + drop + "'" + install + "/" + program + "' " + args +
         " >'" + t.path("out") + "' 2>'" + t.path("err") + "'";
}

void InstallFixture::GiveTreeToUser() {
  treeGiven_ = true;
  if (geteuid() != 0) return;
  std::string cmd = "chown -R 65534:65534 '" + t.root() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

int InstallFixture::RunInstalled(const std::string& program, const std::string& args) {
  return platform::WaitProcess(StartInstalled(program, args), nullptr);
}

int InstallFixture::RunInstalledAsUser(const std::string& program, const std::string& args) {
  int64_t pid = platform::StartProcess({"/bin/sh", "-c", Script(program, args, true)}, t.root());
  return platform::WaitProcess(pid, nullptr);
}

int64_t InstallFixture::StartInstalled(const std::string& program, const std::string& args) {
  return platform::StartProcess({"/bin/sh", "-c", Script(program, args, false)}, t.root());
}

// Reads the key from the language file's Strings section; a missing key gives the key itself.
std::string InstallFixture::Text(const std::string& key, const std::string& language) const {
  dublora::IniTable table;
  table.Load(install + "/Languages/" + language);
  return table.Read("Strings", key, key);
}

}  // namespace testutil
