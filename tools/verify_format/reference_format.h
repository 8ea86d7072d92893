#pragma once
// A second formulation of the number format, worked out from exact decimal expansions.

#include <string>

namespace fdbutil::verify {

// The printed form of a finite float, worked out from its exact decimal expansion with
// digit-by-digit rounding: a second, independent formulation to check FormatNumber against.
std::string ReferenceFormat(float value);

}  // namespace fdbutil::verify
