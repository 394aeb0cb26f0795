/*
 * Walks a directory tree with a per-call Scanner and appends what it finds to one flat TFileList.
 * Scanner::Files and Scanner::Dirs push each folder's device and inode onto a path stack when they
 * enter it and pop it when they leave, and a subfolder whose identity is already on that stack is
 * not entered. Subfolders are collected during a folder's listing and walked only after it ends,
 * so recursion never runs inside an open enumeration. CancelFlag is checked before every folder
 * and entry, and ScanFiles clears it first unless the scan belongs to a running job.
 */
#include "engine/FilesList.h"

#include "common/MyFilesLite.h"
#include "engine/_globals.h"
#include "platform/Platform.h"

namespace dublora {

namespace {

// Minimum gap between two idle calls, which keeps them at about four a second.
constexpr uint64_t kIdleIntervalMs = 250;

// A folder's identity from platform::FileIdentity, compared with the device and inode of listed
// entries to spot a link leading back up the tree.
struct DirId {
  uint64_t device, inode;
};

// State of one scan call: the running total, the idle clock and the folders on
// the current path (to recognise a link that leads back up the tree).
class Scanner {
 public:
  Scanner(TFileList& list, const ScanOptions& options)
      : list_(list), options_(options), utcOffset_(platform::UtcOffsetNow()), idleClock_(platform::TickCount()) {}

  // A folder whose identity cannot be read is reported to onListFailed and contributes nothing,
  // not even its files.
  void Files(const std::string& dir, const std::string& mask, bool addDirs, bool recurse) {
    if (CancelFlag) return;
    std::string path = AddSlash(dir);
    if (!Enter(path)) return;
    auto dirRef = std::make_shared<const std::string>(path);
    std::vector<platform::DirEntry> dirs;
    // Subdirectories are gathered whenever they are to be appended or walked, and are otherwise
    // ignored.
    bool wantDirs = addDirs || recurse;
    bool matchAll = mask == "*.*" || mask == "*";
    // One enumeration: the files are taken at once, the subdirectories afterwards,
    // which gives the order of a files-then-folders listing in enumeration order.
    List(path, platform::EntryKind::All, [&](const platform::DirEntry& e) {
      if (CancelFlag) return false;
      if (e.attr & platform::kAttrDirectory) {
        // A name ending in '.' covers "." and ".." as well as any other such name, and all of them
        // are passed over with everything they hold.
        if (wantDirs && LastChar(e.name) != '.' && MayWalk(path, e)) dirs.push_back(e);
        return true;
      }
      if (!matchAll && !platform::MatchMask(e.name, mask)) return true;
      // A special entry is dropped only when it also matches the mask, so onPassedOver hears only
      // of entries that would otherwise have been listed.
      if (e.special && options_.passOverSpecial) {
        if (options_.onPassedOver) options_.onPassedOver(path + e.name, "not a regular file");
        return true;
      }
      // Idle runs only for appended files, so a folder of non-matching names never calls the hook.
      Idle();
      Append(e, dirRef);
      // Only file sizes reach the total; directory entries appended later add nothing.
      total_ += e.size;
      return true;
    });
    for (const platform::DirEntry& e : dirs) {
      if (CancelFlag) break;
      // With addDirs a subdirectory's entry comes just before everything found inside it: for a/x
      // and a/b/y the order is a's files, then b, then b's files.
      if (addDirs) Append(e, dirRef);
      // A link back to a folder on the current path is still appended with addDirs, but never
      // entered, which stops endless loops.
      if (recurse && !OnCurrentPath(e)) Files(path + e.name, mask, addDirs, recurse);
    }
    Leave();
  }

  // Same walk as Files with only directories listed; each subdirectory is appended and then walked
  // at once, and Idle runs per directory.
  void Dirs(const std::string& dir, bool recurse) {
    if (CancelFlag) return;
    std::string path = AddSlash(dir);
    if (!Enter(path)) return;
    auto dirRef = std::make_shared<const std::string>(path);
    std::vector<platform::DirEntry> dirs;
    List(path, platform::EntryKind::Dirs, [&](const platform::DirEntry& e) {
      if (CancelFlag) return false;
      if (LastChar(e.name) != '.' && MayWalk(path, e)) dirs.push_back(e);
      return true;
    });
    for (const platform::DirEntry& e : dirs) {
      if (CancelFlag) break;
      Idle();
      Append(e, dirRef);
      if (recurse && !OnCurrentPath(e)) Dirs(path + e.name, recurse);
    }
    Leave();
  }

  int64_t total() const { return total_; }

 private:
  // Every successful Enter is matched by Leave at the end of Files or Dirs, also after a cancel,
  // because the loops break rather than return.
  bool Enter(const std::string& path) {
    DirId id{};
    if (!platform::FileIdentity(path, id.device, id.inode)) {
      if (options_.onListFailed) options_.onListFailed(DelSlash(path), platform::LastErrorText());
      return false;
    }
    path_.push_back(id);
    return true;
  }

  // One listing of a folder; one that could not be read completely is told, so that
  // nothing it may hold is taken for absent.
  void List(const std::string& path, platform::EntryKind kind,
            const std::function<bool(const platform::DirEntry&)>& onEntry) {
    // A listing failure is not reported once CancelFlag is set, since a cancel may itself have cut
    // the listing short.
    std::string error;
    if (!platform::ListDir(path, "*", kind, onEntry, options_.links, &error) && options_.onListFailed && !CancelFlag)
      options_.onListFailed(DelSlash(path), error);
  }

  // A linked folder that the caller refuses is passed over with all it leads to.
  bool MayWalk(const std::string& path, const platform::DirEntry& e) const {
    // Entries that are not links, and every link when no mayEnterLink is given, may be walked.
    if (!e.link || !options_.mayEnterLink || options_.mayEnterLink(path + e.name, e)) return true;
    if (options_.onPassedOver) options_.onPassedOver(path + e.name, options_.refusedLinkWhy);
    return false;
  }
  void Leave() { path_.pop_back(); }

  // Linear search over the folders from the scan's root down to the current one.
  bool OnCurrentPath(const platform::DirEntry& e) const {
    for (const DirId& id : path_)
      if (id.device == e.device && id.inode == e.inode) return true;
    return false;
  }

  void Idle() {
    if (!options_.idle) return;
    uint64_t now = platform::TickCount();
    // The absolute difference keeps the hook running if the tick count moves backwards: idleClock_
    // 1000 and now 900 give 100.
    uint64_t diff = now > idleClock_ ? now - idleClock_ : idleClock_ - now;
    if (diff > kIdleIntervalMs) {
      options_.idle();
      idleClock_ = now;
    }
  }

  void Append(const platform::DirEntry& e, const std::shared_ptr<const std::string>& dirRef) {
    TMyFile f;
    f.DirRef = dirRef;
    f.Name = e.name;
    f.Attr = e.attr;
    f.IsDir = (e.attr & platform::kAttrDirectory) != 0;
    // Under Follow a link's entry is not marked as a link, since what it leads to is listed.
    f.IsLink = e.link && options_.links == platform::LinkMode::NoFollow;
    f.Size = f.IsDir ? 0 : e.size;
    // The UTC offset is taken once when the Scanner is made, so every entry of one scan is
    // converted with the same offset.
    f.CreationTime = platform::FileTimeToDayCount(e.times.creation, utcOffset_);
    f.AccessTime = platform::FileTimeToDayCount(e.times.access, utcOffset_);
    f.WriteTime = platform::FileTimeToDayCount(e.times.write, utcOffset_);
    list_.push_back(std::move(f));
  }

  TFileList& list_;
  // Held by reference: the options must outlive the Scanner, as they do for the local Scanners
  // below.
  const ScanOptions& options_;
  int64_t utcOffset_;
  uint64_t idleClock_;
  int64_t total_ = 0;
  std::vector<DirId> path_;
};

}  // namespace

// Resets CancelFlag before the walk for a scan that is not made by a running job.
int64_t ScanFiles(const std::string& dir, const std::string& mask, TFileList& list, bool addDirs, bool recurse,
                  const ScanOptions& options) {
  if (!options.byRunningJob) CancelFlag = false;
  Scanner s(list, options);
  s.Files(dir, mask, addDirs, recurse);
  return s.total();
}

// Unlike ScanFiles this never touches CancelFlag, so a cancel set before the call stops it at
// once.
void ScanDirs(const std::string& dir, TFileList& list, bool recurse, const ScanOptions& options) {
  Scanner s(list, options);
  s.Dirs(dir, recurse);
}

void ReleaseFileList(TFileList& list) {
  while (!list.empty()) list.pop_back();
  // The capacity is released too, not only the entries.
  list.shrink_to_fit();
}

void RemoveFileAt(TFileList& list, size_t index) {
  // An index at or past the end is ignored.
  if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace dublora
