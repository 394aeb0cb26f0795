/*
 * Reads INI text into case-insensitive tables, converts the "/n" escape of language texts, and
 * keeps one process-wide language table. LangSetFile fixes the path and drops any table. LangTable
 * loads the table lazily under a mutex and publishes it through an atomic pointer, so later
 * lookups skip the lock; LangStr, LangLoadError and LangName all go through this state.
 * LangInitFromConfig takes the language name from the settings files, and ListLanguages loads
 * every file of the Languages folder to read the name it gives its language.
 */
#include "common/MyLanguage.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "common/MyFilesLite.h"
#include "common/Settings.h"
#include "common/TextUtils.h"
#include "platform/Platform.h"

namespace dublora {

namespace {

// Only a regular file is read: a pipe or a device put in the place of config.ini or
// a language file would hang the start-up.
bool ReadWholeFile(const std::string& path, std::string& out) {
  // Reads in 64 KiB blocks until ReadFile gives 0 (end) or a negative count (error). Only the end
  // counts as success, though `out` keeps whatever was read.
  platform::FileHandle h = platform::OpenRead(path);
  if (h == platform::kInvalidHandle) return false;
  out.clear();
  char buf[65536];
  int64_t n;
  while ((n = platform::ReadFile(h, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  platform::CloseFile(h);
  return n == 0;
}

}  // namespace

// ---------------------------------------------------------------------------

bool IniTable::Load(const std::string& path) {
  // Cleared first, so a failed load leaves an empty table.
  sections_.clear();
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  Parse(platform::DecodeText(bytes));
  return true;
}

void IniTable::Parse(const std::string& text) {
  sections_.clear();
  Section* current = nullptr;
  size_t pos = 0;
  // The <= test gives the last line a turn even without a final LF. A text ending in LF yields one
  // extra empty line, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = TrimText(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      // operator[] returns an existing section, so a repeated "[name]" adds to the same one.
      current = &sections_[platform::ToLower(TrimText(line.substr(1, line.size() - 2)))];
      continue;
    }
    if (!current) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // emplace leaves an existing key untouched, so the first entry wins.
    current->emplace(platform::ToLower(TrimText(line.substr(0, eq))), TrimText(line.substr(eq + 1)));
  }
}

std::string IniTable::Read(const std::string& section, const std::string& key, const std::string& def) const {
  auto s = sections_.find(platform::ToLower(section));
  if (s == sections_.end()) return def;
  auto k = s->second.find(platform::ToLower(key));
  return k == s->second.end() ? def : k->second;
}

bool IniTable::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // A one-NUL default tells a missing key apart from any value the file could hold, so only a
  // missing or non-numeric value gives `def`.
  static const std::string kMissing(1, '\0');
  std::string v = Read(section, key, kMissing);
  int32_t n;
  if (v == kMissing || !TryStrToInt(v, n)) return def;
  return n != 0;
}

std::string ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def) {
  IniTable t;
  if (!t.Load(file)) return def;
  // When the file loads but the key is missing, the default also passes through the cut. When the
  // file cannot be loaded, `def` comes back as given.
  return CutUtf8Bytes(t.Read(section, key, def), 1023);
}

std::string Unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "/" not followed by "n" is copied as is: "a/nb" becomes "a", CR LF, "b".
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the CR LF pair is escaped; a lone LF or CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "/n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// The table is loaded once, completely, under a lock; afterwards it is only read, so
// lookups from the GUI thread and the worker need no lock of their own.

namespace {

struct LanguageState {
  std::mutex lock;
  std::string path;
  std::unique_ptr<IniTable> table;
  std::string error;
  // Non-null only once `table` has been fully loaded; LangTable's fast path reads it without the
  // lock.
  std::atomic<const IniTable*> loaded{nullptr};
};

LanguageState& Lang() {
  static LanguageState state;
  return state;
}

}  // namespace

void LangSetFile(const std::string& path) {
  LanguageState& s = Lang();
  std::lock_guard<std::mutex> guard(s.lock);
  s.path = path;
  // Cleared so that the next LangTable call takes the lock and loads the new path.
  s.loaded = nullptr;
  s.table.reset();
  s.error.clear();
}

const std::string& LangFile() { return Lang().path; }

const IniTable& LangTable() {
  LanguageState& s = Lang();
  if (const IniTable* t = s.loaded.load(std::memory_order_acquire)) return *t;
  std::lock_guard<std::mutex> guard(s.lock);
  // Checked again under the lock, since another thread may have loaded the table between the
  // atomic read and taking the lock.
  if (!s.table) {
    s.table = std::make_unique<IniTable>();
    // An error is kept only when the file exists yet could not be loaded. An absent file or an
    // empty path gives an empty table and no error, so every key falls back to its default.
    if (!s.path.empty() && !s.table->Load(s.path) && platform::GetAttr(s.path) != platform::kInvalidAttr)
      s.error = "cannot read the language file " + s.path;
    s.loaded.store(s.table.get(), std::memory_order_release);
  }
  return *s.table;
}

std::string LangLoadError() {
  // Forces the load, so the error returned reflects an actual attempt.
  LangTable();
  LanguageState& s = Lang();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.error;
}

std::string LangStr(const std::string& key) { return Unescape(LangTable().Read("Strings", key, key)); }

void LangRelease() { LangSetFile(""); }

std::string LanguageFilePath(const std::string& exeDir, const std::string& language) {
  // exeDir "/opt/d" with "english" gives "/opt/d/Languages/english". An empty name leaves the
  // trailing separator, which ListLanguages relies on when it appends entry names.
  return AddSlash(exeDir) + "Languages" + platform::kSeparator + language;
}

void LangInitFromConfig(const std::string& exeDir) {
  LangSetFile(LanguageFilePath(exeDir, ReadSetting(SettingsFilesFor(exeDir), "Main", "Language", "russian")));
}

std::vector<LanguageFile> ListLanguages(const std::string& exeDir) {
  const std::string dir = LanguageFilePath(exeDir, "");
  std::vector<LanguageFile> found;
  platform::ListDir(dir, "*", platform::EntryKind::Files, [&](const platform::DirEntry& e) {
    // Hidden files are an editor's backups and the like, not languages; a device is
    // never opened. What cannot be read as a file (a pipe, a broken link, a file
    // that is not ours to read) could not serve as the language either.
    if (e.name[0] == '.' || e.special) return true;
    IniTable table;
    if (!table.Load(dir + e.name)) return true;
    std::string name = TrimText(table.Read("Strings", "LanguageName", ""));
    found.push_back({e.name, name.empty() ? e.name : name});
    return true;
  });
  // Compares file names byte by byte, so the order does not depend on the listing order.
  std::sort(found.begin(), found.end(), [](const LanguageFile& a, const LanguageFile& b) { return a.file < b.file; });
  return found;
}

std::string LangName() {
  const std::string& file = LangFile();
  // With no separator, rfind gives npos and npos + 1 is 0, so the whole path is taken.
  // "/opt/d/Languages/Russian" gives "russian".
  return platform::ToLower(file.substr(file.rfind(platform::kSeparator) + 1));
}

std::string HelpPage(const std::string& exeDir) {
  // exeDir is joined as given, so it must already end with a separator.
  const std::string russian = exeDir + "Help/index.ru.htm";
  if (LangName() == "russian" && platform::GetAttr(russian) != platform::kInvalidAttr) return russian;
  return exeDir + "Help/index.htm";
}

}  // namespace dublora
