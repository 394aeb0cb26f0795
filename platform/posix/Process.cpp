// Starting and waiting for programs, the program's own location, its priority.
#include "platform/Platform.h"

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

// The I/O priority interface has no wrapper in the C library.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioNormalLevel = 4;  // what a process has when nobody asked

void SleepMs(int ms) {
  struct timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool SetThreadPriority(pid_t tid, bool idle) {
  struct sched_param param{};
  param.sched_priority = 0;
  bool ok = true;
  if (sched_setscheduler(tid, idle ? SCHED_IDLE : SCHED_OTHER, &param) != 0 && errno != ESRCH) ok = false;
  int io = idle ? (kIoprioClassIdle << kIoprioClassShift)
                : (kIoprioClassBestEffort << kIoprioClassShift) | kIoprioNormalLevel;
  if (syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, io) != 0 && errno != ESRCH) ok = false;
  return ok;
}

// Linux keeps scheduling classes per thread: every thread of the process is set,
// and threads started later inherit from the thread that starts them.
bool SetAllThreads(bool idle) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return SetThreadPriority(0, idle);
  bool ok = true;
  while (dirent* e = readdir(tasks)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    if (!SetThreadPriority(static_cast<pid_t>(std::atoi(e->d_name)), idle)) ok = false;
  }
  closedir(tasks);
  return ok;
}

}  // namespace

std::string ExePath() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExeDir() {
  std::string path = ExePath();
  size_t cut = path.rfind(kSeparator);
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

void ExecProgram(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(path.c_str(), args.data());
}

int64_t StartProcess(const std::vector<std::string>& argv, const std::string& workDir) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workDir.empty() && posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // The child starts clean: signals this program blocks or ignores (a GUI toolkit
  // may do both) would otherwise stay blocked or ignored in it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  // A missing program or working folder is reported here, not as an exit code.
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int WaitProcess(int64_t pid, const std::function<bool()>& pump) {
  if (pid <= 0) return -1;
  int status = 0;
  if (!pump) {
    pid_t r;
    do r = waitpid(static_cast<pid_t>(pid), &status, 0);
    while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : ExitCodeOf(status);
  }
  // Short naps at first so that a quick program is seen at once, then the pump's
  // regular rhythm.
  int nap = 10;
  for (;;) {
    bool goOn = pump();
    pid_t r = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    if (r == static_cast<pid_t>(pid)) return ExitCodeOf(status);
    if (r < 0 && errno != EINTR) return -1;
    if (!goOn) return kStillRunning;
    SleepMs(nap);
    if (nap < 50) nap += 10;
  }
}

namespace {

// Leaving the idle class counts as raising the priority from the lowest nice level;
// the soft nice limit may be raised up to the hard one to allow that.
bool RaiseNiceLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return false;
  limit.rlim_cur = limit.rlim_max;
  return setrlimit(RLIMIT_NICE, &limit) == 0;
}

}  // namespace

bool SetThreadIdlePriority(bool idle) {
  if (SetThreadPriority(0, idle)) return true;
  return !idle && RaiseNiceLimit() && SetThreadPriority(0, false);
}

bool SetIdlePriority(bool idle) {
  if (SetAllThreads(idle)) return true;
  return !idle && RaiseNiceLimit() && SetAllThreads(false);
}

}  // namespace platform
