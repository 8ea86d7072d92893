#pragma once

#include <string>

namespace fdbutil::verify {

// The printed form of a finite float, worked out from its exact decimal expansion with
// digit-by-digit rounding: a second, independent formulation to check FormatNumber against.
std::string ReferenceFormat(float value);

}  // namespace fdbutil::verify
