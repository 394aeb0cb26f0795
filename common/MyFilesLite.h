// Path and file helpers shared by both programs. Free functions without state; none
// lets an error escape: failures come back as false, -1 or "unknown".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dublora {

/// The path without one trailing separator; unchanged when it has none.
std::string DelSlash(const std::string& path);
/// A folder as the user typed it, in the one form every part of the program compares:
/// doubled separators and "." steps removed, no trailing separator ("/data//x/./"
/// is "/data/x"); the root stays "/". Blanks are part of names and stay.
std::string NormalizeFolder(const std::string& path);
/// The path with a separator appended unless it already ends with one; "" stays "".
std::string AddSlash(const std::string& path);
/// A user's base folder by the desktop's base-directory rules: `value` (the content
/// of an XDG_..._HOME variable) when it is an absolute path, else `home` followed by
/// "/" and `belowHome`. A relative value is ignored, since it would name another
/// folder from every working folder.
std::string XdgBaseFolder(const std::string& value, const std::string& home, const std::string& belowHome);
/// The last character, '\0' for the empty text.
char LastChar(const std::string& text);

/// A byte count for people: "1023 Bytes", "1.50 KB", "1024.00 KB", "unknown" for
/// a negative count. The unit is chosen before rounding.
std::string SizeToStr(int64_t bytes);

/// True when the path carries the directory bit, and also when its attributes cannot
/// be read (the failed query's all-ones word has that bit too).
bool IsDirectory(const std::string& path);
/// True when the path's attributes can be read and it is a directory.
bool DirExists(const std::string& path);
/// True when the directory holds no entry matching `mask` (with `dirsOnly`, no
/// subdirectory); a missing or unreadable directory counts as empty.
bool DirIsEmpty(const std::string& dir, bool dirsOnly = false, const std::string& mask = "*.*");
/// Whether the folder can be used.
bool PathAvailable(const std::string& path);
/// Free bytes on the volume that holds `path` (which need not exist yet), or -1.
int64_t DiskFree(const std::string& path);
/// Deletes a file directly, or anything (a directory with its whole tree, or any path
/// when `recycleBin` is set) through the trash or a tree removal. True on success.
/// `silent` is accepted for callers' symmetry: nothing here ever asks a question.
bool DeleteFileEx(const std::string& path, bool silent, bool recycleBin);
/// The same, telling in `deletedForGood` (when given) whether the trash was asked for
/// but the volume has none, so the item did not go to the trash but was deleted.
bool DeleteFileEx(const std::string& path, bool silent, bool recycleBin, bool* deletedForGood);
/// Creates every missing folder of `dir`, parents first. True when it exists afterwards.
bool ForceDirs(const std::string& dir);
/// The size of a file in bytes, -1 when it cannot be opened.
int64_t FileSize64(const std::string& path);

enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };

/// Starts `program` with `params` (each one argument, never re-split) in `workDir`
/// and waits, calling `pump` while it runs so that a window stays responsive; `pump`
/// returning false (the application is terminating) ends the wait with 259.
/// Gives the exit code, -1 when the start failed.
int ExecAndWait(const std::string& program, const std::vector<std::string>& params,
                const std::string& workDir, WindowState state,
                const std::function<bool()>& pump = nullptr);

}  // namespace dublora
