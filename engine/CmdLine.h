// The engine's command-line grammar: which command lines ask for the usage text or
// for an unattended run, and what each switch writes. Needs no window.
#pragma once

#include <string>
#include <vector>

namespace dublora {

/// The values that the main window's controls hold, as the switches write them
/// (the designed contents when no switch is given), plus the two process-wide flags
/// that have no control.
struct CmdLineValues {
  std::string Source;          // eSource
  std::string Dest;            // eDest
  std::string SyncMask = "*.*";  // eSyncMask
  std::string PrecMin = "1";   // ePrecMin, converted when the job starts
  std::string ExcludeMask;     // eExcludeMask
  std::string DeleteLimit = "50";  // -G: no control; checked when the job starts
  bool SubDirs = true;         // s  cbSubDirs
  bool PreserveDate = true;    // d  cbPreserveDate
  bool Hidden = true;          // h  cbHidden
  bool FullSync = true;        // c  cbFullSync
  bool UseRecycleBin = false;  // r  cbUseRecycleBin
  bool NoEmptyDirs = false;    // e  cbNoEmptyDirs
  bool NoBeep = false;         // q
  bool Minimized = false;      // t
  bool LowPriority = false;    // l  cbLowPriority
  bool DryRun = false;         // n  the preview button
};

struct CmdLineDecision {
  bool usage = false;  // exactly one argument, "?" or "/?"
  bool run = false;    // "sync" occurs anywhere in the command-line text
};

/// Decides what the command line asks for and, for a run, applies every argument
/// (words 1..n; word 0 is the program) to `values` as a switch, left to right: the
/// second character (any case) selects S, D, M, P, X or F, the rest of the word (at
/// most 999 characters) is the value; other words are passed over.
CmdLineDecision ParseCommandLine(const std::vector<std::string>& words, const std::string& text,
                                 CmdLineValues& values);

/// Sets all nine flags from the letters of an F value.
void ApplyFlagLetters(const std::string& letters, CmdLineValues& values);

/// The -G text as a percentage from 0 to 100; false for anything else.
bool ReadDeleteLimit(const std::string& text, int32_t& percent);

/// The usage text: 23 lines joined by CR LF.
std::string UsageText();

/// The values as a person reads them (what `dublora` prints before the windows exist).
std::string DescribeValues(const CmdLineValues& values);

}  // namespace dublora
