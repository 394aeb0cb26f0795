/*
 * Holds the engine's shared run state (cancel flag, counters, copy buffer, totals) and small
 * helpers that turn job options into working values: exclusion entries, minutes of precision, a
 * tolerance in days and the summary line.
 */
#include "engine/_globals.h"

#include <new>

#include <cstdio>

#include "common/MyFilesLite.h"
#include "common/TextUtils.h"
#include "platform/Platform.h"

namespace dublora {

std::atomic<bool> CancelFlag{false};
std::atomic<int64_t> BytesCopied{0};
std::atomic<int64_t> TotalSize{0};
std::atomic<int> JobErrors{0};
double StartTime = 0;
std::unique_ptr<char[]> CopyBuffer;
JobTotals LastJobTotals;
bool CmdLineMode = false;
bool NoBeep = false;
bool Minimized = false;

std::vector<std::string> SplitExcludeMask(const std::string& text, std::string* trimmed) {
  std::string t = TrimText(text);
  if (trimmed) *trimmed = t;

  std::vector<std::string> list;
  std::string entry;
  // Example: " A;;b; " trims to "A;;b;", giving "a", "", "b"; the final ";" leaves an empty entry,
  // which is not added.
  for (char c : t) {
    if (c == ';') {
      list.push_back(platform::ToLower(entry));
      entry.clear();
    } else {
      entry += c;
    }
  }
  if (!entry.empty()) list.push_back(platform::ToLower(entry));
  return list;
}

int32_t ReadPrecMin(const std::string& text) {
  int32_t value;
  return TryStrToInt(text, value) ? value : 0;
}

double ToleranceDays(int32_t precMin) {
  // Example: precMin 1 gives 1.1 minutes / 1440 ≈ 0.000764 days.
  long double minutes = static_cast<long double>(precMin) + 0.1L;
  return static_cast<double>(minutes / 60.0L / 24.0L);
}

std::string SummaryLine(const JobTotals& t) {
  char elapsed[32];
  // Example: 3725 seconds prints "01:02:05"; hours are not wrapped at 24.
  std::snprintf(elapsed, sizeof elapsed, "%02lld:%02lld:%02lld", static_cast<long long>(t.seconds / 3600),
                static_cast<long long>(t.seconds / 60 % 60), static_cast<long long>(t.seconds % 60));
  return "Summary: copied " + std::to_string(t.copied) + " files (" + SizeToStr(t.bytes) + "), updated " +
         std::to_string(t.updated) + ", attributes " + std::to_string(t.attributes) + ", deleted " +
         std::to_string(t.deletedFiles) + " files and " + std::to_string(t.deletedDirs) + " folders, " +
         std::to_string(t.errors) + " errors, " + elapsed;
}

void PlayEndTones() {
  for (int hz : {1000, 2000, 3000}) platform::PlayTone(hz, 100);
}

bool AllocCopyBuffer() {
  // With nothrow a failed allocation leaves the pointer null instead of throwing, so the caller
  // gets false.
  CopyBuffer.reset(new (std::nothrow) char[kCopyBufferSize]);
  return CopyBuffer != nullptr;
}

void ReleaseCopyBuffer() { CopyBuffer.reset(); }

}  // namespace dublora
