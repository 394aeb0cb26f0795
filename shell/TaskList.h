// The shell's task record and the task-list file. A record is written and read
// exactly as it lies in memory, so its layout below is also the file format.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace dublora {

/// One synchronisation task: 1024 bytes. A string field is a length byte n followed
/// by n bytes of text; the bytes after them are remains of earlier texts and are kept
/// as they are. Flag bytes: any non-zero byte reads as set; written as 1 or 0.
struct TTaskRec {
  unsigned char Comment[251];      // capacity 250 bytes
  unsigned char Source[251];
  unsigned char Dest[251];
  unsigned char SyncMask[126];     // capacity 125 bytes
  unsigned char ExcludeMask[126];  // entries separated by ";"
  unsigned char Gap1[3];           // no data
  int32_t PrecMin;                 // minutes
  unsigned char FullSync;          // c
  unsigned char SubDirs;           // s
  unsigned char PreserveDate;      // d
  unsigned char Hidden;            // h
  unsigned char UseRecycleBin;     // r
  unsigned char NoEmptyDirs;       // e
  unsigned char NoBeep;            // q
  unsigned char Minimized;         // t
  unsigned char LowPriority;       // l
  unsigned char Gap2[3];           // no data
};

// Files written by earlier versions hold these exact bytes; any change here breaks them.
static_assert(std::is_standard_layout_v<TTaskRec> && std::is_trivially_copyable_v<TTaskRec>);
static_assert(sizeof(TTaskRec) == 1024);
static_assert(offsetof(TTaskRec, Comment) == 0);
static_assert(offsetof(TTaskRec, Source) == 251);
static_assert(offsetof(TTaskRec, Dest) == 502);
static_assert(offsetof(TTaskRec, SyncMask) == 753);
static_assert(offsetof(TTaskRec, ExcludeMask) == 879);
static_assert(offsetof(TTaskRec, Gap1) == 1005);
static_assert(offsetof(TTaskRec, PrecMin) == 1008);
static_assert(offsetof(TTaskRec, FullSync) == 1012);
static_assert(offsetof(TTaskRec, SubDirs) == 1013);
static_assert(offsetof(TTaskRec, PreserveDate) == 1014);
static_assert(offsetof(TTaskRec, Hidden) == 1015);
static_assert(offsetof(TTaskRec, UseRecycleBin) == 1016);
static_assert(offsetof(TTaskRec, NoEmptyDirs) == 1017);
static_assert(offsetof(TTaskRec, NoBeep) == 1018);
static_assert(offsetof(TTaskRec, Minimized) == 1019);
static_assert(offsetof(TTaskRec, LowPriority) == 1020);
static_assert(offsetof(TTaskRec, Gap2) == 1021);
// PrecMin and the list's count are stored little-endian and copied as they lie in
// memory; a big-endian build would need byte swapping at the file boundary.
static_assert(std::endian::native == std::endian::little);

/// A string field as UTF-8: its bytes when they are valid UTF-8, otherwise read as
/// code page 1251 (lists written by older versions).
std::string FieldText(const unsigned char* field, size_t width);
/// Stores UTF-8 text, cut to the field's capacity (width - 1 bytes) at a character
/// boundary. Only the length byte and the text's bytes are written. The editor checks
/// a text with CheckFieldText first, so that nothing a person typed is cut.
void SetFieldText(unsigned char* field, size_t width, const std::string& text);

/// Whether a UTF-8 text can be stored in a field of `capacity` bytes as it is.
enum class FieldFit { Fits, TooLong, ControlChar };
FieldFit CheckFieldText(const std::string& text, size_t capacity);
/// The capacity of a string field in bytes.
template <size_t N>
constexpr size_t Capacity(const unsigned char (&)[N]) {
  return N - 1;
}

template <size_t N>
std::string GetText(const unsigned char (&field)[N]) {
  return FieldText(field, N);
}
template <size_t N>
void SetText(unsigned char (&field)[N], const std::string& text) {
  SetFieldText(field, N, text);
}
inline bool GetFlag(unsigned char flag) { return flag != 0; }
inline void SetFlag(unsigned char& flag, bool set) { flag = set ? 1 : 0; }

/// Writes a new task's defaults into `task`: empty texts, mask "*.*", precision 0,
/// SubDirs, PreserveDate, Hidden, FullSync and UseRecycleBin set, the others clear.
/// Only the length bytes of the emptied fields change, as in any text store.
void SetTaskDefaults(TTaskRec& task);
/// A zeroed record with the new task's defaults.
TTaskRec DefaultTask();

constexpr int32_t MaxTasks = 1000;

/// The outcome of a list operation. When `ok` is false, `message` is the text the
/// window shows in a plain message box (OK button only).
struct TaskListResult {
  bool ok = true;
  std::string message;
  explicit operator bool() const { return ok; }
};

/// The shell's task list: one contiguous block of MaxTasks records, of which the
/// entries 0..TaskCount-1 are the tasks. Slots from TaskCount on keep whatever they
/// last held and are never saved.
class TTaskList {
 public:
  TTaskList();

  std::vector<TTaskRec> Tasks;  // always MaxTasks entries; do not resize
  int32_t TaskCount = 0;
  bool NewLog = false;  // overwrite the engine's log file; travels with the list

  /// Writes the count, the valid records and NewLog. An existing file is overwritten
  /// in place and never shortened. Failure: "Error writing file \"<path>\"".
  TaskListResult SaveTaskList(const std::string& path) const;
  /// Replaces TaskCount, the first TaskCount records and NewLog with the file's
  /// content. A file that cannot be read, announces a count outside 0..MaxTasks,
  /// is shorter than its count announces, holds a length byte above its field's
  /// capacity or a control character (below 0x20) within a text's length is refused
  /// with "Error reading file \"<path>\"", and the list stays as it was. A file that
  /// ends right after its last record loads with NewLog clear.
  TaskListResult LoadTaskList(const std::string& path);

  /// Whether one more task fits; when not, the message says why.
  TaskListResult CheckRoom() const;
  /// Appends `task` (which may be the entry at TaskCount, where the editor prepares
  /// a new task) and counts it; refused when the list is full.
  TaskListResult AddTask(const TTaskRec& task);
};

}  // namespace dublora
