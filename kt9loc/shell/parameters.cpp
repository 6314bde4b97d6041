/*
 * Turns the command line into the run's settings, which live in one shared instance.
 * read_arguments checks the lengths and the five attributes before it copies anything, so a
 * refused command line leaves the settings as they were. The copying can therefore ignore the
 * result of copy_string, and attribute_of sees only text that is_number has accepted.
 */
#include "kt9loc/shell/parameters.h"

#include <cstring>

namespace kt9loc {

Parameters& parameters() {
  static Parameters params;
  return params;
}

// "300" goes through 3 and 30 to 300 & 0xFF = 44. Text without leading digits gives 0.
uint8_t attribute_of(const char* text) {
  // Only the low 8 bits survive, so the value is kept modulo 256 as the digits come in.
  unsigned value = 0;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  for (; *text >= '0' && *text <= '9'; ++text) value = (value * 10 + (*text - '0')) & 0xFF;
  // The mask turns the 256 that a negative zero would give back into 0.
  if (negative) value = (256 - value) & 0xFF;
  return static_cast<uint8_t>(value);
}

namespace {

// Copies all or nothing: text that does not fit with its NUL leaves the target untouched.
bool copy_string(const char* from, char* to, int size) {
  size_t length = std::strlen(from);
  if (length >= static_cast<size_t>(size)) return false;
  std::memcpy(to, from, length + 1);
  return true;
}

}  // namespace

bool is_number(const char* text) {
  if (*text == '-' || *text == '+') ++text;
  // Requires one digit, so an empty string or a lone sign is refused.
  if (*text < '0' || *text > '9') return false;
  while (*text >= '0' && *text <= '9') ++text;
  return *text == '\0';
}

const char* attribute_name(int position) {
  static constexpr const char* NAMES[] = {"HEADER", "HEADER-HIGHLIGHT", "NORMAL", "HIGHLIGHT",
                                          "STATUS"};
  return position >= 2 && position <= 6 ? NAMES[position - 2] : "";
}

ArgumentResult read_arguments(int argc, const char* const* argv, Parameters* params, int* bad) {
  // These two come before the count, because they are valid without the other arguments.
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) return ArgumentResult::HELP;
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) return ArgumentResult::VERSION;
  if (argc < ARGUMENT_COUNT + 1) return ArgumentResult::TOO_FEW;
  if (std::strlen(argv[1]) > DIRECTORY_MAX || std::strlen(argv[7]) >= EXTRA_PATH_SIZE)
    return ArgumentResult::TOO_LONG;
  // An attribute that is no number would draw black on black.
  for (int k = 2; k <= 6; ++k) {
    if (is_number(argv[k])) continue;
    if (bad != nullptr) *bad = k;
    return ArgumentResult::NOT_A_NUMBER;
  }
  copy_string(argv[1], params->catalogue_dir, DIRECTORY_SIZE);
  params->header_attr = attribute_of(argv[2]);
  params->header_highlight_attr = attribute_of(argv[3]);
  params->normal_attr = attribute_of(argv[4]);
  params->highlight_attr = attribute_of(argv[5]);
  params->status_attr = attribute_of(argv[6]);
  copy_string(argv[7], params->extra_path, EXTRA_PATH_SIZE);
  return ArgumentResult::OK;
}

}  // namespace kt9loc
