#include "InstallFixture.h"

#include <cstdlib>
#include <filesystem>

#include "common/MyLanguage.h"
#include "platform/Platform.h"

namespace testutil {

namespace fs = std::filesystem;

std::vector<std::string> LogLines(const std::string& file) {
  constexpr size_t kStamp = 22;  // "(yyyy-mm-dd) hh-nn-ss "
  std::string text = TempTree::read(file);
  std::vector<std::string> lines;
  size_t pos = 0, end;
  while ((end = text.find("\r\n", pos)) != std::string::npos) {
    size_t length = end - pos;
    lines.push_back(length >= kStamp ? text.substr(pos + kStamp, length - kStamp) : text.substr(pos, length));
    pos = end + 2;
  }
  return lines;
}

void InstallFixture::CopyInstall(std::initializer_list<const char*> items) {
  const char* dist = std::getenv("DUBLORA_DIST_DIR");
  ASSERT_NE(dist, nullptr);
  install = t.dir("install");
  for (const char* item : items) fs::copy(fs::path(dist) / item, fs::path(install) / item, fs::copy_options::recursive);
}

int InstallFixture::RunInstalled(const std::string& program, const std::string& args) {
  std::string script = "unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; exec '" + install + "/" + program + "' " +
                       args + " >'" + t.path("out") + "' 2>'" + t.path("err") + "'";
  int64_t pid = platform::StartProcess({"/bin/sh", "-c", script}, t.root());
  return platform::WaitProcess(pid, nullptr);
}

std::string InstallFixture::Text(const std::string& key) const {
  dublora::IniTable table;
  table.Load(install + "/Languages/russian");
  return table.Read("Strings", key, key);
}

}  // namespace testutil
