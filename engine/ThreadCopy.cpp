#include "engine/ThreadCopy.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>

#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/MyLog.h"
#include "common/TextUtils.h"
#include "platform/Platform.h"

namespace dublora {

namespace {

constexpr char kSep = platform::kSeparator;

// Source "/" is held as "" (one trailing separator removed); it is listed as "/".
std::string ScanRoot(const std::string& folder) { return folder.empty() ? std::string(1, kSep) : folder; }

// The permission bits a folder of the destination keeps for its owner, so that the
// pass can still create and remove what lies inside it.
constexpr uint32_t kOwnerAll = 0700u << 16;
// Set-user-id and set-group-id travel only with the owner they were given for.
constexpr uint32_t kSetIdBits = 06000u << 16;

ScanOptions JobScan() {
  ScanOptions o;
  o.byRunningJob = true;
  return o;
}

// The destination is listed without following links: a link there is an entry of
// its own, and nothing it leads to is ever listed, changed or deleted.
ScanOptions DestScan() {
  ScanOptions o = JobScan();
  o.links = platform::LinkMode::NoFollow;
  return o;
}

bool Contains(const std::vector<platform::FileId>& ids, const platform::FileId& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Files below `dir` (which is not walked through links), temporary files left out.
int64_t CountFiles(const std::string& dir) {
  int64_t count = 0;
  std::vector<std::string> subdirs;
  platform::ListDir(dir, "*", platform::EntryKind::All, [&](const platform::DirEntry& e) {
    if (e.attr & platform::kAttrDirectory)
      subdirs.push_back(e.name);
    else if (!IsTempName(e.name))
      ++count;
    return true;
  }, platform::LinkMode::NoFollow);
  for (const std::string& s : subdirs) count += CountFiles(AddSlash(dir) + s);
  return count;
}

}  // namespace

TThreadCopy::TThreadCopy(SyncJob job, ProgressTransport& progress)
    : job_(std::move(job)), progress_(progress), ctx_{job_, progress_, terminated_, {}, totals_} {
  thread_ = std::thread([this] { Execute(); });
}

TThreadCopy::~TThreadCopy() {
  Terminate();
  WaitFor();
}

void TThreadCopy::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<TThreadCopy> CreateCopyThread(const SyncJob& job, ProgressTransport& progress) {
  return std::make_unique<TThreadCopy>(job, progress);
}

std::string TThreadCopy::RelativePart(const std::string& fullName) const {
  size_t start = job_.Source.size() + 1;
  return start < fullName.size() ? fullName.substr(start) : std::string();
}

std::string TThreadCopy::Key(const std::string& rel) {
  return rel.empty() ? std::string(1, kSep) : kSep + rel + kSep;
}

void TThreadCopy::Execute() {
  // The priority goes with the thread that does the work: an idle process could
  // not always raise itself back to normal for a later job, and the window stays
  // responsive meanwhile. Normal is asked for too, in case the engine was started
  // at idle priority.
  platform::SetThreadIdlePriority(job_.LowPriority);
  BytesCopied = 0;
  JobErrors = 0;
  const uint64_t started = platform::TickCount();
  if (job_.DryRun) LogWrite("Preview: nothing is changed; the lines below say what a real run would do.");
  progress_.PostStatus(LangStr("Scaning"), job_.Source);
  LogWrite("Scaning source...");
  std::string error;
  try {
    ScanSource();
    if (!CancelFlag) {
      if (!job_.ExcludeList.empty()) ExcludeEntries();
      if (job_.FullSync) PlanDeletions();
      if (!Stopped()) CopyPass();
      if (!Stopped() && job_.FullSync) RemoveOldDirs();
    }
    if (!job_.DryRun) FlushDestination();
  } catch (const std::exception& ex) {
    error = ex.what();
  } catch (...) {
    error = "unknown error";
  }
  if (!error.empty()) ++JobErrors;
  totals_.errors = JobErrors;
  totals_.seconds = static_cast<int64_t>((platform::TickCount() - started) / 1000);
  LastJobTotals = totals_;
  progress_.PostFinished();
  ReleaseFileList(sourceList_);
  LogWrite(SummaryLine(totals_));
  LogWrite(CancelFlag ? "Canceled." : "Completed.");
  if (!error.empty()) LogWrite("***Error: ThreadCopy.Execute. " + error);
  if (job_.DryRun) LogWrite("Preview ended: nothing was changed.");
}

// ---------------------------------------------------------------------------
// Listing the source.

void TThreadCopy::ListFailed(const std::string& folder, const std::string& reason) {
  std::string key = Key(RelativePart(folder));
  if (std::find(shielded_.begin(), shielded_.end(), key) != shielded_.end()) return;
  shielded_.push_back(key);
  ++JobErrors;
  LogWrite("***Error: unable to list folder " + ScanRoot(folder) + " (" + reason +
           "); nothing below it is deleted in the destination");
}

bool TThreadCopy::Shielded(const std::string& key) const {
  for (const std::string& s : shielded_)
    if (key.compare(0, s.size(), s) == 0) return true;
  return false;
}

// A linked folder that leads above the source would pull the destination (or the
// whole disk) into the mirror, and one that leads into the destination would copy
// the mirror into itself, growing on every run.
bool TThreadCopy::MayEnterLink(const std::string& path, const platform::DirEntry& e) const {
  if (Contains(aboveSource_, {e.device, e.inode})) return false;
  return !haveDestId_ || !Contains(platform::IdentityChain(path), destId_);
}

ScanOptions TThreadCopy::SourceScan() {
  ScanOptions o = JobScan();
  o.passOverSpecial = true;
  o.onListFailed = [this](const std::string& folder, const std::string& reason) { ListFailed(folder, reason); };
  o.mayEnterLink = [this](const std::string& path, const platform::DirEntry& e) { return MayEnterLink(path, e); };
  o.refusedLinkWhy = "a link to a folder above the source or into the destination";
  return o;
}

void TThreadCopy::ScanSource() {
  const std::string root = ScanRoot(job_.Source);
  if (platform::FileIdentity(root, sourceId_.device, sourceId_.inode)) {
    aboveSource_ = platform::IdentityChain(root);
    if (!aboveSource_.empty()) aboveSource_.erase(aboveSource_.begin());  // the source itself
  }
  // A destination that does not exist yet has nothing inside it to lead into.
  haveDestId_ = platform::FileIdentity(ScanRoot(job_.Dest), destId_.device, destId_.inode);
  ScanOptions o = SourceScan();
  o.onPassedOver = [](const std::string& path, const std::string& why) {
    LogWrite("Passed over " + path + " (" + why + ")");
  };
  TotalSize = ScanFiles(root, job_.SyncMask, sourceList_, true, true, o);
}

// An entry is dropped when one of the exclusion texts occurs in its path below
// Source (lower-cased, with a leading separator); a directory takes its whole
// subtree with it, since every path below it holds the same text.
void TThreadCopy::ExcludeEntries() {
  LogWrite("Applying excluding mask...");
  auto excluded = [&](const TMyFile& e) {
    std::string text = platform::ToLower(kSep + RelativePart(e.FullName()));
    for (const std::string& entry : job_.ExcludeList)
      if (!entry.empty() && text.find(entry) != std::string::npos) return true;
    return false;
  };
  // One compaction instead of removing entries one by one: the same result, in
  // linear time.
  size_t kept = 0;
  for (size_t i = 0; i < sourceList_.size(); ++i) {
    if (excluded(sourceList_[i])) {
      if (sourceList_[i].IsDir) knownDirs_.insert(Key(RelativePart(sourceList_[i].FullName())));
      continue;
    }
    if (kept != i) sourceList_[kept] = std::move(sourceList_[i]);
    ++kept;
  }
  sourceList_.resize(kept);
}

// ---------------------------------------------------------------------------
// The comparison, made for every folder before anything is changed.

void TThreadCopy::PlanDeletions() {
  utcOffset_ = platform::UtcOffsetNow();
  for (const TMyFile& e : sourceList_)
    if (e.IsDir) knownDirs_.insert(Key(RelativePart(e.FullName())));
  PlanDir(-1, std::string());
  for (size_t i = 0; i < sourceList_.size() && !Stopped(); ++i)
    if (sourceList_[i].IsDir) PlanDir(static_cast<std::ptrdiff_t>(i), RelativePart(sourceList_[i].FullName()));
  knownDirs_.clear();
  unlisted_.clear();
  if (!Stopped()) AskBeforeMassDeletion();
}

void TThreadCopy::PlanDir(std::ptrdiff_t position, const std::string& rel) {
  const double tolerance = ToleranceDays(job_.PrecMin);
  const std::string destDir = rel.empty() ? job_.Dest : job_.Dest + kSep + rel;
  const std::string destRoot = ScanRoot(destDir);
  // A link standing where a folder belongs is removed before the folder is made;
  // until then nothing is listed through it, nor below it.
  size_t cut = rel.rfind(kSep);
  std::string parent = cut == std::string::npos ? std::string() : rel.substr(0, cut);
  const auto [first, end] = OwnFiles(position);
  if ((!rel.empty() && (unlisted_.count(parent) || platform::IsLink(destRoot))) || !DirExists(destRoot)) {
    unlisted_.insert(rel);
    // A folder the destination does not have yet holds no file of any name: the
    // copies need not look before they create (what appears meanwhile still
    // refuses the final step).
    for (size_t i = first; i < end; ++i) sourceList_[i].Fresh = true;
    return;
  }

  // Names are unique within one folder and compared exactly, so each destination
  // name finds its source file by a binary search over the folder's own files, an
  // index that costs four bytes a file however large the folder.
  std::vector<uint32_t> byName;
  byName.reserve(end - first);
  for (size_t i = first; i < end; ++i) {
    byName.push_back(static_cast<uint32_t>(i));
    // Until a destination file of the same name turns up, the copy has nothing to
    // look at before it creates its file.
    sourceList_[i].Fresh = true;
  }
  auto nameOf = [this](uint32_t i) -> std::string_view { return sourceList_[i].Name; };
  std::sort(byName.begin(), byName.end(), [&](uint32_t a, uint32_t b) { return nameOf(a) < nameOf(b); });
  auto find = [&](const std::string& name) -> TMyFile* {
    auto it = std::lower_bound(byName.begin(), byName.end(), std::string_view(name),
                               [&](uint32_t i, std::string_view n) { return nameOf(i) < n; });
    return it != byName.end() && nameOf(*it) == name ? &sourceList_[*it] : nullptr;
  };

  DirPlan& plan = plans_[position];
  plan.listed = true;
  const bool shielded = Shielded(Key(rel));
  const std::string prefix = rel.empty() ? std::string() : rel + kSep;
  const std::string listed = AddSlash(destRoot);
  // Each destination entry is compared as it is read, never kept: the comparison of
  // a folder of a million files holds no second list of them.
  platform::ListDir(listed, "*", platform::EntryKind::All, [&](const platform::DirEntry& d) {
    if (CancelFlag) return false;
    if (d.attr & platform::kAttrDirectory) {
      // A folder the source lacks goes in the removal pass; its files are counted
      // now so that the whole deletion is known before the first one.
      if (LastChar(d.name) == '.' || shielded || knownDirs_.count(Key(prefix + d.name)) || IsTempName(d.name))
        return true;
      int64_t n = CountFiles(listed + d.name);
      destFiles_ += n;
      doomedFiles_ += n;
      return true;
    }
    const bool temp = IsTempName(d.name);
    if (!temp) ++destFiles_;
    TMyFile* found = find(d.name);
    if (found) found->Fresh = false;
    TMyFile* s = found && !found->Skip ? found : nullptr;
    const int64_t size = d.link ? 0 : d.size;
    if (s && !d.link && size == s->Size &&
        std::fabs(platform::FileTimeToDayCount(d.times.write, utcOffset_) - s->WriteTime) <= tolerance) {
      s->Skip = true;
      if (d.attr != s->Attr) plan.actions.push_back({DestAction::UpdateAttributes, false, false, s->Attr, d.name});
    } else if (s) {
      // A link in the place of a file is replaced by a real copy, never written through.
      s->Skip = false;
      s->Update = true;
      if (!d.link) plan.actions.push_back({DestAction::PrepareUpdate, false, false, d.attr, d.name});
    } else if (!shielded) {
      plan.actions.push_back({DestAction::Delete, d.link, temp, d.attr, d.name});
      if (!temp) ++doomedFiles_;
    }
    return true;
  }, platform::LinkMode::NoFollow);
  if (plan.actions.empty()) plan.actions.shrink_to_fit();
}

// An unmounted disk leaves an empty folder as the source, and a mask typed wrong
// selects nothing: either would empty the backup. Such a job stops before its
// first deletion and asks; nobody to ask means no.
void TThreadCopy::AskBeforeMassDeletion() {
  if (job_.DeleteLimit >= 100 || destFiles_ <= kGuardMinFiles) return;
  if (doomedFiles_ * 100 <= destFiles_ * std::max(job_.DeleteLimit, 0)) return;
  const int64_t needed = (doomedFiles_ * 100 + destFiles_ - 1) / destFiles_;
  std::string question = FormatText(LangStr("AskMassDelete"), {doomedFiles_, destFiles_, static_cast<int64_t>(job_.DeleteLimit)});
  // A preview asks nobody: it shows what an unattended run would do, which is to
  // delete nothing and say why.
  if (!job_.DryRun && progress_.AskYesNo(pmDeleteAsk, question, job_.Dest)) return;
  deletionsAllowed_ = false;
  ++JobErrors;
  LogWrite("***Error: this full synchronisation would delete " + std::to_string(doomedFiles_) + " of the " +
           std::to_string(destFiles_) + " files in " + job_.Dest + " (more than " + std::to_string(job_.DeleteLimit) +
           "%); nothing was deleted. If that is right, run it again with -G" + std::to_string(needed) +
           " or more (-G100 turns this check off)");
}

bool TThreadCopy::SourceStillThere() {
  if (sourceGone_) return false;
  const std::string root = ScanRoot(job_.Source);
  platform::FileId now;
  bool same = platform::FileIdentity(root, now.device, now.inode) && now == sourceId_;
  if (same) same = platform::ListDir(root, "*", platform::EntryKind::All, [](const platform::DirEntry&) { return false; });
  if (same) return true;
  sourceGone_ = true;
  ++JobErrors;
  LogWrite("***Error: the source folder " + root +
           " is gone or is no longer the folder this job listed; nothing more is deleted");
  return false;
}

// ---------------------------------------------------------------------------
// The copy pass.

void TThreadCopy::CopyPass() {
  std::string current = job_.Dest;
  if (!job_.NoEmptyDirs && !job_.DryRun) ForceDirs(ScanRoot(job_.Dest));
  if (job_.FullSync)
    ApplyDirPlan(job_.Dest, -1);
  else
    RemoveLeftoverTemps(job_.Dest, -1);
  for (size_t i = 0; i < sourceList_.size(); ++i) {
    progress_.WaitWhileCancelQuestion();
    if (Stopped()) break;
    const TMyFile& e = sourceList_[i];
    if (e.IsDir) {
      std::string fullName = e.FullName();
      progress_.PostStatus(LangStr("Checking"), fullName);
      std::string rel = RelativePart(fullName);
      current = rel.empty() ? job_.Dest : job_.Dest + kSep + rel;
      EnsureDestFolder(current);
      if (job_.FullSync) {
        ApplyDirPlan(current, static_cast<std::ptrdiff_t>(i));
      } else {
        RemoveLeftoverTemps(current, static_cast<std::ptrdiff_t>(i));
      }
    } else if (!e.Skip) {
      if (CopyEntry(e, current + kSep + e.Name, ctx_)) break;
    }
  }
}

// A link standing where the source has a folder is removed (as a link) and a real
// folder made in its place: copies never go through it to somewhere else.
void TThreadCopy::EnsureDestFolder(const std::string& dir) {
  if (platform::IsLink(dir) && !DeleteEntry(dir, false, false)) return;
  if (!job_.DryRun) ForceDirs(dir);
}

void TThreadCopy::ApplyDirPlan(const std::string& destDir, std::ptrdiff_t position) {
  auto found = plans_.find(position);
  if (found == plans_.end()) return;
  DirPlan plan = std::move(found->second);
  plans_.erase(found);
  const std::string destRoot = ScanRoot(destDir);

  // The source directory's attribute bits go to its destination folder.
  const auto [first, end] = OwnFiles(position);
  std::ptrdiff_t last = end > first ? static_cast<std::ptrdiff_t>(end - 1) : position;
  if (plan.listed && last >= 0 && !job_.DryRun) {
    const TMyFile& at = sourceList_[static_cast<size_t>(last)];
    std::string srcDir = ScanRoot(at.IsDir ? at.FullName() : DelSlash(at.Dir()));
    uint32_t attr = platform::GetAttr(srcDir);
    if (attr != platform::kInvalidAttr) {
      if (attr >> 16) attr |= kOwnerAll;
      if ((attr & kSetIdBits) && !platform::SameOwner(srcDir, destRoot)) attr &= ~kSetIdBits;
      platform::SetAttr(destRoot, attr & ~platform::kAttrReadOnly);
    }
  }

  bool mayDelete = DeletionsAllowed();
  bool checked = false;
  for (const DestAction& a : plan.actions) {
    std::string path = AddSlash(destRoot) + a.name;
    switch (a.kind) {
      case DestAction::UpdateAttributes:
        LogWrite("Update attributes " + path);
        ++totals_.attributes;
        if (!job_.DryRun) platform::SetAttr(path, a.attr);
        break;
      case DestAction::PrepareUpdate:
        if (!job_.DryRun) platform::SetAttr(path, a.attr & ~platform::kAttrReadOnly);
        break;
      case DestAction::Delete: {
        if (mayDelete && !checked) {
          mayDelete = SourceStillThere();
          checked = true;
        }
        if (!mayDelete) break;
        progress_.PostStatus(LangStr("Deleting"), path);
        if (!a.link && !job_.DryRun) platform::SetAttr(path, a.attr & ~platform::kAttrReadOnly);
        // What a stopped run left half written is no one's old version: never trashed.
        DeleteEntry(path, job_.UseRecycleBin && !a.temp, false);
        break;
      }
    }
  }
}

// Without a comparison the destination folders are not listed, but the temporary
// files of a run that was killed are still found and removed.
void TThreadCopy::RemoveLeftoverTemps(const std::string& destDir, std::ptrdiff_t position) {
  const auto [first, end] = OwnFiles(position);
  std::vector<std::string> found;
  std::string root = AddSlash(ScanRoot(destDir));
  platform::ListDir(root, std::string(kTempPrefix) + "*" + kTempSuffix, platform::EntryKind::Files,
                    [&](const platform::DirEntry& e) {
                      if (!e.link) found.push_back(e.name);
                      return true;
                    }, platform::LinkMode::NoFollow);
  for (const std::string& name : found) {
    bool ownFile = false;
    for (size_t i = first; i < end && !ownFile; ++i) ownFile = sourceList_[i].Name == name;
    if (ownFile) continue;
    if (job_.DryRun || platform::DeleteFile(root + name)) {
      LogWrite("Delete file " + root + name);
      ++totals_.deletedFiles;
    }
  }
}

// ---------------------------------------------------------------------------
// The removal pass.

void TThreadCopy::RemoveOldDirs() {
  if (!DeletionsAllowed()) return;
  const std::string removing = LangStr("RemovingOldDirs");
  TFileList sourceDirs, destDirs;
  progress_.PostStatus(removing, LangStr("ScaningSource") + " " + job_.Source);
  LogWrite("Scan source structure...");
  ScanDirs(ScanRoot(job_.Source), sourceDirs, true, SourceScan());
  if (CancelFlag) return;
  progress_.PostStatus(removing, LangStr("ScaningDest") + " " + job_.Dest);
  LogWrite("Scan destination structure...");
  ScanDirs(ScanRoot(job_.Dest), destDirs, true, DestScan());
  if (CancelFlag) return;
  // The source listing above is what the deletions rest on: it must still be the
  // folder the job started with.
  if (!SourceStillThere()) return;
  LogWrite("Removing incorrect directories in destination...");

  // Keys are paths below the folder with a leading and a trailing separator; each
  // folder has one key, so one look-up replaces the search of the whole list.
  std::unordered_map<std::string, size_t> byKey;
  byKey.reserve(sourceDirs.size());
  for (size_t i = 0; i < sourceDirs.size(); ++i)
    byKey.emplace(AddSlash(sourceDirs[i].FullName()).substr(job_.Source.size()), i);

  for (size_t n = destDirs.size(); n-- > 0;) {
    std::string dName = destDirs[n].FullName();
    std::string key = AddSlash(dName).substr(job_.Dest.size());
    if (!DirExists(dName) || platform::IsLink(dName)) continue;
    if (CancelFlag) return;
    if (Shielded(key)) continue;
    auto it = byKey.find(key);
    TMyFile* s = it != byKey.end() && !sourceDirs[it->second].Skip ? &sourceDirs[it->second] : nullptr;
    if (s && !(job_.NoEmptyDirs && DirIsEmpty(dName))) {
      s->Skip = true;
      continue;
    }
    DeleteEntry(dName, job_.UseRecycleBin && !IsTempName(destDirs[n].Name), true);
  }
}

bool TThreadCopy::DeleteEntry(const std::string& path, bool trash, bool folder) {
  bool forGood = false;
  if (job_.DryRun || DeleteFileEx(path, true, trash, &forGood)) {
    LogWrite((folder ? "Delete dir " : "Delete file ") + path);
    ++(folder ? totals_.deletedDirs : totals_.deletedFiles);
    if (forGood) LogWrite("Deleted for good (no trash on its volume): " + path);
    return true;
  }
  LogWrite((folder ? "***Error: Unable do delete directory " : "***Error: unable to delete ") + path);
  ++JobErrors;
  return false;
}

std::pair<size_t, size_t> TThreadCopy::OwnFiles(std::ptrdiff_t position) const {
  size_t first = static_cast<size_t>(position + 1), end = first;
  while (end < sourceList_.size() && !sourceList_[end].IsDir) ++end;
  return {first, end};
}

// A run that says it finished must have its copies on the disk, not only in memory.
void TThreadCopy::FlushDestination() {
  const std::string root = ScanRoot(job_.Dest);
  if (!DirExists(root) || platform::SyncFileSystem(root)) return;
  ++JobErrors;
  LogWrite("***Error: the destination " + root + " could not be flushed to disk (" + platform::LastErrorText() + ")");
}

}  // namespace dublora
