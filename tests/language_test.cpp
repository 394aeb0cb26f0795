// INI reading, the language table and message lookups.
#include <gtest/gtest.h>

#include <thread>

#include "TempTree.h"
#include "common/MyLanguage.h"
#include "common/TextUtils.h"

using namespace dublora;
using testutil::TempTree;

// One parse covers every rule below: the text mixes CRLF and bare LF endings, puts a key before
// any section, repeats a key in two letter cases and has a line without '='.
TEST(IniTable, ReadingRules) {
  IniTable t;
  t.Parse(
      "orphan=before any section\r\n"
      "  ; a comment\r\n"
      "[strings]\r\n"
      "jobcomplete=Done\r\n"
      "  Spaced   =   value with = inside   \r\n"
      "novalue\r\n"
      "Twice=first\r\n"
      "twice=second\r\n"
      "[ Flags ]\n"
      "one=1\n"
      "zero=0\n"
      "word=true\n"
      "hex=0x10\n"
      "hexzero=0X0\n");
  // An expected "<def>" means the lookup must miss and return the default that the loop passes to
  // Read.
  struct Case {
    const char* name;
    const char *section, *key, *expect;
  } cases[] = {
      {"lower-case section and key", "Strings", "JobComplete", "Done"},
      {"blanks around = removed", "STRINGS", "spaced", "value with = inside"},
      {"a line without = is never found", "Strings", "novalue", "<def>"},
      {"lines before the first section ignored", "", "orphan", "<def>"},
      {"missing section", "Nope", "jobcomplete", "<def>"},
      {"first of two entries wins", "Strings", "TWICE", "first"},
      {"section name trimmed", "flags", "one", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.Read(c.section, c.key, "<def>"), c.expect);
  }
  // ReadBool reads the value as an integer: "1" and "0x10" are nonzero, "0" and "0X0" are zero, so
  // a hexadecimal prefix counts in either letter case.
  EXPECT_TRUE(t.ReadBool("Flags", "one", false));
  EXPECT_FALSE(t.ReadBool("Flags", "zero", true));
  // "true" is no integer, so asking once with true and once with false as the default shows that
  // the default alone decides the answer.
  EXPECT_TRUE(t.ReadBool("Flags", "word", true)) << "not an integer: the default";
  EXPECT_FALSE(t.ReadBool("Flags", "word", false));
  EXPECT_TRUE(t.ReadBool("Flags", "hex", false));
  EXPECT_FALSE(t.ReadBool("Flags", "hexzero", true));
  EXPECT_TRUE(t.ReadBool("Flags", "missing", true));
}

// The same line is stored once in code page 1251 and once as UTF-8, and both must read back as the
// same UTF-8 text, so Load chooses the decoding from the bytes.
TEST(IniTable, ReadsCp1251AndUtf8Files) {
  TempTree tree;
  // "[Strings]\nCopying=Копирование" in code page 1251.
  std::string cp1251 = "[Strings]\r\nCopying=\xCA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5\r\n";
  IniTable a;
  ASSERT_TRUE(a.Load(tree.file("cp1251", cp1251)));
  EXPECT_EQ(a.Read("Strings", "Copying", ""), "Копирование");
  IniTable b;
  // A leading UTF-8 byte-order mark must not stop "[Strings]" from being taken as a section
  // header.
  ASSERT_TRUE(b.Load(tree.file("utf8", "\xEF\xBB\xBF[Strings]\nCopying=Копирование\n")));
  EXPECT_EQ(b.Read("Strings", "Copying", ""), "Копирование");
  IniTable c;
  // A failed load returns false and leaves the table empty.
  EXPECT_FALSE(c.Load(tree.path("missing")));
  EXPECT_TRUE(c.empty());
}

// ReadIniString matches section and key regardless of letter case and drops the blanks around '=',
// as IniTable does.
TEST(ReadIniString, ConfigLanguage) {
  TempTree t;
  t.file("config.ini", "[main]\nlanguage = english\n[Other]\nEmpty=\n");
  EXPECT_EQ(ReadIniString(t.path("config.ini"), "Main", "Language", "russian"), "english");
  // A key that is present with an empty value gives "", not the default; only a missing key or a
  // missing file gives the default.
  EXPECT_EQ(ReadIniString(t.path("config.ini"), "Other", "Empty", "x"), "");
  EXPECT_EQ(ReadIniString(t.path("config.ini"), "Main", "Missing", "russian"), "russian");
  EXPECT_EQ(ReadIniString(t.path("nofile.ini"), "Main", "Language", "russian"), "russian");
  t.file("long.ini", "[Main]\nLanguage=" + std::string(1500, 'z') + "\n");
  // A 1500-character value comes back cut to 1023 bytes.
  EXPECT_EQ(ReadIniString(t.path("long.ini"), "Main", "Language", "").size(), 1023u);
}

TEST(Escapes, BothWays) {
  EXPECT_EQ(Unescape("one/ntwo/n"), "one\r\ntwo\r\n");
  // A '/' before any other letter, or at the very end, stays as it is.
  EXPECT_EQ(Unescape("a/b/"), "a/b/");
  // Escape turns only CRLF into "/n"; a lone LF is left alone.
  EXPECT_EQ(Escape("one\r\ntwo\nthree"), "one/ntwo\nthree");
  EXPECT_EQ(Escape(Unescape("x/ny")), "x/ny");
}

// The Lang* calls take no object, so the language table is process-wide; TearDown releases it so
// that one test's file cannot answer the next test's lookups.
class LangStrTest : public ::testing::Test {
 protected:
  void TearDown() override { LangRelease(); }
  TempTree t;
};

TEST_F(LangStrTest, LookupsFallBackToTheKey) {
  LangSetFile(t.file("english", "[strings]\njobcomplete=Job/ncomplete\n"));
  // The key matches regardless of letter case and the value is unescaped on the way out; an
  // unknown key comes back as itself.
  EXPECT_EQ(LangStr("JobComplete"), "Job\r\ncomplete");
  EXPECT_EQ(LangStr("NoSuchKey"), "NoSuchKey");
}

TEST_F(LangStrTest, MissingOrUnreadableFileGivesKeys) {
  LangSetFile(t.path("absent"));
  EXPECT_EQ(LangStr("JobComplete"), "JobComplete");
  LangSetFile(t.dir("a-folder"));  // an empty Language value names the folder itself
  EXPECT_EQ(LangStr("JobComplete"), "JobComplete");
}

// LangInitFromConfig reads Language from [Main] of config.ini in the given folder and selects
// Languages/<name> beneath it; without config.ini the name is russian, and LangFile reports that
// path even though the bare tree holds no such file.
TEST_F(LangStrTest, ConfigSelectsTheFile) {
  t.file("config.ini", "[Main]\nLanguage=english\n");
  t.file("Languages/english", "[Strings]\nTime=Time:\n");
  LangInitFromConfig(t.root() + "/");
  EXPECT_EQ(LangFile(), t.path("Languages/english"));
  EXPECT_EQ(LangStr("Time"), "Time:");
  TempTree bare;
  LangInitFromConfig(bare.root() + "/");
  EXPECT_EQ(LangFile(), bare.path("Languages/russian")) << "no config.ini: russian";
}

TEST_F(LangStrTest, SafeFromTwoThreads) {
  LangSetFile(t.file("english", "[Strings]\nA=alpha\nB=beta\n"));
  auto reader = [](const char* key, const char* want) {
    // ASSERT_EQ inside a lambda returns from the lambda only, so a wrong answer ends that thread's
    // loop and the test still reaches the joins.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(LangStr(key), want);
  };
  std::thread a(reader, "A", "alpha"), b(reader, "B", "beta");
  a.join();
  b.join();
}

// Leading blanks are skipped but trailing ones fail; '$', "0x" and a bare "x" start hexadecimal,
// and a sign may come before them; the int32 range is accepted down to INT32_MIN, while
// 2147483648, one past the top, fails.
TEST(TryStrToInt, Readings) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"12", true, 12},       {" 12", true, 12},          {"12 ", false, 0},
      {"-5", true, -5},       {"+7", true, 7},            {"$1F", true, 31},
      {"0x10", true, 16},     {"x10", true, 16},          {"-$10", true, -16},
      {"abc", false, 0},      {"", false, 0},             {"-", false, 0},
      {"2147483647", true, 2147483647},                   {"2147483648", false, 0},
      {"-2147483648", true, INT32_MIN},                   {"99999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok);
    // The value is checked only on success, so what a failed parse leaves in v is not pinned down.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST(CutUtf8, NeverSplitsACharacter) {
  // Each Cyrillic letter here takes two bytes: a 3-byte limit keeps one letter and drops the half
  // of the second, and a 4-byte limit keeps two.
  EXPECT_EQ(CutUtf8Bytes("абв", 3), "а");
  EXPECT_EQ(CutUtf8Bytes("абв", 4), "аб");
  // CutUtf8Chars counts characters rather than bytes; a limit above the length returns the text
  // whole.
  EXPECT_EQ(CutUtf8Chars("абв", 2), "аб");
  EXPECT_EQ(CutUtf8Chars("ab", 5), "ab");
  EXPECT_EQ(TrimText(" \t x y \r\n"), "x y");
}
