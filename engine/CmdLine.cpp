/*
 * Turns the engine's argument words into CmdLineValues and a decision between usage and run, and
 * renders the values and the usage text as text. ParseCommandLine stores each switch's value as
 * raw text and passes F letters to ApplyFlagLetters. Numbers such as the -G percentage are checked
 * later, through ReadDeleteLimit.
 */
#include "engine/CmdLine.h"

#include "common/TextUtils.h"
#include "platform/Platform.h"

namespace dublora {

namespace {
// Counted in characters, not bytes, through CutUtf8Chars.
constexpr size_t kMaxValueChars = 999;

// Lowers ASCII letters only, whatever the locale; every other byte passes unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

// Every flag is assigned, so a letter left out turns its flag off: "-Fs" keeps only SubDirs and
// clears the default-on d, h and c. Order, case, repeats and unknown letters make no difference.
void ApplyFlagLetters(const std::string& letters, CmdLineValues& v) {
  std::string f;
  for (char c : letters) f += AsciiLower(c);
  auto has = [&](char c) { return f.find(c) != std::string::npos; };
  v.SubDirs = has('s');
  v.PreserveDate = has('d');
  v.Hidden = has('h');
  v.FullSync = has('c');
  v.UseRecycleBin = has('r');
  v.NoEmptyDirs = has('e');
  v.NoBeep = has('q');
  v.Minimized = has('t');
  v.LowPriority = has('l');
  v.DryRun = has('n');
}

CmdLineDecision ParseCommandLine(const std::vector<std::string>& words, const std::string& text,
                                 CmdLineValues& v) {
  CmdLineDecision d;
  // Usage and run are decided separately. Only exactly one argument, "?" or "/?", asks for usage.
  // For a run, "sync" in any case may appear anywhere in the joined text, even inside another
  // word.
  d.usage = words.size() == 2 && (words[1] == "?" || words[1] == "/?");
  d.run = platform::ToLower(text).find("sync") != std::string::npos;
  // Values are changed only for a run, so a line that asks only for usage leaves the defaults.
  if (!d.run) return d;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.size() < 2) continue;
    std::string value = CutUtf8Chars(w.substr(2), kMaxValueChars);
    // The first character of a word, "-", "/" or anything else, is not checked. A later word with
    // the same letter replaces an earlier one; for F this means the later word resets every flag.
    switch (AsciiLower(w[1])) {
      case 's': v.Source = value; break;
      case 'd': v.Dest = value; break;
      case 'm': v.SyncMask = value; break;
      case 'p': v.PrecMin = value; break;
      case 'x': v.ExcludeMask = value; break;
      case 'f': ApplyFlagLetters(value, v); break;
      case 'g': v.DeleteLimit = value; break;
      default: break;  // SYNC, the shell's -c comment, anything else
    }
  }
  return d;
}

bool ReadDeleteLimit(const std::string& text, int32_t& percent) {
  int32_t value;
  // The text is trimmed first, so " 50 " passes. TryStrToInt also reads hex, so "$32" means 50. On
  // false, percent is left as it was.
  if (!TryStrToInt(TrimText(text), value) || value < 0 || value > 100) return false;
  percent = value;
  return true;
}

std::string UsageText() {
  static const char* const kLines[] = {
      "Dublora v2.1 RC3",
      "",
      "Usage:",
      "",
      "dublora <command> [-S<source path>] [-D<dest. path>] [-F<flags>] [-P<file time compare prec. "
      "(minutes)>] [-M<file mask>] [-X<file exclude mask>] [-G<percent>]",
      "",
      "<command>:",
      " SYNC - folders synchronization",
      "    ? - help",
      "",
      "<flags>:",
      " C - full synchronization (make exact copy of source directory)",
      " D - preserve files time stamp",
      " S - process with subdirectories",
      " H - process hidden files",
      " Q - quiet mode. no beep sounds",
      " R - try to use Recycle Bin",
      " E - do not make empty dirs",
      " T - minimize to taskbar",
      " L - force process low priority",
      " N - preview: log what would be done, change nothing",
      "-G<percent> - full synchronization asks (or, unattended, deletes nothing) before it deletes more than "
      "this share of the destination's files; default 50, -G100 turns the check off",
      "Example: dublora SYNC -s\"W:\\\" -d\"C:\\Work\\\" -Fcsdhr -P120 -m*.* -X.avi;.mpeg",
  };
  std::string text;
  for (size_t i = 0; i < std::size(kLines); ++i) {
    // CR LF goes only between lines, never after the last.
    if (i) text += "\r\n";
    text += kLines[i];
  }
  return text;
}

std::string DescribeValues(const CmdLineValues& v) {
  // Lines end in LF alone, unlike UsageText. The text values are shown as they were given,
  // unchecked.
  auto flag = [](bool on) { return on ? "on" : "off"; };
  std::string s;
  s += "Source:          " + v.Source + "\n";
  s += "Destination:     " + v.Dest + "\n";
  s += "Mask:            " + v.SyncMask + "\n";
  s += "Precision (min): " + v.PrecMin + "\n";
  s += "Exclude:         " + v.ExcludeMask + "\n";
  s += "Delete limit (%): " + v.DeleteLimit + "\n";
  s += std::string("Full sync (c):       ") + flag(v.FullSync) + "\n";
  s += std::string("Preserve dates (d):  ") + flag(v.PreserveDate) + "\n";
  s += std::string("Subfolders (s):      ") + flag(v.SubDirs) + "\n";
  s += std::string("Hidden files (h):    ") + flag(v.Hidden) + "\n";
  s += std::string("Recycle bin (r):     ") + flag(v.UseRecycleBin) + "\n";
  s += std::string("No empty dirs (e):   ") + flag(v.NoEmptyDirs) + "\n";
  s += std::string("No beep (q):         ") + flag(v.NoBeep) + "\n";
  s += std::string("Minimized (t):       ") + flag(v.Minimized) + "\n";
  s += std::string("Low priority (l):    ") + flag(v.LowPriority) + "\n";
  s += std::string("Preview (n):         ") + flag(v.DryRun) + "\n";
  return s;
}

}  // namespace dublora
