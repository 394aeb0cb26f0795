// Where the programs keep their settings, and how a setting is changed in an INI
// file. A copy of the programs in a folder of the user's own (a portable install)
// keeps its settings in config.ini beside them, as it always did; an installed copy
// (under /opt, say) may not be written by its users, so each user's choices go to
// that user's own config.ini, read before the one beside the programs.
#pragma once

#include <string>
#include <vector>

namespace dublora {

struct SettingsFiles {
  /// The files to read, in order: the first one that holds a key gives its value.
  std::vector<std::string> read;
  /// Where a changed value is saved.
  std::string write;
};

/// The user's own settings file: $XDG_CONFIG_HOME/dublora/config.ini, with
/// `home` + "/.config" in the place of XDG_CONFIG_HOME when that is empty or not an
/// absolute path.
std::string UserConfigFile(const std::string& xdgConfigHome, const std::string& home);
/// The same from the environment.
std::string UserConfigFile();

/// The settings files of the programs in `exeDir` (with a trailing separator).
/// `besideWritable`: whether config.ini beside the programs may be written; when it
/// may, it is the only file read and the one written, else `userFile` is read first,
/// the one beside the programs second, and `userFile` is written.
SettingsFiles SettingsFilesFor(const std::string& exeDir, bool besideWritable, const std::string& userFile);
/// The same, asking the system whether config.ini beside the programs may be written
/// and taking the user's file from the environment.
SettingsFiles SettingsFilesFor(const std::string& exeDir);

/// The value of `key` in `section` from the first of `files.read` that holds it, by
/// ReadIniString's rules (at most 1023 bytes; an empty value is a value); `def` when
/// none does.
std::string ReadSetting(const SettingsFiles& files, const std::string& section, const std::string& key,
                        const std::string& def);

/// The bytes of an INI file with `key` in `section` set to `value`, found as IniTable
/// finds it (letter case ignored; of two entries the first, in whichever block of
/// that section it stands). Every other byte stays: comments, other keys and
/// sections, the spelling of the key, the blanks after its "=". A key that is missing
/// is added after the last entry of the section's first block, a missing section at
/// the end. New lines end as the file's lines do (CR LF when it has any, else LF).
std::string SetIniText(const std::string& text, const std::string& section, const std::string& key,
                       const std::string& value);

/// Sets `key` in `section` of the INI file `file` (made, with its folder, when
/// missing; a link is followed to the file it names). The new text is written to a
/// temporary file beside it, flushed, and renamed over it, so the file is either
/// the old one or the new one, never half of either. False with the reason in
/// `error` when anything failed; the file is then as it was and no temporary file
/// is left.
bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value, std::string& error);

/// Saves `language` (a file name in Languages/) as the interface language of the
/// programs in `exeDir`, into the settings file to write. False with the file and
/// the reason in `error`.
bool SaveLanguage(const std::string& exeDir, const std::string& language, std::string& error);

}  // namespace dublora
