// The activity log: line layout byte for byte, the window rule, threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "TempTree.h"
#include "common/MyLog.h"

using namespace dublora;
using testutil::TempTree;
namespace fs = std::filesystem;

namespace {

// A window that applies each delivered line at once, on the logging thread; enough
// to check order and the cut rule (the real window hands lines to its own thread).
class TextWindow : public LogWindow {
 public:
  // LogWrite may call Deliver from several threads at once, so the text is guarded by the mutex;
  // the window limit is passed on to AppendToLogText, which applies the cut.
  void Deliver(const std::string& line, int windowLimit) override {
    std::lock_guard<std::mutex> g(m);
    AppendToLogText(text, line, windowLimit);
  }
  std::string text;
  std::mutex m;
};

// Splits at CRLF only, and whatever follows the last CRLF is dropped: "a\r\n\r\n" gives {"a", ""},
// which is how the empty line after "Terminated" shows up.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0, end;
  while ((end = text.find("\r\n", pos)) != std::string::npos) {
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

// Strips the "(yyyy-mm-dd) hh-nn-ss " stamp after checking its shape.
std::string Unstamped(const std::string& line) {
  static const std::regex stamp(R"(^\(\d{4}-\d{2}-\d{2}\) \d{2}-\d{2}-\d{2} )");
  EXPECT_TRUE(std::regex_search(line, stamp)) << line;
  // The stamp is 22 characters: '(' and the 10-character date, ')', a blank, the 8-character time
  // and a blank. A shorter line is returned whole, so that substr does not throw on it and the
  // failed match above reports the line instead.
  return line.size() >= 22 ? line.substr(22) : line;
}

// LogWrite and LogClose take no object, so logging state is process-wide; TearDown closes it even
// when a test stops early.
class LogTest : public ::testing::Test {
 protected:
  void TearDown() override { LogClose(); }
  TempTree t;
  std::string file = t.path("dublora.log");
};

}  // namespace

TEST_F(LogTest, LineLayoutByteForByte) {
  std::string line = LogFormatLine("Started");
  // 22 for the stamp, 7 for "Started" and 2 for CRLF make 31; ')' sits at index 11, after '(' and
  // the 10-character date.
  ASSERT_EQ(line.size(), 22u + 7u + 2u);
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  EXPECT_EQ(line[0], '(');
  EXPECT_EQ(line[11], ')');
  EXPECT_EQ(Unstamped(line), "Started\r\n");
}

// LogInit itself writes "Started", and LogClose writes "Terminated" plus an empty line; writes
// before the one and after the other go nowhere, so the file holds exactly four lines.
TEST_F(LogTest, NothingBeforeInitOrAfterClose) {
  TextWindow w;
  LogWrite("before");
  LogInit(&w, file, false);
  LogWrite("Copy /a/b");
  LogClose();
  LogWrite("after");

  std::vector<std::string> lines = Lines(TempTree::read(file));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Unstamped(lines[0]), "Started");
  EXPECT_EQ(Unstamped(lines[1]), "Copy /a/b");
  EXPECT_EQ(Unstamped(lines[2]), "Terminated");
  EXPECT_EQ(lines[3], "") << "Terminated is followed by an empty line";
  EXPECT_EQ(Lines(w.text).size(), 2u) << "Terminated goes to the file only";
}

TEST_F(LogTest, AppendsAcrossRunsAndDeletesOldOnRequest) {
  LogInit(nullptr, file, false);
  LogClose();
  LogInit(nullptr, file, false);
  LogClose();
  // Each run leaves "Started", "Terminated" and an empty line, so two appended runs give 6 lines;
  // passing true to LogInit clears the old file first, which leaves 3.
  EXPECT_EQ(Lines(TempTree::read(file)).size(), 6u);
  LogInit(nullptr, file, true);
  LogClose();
  std::vector<std::string> lines = Lines(TempTree::read(file));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Unstamped(lines[0]), "Started");
}

TEST_F(LogTest, SinksWorkAlone) {
  TextWindow w;
  // An empty path means no file at all; the window still gets "Started" and the line.
  LogInit(&w, "", false);
  LogWrite("window only");
  EXPECT_EQ(Lines(w.text).size(), 2u);
  LogClose();

  // A file that cannot be opened (its folder is a file; root may write anywhere else).
  t.file("blocker", "");
  TextWindow w2;
  LogInit(&w2, t.path("blocker/unwritable.log"), false);
  LogWrite("lost for the file, kept in the window");
  EXPECT_EQ(Lines(w2.text).size(), 2u);
}

TEST_F(LogTest, WindowCutRule) {
  std::string text(32000, 'a');
  AppendToLogText(text, std::string("L\r\n"), 32000);
  // Text of exactly 32000 characters before the append is kept whole, although 32003 result; at
  // 32001 the first 1023 characters go, which gives 32001 - 1023 + 3 = 28981, and the 'X' placed
  // at index 1023 moves to the front.
  EXPECT_EQ(text.size(), 32003u) << "exactly the limit is not cut";

  std::string over(32001, 'b');
  over[1023] = 'X';
  AppendToLogText(over, std::string("L\r\n"), 32000);
  EXPECT_EQ(over.size(), 32001u - 1023u + 3u);
  EXPECT_EQ(over[0], 'X') << "the first 1023 characters go";
}

TEST_F(LogTest, TwoThreadsGiveWholeLinesInOneOrder) {
  TextWindow w;
  LogInit(&w, file, false);
  const int kLines = 200;  // both sinks hold them all: below the window limit
  auto writer = [](char tag) {
    // Each line is at most 22 + 43 + 2 = 67 characters, so 401 lines stay below about 27000, under
    // the 32000 limit, and the window never cuts.
    for (int i = 0; i < kLines; ++i) LogWrite(std::string(40, tag) + std::to_string(i));
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();

  std::vector<std::string> fileLines = Lines(TempTree::read(file));
  std::vector<std::string> windowLines = Lines(w.text);
  // "Started" and 400 lines; "Terminated" comes only from LogClose in TearDown, after this read.
  ASSERT_EQ(fileLines.size(), 1u + 2 * kLines);
  EXPECT_EQ(fileLines, windowLines);
  // Each thread's lines must keep their numbering 0, 1, 2 and so on while the two threads
  // interleave, so a line that was split, lost or swapped within its thread fails here.
  int nextA = 0, nextB = 0;
  for (size_t i = 1; i < fileLines.size(); ++i) {
    std::string body = Unstamped(fileLines[i]);
    char tag = body[0];
    ASSERT_EQ(body.substr(0, 40), std::string(40, tag)) << "a whole line: " << body;
    int& next = tag == 'a' ? nextA : nextB;
    EXPECT_EQ(body.substr(40), std::to_string(next++));
  }
}

// Control bytes (CR, LF, ESC, BEL, NUL and DEL) are written as \x with two capital hex digits, so
// none of these names can start a new line or reach a terminal as a command; bytes from 0x80 up
// pass through, whether or not they form UTF-8.
TEST_F(LogTest, NamesCannotBreakOrForgeLines) {
  TextWindow w;
  LogInit(&w, file, false);
  struct Case {
    const char* name;
    std::string text;
    std::string logged;
  };
  const Case cases[] = {
      {"a line feed in a name", "Copy /src/a\nb.txt", "Copy /src/a\\x0Ab.txt"},
      {"a forged completion line",
       "Copy /src/x\r\n(2026-01-01) 00-00-00 Completed.",
       "Copy /src/x\\x0D\\x0A(2026-01-01) 00-00-00 Completed."},
      {"a terminal escape sequence", "Copy /src/\x1B[2J\x1B]0;owned\x07.txt",
       "Copy /src/\\x1B[2J\\x1B]0;owned\\x07.txt"},
      {"a zero byte and delete", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
      {"Cyrillic passes unchanged", "Copy /src/Отчёт.txt", "Copy /src/Отчёт.txt"},
      {"bytes that are not UTF-8 pass unchanged", "Copy /src/\xFF\xFE.bin", "Copy /src/\xFF\xFE.bin"},
  };
  for (const Case& c : cases) LogWrite(c.text);

  std::vector<std::string> fileLines = Lines(TempTree::read(file));
  ASSERT_EQ(fileLines.size(), 1u + std::size(cases)) << "one line per write";
  EXPECT_EQ(Lines(w.text), fileLines) << "the window gets the same lines";
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(Unstamped(fileLines[i + 1]), cases[i].logged);
  }
}
