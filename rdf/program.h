// korb-rdf from the command line to the files: the options, the progress
// line, the computation (rdf/compute.h, rdf/structure.h) and the outputs
// (rdf/writers.h), with the exit status of each way a run can end.
#pragma once

#include <iosfwd>
#include <string>

#include "rdf/compute.h"
#include "rdf/structure.h"
#include "rdf/writers.h"

namespace korb::rdf {

// How a run ends before its files, on standard error, the same for the
// single program and the MPI job: a usage error (the message and the
// usage; status 2) and a refused input (status 1).
int usageFailure(std::ostream& err, const std::string& why);
int refused(std::ostream& err, const std::string& why);
// --help (the description and usage) or --version ("korb-rdf <version>"
// and `flavour`) on `out`; false when neither was asked.
bool answerHelpOrVersion(const Options& o, std::ostream& out, const std::string& flavour = "");

// The whole program; the exit status.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace korb::rdf
