// The window a person watches while a job runs: status lines, a gauge, the amount
// copied and the elapsed time, a cancel button, and at the end the final texts.
// It is the receiver of the worker's progress messages.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "engine/Progress.h"
#include "engine/ThreadCopy.h"
#include "engine/_globals.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace dublora {

class TFormProgress : public QDialog, public ProgressReceiver {
  Q_OBJECT
 public:
  explicit TFormProgress(QWidget* owner);
  ~TFormProgress() override;

  /// Starts the worker on `job` (Source and Dest taken through DelSlash) and shows
  /// the window modally; returns when the window has been closed.
  void StartJob(const SyncJob& job);
  /// Empties the amount and time texts, sets the gauge to 0 and starts the timer:
  /// the starter's preparation before StartJob.
  void Reset();

  void HandleProgressMessage(const ProgressMessage& message) override;

  /// The user wants to cancel: opens the cancel question.
  void bCancelClick();
  void Timer1Timer();

  /// Every message of the next jobs waits until this window has handled it, so a
  /// test acts at a known point of a job. For tests.
  void SetLockstep(bool on) { lockstep_ = on; }

  /// Whether a job is running in this window.
  bool Running() const { return worker_ != nullptr; }

  /// Runs at the end of every job, once the worker has written its last log line and
  /// before the final state is shown or a command-line run closes the window: the
  /// owner shows the job's last log lines with it.
  void SetBeforeEnd(std::function<void()> hook) { beforeEnd_ = std::move(hook); }

  QLabel* lProgressText;
  QProgressBar* Gauge1;
  QLabel* lReadAll;
  QLabel* lTime;
  QPushButton* bOK;
  QPushButton* bCancel;
  QTimer* Timer1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString ShownPath(const QString& path) const;
  /// Whether anyone can see the window: shown, not minimised (nor its owner), and a
  /// display is there.
  bool Seen() const;
  void ShowProgress(int percent, int64_t bytesCopied);
  /// Paints the latest state now, or within kProgressPaintMs, once it can be seen.
  void PaintSoon();
  /// Paints the latest state when it can be seen, or with `always` in any case.
  void FlushProgress(bool always = false);
  /// Shows what was held back while nobody could see the window, now that one can.
  void CatchUp();
  void EndOfJob();
  QString ElapsedText() const;

  std::unique_ptr<ProgressTransport> transport_;
  std::unique_ptr<TThreadCopy> worker_;
  std::string status1_, status2_;
  // The latest status and progress, shown a few times a second rather than once per
  // file or block, and not at all while nobody can see them.
  bool statusPending_ = false;
  int pendingPercent_ = 0;
  int64_t pendingBytes_ = 0;
  bool progressPending_ = false;
  uint64_t lastPaint_ = 0;
  QTimer* progressFlush_;
  QTimer* drain_;
  bool lockstep_ = false;
  std::function<void()> beforeEnd_;
};

}  // namespace dublora
