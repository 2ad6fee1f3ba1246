// korb-rdf's outputs: the texts of rdf.dat, shell.dat, sq.dat and
// sq_compare.dat, and the files of a run written all or none.
#pragma once

#include <iosfwd>
#include <string>

#include "rdf/compute.h"
#include "rdf/local_pass.h"
#include "rdf/structure.h"

namespace korb::rdf {

// Writes rdf.dat and shell.dat (and sq.dat, sq_compare.dat and the
// --file08 files) all or none, and the summary line; the exit status (1
// with a message, and no file replaced, when one cannot be written).
// `sq`, when given, adds sq.dat (and sq_compare.dat) to the outputs.
// `local`, when given, adds angles.dat and cn_dist.dat (those asked for).
int writeResults(const Computed& c, const Options& o, std::ostream& out, std::ostream& err,
                 const Structure* sq = nullptr, const LocalTables* local = nullptr);

// Creates the output folders and checks that each file of the run can be
// created there (nothing is written): false with the reason in *why.
bool checkDestinations(const Options& o, std::string* why);

// The header lines every table shares after its column names: the
// program and what the table holds, the inputs, frames, atoms, volume,
// grid and blocks.
std::string headerText(const Computed& c, const Options& o, const char* what);

// The texts of rdf.dat and shell.dat.
std::string rdfText(const Computed& c, const Options& o);
std::string shellText(const Computed& c, const Options& o);

std::string sqText(const Computed& c, const Options& o, const Structure& s);
std::string compareText(const Computed& c, const Options& o, const Structure& s);

}  // namespace korb::rdf
