// korb-msd: self-diffusion coefficients and the ionic conductivity of a
// trajectory, from mean squared displacements over every time origin.
#pragma once

#include <iosfwd>

#include "transport/options.h"

namespace korb::transport {

// The whole program: exit status 0, 1 (input refused, nothing written) or
// 2 (usage).
int runMsd(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace korb::transport
