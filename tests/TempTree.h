// A fresh temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace testutil {

namespace fs = std::filesystem;

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  /// The folder's path, without a trailing separator.
  const std::string& root() const { return root_; }
  /// root() + "/" + rel.
  std::string path(const std::string& rel) const;

  /// Writes a file (parents created) holding `content`.
  std::string file(const std::string& rel, const std::string& content = "");
  /// Writes a file of `size` bytes of a repeating pattern that depends on `seed`.
  std::string sized(const std::string& rel, int64_t size, int seed = 0);
  /// Creates a folder with its parents.
  std::string dir(const std::string& rel);
  /// Sets a file's last-write time to `seconds` since the Unix epoch.
  void setMtime(const std::string& rel, int64_t seconds);

  /// Every file and folder below `rel` ("" for the root), relative paths mapped to
  /// their contents (folders map to "<dir>").
  std::map<std::string, std::string> snapshot(const std::string& rel = "") const;

  static std::string read(const std::string& absPath);

 private:
  std::string root_;
};

}  // namespace testutil
