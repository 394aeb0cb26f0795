// Termination signals as a cancel request on POSIX systems.
#include "platform/Platform.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

// A signal handler may touch nothing but lock-free atomics; anything with a lock
// could be held by the very code the signal interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);

std::atomic<std::atomic<bool>*> g_flag{nullptr};
std::atomic<int> g_count{0};

constexpr int kCancelSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnCancelSignal(int sig) {
  int savedErrno = errno;
  if (g_count.fetch_add(1) == 0) {
    if (std::atomic<bool>* flag = g_flag.load()) flag->store(true);
  } else {
    // Someone who asks twice does not want to wait for a clean stop: the signal's
    // own default ends the process, so the parent sees the signal that ended it.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);  // blocked while this handler runs; delivered as it returns
  }
  errno = savedErrno;
}

}  // namespace

void InstallCancelSignals(std::atomic<bool>* flag) {
  g_flag.store(flag);
  g_count.store(0);
  struct sigaction sa {};
  sa.sa_handler = OnCancelSignal;
  sa.sa_flags = SA_RESTART;
  // One cancel signal at a time, so the count cannot be raced by another of them.
  sigemptyset(&sa.sa_mask);
  for (int sig : kCancelSignals) sigaddset(&sa.sa_mask, sig);
  for (int sig : kCancelSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

int CancelSignalCount() { return g_count.load(); }

}  // namespace platform
