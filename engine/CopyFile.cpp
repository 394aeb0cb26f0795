#include "engine/CopyFile.h"

#include <algorithm>
#include <string>

#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/MyLog.h"
#include "platform/Platform.h"

namespace dublora {

const char* const kTempPrefix = ".dublora-";
const char* const kTempSuffix = ".tmp";

bool IsTempName(const std::string& name) {
  const size_t p = std::char_traits<char>::length(kTempPrefix), q = std::char_traits<char>::length(kTempSuffix);
  return name.size() >= p + q && name.compare(0, p, kTempPrefix) == 0 &&
         name.compare(name.size() - q, q, kTempSuffix) == 0;
}

namespace {

// Set-user-id and set-group-id travel only with the owner they were given for.
constexpr uint32_t kSetIdBits = 06000u << 16;

std::string ParentOf(const std::string& path) {
  std::string::size_type cut = path.rfind(platform::kSeparator);
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// One copy in progress: the two handles, the temporary file and the failure mark.
class Copier {
 public:
  Copier(const TMyFile& e, const std::string& destPath, const JobContext& ctx)
      : e_(e), source_(e.FullName()), dest_(destPath), ctx_(ctx) {}

  bool Run() {
    ctx_.progress.PostStatus(LangStr("Copying"), source_);
    if (e_.Update)
      LogWrite("Update " + dest_);
    else
      LogWrite("Copy " + source_);
    // A preview says what it would copy, and stops there.
    if (ctx_.job.DryRun) {
      Count();
      return false;
    }

    // A file rewritten while it is read would give a torn copy with the old write
    // time, which no later run repairs: such a copy is never named, and tried once more.
    for (int attempt = 1;; ++attempt) {
      OpenBoth();
      if (src_ != platform::kInvalidHandle) {
        if (tmp_ != platform::kInvalidHandle) {
          CopyBlocks();
          if (!failed_ && !ctx_.Stopped()) changed_ = SourceChanged();
        }
        Finish();
      }
      if (!changed_ || ctx_.Stopped()) break;
      if (attempt == 2) {
        ++JobErrors;
        LogWrite("***Error: the file changed while it was copied, twice; it was not copied, the destination keeps "
                 "what it had: " + source_);
        break;
      }
      changed_ = created_ = unnamed_ = false;
    }
    if (ctx_.Stopped()) {
      Discard();
      return true;
    }
    return false;
  }

 private:
  void OpenBoth() {
    std::string destDir = ParentOf(dest_);
    src_ = platform::OpenRead(source_, &info_);
    // The pass makes each folder before its files; one look per folder suffices.
    if (!destDir.empty() && destDir != ctx_.verifiedDir) {
      if (!DirExists(destDir)) ForceDirs(destDir);
      ctx_.verifiedDir = destDir;
    }
    // The destination is never touched while the source cannot be read. The checks
    // a create makes on the final name come before the file being written exists; a
    // name the destination folder's listing did not hold needs no look (a folder
    // that has appeared there since still refuses the final step).
    if (src_ != platform::kInvalidHandle) {
      platform::CreateTarget target =
          e_.Fresh ? platform::CreateTarget::Absent : platform::CheckCreateAt(dest_, src_);
      if (target != platform::CreateTarget::Refused) CreateWritable(destDir.empty() ? "/" : destDir, target);
    }
    if (src_ == platform::kInvalidHandle)
      Fail(LangStr("ErrorFileOpen"), source_);
    else if (tmp_ == platform::kInvalidHandle)
      Fail(LangStr("ErrorFileCreate"), dest_);
  }

  // A new file is written without a name and named when complete, so it never shows
  // half written and leaves nothing behind if the program dies; an old copy is
  // replaced through a named temporary file renamed over it in one step.
  void CreateWritable(const std::string& dir, platform::CreateTarget target) {
    if (target == platform::CreateTarget::Absent) {
      tmp_ = platform::CreateUnnamedFile(dir);
      unnamed_ = tmp_ != platform::kInvalidHandle;
    }
    if (tmp_ == platform::kInvalidHandle) tmp_ = platform::CreateTempFile(dir, kTempPrefix, kTempSuffix, tmpPath_);
    created_ = tmp_ != platform::kInvalidHandle;
  }

  void CopyBlocks() {
    const int64_t size = info_.size;
    int64_t copied = 0;
    bool kernelCopy = true;
    // Holes are skipped, not read as zeros: a disk image stays as small as its data
    // and is copied in time proportional to it.
    bool holes = info_.allocated < info_.size;
    while (!failed_ && !ctx_.Stopped()) {
      ctx_.progress.WaitWhileCancelQuestion();
      if (ctx_.Stopped()) break;
      int percent = static_cast<int>(100.0 * static_cast<double>(copied + 1) / static_cast<double>(size + 1));
      ctx_.progress.PostProgress(percent, BytesCopied);

      int64_t want = static_cast<int64_t>(kCopyBufferSize);
      if (holes && !SkipHole(copied, want)) holes = false;
      if (failed_) break;
      int64_t n = kernelCopy ? platform::CopyRange(src_, tmp_, want) : -1;
      if (n < 0) {
        // The kernel could not move this block (or said which side failed only by
        // an error code): the same step through CopyBuffer tells read from write.
        kernelCopy = false;
        n = BufferedStep(want);
        if (failed_) break;
      }
      if (n > 0) {
        copied += n;
        BytesCopied += n;
      }
      if (n == 0) break;
    }
  }

  // Moves both files past a hole at `copied` and limits the next block to the data
  // before the following hole. False when the file system cannot tell holes.
  bool SkipHole(int64_t& copied, int64_t& want) {
    int64_t data = platform::NextDataOffset(src_, copied);
    if (data < 0) return false;
    if (data > copied) {
      // A hole up to the end keeps the copy's length with a hole of its own.
      int64_t to = std::min(data, info_.size);
      if (!platform::SeekTo(src_, to) || !platform::SeekTo(tmp_, to) ||
          (to >= info_.size && !platform::SetFileLength(tmp_, info_.size))) {
        Fail(LangStr("ErrorFileWrite"), dest_);
        return true;
      }
      BytesCopied += to - copied;
      copied = to;
    }
    int64_t hole = platform::NextHoleOffset(src_, copied);
    if (hole > copied) want = std::min(want, hole - copied);
    return true;
  }

  // After the last block: did the source change while it was read?
  bool SourceChanged() {
    platform::FileInfo now;
    if (!platform::GetInfo(src_, now)) return false;
    return now.size != info_.size || now.times.write != info_.times.write;
  }

  // Reads one block into CopyBuffer and writes it out. Gives the count read.
  int64_t BufferedStep(int64_t want) {
    int64_t n = platform::ReadFile(src_, CopyBuffer.get(), std::min(want, static_cast<int64_t>(kCopyBufferSize)));
    if (n < 0) {
      Fail(LangStr("ErrorFileRead"), source_);
      return n;
    }
    if (n > 0 && platform::WriteFile(tmp_, CopyBuffer.get(), n) != n) Fail(LangStr("ErrorFileWrite"), dest_);
    return n;
  }

  void Finish() {
    const bool good = !failed_ && !changed_ && !ctx_.Stopped();
    if (created_) {
      if (ctx_.job.PreserveDate) platform::SetTimes(tmp_, info_.times);
      // As root the copy keeps the source's owner and group; where the owner cannot
      // be kept, set-user-id and set-group-id would hand its rights to someone else.
      uint32_t attr = e_.Attr;
      if (!platform::KeepOwner(tmp_, info_)) attr &= ~kSetIdBits;
      platform::SetHandleAttr(tmp_, attr);
    }
    if (unnamed_ && good && !platform::LinkUnnamedFile(tmp_, dest_)) Fail(LangStr("ErrorFileCreate"), dest_);
    const bool linked = unnamed_ && !failed_ && good;
    if (created_) {
      if (!platform::CloseFile(tmp_) && !failed_ && good) {
        // The data may not all have reached the disk: no file under the real name.
        if (linked) platform::DeleteFile(dest_);
        Fail(LangStr("ErrorFileWrite"), dest_);
      }
      tmp_ = platform::kInvalidHandle;
    }
    platform::CloseFile(src_);
    src_ = platform::kInvalidHandle;

    if (!created_) {
      // Nothing was written: an existing file of that name still takes the source's
      // bits, so a copy made read-only by an earlier run can be replaced next time.
      // A directory in the way keeps its own, and a link is never changed through.
      if (!platform::IsLink(dest_) && !DirExists(dest_)) platform::SetAttr(dest_, e_.Attr);
      return;
    }
    if (linked && !failed_) Count();
    if (unnamed_ || failed_ || changed_ || ctx_.Stopped()) {
      Discard();
      return;
    }
    // With the trash, the old copy is held under a second name while the new one
    // takes its place, and goes to the trash only then: the name is never missing.
    std::string held = e_.Update && ctx_.job.UseRecycleBin ? HoldOldCopy() : std::string();
    if (e_.Update && ctx_.job.UseRecycleBin && held.empty() && !DeleteFileEx(dest_, true, true)) {
      LogWrite("***Error: unable to delete " + dest_);
      ++JobErrors;
    }
    if (platform::RenameReplace(tmpPath_, dest_)) {
      tmpPath_.clear();
      Count();
      if (!held.empty()) TrashHeld(held);
    } else {
      if (!held.empty()) ReleaseHeld(held);
      Fail(LangStr("ErrorFileCreate"), dest_);
      Discard();
    }
  }

  void Count() const {
    ++(e_.Update ? ctx_.totals.updated : ctx_.totals.copied);
    ctx_.totals.bytes += e_.Size;
  }

  // A second name for the old copy, in a private folder beside it; empty where the
  // volume cannot give one (the old copy is then trashed first, as before).
  std::string HoldOldCopy() {
    std::string folder;
    if (!platform::MakeUniqueDir(ParentOf(dest_).empty() ? "/" : ParentOf(dest_), kTempPrefix, kTempSuffix, folder))
      return std::string();
    std::string held = folder + platform::kSeparator + e_.Name;
    if (platform::HardLink(dest_, held)) return held;
    platform::RemoveDir(folder);
    return std::string();
  }

  void TrashHeld(const std::string& held) {
    bool forGood = false;
    if (!DeleteFileEx(held, true, true, &forGood)) {
      LogWrite("***Error: unable to delete " + dest_);
      ++JobErrors;
    } else if (forGood) {
      LogWrite("Deleted for good (no trash on its volume): " + dest_);
    }
    ReleaseHeld(held);
  }

  // The second name goes with its folder (it is already gone when it was trashed).
  static void ReleaseHeld(const std::string& held) {
    platform::DeleteFile(held);
    platform::RemoveDir(ParentOf(held));
  }

  void Fail(const std::string& line1, const std::string& line2) {
    if (CancelFlag) return;
    ++JobErrors;
    ctx_.progress.AskError(line1, line2);
    if (!CancelFlag) failed_ = true;
  }

  // Removes the temporary file of a failed or stopped copy (an unnamed one goes when
  // closed); the old copy stays.
  void Discard() {
    if (tmp_ != platform::kInvalidHandle) {
      platform::CloseFile(tmp_);
      tmp_ = platform::kInvalidHandle;
    }
    if (tmpPath_.empty()) return;
    platform::DeleteFile(tmpPath_);
    tmpPath_.clear();
  }

  const TMyFile& e_;
  const std::string source_;
  const std::string dest_;
  const JobContext& ctx_;
  platform::FileHandle src_ = platform::kInvalidHandle;
  platform::FileHandle tmp_ = platform::kInvalidHandle;
  std::string tmpPath_;
  platform::FileInfo info_;  // the source as it was opened
  bool created_ = false;
  bool unnamed_ = false;
  bool failed_ = false;
  bool changed_ = false;  // the source changed while it was read
};

}  // namespace

bool CopyEntry(const TMyFile& e, const std::string& destPath, const JobContext& ctx) {
  return Copier(e, destPath, ctx).Run();
}

}  // namespace dublora
