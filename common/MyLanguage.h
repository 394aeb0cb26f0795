// Interface texts by key from the language file chosen in config.ini. Section names
// and keys are compared without regard to letter case; a missing text falls back to
// the caller's default (for a message key, the key itself).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace dublora {

/// An INI file in memory. Lines are trimmed; ";" starts a comment line; "[name]"
/// opens a section; "key = value" is an entry (the value may hold "="); lines before
/// the first section and lines without "=" are never found. Text is read as UTF-8
/// when valid, else as code page 1251. Of two entries with one key, the first wins.
class IniTable {
 public:
  /// Reads the file; false (and an empty table) when it cannot be read.
  bool Load(const std::string& path);
  void Parse(const std::string& text);

  /// The value, or `def` when the section or key is missing.
  std::string Read(const std::string& section, const std::string& key, const std::string& def) const;
  /// The value read as an integer (hexadecimal after "0x"): 0 false, others true;
  /// `def` when missing or not a number (the word "true" too).
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  bool empty() const { return sections_.empty(); }

 private:
  using Section = std::unordered_map<std::string, std::string>;
  std::unordered_map<std::string, Section> sections_;
};

/// One value from an INI file, at most 1023 bytes (cut at a character boundary); the
/// default when the file, section or key is missing; "" when the value is empty.
std::string ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def);

/// Every "/n" becomes CR LF.
std::string Unescape(const std::string& text);
/// Every CR LF becomes "/n".
std::string Escape(const std::string& text);

/// Fixes the language file: ExeDir + "Languages/" + the name. Drops a table already
/// loaded, so the next lookup reads the new file.
void LangSetFile(const std::string& path);
const std::string& LangFile();
/// The language table, loaded on first use (an absent or unreadable file gives an
/// empty table). Safe from any thread.
const IniTable& LangTable();
/// Why the language file could not be read ("" when it was read, or is absent).
std::string LangLoadError();
/// The value of `key` in "Strings", the key itself when missing, unescaped.
std::string LangStr(const std::string& key);
/// Forgets the table and the path (program end).
void LangRelease();

/// The language file `language` of the programs in `exeDir`: exeDir + "Languages/" +
/// the name, no extension added ("" gives the folder itself).
std::string LanguageFilePath(const std::string& exeDir, const std::string& language);

/// Reads "Language" from "Main" of the settings files of the programs in `exeDir`
/// (SettingsFilesFor; default "russian") and fixes the language file path from it.
void LangInitFromConfig(const std::string& exeDir);

struct LanguageFile {
  std::string file;  // its name in Languages/, the value of "Language"
  std::string name;  // what the file calls its language ("LanguageName" in "Strings"), else `file`
};
/// The language files in `exeDir`'s "Languages/" folder: regular files that can be
/// read (also through a link), hidden ones left out, sorted by file name.
std::vector<LanguageFile> ListLanguages(const std::string& exeDir);

/// The interface language: the language file's own name, lower-cased ("russian").
std::string LangName();

/// The help page in the interface's language: "Help/index.ru.htm" beside the
/// programs when the language file is the Russian one and that page is there,
/// otherwise "Help/index.htm".
std::string HelpPage(const std::string& exeDir);

}  // namespace dublora
