// Runs a command and reports its wall time and peak resident memory on standard error:
// kt9index_bench_run [-i INPUT] COMMAND ARGS...   prints "seconds kilobytes".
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
  if (argc > 3 && strcmp(argv[1], "-i") == 0) {
    input = argv[2];
    first = 3;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: kt9index_bench_run [-i INPUT] COMMAND ARGS...\n");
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
  fprintf(stderr, "%.4f %ld\n", seconds, usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
