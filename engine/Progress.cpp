#include "engine/Progress.h"

#include <chrono>

#include "engine/_globals.h"

namespace dublora {

ProgressTransport::ProgressTransport(ProgressReceiver& receiver, std::function<void()> wake)
    : receiver_(receiver), wake_(std::move(wake)) {}

void ProgressTransport::Enqueue(Item item) {
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> g(lock_);
    wasEmpty = queue_.empty();
    queue_.push_back(std::move(item));
  }
  changed_.notify_all();
  if (wasEmpty && wake_) wake_();
}

void ProgressTransport::PostProgress(int percent, int64_t bytesCopied) {
  Item i;
  i.message.code = pmProgress;
  i.message.percent = percent;
  i.message.bytesCopied = bytesCopied;
  Enqueue(std::move(i));
}

void ProgressTransport::PostStatus(const std::string& line1, const std::string& line2) {
  Item i;
  i.message.code = pmStatus;
  i.message.line1 = line1;
  i.message.line2 = line2;
  Enqueue(std::move(i));
}

void ProgressTransport::AskError(const std::string& line1, const std::string& line2) {
  if (CancelFlag) return;
  bool handled = false;
  Item i;
  i.message.code = pmErrorAsk;
  i.message.line1 = line1;
  i.message.line2 = line2;
  i.sent = true;
  i.handled = &handled;
  Enqueue(std::move(i));
  std::unique_lock<std::mutex> g(lock_);
  changed_.wait(g, [&] { return handled; });
}

void ProgressTransport::PostFinished() {
  Item i;
  i.message.code = pmFinished;
  Enqueue(std::move(i));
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
}

}  // namespace dublora
