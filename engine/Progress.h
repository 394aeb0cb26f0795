// Messages from a job's worker to the one receiver that shows them (the progress
// window, or a headless receiver in tests and tools). The worker never touches a
// window: everything it shows or asks travels through this transport.
//
// The rules it keeps: a posted message carries its own copies and returns at once;
// a sent one blocks the worker until the receiver has handled it; messages are
// handled one at a time, in order, on the receiver's thread; pmFinished comes
// exactly once, last; no error question is asked once CancelFlag is set.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace dublora {

enum ProgressCode : int {
  pmProgress = 1,   // posted: the file's percentage and BytesCopied
  pmErrorAsk = 2,   // sent: an operation line and a path; Cancel sets CancelFlag
  pmStatus = 3,     // posted: an operation line and a path or second line
  pmFinished = 4,   // posted once, last
  pmCancelAsk = 5,  // sent by the receiver to itself when the user wants to cancel
  pmDeleteAsk = 6,  // sent: may the job delete this much? line1 the question, line2 the folder;
                    // the receiver answers with Answer(true) for Yes
};

struct ProgressMessage {
  int code = 0;
  int percent = 0;
  int64_t bytesCopied = 0;
  std::string line1;
  std::string line2;
};

/// What a receiver does with each message, on its own thread. Codes outside 1..5
/// are to be ignored.
class ProgressReceiver {
 public:
  virtual ~ProgressReceiver() = default;
  virtual void HandleProgressMessage(const ProgressMessage& message) = 0;
};

class ProgressTransport {
 public:
  /// `wake` is called (from any thread) when messages wait for the receiver's
  /// thread: the receiver answers by calling DispatchPending there. It is called
  /// at once for a question or the end of the job, and for posted messages at most
  /// every kWakeIntervalMs, so a fast copy does not flood the receiver: a receiver
  /// must also call DispatchPending on its own at least that often.
  ProgressTransport(ProgressReceiver& receiver, std::function<void()> wake);

  // Worker side.
  void PostProgress(int percent, int64_t bytesCopied);
  void PostStatus(const std::string& line1, const std::string& line2);
  /// Blocks until the receiver has handled the question; the answer shows in
  /// CancelFlag. Asks nothing once CancelFlag is set.
  void AskError(const std::string& line1, const std::string& line2);
  /// Blocks until the receiver has handled the question; true when it answered Yes
  /// through Answer. No when nobody answers.
  bool AskYesNo(int code, const std::string& line1, const std::string& line2);
  void PostFinished();
  /// A check point: returns at once unless the receiver's cancel question is open,
  /// and then waits until it has been answered.
  void WaitWhileCancelQuestion();

  // Receiver side.
  /// Handles every message waiting, in order. Call on the receiver's thread.
  void DispatchPending();
  /// The receiver's own pmCancelAsk: marks the question open for its duration so
  /// the worker waits at its next check point, and handles it at once.
  void SendCancelAsk();
  /// The receiver's answer to the yes-or-no question it is handling.
  void Answer(bool yes) { answer_ = yes; }
  /// In lockstep every posted message waits until the receiver has handled it, so
  /// a scripted receiver acts at an exact point of the job. For tests.
  void SetLockstep(bool on) { lockstep_ = on; }
  /// Whether pmFinished has been handled.
  bool Finished() const { return finished_; }
  static constexpr uint64_t kWakeIntervalMs = 20;

  /// Blocks the calling (receiver) thread until it is woken or `ms` pass.
  void WaitForMessages(int ms);

  std::atomic<bool> CancelQuestionOpen{false};

 private:
  struct Item {
    ProgressMessage message;
    bool sent = false;
    bool* handled = nullptr;
  };
  void Post(ProgressMessage message);
  void Send(ProgressMessage message);
  void Enqueue(Item item);

  ProgressReceiver& receiver_;
  std::function<void()> wake_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Item> queue_;
  std::atomic<bool> finished_{false};
  bool dispatching_ = false;  // receiver thread only
  uint64_t lastWake_ = 0;     // under lock_
  bool lockstep_ = false;
  std::atomic<bool> answer_{false};
};

}  // namespace dublora
