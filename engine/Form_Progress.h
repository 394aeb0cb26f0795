// The window a person watches while a job runs: status lines, a gauge, the amount
// copied and the elapsed time, a cancel button, and at the end the final texts.
// It is the receiver of the worker's progress messages.
#pragma once

#include <QDialog>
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

 private:
  void ShowProgress(int percent, int64_t bytesCopied);
  void FlushProgress();
  void EndOfJob();
  QString ElapsedText() const;

  std::unique_ptr<ProgressTransport> transport_;
  std::unique_ptr<TThreadCopy> worker_;
  std::string status1_, status2_;
  // The latest progress, shown a few times a second rather than once per block.
  int pendingPercent_ = 0;
  int64_t pendingBytes_ = 0;
  bool progressPending_ = false;
  uint64_t lastPaint_ = 0;
  QTimer* progressFlush_;
  QTimer* drain_;
  bool lockstep_ = false;
};

}  // namespace dublora
