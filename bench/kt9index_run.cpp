// Runs a command and reports its wall time and peak resident memory on standard error:
// kt9index_bench_run [-i INPUT] [-u] COMMAND ARGS...   prints "seconds kilobytes", and with
// -u also the seconds of user and of system time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
  int first = 1;
  const char* input = "/dev/null";
  bool times = false;
  for (;;) {
    if (first + 1 < argc && strcmp(argv[first], "-i") == 0) {
      input = argv[first + 1];
      first += 2;
    } else if (first < argc && strcmp(argv[first], "-u") == 0) {
      times = true;
      ++first;
    } else {
      break;
    }
  }
  if (first >= argc) {
    fprintf(stderr, "usage: kt9index_bench_run [-i INPUT] [-u] COMMAND ARGS...\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[first], &actions, nullptr, argv + first, environ) != 0) {
    perror("posix_spawnp");
    return 1;
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return 1;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  if (times) {
    fprintf(stderr, "%.4f %ld %.4f %.4f\n", seconds, usage.ru_maxrss, secs(usage.ru_utime),
            secs(usage.ru_stime));
  } else {
    fprintf(stderr, "%.4f %ld\n", seconds, usage.ru_maxrss);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
