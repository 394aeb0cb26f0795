#include "shell/TaskList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/TextUtils.h"
#include "platform/Platform.h"

namespace dublora {

namespace {

std::string ReadError(const std::string& path) { return "Error reading file \"" + path + "\""; }
std::string WriteError(const std::string& path) { return "Error writing file \"" + path + "\""; }

bool IsControl(unsigned char c) { return c < 0x20; }

// A length byte above its capacity would make every reader run into the next field.
// A control character would retarget the task: a NUL ends a folder's name early in
// every C interface (the engine would work on the parent the bytes before it name),
// and a line break in a comment would forge lines of the engine's log.
template <size_t N>
bool FieldUsable(const unsigned char (&field)[N]) {
  return field[0] <= N - 1 && std::none_of(field + 1, field + 1 + field[0], IsControl);
}

bool FieldsUsable(const TTaskRec& task) {
  return FieldUsable(task.Comment) && FieldUsable(task.Source) && FieldUsable(task.Dest) &&
         FieldUsable(task.SyncMask) && FieldUsable(task.ExcludeMask);
}

// Reads until `n` bytes are in or the file ends: the count read, -1 on failure.
int64_t ReadFull(platform::FileHandle h, void* buffer, int64_t n) {
  auto* at = static_cast<unsigned char*>(buffer);
  int64_t done = 0;
  while (done < n) {
    int64_t got = platform::ReadFile(h, at + done, n - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace

std::string FieldText(const unsigned char* field, size_t width) {
  size_t n = std::min<size_t>(field[0], width - 1);
  std::string bytes(reinterpret_cast<const char*>(field + 1), n);
  return platform::IsValidUtf8(bytes) ? bytes : platform::Cp1251ToUtf8(bytes);
}

void SetFieldText(unsigned char* field, size_t width, const std::string& text) {
  std::string cut = CutUtf8Bytes(text, width - 1);
  field[0] = static_cast<unsigned char>(cut.size());
  std::memcpy(field + 1, cut.data(), cut.size());
}

FieldFit CheckFieldText(const std::string& text, size_t capacity) {
  if (std::any_of(text.begin(), text.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
    return FieldFit::ControlChar;
  return text.size() <= capacity ? FieldFit::Fits : FieldFit::TooLong;
}

void SetTaskDefaults(TTaskRec& task) {
  SetText(task.Comment, "");
  SetText(task.Source, "");
  SetText(task.Dest, "");
  SetText(task.SyncMask, "*.*");
  SetText(task.ExcludeMask, "");
  task.PrecMin = 0;
  SetFlag(task.PreserveDate, true);
  SetFlag(task.Hidden, true);
  SetFlag(task.SubDirs, true);
  SetFlag(task.UseRecycleBin, true);
  SetFlag(task.FullSync, true);
  SetFlag(task.NoEmptyDirs, false);
  SetFlag(task.NoBeep, false);
  SetFlag(task.Minimized, false);
  SetFlag(task.LowPriority, false);
}

TTaskRec DefaultTask() {
  TTaskRec task{};
  SetTaskDefaults(task);
  return task;
}

TTaskList::TTaskList() : Tasks(MaxTasks) {}

TaskListResult TTaskList::SaveTaskList(const std::string& path) const {
  if (TaskCount < 0 || TaskCount > MaxTasks) return {false, WriteError(path)};
  // The whole image in one buffer, so that a short write is seen as one failure.
  const size_t records = sizeof(TTaskRec) * static_cast<size_t>(TaskCount);
  std::string image(sizeof(int32_t) + records + 1, '\0');
  std::memcpy(image.data(), &TaskCount, sizeof(int32_t));
  std::memcpy(image.data() + sizeof(int32_t), Tasks.data(), records);
  image.back() = NewLog ? 1 : 0;

  // An existing file is overwritten from its first byte and keeps its length; only a
  // missing one is created, and "x" makes sure that creating never truncates a file
  // that appeared in between.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) f = std::fopen(path.c_str(), "wbx");
  if (!f) return {false, WriteError(path)};
  bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  // A full disk often shows only when the buffer is flushed at closing.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) return {false, WriteError(path)};
  return {};
}

TaskListResult TTaskList::LoadTaskList(const std::string& path) {
  // Everything is read and checked aside first: a refused file leaves the list as it was.
  platform::FileHandle h = platform::OpenRead(path);
  if (h == platform::kInvalidHandle) return {false, ReadError(path)};

  int32_t count = 0;
  bool ok = ReadFull(h, &count, sizeof count) == static_cast<int64_t>(sizeof count) && count >= 0 &&
            count <= MaxTasks;
  std::vector<TTaskRec> records;
  bool newLog = false;
  if (ok) {
    records.resize(static_cast<size_t>(count));
    const auto want = static_cast<int64_t>(sizeof(TTaskRec) * records.size());
    ok = ReadFull(h, records.data(), want) == want && std::all_of(records.begin(), records.end(), FieldsUsable);
  }
  if (ok) {
    // No closing byte at all is taken as a list that does not overwrite the log.
    unsigned char closing = 0;
    int64_t got = ReadFull(h, &closing, 1);
    ok = got >= 0;
    newLog = got == 1 && closing != 0;
  }
  platform::CloseFile(h);
  if (!ok) return {false, ReadError(path)};

  std::copy(records.begin(), records.end(), Tasks.begin());
  TaskCount = count;
  NewLog = newLog;
  return {};
}

TaskListResult TTaskList::CheckRoom() const {
  if (TaskCount < MaxTasks) return {};
  return {false, "The task list is full: it holds " + std::to_string(MaxTasks) +
                     " tasks, the most it can. Delete a task before adding another."};
}

TaskListResult TTaskList::AddTask(const TTaskRec& task) {
  TaskListResult room = CheckRoom();
  if (!room) return room;
  TTaskRec& slot = Tasks[static_cast<size_t>(TaskCount)];
  if (&slot != &task) slot = task;
  ++TaskCount;
  return {};
}

}  // namespace dublora
