#include "common/MyLog.h"

#include <cstdio>
#include <mutex>

#include "common/TextUtils.h"
#include "common/MyFilesLite.h"
#include "platform/Platform.h"

namespace dublora {

namespace {

struct LogState {
  std::mutex lock;
  bool enabled = false;
  LogWindow* window = nullptr;
  LogWindow* echo = nullptr;
  std::string fileName;
  int windowLimit = kLogWindowLimit;
};

LogState& State() {
  static LogState state;
  return state;
}


}  // namespace

std::string EngineLogFile(const std::string& exeDir, std::string* movedFrom) {
  const std::string beside = AddSlash(exeDir) + "dublora.log";
  if (movedFrom) movedFrom->clear();
  if (platform::CanWriteFile(beside)) return beside;
  // An installed copy (under /opt, say) is not the user's to write: the log goes
  // where a user's programs keep their state, never into silence.
  const std::string dir =
      AddSlash(XdgBaseFolder(platform::GetEnv("XDG_STATE_HOME"), platform::GetEnv("HOME"), ".local/state")) +
      "dublora";
  ForceDirs(dir);
  if (movedFrom) *movedFrom = beside;
  return dir + "/dublora.log";
}

std::string LogFormatLine(const std::string& text) {
  platform::LocalTime t = platform::NowLocal();
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "(%04d-%02d-%02d) %02d-%02d-%02d ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return stamp + text + "\r\n";
}

void LogInit(LogWindow* window, const std::string& fileName, bool deleteOld, int windowLimit) {
  LogState& s = State();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.window = window;
    s.fileName = fileName;
    s.windowLimit = windowLimit;
    if (deleteOld && !fileName.empty()) platform::DeleteFile(fileName);
    s.enabled = true;
  }
  LogWrite("Started");
}

void LogWrite(const std::string& text) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.enabled) return;
  try {
    // Names come from outside; escaped, none can end a line early or forge one.
    std::string line = LogFormatLine(EscapeControlChars(text));
    // Opened, appended to and closed for every line, so another program can read
    // the file between any two lines and nothing is lost when the process dies.
    if (!s.fileName.empty()) platform::AppendToFile(s.fileName, line);
    if (s.window) s.window->Deliver(line, s.windowLimit);
    if (s.echo) s.echo->Deliver(line, s.windowLimit);
  } catch (...) {
    // The log never fails its caller.
  }
}

void LogClose() {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.window = nullptr;
  if (s.enabled && !s.fileName.empty()) {
    try {
      platform::AppendToFile(s.fileName, LogFormatLine("Terminated\r\n"));
    } catch (...) {
    }
  }
  s.enabled = false;
  s.fileName.clear();
}

void LogDetachWindow(LogWindow* window) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.window == window) s.window = nullptr;
}

void LogSetEcho(LogWindow* echo) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.echo = echo;
}


}  // namespace dublora
