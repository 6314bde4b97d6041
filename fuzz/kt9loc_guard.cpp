#include "fuzz/kt9loc_guard.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace kt9fuzz {

namespace {

std::jmp_buf* active_run = nullptr;
int ended_status = 0;

}  // namespace

int run_guarded(void (*fn)(void*), void* arg) {
  std::jmp_buf here;
  std::jmp_buf* outer = active_run;
  active_run = &here;
  int status = RETURNED;
  if (setjmp(here) == 0) {
    fn(arg);
  } else {
    status = ended_status;
  }
  active_run = outer;
  return status;
}

}  // namespace kt9fuzz

// Every end of kt9loc passes through dos::terminate, which finishes with _exit. Inside a
// guarded run that end is an outcome of the input, so it jumps back to the run's start; the
// fuzzer's own ends use exit and _Exit and are not touched.
extern "C" __attribute__((noreturn)) void _exit(int status) {
  if (kt9fuzz::active_run != nullptr) {
    kt9fuzz::ended_status = status;
    std::longjmp(*kt9fuzz::active_run, 1);
  }
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}
