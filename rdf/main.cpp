/*
 * Runs the program on the standard output and error streams.
 */
#include <iostream>

#include "rdf/program.h"

int main(int argc, char** argv) {
  return korb::rdf::run(argc, argv, std::cout, std::cerr);
}
