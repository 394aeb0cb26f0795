// The task record and the task-list file, checked byte by byte on real files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TempTree.h"
#include "platform/Platform.h"
#include "shell/EngineInvocation.h"
#include "shell/TaskList.h"

using namespace dublora;
using testutil::TempTree;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Read errors quote the path in double quotes, and every refused load below must give exactly this
// text.
std::string ReadError(const std::string& path) { return "Error reading file \"" + path + "\""; }
std::string WriteError(const std::string& path) { return "Error writing file \"" + path + "\""; }

// Copies n raw bytes, NULs included, so record images compare byte for byte.
std::string Bytes(const void* data, size_t n) { return std::string(static_cast<const char*>(data), n); }

// Gives the value's bytes in host order; the layout tests expect little-endian, as the expected
// count bytes show.
std::string Int32Bytes(int32_t v) { return Bytes(&v, sizeof v); }

// The whole record as stored, including gap bytes and the bytes behind each text's length.
std::string RecordBytes(const TTaskRec& task) { return Bytes(&task, sizeof task); }

/// A task-list file as older and newer versions write it: count, records, closing byte.
std::string FileImage(int32_t count, const std::vector<TTaskRec>& records, const std::string& closing = "\1") {
  // The count is written as given, independent of records.size(). This allows malformed files
  // whose count disagrees with their records.
  std::string image = Int32Bytes(count);
  for (const TTaskRec& r : records) image += RecordBytes(r);
  return image + closing;
}

// Starts from DefaultTask so every other field holds its default.
TTaskRec Task(const std::string& comment, const std::string& source, const std::string& dest) {
  TTaskRec task = DefaultTask();
  SetText(task.Comment, comment);
  SetText(task.Source, source);
  SetText(task.Dest, dest);
  return task;
}

/// Every byte of every slot, the count and NewLog: what "the list is unchanged" means.
std::string ListState(const TTaskList& list) {
  // Covers every slot of Tasks, not just the first TaskCount, so a load that wrote behind the
  // count before failing would also show.
  return Int32Bytes(list.TaskCount) + (list.NewLog ? "1" : "0") +
         Bytes(list.Tasks.data(), list.Tasks.size() * sizeof(TTaskRec));
}

}  // namespace

// One task gives 1029 bytes: a 4-byte count, one 1024-byte record and the closing NewLog byte.
// File offsets are record offsets plus 4. Each text is a length byte followed by its capacity, so
// Source starts at record offset 251 and Dest at 502.
TEST(TaskRecord, OneTaskFileLayout) {
  TempTree tree;
  TTaskList list;
  TTaskRec task = Task("Docs", "/home/a", "/mnt/b");
  task.PrecMin = -2;
  ASSERT_TRUE(list.AddTask(task));
  list.NewLog = true;
  const std::string path = tree.path("one.task");
  ASSERT_TRUE(list.SaveTaskList(path));

  const std::string file = TempTree::read(path);
  ASSERT_EQ(file.size(), 1029u);
  EXPECT_EQ(file.substr(0, 4), std::string("\1\0\0\0", 4));
  EXPECT_EQ(file.substr(4, 5), std::string("\4Docs"));                  // Comment's length byte at 4
  EXPECT_EQ(file.substr(4 + 251, 8), std::string("\7/home/a"));         // Source
  EXPECT_EQ(file.substr(4 + 502, 7), std::string("\6/mnt/b"));          // Dest
  EXPECT_EQ(file.substr(4 + 753, 4), std::string("\3*.*"));             // SyncMask
  EXPECT_EQ(file[4 + 879], '\0');                                       // ExcludeMask empty
  EXPECT_EQ(file.substr(1012, 4), std::string("\xFE\xFF\xFF\xFF", 4));  // PrecMin -2, little-endian
  EXPECT_EQ(file.substr(1016, 9), std::string("\1\1\1\1\1\0\0\0\0", 9));  // c s d h r e q t l
  EXPECT_EQ(file.back(), '\1');
}

TEST(TaskRecord, FlagBytesLieInTheOrderCSDHREQTL) {
  struct Case {
    const char* name;
    unsigned char TTaskRec::*flag;
    size_t offset;
  } cases[] = {
      {"FullSync c", &TTaskRec::FullSync, 1012},       {"SubDirs s", &TTaskRec::SubDirs, 1013},
      {"PreserveDate d", &TTaskRec::PreserveDate, 1014}, {"Hidden h", &TTaskRec::Hidden, 1015},
      {"UseRecycleBin r", &TTaskRec::UseRecycleBin, 1016}, {"NoEmptyDirs e", &TTaskRec::NoEmptyDirs, 1017},
      {"NoBeep q", &TTaskRec::NoBeep, 1018},           {"Minimized t", &TTaskRec::Minimized, 1019},
      {"LowPriority l", &TTaskRec::LowPriority, 1020},
  };
  TempTree tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTaskList list;
    TTaskRec task{};
    SetFlag(task.*c.flag, true);
    ASSERT_TRUE(list.AddTask(task));
    const std::string path = tree.path(std::string(c.name) + ".task");
    ASSERT_TRUE(list.SaveTaskList(path));
    const std::string file = TempTree::read(path);
    // Each case sets one flag on an all-zero record. The loop walks record offsets 1012 to 1020,
    // shifted by the 4-byte count, and expects 1 only at that flag's byte.
    for (size_t at = 1012; at <= 1020; ++at) EXPECT_EQ(file[4 + at], at == c.offset ? '\1' : '\0') << at;
  }
}

TEST(TaskRecord, NewTaskDefaults) {
  // A new task's parameters: empty texts, mask *.*, PrecMin 0, and the flags s, d, h, c and r set.
  const EngineParams p = ParamsFromTask(DefaultTask());
  EXPECT_EQ(p.Comment, "");
  EXPECT_EQ(p.Source, "");
  EXPECT_EQ(p.Dest, "");
  EXPECT_EQ(p.SyncMask, "*.*");
  EXPECT_EQ(p.ExcludeMask, "");
  EXPECT_EQ(p.PrecMin, 0);
  EXPECT_EQ(FlagLetters(p), "sdhcr");

  // Defaults written into a used slot set only the length bytes of its texts.
  TTaskRec slot = Task("an old comment", "/old/source", "/old/dest");
  SetTaskDefaults(slot);
  EXPECT_EQ(slot.Comment[0], 0);
  // Of the old 14-byte comment, the first 13 bytes still sit after the zeroed length byte.
  EXPECT_EQ(Bytes(slot.Comment + 1, 13), "an old commen");
}

TEST(TaskRecord, TextsAreCutToTheFieldAtACharacterBoundary) {
  const std::string ya = "\xD1\x8F";      // я, two bytes
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const std::string face = "\xF0\x9F\x98\x80";  // four bytes
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Comment holds 250 bytes and SyncMask 125, and a cut never splits a character. With "a" plus
  // 200 two-byte letters, 1 + 124 × 2 = 249 bytes fit, because the next letter would end at 251.
  // 83 euros take 249 bytes and 62 faces take 248. In a mask, 62 letters take 124, and a leading
  // "a" fills it to exactly 125.
  struct Case {
    const char* name;
    bool mask;  // SyncMask (125) instead of Comment (250)
    std::string text;
    size_t storedBytes;
  } cases[] = {
      {"250 ASCII kept", false, std::string(250, 'a'), 250},
      {"251 ASCII cut", false, std::string(251, 'a'), 250},
      {"two-byte letter across 250", false, "a" + times(ya, 200), 249},
      {"three-byte character across 250", false, times(euro, 100), 249},
      {"four-byte character across 250", false, times(face, 70), 248},
      {"mask of 125 ASCII kept", true, std::string(125, '*'), 125},
      {"two-byte letter across 125", true, times(ya, 70), 124},
      {"two-byte letter ending at 125", true, "a" + times(ya, 70), 125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTaskRec task{};
    if (c.mask)
      SetText(task.SyncMask, c.text);
    else
      SetText(task.Comment, c.text);
    const std::string stored = c.mask ? GetText(task.SyncMask) : GetText(task.Comment);
    EXPECT_EQ(stored.size(), c.storedBytes);
    EXPECT_TRUE(platform::IsValidUtf8(stored));
    // The stored text must be a prefix of what was given.
    EXPECT_EQ(c.text.compare(0, stored.size(), stored), 0);
  }
}

// SetText writes only the length byte and the new text. After "/new", the old bytes from index 5
// on, "ong/old/path", stay in the field.
TEST(TaskRecord, StoringAShorterTextKeepsTheBytesBehindIt) {
  TTaskRec task{};
  SetText(task.Source, "/a/long/old/path");
  SetText(task.Source, "/new");
  EXPECT_EQ(GetText(task.Source), "/new");
  EXPECT_EQ(Bytes(task.Source, 17), "\4/newong/old/path");
}

// An empty list is four zero count bytes plus the NewLog byte. The loaded list starts with the
// opposite NewLog, so the check proves the byte was read.
TEST(TaskList, EmptyListSavesFiveBytesAndNewLogRoundTrips) {
  TempTree tree;
  for (bool newLog : {true, false}) {
    SCOPED_TRACE(newLog ? "NewLog set" : "NewLog clear");
    TTaskList list;
    list.NewLog = newLog;
    const std::string path = tree.path("empty.task");
    ASSERT_TRUE(list.SaveTaskList(path));
    EXPECT_EQ(TempTree::read(path), std::string("\0\0\0\0", 4) + (newLog ? '\1' : '\0'));

    TTaskList loaded;
    loaded.NewLog = !newLog;
    ASSERT_TRUE(loaded.LoadTaskList(path));
    EXPECT_EQ(loaded.NewLog, newLog);
    EXPECT_EQ(loaded.TaskCount, 0);
  }
}

TEST(TaskList, RoundTripKeepsEveryByteAndCyrillicText) {
  TempTree tree;
  TTaskList list;
  TTaskRec first = Task("Ежедневная копия", "/home/юля/Документы", "/mnt/резерв/документы");
  std::memset(first.Gap1, 0xAB, sizeof first.Gap1);  // undefined bytes travel as they are
  std::memset(first.Gap2, 0xCD, sizeof first.Gap2);
  // A byte behind the comment's length must survive the round trip too.
  first.Comment[200] = 'Z';
  SetText(first.SyncMask, "*.doc");
  SetText(first.ExcludeMask, " .avi; .tmp ");
  first.PrecMin = -7;
  SetFlag(first.FullSync, false);
  SetFlag(first.LowPriority, true);
  TTaskRec second = Task("", "/src", "/dst");
  ASSERT_TRUE(list.AddTask(first));
  ASSERT_TRUE(list.AddTask(second));
  list.NewLog = true;
  const std::string path = tree.path("list.task");
  ASSERT_TRUE(list.SaveTaskList(path));
  // The saved file equals the raw records between the count and the closing byte, so saving
  // changes nothing inside a record.
  EXPECT_EQ(TempTree::read(path), FileImage(2, {first, second}, "\1"));

  TTaskList loaded;
  ASSERT_TRUE(loaded.LoadTaskList(path));
  ASSERT_EQ(loaded.TaskCount, 2);
  EXPECT_TRUE(loaded.NewLog);
  EXPECT_EQ(RecordBytes(loaded.Tasks[0]), RecordBytes(first));
  EXPECT_EQ(RecordBytes(loaded.Tasks[1]), RecordBytes(second));
  EXPECT_EQ(GetText(loaded.Tasks[0].Comment), "Ежедневная копия");
  EXPECT_EQ(GetText(loaded.Tasks[0].Dest), "/mnt/резерв/документы");
}

TEST(TaskList, OlderCodePage1251ListReadsAsCyrillic) {
  TempTree tree;
  TTaskRec task = DefaultTask();
  const std::string docs = "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xFB";  // "Документы" in 1251
  task.Comment[0] = static_cast<unsigned char>(docs.size());
  std::memcpy(task.Comment + 1, docs.data(), docs.size());
  const std::string source = "C:\\\xC8\xE2\xE0\xED";  // "C:\Иван"
  task.Source[0] = static_cast<unsigned char>(source.size());
  std::memcpy(task.Source + 1, source.data(), source.size());
  // The file has closing byte 0 and raw 1251 bytes in its text fields. After loading, GetText is
  // expected to return them as UTF-8 and MakeCommandLine to quote them, with the empty Dest
  // written as -d"".
  const std::string path = tree.file("old.task", FileImage(1, {task}, "\0"s));

  TTaskList list;
  ASSERT_TRUE(list.LoadTaskList(path));
  EXPECT_EQ(GetText(list.Tasks[0].Comment), "Документы");
  EXPECT_EQ(GetText(list.Tasks[0].Source), "C:\\Иван");
  EXPECT_EQ(MakeCommandLine(list.Tasks[0]), "SYNC -c\"Документы\" -s\"C:\\Иван\" -d\"\" -m*.* -p0 -Fsdhcr");
}

// Three tasks make a 3077-byte file (4 + 3 × 1024 + 1). Saving one task over it writes 1029 bytes
// at the front and leaves the file's length and tail as they were.
TEST(TaskList, SavingOverALongerFileOverwritesInPlace) {
  TempTree tree;
  const std::string path = tree.path("list.task");
  TTaskList three;
  for (const char* name : {"one", "two", "three"}) ASSERT_TRUE(three.AddTask(Task(name, "/s", "/d")));
  three.NewLog = true;
  ASSERT_TRUE(three.SaveTaskList(path));
  const std::string old = TempTree::read(path);
  ASSERT_EQ(old.size(), 3077u);

  TTaskList one;
  ASSERT_TRUE(one.AddTask(Task("only", "/s", "/d")));
  ASSERT_TRUE(one.SaveTaskList(path));
  const std::string file = TempTree::read(path);
  ASSERT_EQ(file.size(), 3077u);
  EXPECT_EQ(file.substr(0, 1029), FileImage(1, {one.Tasks[0]}, "\0"s));
  EXPECT_EQ(file.substr(1029), old.substr(1029));  // the old tail stays

  TTaskList loaded;
  loaded.NewLog = true;
  // The load reads the closing byte right after its one record. So NewLog is clear, although the
  // old file had it set further on.
  ASSERT_TRUE(loaded.LoadTaskList(path));
  EXPECT_EQ(loaded.TaskCount, 1);
  EXPECT_FALSE(loaded.NewLog);
  EXPECT_EQ(GetText(loaded.Tasks[0].Comment), "only");
}

// Flag bytes 2, 255 and 0x80 and a closing byte 0xFF all count as set. FlagLetters gives c for
// FullSync, t for Minimized and l for LowPriority.
TEST(TaskList, AnyNonZeroFlagByteReadsAsSet) {
  TempTree tree;
  TTaskRec task{};
  task.FullSync = 2;
  task.LowPriority = 255;
  task.Minimized = 0x80;
  const std::string path = tree.file("flags.task", FileImage(1, {task}, "\xFF"));
  TTaskList list;
  ASSERT_TRUE(list.LoadTaskList(path));
  EXPECT_TRUE(list.NewLog);
  EXPECT_EQ(FlagLetters(ParamsFromTask(list.Tasks[0])), "ctl");
}

TEST(TaskList, MalformedFilesAreRefusedAndTheListStaysAsItWas) {
  TempTree tree;
  const TTaskRec good = Task("good", "/s", "/d");
  // Sets a text's length byte one past its field's capacity: 250 for Comment, Source and Dest, and
  // 125 for the masks.
  auto withLength = [&](size_t offset, unsigned char length) {
    TTaskRec bad = good;
    reinterpret_cast<unsigned char*>(&bad)[offset] = length;
    return FileImage(2, {good, bad});  // the fault lies in the last record
  };
  // A text whose bytes would retarget the task: a NUL ends a path early for every
  // system call, a line break forges log lines.
  auto withText = [&](size_t offset, const std::string& bytes) {
    TTaskRec bad = good;
    unsigned char* field = reinterpret_cast<unsigned char*>(&bad) + offset;
    field[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(field + 1, bytes.data(), bytes.size());
    return FileImage(2, {good, bad});
  };
  // "count 1001" carries all 1001 records, so only the limit of 1000 tasks can refuse it. The
  // other size cases end the file early: before the count is complete, inside a record, or short
  // of the records the count promises.
  struct Case {
    const char* name;
    bool exists;
    std::string content;
  } cases[] = {
      {"negative count", true, FileImage(-1, {good})},
      {"count 1001", true, FileImage(1001, std::vector<TTaskRec>(1001, good))},
      {"file shorter than its count", true, FileImage(2, {good})},
      {"record cut short", true, Int32Bytes(1) + RecordBytes(good).substr(0, 1000)},
      {"count cut short", true, std::string("\1\0\0", 3)},
      {"empty file", true, ""},
      {"Comment length 251", true, withLength(0, 251)},
      {"Comment length 255", true, withLength(0, 255)},
      {"Source length 251", true, withLength(251, 251)},
      {"Dest length 251", true, withLength(502, 251)},
      {"SyncMask length 126", true, withLength(753, 126)},
      {"ExcludeMask length 126", true, withLength(879, 126)},
      {"NUL inside Source", true, withText(251, "/srv/data\0/photos"s)},
      {"NUL as Dest's last byte", true, withText(502, "/mnt/b\0"s)},
      {"CR LF in Comment", true, withText(0, "Docs\r\n(2020-01-01) 00-00-00 Completed.")},
      {"tab in Dest", true, withText(502, "/mnt/b\tc")},
      {"escape in SyncMask", true, withText(753, "*\x1b[2J")},
      {"0x1F in ExcludeMask", true, withText(879, ".tmp\x1f")},
      {"missing file", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTaskList list;
    // Two tasks, a filled slot behind the count, and NewLog set. A failed load must leave all of
    // it unchanged byte for byte, as ListState shows.
    ASSERT_TRUE(list.AddTask(Task("kept 1", "/a", "/b")));
    ASSERT_TRUE(list.AddTask(Task("kept 2", "/c", "/d")));
    list.Tasks[2] = Task("a slot behind the count", "/e", "/f");
    list.NewLog = true;
    const std::string before = ListState(list);
    const std::string path = c.exists ? tree.file("bad.task", c.content) : tree.path("missing.task");

    TaskListResult r = list.LoadTaskList(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, ReadError(path));
    EXPECT_TRUE(ListState(list) == before);
  }

  TTaskList list;
  // A folder given as the path is refused with the same read message.
  TaskListResult r = list.LoadTaskList(tree.dir("a folder"));
  EXPECT_EQ(r.message, ReadError(tree.path("a folder")));
}

// Files at the edges that must load. A missing closing byte means NewLog is clear, and control
// bytes after a text's length lie outside the text. DEL and high bytes inside a text are allowed,
// full-length texts fit, and bytes after the closing byte are ignored.
TEST(TaskList, EdgeFilesThatAreAccepted) {
  TTaskRec atCapacity{};
  SetText(atCapacity.Comment, std::string(250, 'c'));
  SetText(atCapacity.Source, std::string(250, 's'));
  SetText(atCapacity.Dest, std::string(250, 'd'));
  SetText(atCapacity.SyncMask, std::string(125, 'm'));
  SetText(atCapacity.ExcludeMask, std::string(125, 'x'));
  struct Case {
    const char* name;
    std::string content;
    int32_t count;
    bool newLog;
  } cases[] = {
      {"no closing byte: NewLog clear", FileImage(1, {atCapacity}, ""), 1, false},
      {"control bytes behind a text's length", [] {
         TTaskRec task = DefaultTask();
         // Source's length is 2, so only "/s" is its text; the NUL, CR, LF and escape lie behind
         // it.
         std::memcpy(task.Source, "\2/s\0\r\n\x1b", 7);
         // Comment's length 0 leaves the tab outside the text.
         std::memcpy(task.Comment, "\0\t", 2);
         return FileImage(1, {task}, "\0"s);
       }(), 1, false},
      {"DEL and bytes above 0x7F in texts", [] {
         TTaskRec task = DefaultTask();
         std::memcpy(task.Comment, "\3\x7f\xC4\xEE", 4);
         return FileImage(1, {task}, "\0"s);
       }(), 1, false},
      {"lengths at capacity", FileImage(1, {atCapacity}, "\1"), 1, true},
      {"bytes after the closing byte ignored", FileImage(0, {}, "\0garbage"s), 0, false},
  };
  TempTree tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTaskList list;
    // NewLog starts opposite to the expected value, so the check proves the closing byte was read.
    list.NewLog = !c.newLog;
    ASSERT_TRUE(list.LoadTaskList(tree.file("edge.task", c.content)));
    EXPECT_EQ(list.TaskCount, c.count);
    EXPECT_EQ(list.NewLog, c.newLog);
  }
}

// MaxTasks tasks fit. The next AddTask fails with a message naming 1000, CheckRoom reports no
// room, and the count stays. The saved file is 5 + 1024 × 1000 = 1024005 bytes.
TEST(TaskList, ThousandTasksFitAndA1001stIsRefused) {
  TempTree tree;
  TTaskList list;
  for (int i = 0; i < MaxTasks; ++i) ASSERT_TRUE(list.AddTask(Task("t" + std::to_string(i), "/s", "/d")));
  const TaskListResult refused = list.AddTask(Task("one too many", "/s", "/d"));
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("1000"), std::string::npos) << refused.message;
  EXPECT_FALSE(list.CheckRoom().ok);
  EXPECT_EQ(list.TaskCount, MaxTasks);

  const std::string path = tree.path("full.task");
  ASSERT_TRUE(list.SaveTaskList(path));
  EXPECT_EQ(fs::file_size(path), 5u + 1024u * 1000u);
  TTaskList loaded;
  ASSERT_TRUE(loaded.LoadTaskList(path));
  EXPECT_EQ(loaded.TaskCount, MaxTasks);
  EXPECT_EQ(GetText(loaded.Tasks[999].Comment), "t999");
}

// AddTask receives a reference to Tasks[0], the very slot it writes into. The count must rise and
// the content must stay intact.
TEST(TaskList, AddingTheTaskPreparedInTheNextSlotCountsIt) {
  TTaskList list;
  TTaskRec& next = list.Tasks[0];
  SetTaskDefaults(next);
  SetText(next.Comment, "prepared in place");
  ASSERT_TRUE(list.AddTask(next));
  EXPECT_EQ(list.TaskCount, 1);
  EXPECT_EQ(GetText(list.Tasks[0].Comment), "prepared in place");
}

TEST(TaskList, SaveFailuresAreReported) {
  TempTree tree;
  TTaskList list;
  ASSERT_TRUE(list.AddTask(Task("x", "/s", "/d")));
  // The targets are a missing parent folder, a folder, and /dev/full, where writes fail for lack
  // of space. The last is skipped on systems without it.
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing folder", tree.path("no/such/list.task")},
      {"a folder", tree.dir("folder")},
      {"device without space", "/dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.path == "/dev/full" && !fs::exists(c.path)) continue;
    TaskListResult r = list.SaveTaskList(c.path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, WriteError(c.path));
  }
  // A failed save must not create the missing parent folders.
  EXPECT_FALSE(fs::exists(tree.path("no")));
}
