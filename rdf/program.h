// korb-rdf from the command line to the files: the options, the progress
// line, the computation (rdf/compute.h, rdf/structure.h) and the outputs
// (rdf/writers.h), with the exit status of each way a run can end.
#pragma once

#include <iosfwd>

#include "rdf/compute.h"
#include "rdf/structure.h"
#include "rdf/writers.h"

namespace korb::rdf {

// The whole program; the exit status.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace korb::rdf
