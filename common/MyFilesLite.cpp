/*
 * Shapes path text, queries files and folders, deletes, creates folders and starts child
 * processes, each as a thin layer over the platform calls. AddSlash, DelSlash and NormalizeFolder
 * fix a path's ends and steps. The folder queries build on DirExists and IsDirectory, which read
 * one attribute word from the platform. ForceDirs calls itself on each parent before making the
 * folder, and DeleteFileEx picks a direct delete, the trash or a tree removal from its flags and
 * the path's kind.
 */
#include "common/MyFilesLite.h"

#include <cstdio>

#include "platform/Platform.h"

namespace dublora {

using platform::kSeparator;

std::string DelSlash(const std::string& path) {
  if (!path.empty() && path.back() == kSeparator) return path.substr(0, path.size() - 1);
  return path;
}

// Copies one step at a time, joining each run of separators into one and dropping every "." step
// after the first. For "/data//x/./" the output grows as "/", "/data", "/data/", "/data/x",
// "/data/x/"; the "." is skipped, and cutting the trailing separator gives "/data/x".
std::string NormalizeFolder(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] != kSeparator) {
      size_t next = path.find(kSeparator, i);
      if (next == std::string::npos) next = path.size();
      std::string part = path.substr(i, next - i);
      // A "." step names the folder it stands in; a leading one ("./x") is kept, so
      // a relative path stays relative to the same folder.
      if (part != "." || out.empty()) {
        if (!out.empty() && out.back() != kSeparator) out += kSeparator;
        out += part;
      }
      i = next;
    } else {
      if (out.empty() || out.back() != kSeparator) out += kSeparator;
      ++i;
    }
  }
  // The size() > 1 test keeps the root "/" as it is.
  if (out.size() > 1 && out.back() == kSeparator) out.pop_back();
  return out;
}

std::string AddSlash(const std::string& path) {
  if (path.empty() || path.back() == kSeparator) return path;
  return path + kSeparator;
}

// With an empty value, home "/home/u" and ".config", this gives "/home/u/.config".
std::string XdgBaseFolder(const std::string& value, const std::string& home, const std::string& belowHome) {
  if (!value.empty() && value[0] == platform::kSeparator) return value;
  return AddSlash(home) + belowHome;
}

char LastChar(const std::string& text) { return text.empty() ? '\0' : text.back(); }

std::string SizeToStr(int64_t bytes) {
  static const char* const kUnits[] = {"Bytes", "KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes);
  int k = 0;
  // Divides until the value is below 1024, so 1536 gives 1.5 and "1.50 KB". A negative count never
  // enters the loop and is caught by the next test. Beyond TB the unit becomes "***".
  while (v >= 1024.0) {
    v /= 1024.0;
    ++k;
  }
  if (v < 0) return "unknown";
  const char* unit = k < 5 ? kUnits[k] : "***";
  char buf[64];
  if (k == 0)
    std::snprintf(buf, sizeof buf, "%.0f %s", v, unit);
  else
    std::snprintf(buf, sizeof buf, "%4.2f %s", v, unit);
  return buf;
}

bool IsDirectory(const std::string& path) {
  return (platform::GetAttr(path) & platform::kAttrDirectory) != 0;
}

bool DirExists(const std::string& path) {
  uint32_t attr = platform::GetAttr(path);
  return attr != platform::kInvalidAttr && (attr & platform::kAttrDirectory) != 0;
}

bool DirIsEmpty(const std::string& dir, bool dirsOnly, const std::string& mask) {
  if (!DirExists(dir)) return true;
  bool empty = true;
  // Names ending in "." (the "." and ".." entries) are not counted. The callback returns false
  // after the first counted entry, since one is enough to answer.
  platform::ListDir(AddSlash(dir), mask, platform::EntryKind::All, [&](const platform::DirEntry& e) {
    if (LastChar(e.name) == '.') return true;
    if (dirsOnly && !(e.attr & platform::kAttrDirectory)) return true;
    empty = false;
    return false;
  });
  return empty;
}

bool PathAvailable(const std::string& path) { return DirExists(path); }

int64_t DiskFree(const std::string& path) {
  // A one-character text names no volume, except the root itself.
  if (path.empty() || (path.size() < 2 && path[0] != kSeparator)) return -1;
  return platform::FreeSpace(path);
}

bool DeleteFileEx(const std::string& path, bool silent, bool recycleBin) {
  return DeleteFileEx(path, silent, recycleBin, nullptr);
}

bool DeleteFileEx(const std::string& path, bool /*silent*/, bool recycleBin, bool* deletedForGood) {
  if (deletedForGood) *deletedForGood = false;
  // A path whose attributes cannot be read counts as a directory in IsDirectory, so it goes to
  // RemoveTree rather than DeleteFile.
  if (!recycleBin && !IsDirectory(path)) return platform::DeleteFile(path);
  // A link is removed itself, never what it leads to.
  if (recycleBin) {
    platform::TrashResult result = platform::MoveToTrashEx(path);
    if (deletedForGood) *deletedForGood = result == platform::TrashResult::DeletedNoTrash;
    return result != platform::TrashResult::Failed;
  }
  return platform::RemoveTree(path);
}

bool ForceDirs(const std::string& dir) {
  if (dir.empty()) return false;
  std::string path = DelSlash(dir);
  // DelSlash has turned "/" into "", which stands for the root.
  if (path.empty()) return true;  // the root
  if (DirExists(path)) return true;
  std::string::size_type cut = path.rfind(kSeparator);
  // The cut > 0 test stops at the top. For "/a/b" the recursion handles "/a/", whose cut is 0, so
  // "/a" is made directly.
  if (cut != std::string::npos && cut > 0) {
    if (!ForceDirs(path.substr(0, cut + 1))) return false;
  }
  // A MakeDir that fails because the folder appeared meanwhile still counts as success.
  return platform::MakeDir(path) || DirExists(path);
}

int64_t FileSize64(const std::string& path) {
  platform::FileHandle h = platform::OpenRead(path);
  if (h == platform::kInvalidHandle) return -1;
  int64_t size = platform::HandleSize(h);
  platform::CloseFile(h);
  return size;
}

int ExecAndWait(const std::string& program, const std::vector<std::string>& params,
                const std::string& workDir, WindowState /*state*/, const std::function<bool()>& pump) {
  // argv[0] is the program itself, and each parameter follows as its own argument.
  std::vector<std::string> argv;
  argv.reserve(params.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), params.begin(), params.end());
  int64_t pid = platform::StartProcess(argv, workDir);
  if (pid < 0) return -1;
  return platform::WaitProcess(pid, pump);
}

}  // namespace dublora
