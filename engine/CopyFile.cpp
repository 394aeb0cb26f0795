#include "engine/CopyFile.h"

#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/MyLog.h"
#include "platform/Platform.h"

namespace dublora {

const char* const kTempPrefix = ".dublora-";
const char* const kTempSuffix = ".tmp";

namespace {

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

    OpenBoth();
    if (src_ != platform::kInvalidHandle) {
      if (tmp_ != platform::kInvalidHandle) {
        if (!platform::GetSizeAndTimes(src_, size_, times_)) size_ = platform::HandleSize(src_);
        CopyBlocks();
      }
      Finish();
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
    src_ = platform::OpenRead(source_);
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
    const int64_t size = size_;
    int64_t copied = 0;
    bool kernelCopy = true;
    while (!failed_ && !ctx_.Stopped()) {
      ctx_.progress.WaitWhileCancelQuestion();
      if (ctx_.Stopped()) break;
      int percent = static_cast<int>(100.0 * static_cast<double>(copied + 1) / static_cast<double>(size + 1));
      ctx_.progress.PostProgress(percent, BytesCopied);

      int64_t n = kernelCopy ? platform::CopyRange(src_, tmp_, static_cast<int64_t>(kCopyBufferSize)) : -1;
      if (n < 0) {
        // The kernel could not move this block (or said which side failed only by
        // an error code): the same step through CopyBuffer tells read from write.
        kernelCopy = false;
        n = BufferedStep();
        if (failed_) break;
      }
      if (n > 0) {
        copied += n;
        BytesCopied += n;
      }
      if (n == 0) break;
    }
  }

  // Reads one block into CopyBuffer and writes it out. Gives the count read.
  int64_t BufferedStep() {
    int64_t n = platform::ReadFile(src_, CopyBuffer.get(), static_cast<int64_t>(kCopyBufferSize));
    if (n < 0) {
      Fail(LangStr("ErrorFileRead"), source_);
      return n;
    }
    if (n > 0 && platform::WriteFile(tmp_, CopyBuffer.get(), n) != n) Fail(LangStr("ErrorFileWrite"), dest_);
    return n;
  }

  void Finish() {
    if (created_) {
      if (ctx_.job.PreserveDate) platform::SetTimes(tmp_, times_);
      platform::SetHandleAttr(tmp_, e_.Attr);
    }
    if (unnamed_ && !failed_ && !ctx_.Stopped() && !platform::LinkUnnamedFile(tmp_, dest_))
      Fail(LangStr("ErrorFileCreate"), dest_);
    const bool linked = unnamed_ && !failed_ && !ctx_.Stopped();
    if (created_) {
      if (!platform::CloseFile(tmp_) && !failed_ && !ctx_.Stopped()) {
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
      // A directory in the way keeps its own.
      if (!DirExists(dest_)) platform::SetAttr(dest_, e_.Attr);
      return;
    }
    if (unnamed_ || failed_ || ctx_.Stopped()) {
      Discard();
      return;
    }
    if (e_.Update && ctx_.job.UseRecycleBin && !DeleteFileEx(dest_, true, true)) {
      LogWrite("***Error: unable to delete " + dest_);
      ++JobErrors;
    }
    if (platform::RenameReplace(tmpPath_, dest_)) {
      tmpPath_.clear();
    } else {
      Fail(LangStr("ErrorFileCreate"), dest_);
      Discard();
    }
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
  platform::FileTimes times_;
  int64_t size_ = 0;
  bool created_ = false;
  bool unnamed_ = false;
  bool failed_ = false;
};

}  // namespace

bool CopyEntry(const TMyFile& e, const std::string& destPath, const JobContext& ctx) {
  return Copier(e, destPath, ctx).Run();
}

}  // namespace dublora
