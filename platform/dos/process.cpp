#include "platform/dos/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/term/backend.h"

namespace dos {

namespace {

std::string program_name;
ExitHook exit_hook = nullptr;
ContextExitHook context_hook = nullptr;
void* hook_context = nullptr;
bool hook_ran = false;
// The signal that asks the program to end; set by the handler, read between two steps.
volatile sig_atomic_t pending_signal = 0;

void record_signal(int sig) {
  if (pending_signal == 0) pending_signal = sig;
}

// The figure DOS gives the locator when nothing else is said: its copy buffer and a full
// bitmap buffer of 257 rows.
constexpr uint32_t DEFAULT_FREE_MEMORY = 10240 + 257 * 10240;

void write_all(int fd, const char* text) {
  if (text == nullptr) return;
  size_t len = strlen(text);
  while (len > 0) {
    ssize_t n = ::write(fd, text, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += n;
    len -= static_cast<size_t>(n);
  }
}

}  // namespace

const char* env_get(const char* name) {
  if (name == nullptr) return nullptr;
  return getenv(name);
}

std::vector<std::string> split_dir_list(const char* list) {
  std::vector<std::string> out;
  if (list == nullptr) return out;
  std::string cur;
  for (const char* p = list; *p; ++p) {
    if (*p == ';' || *p == ':') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(*p);
    }
  }
  // A separator at the very end adds nothing; an empty list has no elements.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

void set_program_name(const char* argv0) {
  program_name = argv0 ? argv0 : "";
}

std::string program_title() {
  size_t slash = program_name.rfind('/');
  return slash == std::string::npos ? program_name : program_name.substr(slash + 1);
}

std::string program_dir() {
  // Longest executable path read from the process's link.
  constexpr size_t EXE_PATH_MAX = 4096;
  char buf[EXE_PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path;
  if (n > 0 && static_cast<size_t>(n) < sizeof buf - 1) {
    path.assign(buf, static_cast<size_t>(n));
  } else {
    path = program_name;
  }
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

bool free_memory(uint32_t* bytes, std::string* err) {
  const char* v = getenv("KT9LOC_MEMORY");
  if (v == nullptr) {
    *bytes = DEFAULT_FREE_MEMORY;
    return true;
  }
  uint64_t value = 0;
  bool ok = *v != '\0';
  for (const char* p = v; ok && *p; ++p) {
    if (*p < '0' || *p > '9') {
      ok = false;
      break;
    }
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > UINT32_MAX) ok = false;
  }
  if (!ok) {
    if (err) *err = std::string("KT9LOC_MEMORY is not a number of bytes: \"") + v + "\"";
    return false;
  }
  *bytes = static_cast<uint32_t>(value);
  return true;
}

void write_stdout(const char* text) {
  write_all(1, text);
}
void write_stderr(const char* text) {
  write_all(2, text);
}

void start_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      // open takes the lowest free descriptor, which is fd itself.
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
  }
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = record_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for a key returns at once so that the program can end.
  action.sa_flags = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &action, nullptr);
}

int interrupted() {
  return pending_signal;
}

void interrupt(int sig) {
  record_signal(sig);
}

void check_interrupt() {
  int sig = pending_signal;
  if (sig != 0) terminate(128 + sig);
}

void set_exit_hook(ExitHook hook) {
  exit_hook = hook;
  context_hook = nullptr;
  hook_context = nullptr;
}

void set_exit_hook(ContextExitHook hook, void* context) {
  exit_hook = nullptr;
  context_hook = hook;
  hook_context = context;
}

void terminate(int status) {
  if (!hook_ran) {
    hook_ran = true;
    if (exit_hook) exit_hook();
    if (context_hook) context_hook(hook_context);
  }
  // A reader that has gone away must not turn the status into a signal.
  signal(SIGPIPE, SIG_IGN);
  term::finish();
  fflush(nullptr);
  _exit(status);
}

}  // namespace dos
