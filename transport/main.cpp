/*
 * Passes the arguments and standard streams to runMsd, returning its status.
 */
#include <iostream>

#include "transport/program.h"

int main(int argc, char** argv) {
  return korb::transport::runMsd(argc, argv, std::cout, std::cerr);
}
