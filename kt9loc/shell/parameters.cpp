#include "kt9loc/shell/parameters.h"

#include <cstring>

namespace kt9loc {

Parameters& parameters() {
  static Parameters params;
  return params;
}

uint8_t attribute_of(const char* text) {
  // Only the low 8 bits survive, so the value is kept modulo 256 as the digits come in.
  unsigned value = 0;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  for (; *text >= '0' && *text <= '9'; ++text) value = (value * 10 + (*text - '0')) & 0xFF;
  if (negative) value = (256 - value) & 0xFF;
  return static_cast<uint8_t>(value);
}

namespace {

bool copy_string(const char* from, char* to, int size) {
  size_t length = std::strlen(from);
  if (length >= static_cast<size_t>(size)) return false;
  std::memcpy(to, from, length + 1);
  return true;
}

}  // namespace

ArgumentResult read_arguments(int argc, const char* const* argv, Parameters* params) {
  if (argc < ARGUMENT_COUNT + 1) return ArgumentResult::TOO_FEW;
  if (std::strlen(argv[1]) > DIRECTORY_MAX || std::strlen(argv[7]) > DIRECTORY_MAX)
    return ArgumentResult::TOO_LONG;
  copy_string(argv[1], params->catalogue_dir, DIRECTORY_SIZE);
  params->header_attr = attribute_of(argv[2]);
  params->header_highlight_attr = attribute_of(argv[3]);
  params->normal_attr = attribute_of(argv[4]);
  params->highlight_attr = attribute_of(argv[5]);
  params->status_attr = attribute_of(argv[6]);
  copy_string(argv[7], params->extra_path, DIRECTORY_SIZE);
  return ArgumentResult::OK;
}

}  // namespace kt9loc
