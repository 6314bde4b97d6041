// The DOS process services of the host layer: environment, program directory, the free
// memory figure, the standard output and error streams, and the end of the program.
// Ending goes through terminate() so that the screen backend can finish its work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dos {

/// Value of the environment variable named exactly name, or nullptr.
const char* env_get(const char* name);
/// Splits a directory list (PATH, DAVUDU, ...) at ";" and ":"; empty elements between two
/// separators are kept, a separator at the very end adds nothing.
std::vector<std::string> split_dir_list(const char* list);
/// Directory of the running program's executable, ending in "/", or "" when unknown.
std::string program_dir();
/// Records argv[0] so that program_dir() can be found; main calls it first.
void set_program_name(const char* argv0);
/// The program's name as the user called it, without its directory ("kt9loc").
std::string program_title();

/// The locator's free-memory figure: KT9LOC_MEMORY when set (a decimal number of bytes),
/// otherwise 10240 + 257 * 10240. Returns false with *err set when the variable is not a number.
bool free_memory(uint32_t* bytes, std::string* err);

/// Writes text to the process's standard output / standard error, unbuffered.
void write_stdout(const char* text);
void write_stderr(const char* text);

/// Makes the process fit to run whatever started it; main calls it first, after
/// set_program_name. A standard descriptor (0 to 2) that is closed is opened on /dev/null, so
/// that no file the program opens takes its place; SIGXFSZ is ignored, so that a write past the
/// file-size limit fails as a full disk does; SIGINT, SIGTERM, SIGHUP and SIGQUIT are recorded
/// (see interrupted) and end the program at its next wait or look at the keyboard.
void start_process();
/// The signal that asked the program to end (Ctrl+C on the terminal counts as SIGINT), or 0.
int interrupted();
/// Records that the program is asked to end by the signal sig (the first one counts).
void interrupt(int sig);
/// When the program has been asked to end, ends it as terminate(128 + the signal) does: the
/// exit hook runs, so the program leaves its files as a run left by choice would. The programs'
/// waits and looks at the keyboard call this, so a program stops only between two of its steps.
void check_interrupt();

/// A routine run once at the end of the program (before the backend's final screen),
/// also on the end-of-input exit; the programs remove their temporary files here.
using ExitHook = void (*)();
void set_exit_hook(ExitHook hook);
/// The same with a context handed to the hook (the program's run object); either form
/// replaces a hook set before, and a null hook sets none.
using ContextExitHook = void (*)(void* context);
void set_exit_hook(ContextExitHook hook, void* context);
/// Runs the exit hook (once), finishes the screen backend and ends the process with status.
[[noreturn]] void terminate(int status);

}  // namespace dos
