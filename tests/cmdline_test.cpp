// The engine's command-line grammar and the job options read from it.
#include <gtest/gtest.h>

#include <clocale>

#include "common/CommandLine.h"
#include "engine/CmdLine.h"
#include "engine/_globals.h"

using namespace dublora;
using Words = std::vector<std::string>;

// Each case is a command-line text and the words it must split into: quotes only join stretches of
// text into one word and never escape anything.
TEST(SplitCommandLine, Rules) {
  struct Case {
    const char* name;
    std::string text;
    Words words;
  } cases[] = {
      {"runs of separators count once", "a \t\r\n  b", {"a", "b"}},
      {"quoted stretch inside a word", R"(-s"/My Files/" x)", {"-s/My Files/", "x"}},
      {"whole word quoted", R"("-s/My Files/")", {"-s/My Files/"}},
      {"pair of quotes alone is no word", R"(a "" b)", {"a", "b"}},
      {"pairs at a word's start skipped", R"(""""x)", {"x"}},
      {"empty value after a switch", R"(-c"" -sA)", {"-c", "-sA"}},
      {"unclosed quote runs to the end", R"(-x"a b)", {"-xa b"}},
      {"backslash is no escape", R"(-s"C:\" -dB)", {"-sC:\\", "-dB"}},
      {"alternating stretches", R"(a"b c"d"e")", {"ab cde"}},
      {"nothing", "  ", {}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE adds the case's name to every failure reported inside this loop pass.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitCommandLine(c.text), c.words);
  }
}

namespace {
struct Parsed {
  CmdLineDecision d;
  CmdLineValues v;
};
// Puts a program path in front as word 0, as a real command line has it, and passes the joined
// text too, since the run decision reads the whole line, the program's path included.
Parsed Parse(const Words& args, const std::string& program = "/opt/dublora/dublora") {
  Words words{program};
  words.insert(words.end(), args.begin(), args.end());
  Parsed p;
  p.d = ParseCommandLine(words, JoinCommandLine(words), p.v);
  return p;
}
}  // namespace

// Usage only for exactly one word "?" or "/?"; a run whenever "sync" appears, in any case,
// anywhere in the line.
TEST(ParseCommandLine, UsageAndRunDecisions) {
  struct Case {
    const char* name;
    Words args;
    bool usage, run;
  } cases[] = {
      {"no argument", {}, false, false},
      {"?", {"?"}, true, false},
      {"/?", {"/?"}, true, false},
      {"-? is no usage request", {"-?"}, false, false},
      {"? with a second word", {"?", "x"}, false, false},
      {"SYNC", {"SYNC"}, false, true},
      {"sync in any case, anywhere", {"-c\"nightly Sync\""}, false, true},
      {"switches without sync are not read", {"-s/a", "-d/b"}, false, false},
      {"sync inside a word", {"/sync?"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.d.usage, c.usage);
    EXPECT_EQ(p.d.run, c.run);
  }
  // A line that does not decide to run leaves the values at their empty start, even with valid
  // switches.
  Parsed notRead = Parse({"-s/a"});
  EXPECT_EQ(notRead.v.Source, "") << "switches of a non-run line are not applied";
  EXPECT_TRUE(Parse({"x"}, "/home/me/Sync/dublora").d.run) << "the program's own path counts";
}

// Columns are the expected Source, Dest, SyncMask and PrecMin; without switches they are "", "",
// "*.*" and "1".
TEST(ParseCommandLine, Switches) {
  std::string long1000(1000, 'v');
  struct Case {
    const char* name;
    Words args;
    std::string source, dest, mask, prec;
  } cases[] = {
      {"defaults stay without switches", {"SYNC"}, "", "", "*.*", "1"},
      {"quoted folder with a blank", {"SYNC", "-s/My Data/", "-d/Backup/"}, "/My Data/", "/Backup/", "*.*", "1"},
      {"a blank after the letter empties the value", {"SYNC", "-s", "/backup"}, "", "", "*.*", "1"},
      {"the letter's case does not matter; any first character", {"SYNC", "/S/a", "xD/b"}, "/a", "/b", "*.*", "1"},
      {"two S switches: the later wins", {"SYNC", "-s/one", "-s/two"}, "/two", "", "*.*", "1"},
      {"unquoted second mask is passed over", {"SYNC", "-m*.doc", "*.txt"}, "", "", "*.doc", "1"},
      {"precision kept as text", {"SYNC", "-P120"}, "", "", "*.*", "120"},
      {"values cut to 999 characters", {"SYNC", "-s" + long1000}, std::string(999, 'v'), "", "*.*", "1"},
      {"comment and one-character words select nothing", {"SYNC", "-c-s/evil", "s", "-"}, "", "", "*.*", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.v.Source, c.source);
    EXPECT_EQ(p.v.Dest, c.dest);
    EXPECT_EQ(p.v.SyncMask, c.mask);
    EXPECT_EQ(p.v.PrecMin, c.prec);
  }
  EXPECT_EQ(Parse({"SYNC", "-x.avi;.mpeg"}).v.ExcludeMask, ".avi;.mpeg");
}

// The lambda writes the nine flags in the fixed order s d h c r e q t l, with '-' for a clear one,
// so "sdhc-----" means only the first four are set.
TEST(ParseCommandLine, FlagLetters) {
  auto flags = [](const CmdLineValues& v) {
    std::string s;
    s += v.SubDirs ? 's' : '-';
    s += v.PreserveDate ? 'd' : '-';
    s += v.Hidden ? 'h' : '-';
    s += v.FullSync ? 'c' : '-';
    s += v.UseRecycleBin ? 'r' : '-';
    s += v.NoEmptyDirs ? 'e' : '-';
    s += v.NoBeep ? 'q' : '-';
    s += v.Minimized ? 't' : '-';
    s += v.LowPriority ? 'l' : '-';
    return s;
  };
  struct Case {
    const char* name;
    Words args;
    const char* expect;
  } cases[] = {
      {"no F switch: the designed values", {"SYNC"}, "sdhc-----"},
      {"empty F clears all nine", {"sync", "-F"}, "---------"},
      {"capital letters", {"SYNC", "-FCSD"}, "sd-c-----"},
      {"every letter", {"SYNC", "-Fsdhcreqtl"}, "sdhcreqtl"},
      {"other characters passed over, twice counts once", {"SYNC", "-fqq9!L"}, "------q-l"},
      {"every F rewrites all nine", {"SYNC", "-Fr", "-Fq"}, "------q--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flags(Parse(c.args).v), c.expect);
  }
}

TEST(UsageText, TwentyThreeLines) {
  std::string u = UsageText();
  std::vector<std::string> lines;
  size_t pos = 0, end;
  // The part after the last CRLF is pushed separately below, as the 23rd line.
  while ((end = u.find("\r\n", pos)) != std::string::npos) {
    lines.push_back(u.substr(pos, end - pos));
    pos = end + 2;
  }
  lines.push_back(u.substr(pos));
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0], "Dublora v2.1 RC3");
  // The listed numbers count from one, hence the index empty - 1.
  for (int empty : {2, 4, 6, 10}) EXPECT_EQ(lines[empty - 1], "") << empty;
  EXPECT_EQ(lines[20], " N - preview: log what would be done, change nothing");
  EXPECT_EQ(lines[21].rfind("-G<percent> - ", 0), 0u) << lines[21];
  EXPECT_EQ(lines[8], "    ? - help");
  EXPECT_EQ(lines[11], " C - full synchronization (make exact copy of source directory)");
  EXPECT_EQ(lines[19], " L - force process low priority");
  EXPECT_EQ(lines[22], R"(Example: dublora SYNC -s"W:\" -d"C:\Work\" -Fcsdhr -P120 -m*.* -X.avi;.mpeg)");
  EXPECT_EQ(u.find('\n', u.rfind("Example")), std::string::npos) << "no line break after the last line";
}

TEST(SyncJob, SplitExcludeMask) {
  // A C locale shows that the Cyrillic lower-casing does not come from the locale.
  std::setlocale(LC_ALL, "C");
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> entries;
    std::string trimmed;
  } cases[] = {
      {"two entries", ".avi;.mpeg", {".avi", ".mpeg"}, ".avi;.mpeg"},
      {"separators only give empty entries", ";;", {"", ""}, ";;"},
      {"two separators in a row", "a;;b", {"a", "", "b"}, "a;;b"},
      {"outer blanks trimmed, inner kept", "  .TMP; Cache  ", {".tmp", " cache"}, ".TMP; Cache"},
      {"trailing separator adds no last entry", "a;", {"a"}, "a;"},
      {"capital Cyrillic lower-cased in a C locale", "АРХИВ;Temp", {"архив", "temp"}, "АРХИВ;Temp"},
      {"empty", "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string trimmed;
    // Entries come back lower-cased and split at ';', while the trimmed text keeps its original
    // case and only loses its outer blanks.
    EXPECT_EQ(SplitExcludeMask(c.text, &trimmed), c.entries);
    EXPECT_EQ(trimmed, c.trimmed);
  }
}

TEST(SyncJob, PrecMinAndTolerance) {
  struct Case {
    const char* text;
    int32_t minutes;
  } cases[] = {{"12", 12}, {" 12", 12}, {"12 ", 0}, {"-5", -5}, {"$1F", 31},
               {"0x10", 16}, {"abc", 0}, {"4294967296", 0}, {"", 0}};
  // Leading blanks are accepted but trailing ones give 0; "$" and "0x" read hexadecimal; a value
  // beyond 32 bits gives 0.
  for (const Case& c : cases) EXPECT_EQ(ReadPrecMin(c.text), c.minutes) << c.text;

  // The tolerance in days is (minutes + 0.1) / 1440: precision 0 gives six seconds, precision 1
  // gives 66 seconds.
  EXPECT_DOUBLE_EQ(ToleranceDays(0), 0.1 / 60 / 24) << "six seconds";
  EXPECT_DOUBLE_EQ(ToleranceDays(1), 1.1 / 60 / 24);
  EXPECT_LT(ToleranceDays(-5), 0) << "a negative precision makes every file differ";
}

TEST(RunState, CopyBuffer) {
  ASSERT_TRUE(AllocCopyBuffer());
  EXPECT_NE(CopyBuffer, nullptr);
  // 98304 bytes is 96 KiB.
  EXPECT_EQ(kCopyBufferSize, 98304u);
  ReleaseCopyBuffer();
  EXPECT_EQ(CopyBuffer, nullptr);
}
