#include "engine/Progress.h"

#include <chrono>

#include "engine/_globals.h"
#include "platform/Platform.h"

namespace dublora {

ProgressTransport::ProgressTransport(ProgressReceiver& receiver, std::function<void()> wake)
    : receiver_(receiver), wake_(std::move(wake)) {}

void ProgressTransport::Post(ProgressMessage message) {
  Item item;
  item.message = std::move(message);
  // The end of the job is never waited for: its receiver may wait for the worker.
  if (!lockstep_ || item.message.code == pmFinished) {
    Enqueue(std::move(item));
    return;
  }
  bool handled = false;
  item.sent = true;
  item.handled = &handled;
  Enqueue(std::move(item));
  std::unique_lock<std::mutex> g(lock_);
  changed_.wait(g, [&] { return handled; });
}

void ProgressTransport::Enqueue(Item item) {
  // Questions and the end of the job wake the receiver at once. Posted messages
  // wake it at most every kWakeIntervalMs; in between the receiver's own periodic
  // drain picks them up. Waking it for every file would cost a small-file copy a
  // third of its time in thread switches.
  const bool urgent = item.sent || item.message.code == pmFinished;
  bool wake;
  {
    std::lock_guard<std::mutex> g(lock_);
    const bool wasEmpty = queue_.empty();
    queue_.push_back(std::move(item));
    uint64_t now = platform::TickCount();
    wake = urgent || (wasEmpty && now - lastWake_ >= kWakeIntervalMs);
    if (wake) lastWake_ = now;
  }
  if (!wake) return;
  changed_.notify_all();
  if (wake_) wake_();
}

void ProgressTransport::PostProgress(int percent, int64_t bytesCopied) {
  ProgressMessage m;
  m.code = pmProgress;
  m.percent = percent;
  m.bytesCopied = bytesCopied;
  Post(std::move(m));
}

void ProgressTransport::PostStatus(const std::string& line1, const std::string& line2) {
  ProgressMessage m;
  m.code = pmStatus;
  m.line1 = line1;
  m.line2 = line2;
  Post(std::move(m));
}

void ProgressTransport::Send(ProgressMessage message) {
  bool handled = false;
  Item i;
  i.message = std::move(message);
  i.sent = true;
  i.handled = &handled;
  Enqueue(std::move(i));
  std::unique_lock<std::mutex> g(lock_);
  changed_.wait(g, [&] { return handled; });
}

void ProgressTransport::AskError(const std::string& line1, const std::string& line2) {
  if (CancelFlag) return;
  ProgressMessage m;
  m.code = pmErrorAsk;
  m.line1 = line1;
  m.line2 = line2;
  Send(std::move(m));
}

bool ProgressTransport::AskYesNo(int code, const std::string& line1, const std::string& line2) {
  answer_ = false;
  ProgressMessage m;
  m.code = code;
  m.line1 = line1;
  m.line2 = line2;
  Send(std::move(m));
  return answer_;
}

void ProgressTransport::PostFinished() {
  ProgressMessage m;
  m.code = pmFinished;
  Post(std::move(m));
}

void ProgressTransport::WaitWhileCancelQuestion() {
  if (!CancelQuestionOpen) return;
  std::unique_lock<std::mutex> g(lock_);
  changed_.wait(g, [&] { return !CancelQuestionOpen; });
}

void ProgressTransport::DispatchPending() {
  // A handler that opens a box runs a nested event loop, which may call this again;
  // the outer call goes on afterwards, so messages are still handled one at a time.
  if (dispatching_) return;
  dispatching_ = true;
  while (true) {
    Item item;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (queue_.empty()) break;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    receiver_.HandleProgressMessage(item.message);
    if (item.message.code == pmFinished) finished_ = true;
    if (item.sent) {
      {
        std::lock_guard<std::mutex> g(lock_);
        *item.handled = true;
      }
      changed_.notify_all();
    }
  }
  dispatching_ = false;
}

void ProgressTransport::SendCancelAsk() {
  CancelQuestionOpen = true;
  ProgressMessage m;
  m.code = pmCancelAsk;
  receiver_.HandleProgressMessage(m);
  {
    std::lock_guard<std::mutex> g(lock_);
    CancelQuestionOpen = false;
  }
  changed_.notify_all();
}

void ProgressTransport::WaitForMessages(int ms) {
  std::unique_lock<std::mutex> g(lock_);
  changed_.wait_for(g, std::chrono::milliseconds(ms), [&] { return !queue_.empty(); });
  // Posted messages may not have woken this thread: the timeout is the drain.
}

}  // namespace dublora
