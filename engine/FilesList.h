// Listing directory trees into flat lists. The engine never walks a tree while it
// works on it: it lists the tree first and then works through the list, whose order
// is part of the contract — a directory's files, then its subdirectories, each
// subdirectory's entry followed by its files and then its own subdirectories, depth
// first; within one directory the platform's enumeration order, nothing sorted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace dublora {

/// One listed file or directory. Entries found in one directory share one copy of
/// the directory's path, so a tree of millions of files keeps each path once.
struct TMyFile {
  std::shared_ptr<const std::string> DirRef;  // the folder, ending with a separator
  std::string Name;                           // the entry's own name
  int64_t Size = 0;                           // 0 for a directory
  double CreationTime = 0;                    // day-count times, local, even seconds
  double AccessTime = 0;
  double WriteTime = 0;
  uint32_t Attr = 0;
  bool IsDir = false;
  bool Skip = false;    // the destination already holds an equal copy
  bool Update = false;  // the destination holds a different copy to replace
  bool Fresh = false;   // the destination folder was listed and holds no file of this name
  bool IsLink = false;  // listed without following links, and a link itself

  const std::string& Dir() const { return *DirRef; }
  std::string FullName() const { return *DirRef + Name; }
};

using TFileList = std::vector<TMyFile>;

/// Called now and then while the main thread scans, so its window stays responsive.
using IdleHook = std::function<void()>;

struct ScanOptions {
  /// A scan made by a running job leaves CancelFlag alone, so a cancel requested
  /// before or during it is never lost; any other scan clears it first.
  bool byRunningJob = false;
  /// At most about four times a second; none on the worker.
  IdleHook idle;
  /// NoFollow: a link is an entry of its own and never walked (the destination, and
  /// anything that deletes), so nothing outside the folder is ever reached.
  platform::LinkMode links = platform::LinkMode::Follow;
  /// Devices, FIFOs and sockets are passed over (and told to onPassedOver).
  bool passOverSpecial = false;
  /// A folder that could not be listed completely, with the reason.
  std::function<void(const std::string& folder, const std::string& reason)> onListFailed;
  /// An entry that was passed over on purpose, with the reason.
  std::function<void(const std::string& path, const std::string& why)> onPassedOver;
  /// Whether a linked folder may be walked; unset: every one not leading back up the
  /// current path. A refused one is passed over with everything it leads to.
  std::function<bool(const std::string& path, const platform::DirEntry& entry)> mayEnterLink;
  /// Why a refused linked folder was passed over, for onPassedOver.
  std::string refusedLinkWhy;
};

/// Appends the files of `dir` matching `mask` (and, with `addDirs`, its
/// subdirectories as entries of their own; with `recurse`, everything below) to
/// `list`. Gives the total size of the file entries appended. A directory that
/// cannot be listed contributes nothing; a cancel stops at the next entry, keeping
/// what was listed. Directory names ending in "." are passed over with all they hold,
/// and a directory link leading back to a folder above it is not entered again.
int64_t ScanFiles(const std::string& dir, const std::string& mask, TFileList& list, bool addDirs,
                  bool recurse, const ScanOptions& options = {});

/// Appends only the directories of the tree below `dir`, depth first. Never clears
/// CancelFlag.
void ScanDirs(const std::string& dir, TFileList& list, bool recurse, const ScanOptions& options = {});

/// Frees the entries from the last to the first, then the list.
void ReleaseFileList(TFileList& list);

/// Removes the entry at `index`; the entries behind it move up by one.
void RemoveFileAt(TFileList& list, size_t index);

}  // namespace dublora
