#include "engine/ThreadCopy.h"

#include <cmath>
#include <exception>
#include <string_view>
#include <unordered_map>

#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/MyLog.h"
#include "platform/Platform.h"

namespace dublora {

namespace {

constexpr char kSep = platform::kSeparator;

// Source "/" is held as "" (one trailing separator removed); it is listed as "/".
std::string ScanRoot(const std::string& folder) { return folder.empty() ? std::string(1, kSep) : folder; }

// The permission bits a folder of the destination keeps for its owner, so that the
// pass can still create and remove what lies inside it.
constexpr uint32_t kOwnerAll = 0700u << 16;

ScanOptions JobScan() {
  ScanOptions o;
  o.byRunningJob = true;
  return o;
}

}  // namespace

TThreadCopy::TThreadCopy(SyncJob job, ProgressTransport& progress)
    : job_(std::move(job)), progress_(progress), ctx_{job_, progress_, terminated_, {}} {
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

void TThreadCopy::Execute() {
  // The priority goes with the thread that does the work: an idle process could
  // not always raise itself back to normal for a later job, and the window stays
  // responsive meanwhile. Normal is asked for too, in case the engine was started
  // at idle priority.
  platform::SetThreadIdlePriority(job_.LowPriority);
  BytesCopied = 0;
  JobErrors = 0;
  progress_.PostStatus(LangStr("Scaning"), job_.Source);
  LogWrite("Scaning source...");
  std::string error;
  try {
    TotalSize = ScanFiles(ScanRoot(job_.Source), job_.SyncMask, sourceList_, true, true, JobScan());
    if (!CancelFlag) {
      if (!job_.ExcludeList.empty()) ExcludeEntries();
      CopyPass();
      if (!Stopped() && job_.FullSync) RemoveOldDirs();
    }
  } catch (const std::exception& ex) {
    error = ex.what();
  } catch (...) {
    error = "unknown error";
  }
  progress_.PostFinished();
  ReleaseFileList(sourceList_);
  LogWrite(CancelFlag ? "Canceled." : "Completed.");
  if (!error.empty()) {
    ++JobErrors;
    LogWrite("***Error: ThreadCopy.Execute. " + error);
  }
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
    if (excluded(sourceList_[i])) continue;
    if (kept != i) sourceList_[kept] = std::move(sourceList_[i]);
    ++kept;
  }
  sourceList_.resize(kept);
}

void TThreadCopy::CopyPass() {
  std::string current = job_.Dest;
  if (!job_.NoEmptyDirs) ForceDirs(ScanRoot(job_.Dest));
  if (job_.FullSync) CompareDestDir(job_.Dest, -1);
  for (size_t i = 0; i < sourceList_.size(); ++i) {
    progress_.WaitWhileCancelQuestion();
    if (Stopped()) break;
    const TMyFile& e = sourceList_[i];
    if (e.IsDir) {
      std::string fullName = e.FullName();
      progress_.PostStatus(LangStr("Checking"), fullName);
      std::string rel = RelativePart(fullName);
      current = rel.empty() ? job_.Dest : job_.Dest + kSep + rel;
      ForceDirs(current);
      if (job_.FullSync) CompareDestDir(current, static_cast<std::ptrdiff_t>(i));
    } else if (!e.Skip) {
      if (CopyEntry(e, current + kSep + e.Name, ctx_)) break;
    }
  }
}

void TThreadCopy::CompareDestDir(const std::string& destDir, std::ptrdiff_t position) {
  const double tolerance = ToleranceDays(job_.PrecMin);
  // The source directory's own files: the entries after it up to the next directory.
  size_t first = static_cast<size_t>(position + 1), end = first;
  while (end < sourceList_.size() && !sourceList_[end].IsDir) ++end;
  std::ptrdiff_t last = end > first ? static_cast<std::ptrdiff_t>(end - 1) : position;

  // Names are unique within one folder and compared exactly, so each destination
  // name finds its source file in one look-up.
  std::unordered_map<std::string_view, size_t> byName;
  byName.reserve(end - first);
  for (size_t i = first; i < end; ++i) byName.emplace(sourceList_[i].Name, i);

  TFileList dest;
  const std::string destRoot = ScanRoot(destDir);
  if (DirExists(destRoot)) {
    ScanFiles(destRoot, "*.*", dest, false, false, JobScan());
    // Until a destination file of the same name turns up, the copy has nothing to
    // look at before it creates its file.
    for (size_t i = first; i < end; ++i) sourceList_[i].Fresh = true;
    if (last >= 0) {
      const TMyFile& at = sourceList_[static_cast<size_t>(last)];
      std::string srcDir = at.IsDir ? at.FullName() : DelSlash(at.Dir());
      uint32_t attr = platform::GetAttr(ScanRoot(srcDir));
      if (attr != platform::kInvalidAttr) {
        if (attr >> 16) attr |= kOwnerAll;
        platform::SetAttr(destRoot, attr & ~platform::kAttrReadOnly);
      }
    }
  }

  for (const TMyFile& d : dest) {
    auto it = byName.find(d.Name);
    if (it != byName.end()) sourceList_[it->second].Fresh = false;
    TMyFile* s = it != byName.end() && !sourceList_[it->second].Skip ? &sourceList_[it->second] : nullptr;
    std::string dName = d.FullName();
    if (s && d.Size == s->Size && std::fabs(d.WriteTime - s->WriteTime) <= tolerance) {
      s->Skip = true;
      if (d.Attr != s->Attr) {
        LogWrite("Update attributes " + dName);
        platform::SetAttr(dName, s->Attr);
      }
    } else if (s) {
      s->Skip = false;
      s->Update = true;
      platform::SetAttr(dName, d.Attr & ~platform::kAttrReadOnly);
    } else {
      progress_.PostStatus(LangStr("Deleting"), dName);
      platform::SetAttr(dName, d.Attr & ~platform::kAttrReadOnly);
      if (DeleteFileEx(dName, true, job_.UseRecycleBin)) {
        LogWrite("Delete file " + dName);
      } else {
        LogWrite("***Error: unable to delete " + dName);
        ++JobErrors;
      }
    }
  }
  ReleaseFileList(dest);
}

void TThreadCopy::RemoveOldDirs() {
  const std::string removing = LangStr("RemovingOldDirs");
  TFileList sourceDirs, destDirs;
  progress_.PostStatus(removing, LangStr("ScaningSource") + " " + job_.Source);
  LogWrite("Scan source structure...");
  ScanDirs(ScanRoot(job_.Source), sourceDirs, true, JobScan());
  if (CancelFlag) return;
  progress_.PostStatus(removing, LangStr("ScaningDest") + " " + job_.Dest);
  LogWrite("Scan destination structure...");
  ScanDirs(ScanRoot(job_.Dest), destDirs, true, JobScan());
  if (CancelFlag) return;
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
    if (!DirExists(dName)) continue;
    if (CancelFlag) return;
    auto it = byKey.find(key);
    TMyFile* s = it != byKey.end() && !sourceDirs[it->second].Skip ? &sourceDirs[it->second] : nullptr;
    if (s && !(job_.NoEmptyDirs && DirIsEmpty(dName))) {
      s->Skip = true;
      continue;
    }
    if (DeleteFileEx(dName, true, job_.UseRecycleBin)) {
      LogWrite("Delete dir " + dName);
    } else {
      LogWrite("***Error: Unable do delete directory " + dName);
      ++JobErrors;
    }
  }
}

}  // namespace dublora
