// The two screen and keyboard backends behind pc/: the terminal (ncursesw, when standard
// input and standard output are both terminals) and headless (screen in memory, keys decoded
// from standard input, the final screen written to standard output at the end).
#pragma once

#include <cstddef>
#include <cstdint>

namespace term {

/// Which backend runs.
enum class Mode { HEADLESS, TERMINAL };

/// The backend chosen by screen_init (HEADLESS before it).
Mode mode();

/// Headless key decoding: turns the bytes a terminal sends into BIOS key words.
/// Feeds bytes in; each call returns the key words decoded from data[0..len) into out
/// (at most out_cap) and the number of bytes consumed in *used. A lone ESC at the end
/// of the data is Escape only when at_end is true (otherwise it waits for more bytes).
int decode_keys(const uint8_t* data, size_t len, bool at_end, uint16_t* out, int out_cap,
                size_t* used);

/// For tests: runs the headless backend on the given input bytes instead of standard input
/// (nullptr and 0 bring back standard input). The input counts as ended after these bytes.
void set_headless_input(const uint8_t* data, size_t len);
/// For tests: what happens when input ends in a non-acknowledging wait. By default the
/// program ends with status 3; a test may install a hook that throws no exception but
/// records the event and returns the key word to deliver instead.
using InputEndHook = uint16_t (*)();
void set_input_end_hook(InputEndHook hook);
/// The same with a context handed to the hook; either form replaces a hook set before.
using ContextInputEndHook = uint16_t (*)(void* context);
void set_input_end_hook(ContextInputEndHook hook, void* context);

/// Ends the backend: the terminal is restored with the last screen left visible; headless
/// writes the final screen to standard output. Called by dos::terminate.
void finish();

}  // namespace term
