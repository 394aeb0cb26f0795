#include "common/Settings.h"

#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/TextUtils.h"
#include "platform/Platform.h"

namespace dublora {

std::string UserConfigFile(const std::string& xdgConfigHome, const std::string& home) {
  return AddSlash(XdgBaseFolder(xdgConfigHome, home, ".config")) + "dublora/config.ini";
}

std::string UserConfigFile() { return UserConfigFile(platform::GetEnv("XDG_CONFIG_HOME"), platform::GetEnv("HOME")); }

SettingsFiles SettingsFilesFor(const std::string& exeDir, bool besideWritable, const std::string& userFile) {
  const std::string beside = AddSlash(exeDir) + "config.ini";
  if (besideWritable) return {{beside}, beside};
  return {{userFile, beside}, userFile};
}

SettingsFiles SettingsFilesFor(const std::string& exeDir) {
  return SettingsFilesFor(exeDir, platform::CanWriteFile(AddSlash(exeDir) + "config.ini"), UserConfigFile());
}

std::string ReadSetting(const SettingsFiles& files, const std::string& section, const std::string& key,
                        const std::string& def) {
  // No file can hold a NUL in a value: the text ends there when it is read.
  static const std::string kMissing(1, '\0');
  for (const std::string& file : files.read) {
    std::string value = ReadIniString(file, section, key, kMissing);
    if (value != kMissing) return value;
  }
  return def;
}

// ---------------------------------------------------------------------------

namespace {

constexpr const char kBom[] = "\xEF\xBB\xBF";

struct Line {
  size_t begin;  // first byte (after a byte-order mark on the first line)
  size_t end;    // end of the text, before CR LF or LF
  size_t next;   // first byte of the next line
};

// Lines as IniTable sees them: split at LF, a CR just before it counted with the end.
std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t pos = text.rfind(kBom, 0) == 0 ? sizeof kBom - 1 : 0;
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    Line l{pos, lf == std::string::npos ? text.size() : lf, lf == std::string::npos ? text.size() : lf + 1};
    if (lf != std::string::npos && l.end > l.begin && text[l.end - 1] == '\r') --l.end;
    lines.push_back(l);
    pos = l.next;
  }
  return lines;
}

bool SameName(const std::string& a, const std::string& b) { return platform::ToLower(a) == platform::ToLower(b); }

// Reads what is left of an open file.
bool ReadAll(platform::FileHandle h, std::string& out) {
  char buf[65536];
  int64_t n;
  while ((n = platform::ReadFile(h, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return n == 0;
}

}  // namespace

std::string SetIniText(const std::string& text, const std::string& section, const std::string& key,
                       const std::string& value) {
  const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  bool inSection = false;
  int blocksSeen = 0;
  size_t insertAt = std::string::npos;  // after the last entry of the section's first block
  for (const Line& l : SplitLines(text)) {
    const std::string line = TrimText(text.substr(l.begin, l.end - l.begin));
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      inSection = SameName(TrimText(line.substr(1, line.size() - 2)), section);
      if (inSection && ++blocksSeen == 1) insertAt = l.next;
      continue;
    }
    const size_t eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    if (SameName(TrimText(line.substr(0, eq)), key)) {
      // The value starts after the blanks that follow "="; whatever stood before it
      // (the key as it was spelt, its indentation) stays.
      size_t at = text.find('=', l.begin) + 1;
      while (at < l.end && (text[at] == ' ' || text[at] == '\t')) ++at;
      return text.substr(0, at) + value + text.substr(l.end);
    }
    if (blocksSeen == 1) insertAt = l.next;
  }
  const std::string entry = key + "=" + value + eol;
  // The line that comes before the new text may be the file's last, without an end.
  auto endOfPrevious = [&](size_t at) {
    return at > 0 && text[at - 1] != '\n' && text.compare(0, at, kBom) != 0 ? eol : std::string();
  };
  if (insertAt != std::string::npos)
    return text.substr(0, insertAt) + endOfPrevious(insertAt) + entry + text.substr(insertAt);
  return text + endOfPrevious(text.size()) + "[" + section + "]" + eol + entry;
}

bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value, std::string& error) {
  error.clear();
  if (value.find_first_of("\r\n") != std::string::npos) {
    error = "the value holds a line break";
    return false;
  }
  // A settings file kept elsewhere and linked here stays linked: its target is
  // replaced, not the link.
  std::string target = file;
  if (platform::IsLink(file) && (target = platform::RealPath(file)).empty()) {
    error = platform::LastErrorText();
    return false;
  }
  const size_t slash = target.rfind(platform::kSeparator);
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);

  std::string old;
  platform::FileInfo info;
  const bool existed = platform::GetAttr(target) != platform::kInvalidAttr;
  if (existed) {
    platform::FileHandle in = platform::OpenRead(target, &info);
    bool read = in != platform::kInvalidHandle && ReadAll(in, old);
    if (!read) error = platform::LastErrorText();
    platform::CloseFile(in);
    if (!read) return false;
  } else if (!ForceDirs(dir)) {
    error = "cannot make the folder " + dir + ": " + platform::LastErrorText();
    return false;
  }
  const std::string text = SetIniText(old, section, key, value);
  if (existed && text == old) return true;

  std::string temp;
  platform::FileHandle out = platform::CreateTempFile(dir, "." + name + "-", ".tmp", temp);
  if (out == platform::kInvalidHandle) {
    error = platform::LastErrorText();
    return false;
  }
  const auto size = static_cast<int64_t>(text.size());
  bool ok = platform::WriteFile(out, text.data(), size) == size;
  // The new file takes the old one's place, so it takes its owner and permissions
  // too; a new one is readable by all, like the rest of a portable folder.
  if (ok && existed) platform::KeepOwner(out, info);
  const uint32_t mode = existed ? info.mode & 07777u : 0644u;
  if (ok && mode != 0) ok = platform::SetHandleAttr(out, mode << 16);
  if (ok) ok = platform::FlushFile(out);
  if (!ok) error = platform::LastErrorText();
  if (!platform::CloseFile(out) && ok) {
    ok = false;
    error = platform::LastErrorText();
  }
  if (ok && !platform::RenameReplace(temp, target)) {
    ok = false;
    error = platform::LastErrorText();
  }
  if (!ok) platform::DeleteFile(temp);
  return ok;
}

bool SaveLanguage(const std::string& exeDir, const std::string& language, std::string& error) {
  const SettingsFiles files = SettingsFilesFor(exeDir);
  if (WriteIniString(files.write, "Main", "Language", language, error)) return true;
  error = files.write + ": " + error;
  return false;
}

}  // namespace dublora
