// The process-wide activity log: one stamped line per event, appended to a file at
// once and shown in a window that keeps only the latest part of the text.
// Safe to call from any thread.
#pragma once

#include <string>

namespace dublora {

/// The on-screen sink. Deliver is called under the log's lock, from whichever thread
/// logs, in the order the lines were written, with the window limit given to LogInit;
/// it must hand the line to the window's own thread without waiting for that thread
/// (which may itself be waiting to log).
class LogWindow {
 public:
  virtual ~LogWindow() = default;
  virtual void Deliver(const std::string& line, int windowLimit) = 0;
};

/// The window rule, applied on the window's thread for each delivered line: a text
/// longer than `limit` characters first loses its first 1023, then the line is
/// appended. Works on any string type with size(), erase(pos, n) and +=.
template <class Text>
void AppendToLogText(Text& text, const Text& line, int limit) {
  constexpr int kCutSize = 1024;
  if (static_cast<long long>(text.size()) > limit) text.erase(0, kCutSize - 1);
  text += line;
}

constexpr int kLogWindowLimit = 32000;

/// Starts the log: remembers the window (may be null) and the file (may be empty),
/// deletes an existing file first when `deleteOld` is set, and logs "Started".
void LogInit(LogWindow* window, const std::string& fileName, bool deleteOld,
             int windowLimit = kLogWindowLimit);
/// "(yyyy-mm-dd) hh-nn-ss", a blank, the text with its control characters escaped
/// (EscapeControlChars), CR LF: always exactly one line. Does nothing before LogInit
/// and after LogClose; never reports a failure.
void LogWrite(const std::string& text);
/// Forgets `window` when it is the log's window (a window that goes away before the
/// log closes).
void LogDetachWindow(LogWindow* window);
/// A second on-screen sink that gets every line as it is written, on the logging
/// thread (a terminal watching an unattended run); nullptr for none.
void LogSetEcho(LogWindow* echo);
/// Logs "Terminated" plus an empty line to the file only, then stops the log.
void LogClose();

/// Where the engine's log is written: "dublora.log" in the programs' folder
/// `exeDir` when it can be written there, else the user's state folder
/// ($XDG_STATE_HOME/dublora/dublora.log, by default ~/.local/state/dublora/), which is
/// made when missing. `movedFrom` (when given) gets the path that could not be
/// written, empty when the folder beside the programs serves.
std::string EngineLogFile(const std::string& exeDir, std::string* movedFrom = nullptr);

/// Builds the stamped line for `text` at the current local time.
std::string LogFormatLine(const std::string& text);

}  // namespace dublora
