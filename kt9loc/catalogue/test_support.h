// Helpers of the catalogue's tests.
#pragma once

#include <string>

namespace kt9loc {

/// A message file with one line for each message the catalogue shows (17, 26, 27, 28, 31,
/// 32, 43, 44, 62, 67, 68 and 70), each on the row its role gives it.
std::string catalogue_messages();

}  // namespace kt9loc
