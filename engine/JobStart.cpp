#include "engine/JobStart.h"

#include <algorithm>
#include <vector>

#include "common/MyFilesLite.h"
#include "common/MyLanguage.h"
#include "common/MyLog.h"
#include "common/TextUtils.h"
#include "platform/Platform.h"

namespace dublora {

namespace {

// Whether the folder of `innerChain` is the folder of `outerChain` or lies below it.
bool Inside(const std::vector<platform::FileId>& innerChain, const std::vector<platform::FileId>& outerChain) {
  return !innerChain.empty() && !outerChain.empty() &&
         std::find(innerChain.begin(), innerChain.end(), outerChain.front()) != innerChain.end();
}

}  // namespace

bool PrepareJob(const CmdLineValues& v, SyncJob& job, std::string& trimmedExclude,
                const std::function<void(const std::string&)>& showError) {
  const std::string source = NormalizeFolder(v.Source);
  const std::string dest = NormalizeFolder(v.Dest);
  if (TrimText(source).empty() || TrimText(dest).empty()) {
    showError(LangStr("ErrorSrcPath"));
    return false;
  }
  if (!PathAvailable(source)) {
    showError(LangStr("ErrorDstPath") + " " + source);
    return false;
  }
  // A destination inside the source grows without end; a source inside the
  // destination would be deleted by a full synchronisation. The folders are
  // compared by identity along their real paths, so links, "..", bind mounts and
  // doubled separators all count, and before any folder is made, so a refused start
  // leaves nothing behind. A destination that does not exist yet is judged by the
  // folder it would be made in.
  const auto sourceChain = platform::IdentityChain(source);
  const auto destChain = platform::IdentityChain(dest);
  if (Inside(destChain, sourceChain) || (DirExists(dest) && Inside(sourceChain, destChain))) {
    showError(LangStr("ErrorNestedPath") + " " + source + " -> " + dest);
    return false;
  }
  int32_t deleteLimit = 50;
  if (!ReadDeleteLimit(v.DeleteLimit, deleteLimit)) {
    showError(LangStr("ErrorDeleteLimit") + " -G" + v.DeleteLimit);
    return false;
  }
  // A preview makes nothing, the destination folder included; one that a real run
  // could not make (a file in its place) is still reported.
  if (!v.DryRun) ForceDirs(AddSlash(dest));
  const bool usable = v.DryRun ? (DirExists(dest) || platform::GetAttr(dest) == platform::kInvalidAttr)
                               : PathAvailable(dest);
  if (!usable) {
    showError(LangStr("ErrorPath") + " " + dest);
    return false;
  }

  job = SyncJob();
  job.Source = source;
  job.Dest = dest;
  job.SyncMask = v.SyncMask;
  job.ExcludeMask = v.ExcludeMask;
  job.ExcludeList = SplitExcludeMask(v.ExcludeMask, &trimmedExclude);
  job.PrecMin = ReadPrecMin(v.PrecMin);
  job.FullSync = v.FullSync;
  job.PreserveDate = v.PreserveDate;
  job.SubDirs = v.SubDirs;
  job.Hidden = v.Hidden;
  job.UseRecycleBin = v.UseRecycleBin;
  job.NoEmptyDirs = v.NoEmptyDirs;
  job.LowPriority = v.LowPriority;
  job.DryRun = v.DryRun;
  job.NoBeep = v.NoBeep;
  job.Minimized = v.Minimized;
  job.DeleteLimit = deleteLimit;
  return true;
}

// A box shows its lines one below the other; in the log each line break would
// become an escape, so an error stays one readable line there.
void LogIgnoredError(const std::string& text) {
  std::string oneLine;
  oneLine.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      oneLine += ' ';
      ++i;
    } else {
      oneLine += text[i];
    }
  }
  LogWrite("***Error: (Ingnored): " + oneLine);
}

}  // namespace dublora
