#include <iostream>
#include <new>

#include "app/cli/Commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Running out of memory is fatal everywhere in the converter; say so plainly.
  try {
    return zmx::cli::Run(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "zmxconv: out of memory\n";
    return 1;
  }
}
