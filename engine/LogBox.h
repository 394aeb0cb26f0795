// The main window's log box as the log's on-screen sink. A job writes a line every
// few dozen microseconds; handing each one to the window's thread alone kept that
// thread busy for the whole job and lines were lost at the end. Lines are collected
// here instead and handed over in batches, a few times a second.
#pragma once

#include <QObject>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "common/MyLog.h"

class QPlainTextEdit;
class QTimer;

namespace dublora {

class LogBox : public QObject, public LogWindow {
 public:
  /// Shows the log in `memo`, which must outlive this sink. Made on the window's thread.
  explicit LogBox(QPlainTextEdit* memo);
  ~LogBox() override;

  /// Any thread, under the log's lock: keeps the line and, when nothing was waiting,
  /// asks the window's thread for one flush. Never waits for the window's thread.
  void Deliver(const std::string& line, int windowLimit) override;

  /// The window's thread: shows every line delivered so far, now. For the end of a
  /// job, so its last lines are there before the window closes or the program ends.
  void FlushNow();

  /// Batches are shown at most this often.
  static constexpr std::chrono::milliseconds kFlushInterval{100};

 private:
  struct Line {
    std::string text;
    int windowLimit;
  };
  void FlushSoon();
  void Show(const std::vector<Line>& batch);

  QPlainTextEdit* memo_;
  QTimer* later_;
  std::chrono::steady_clock::time_point lastFlush_{};
  std::mutex lock_;
  std::vector<Line> pending_;  // under lock_
};

}  // namespace dublora
