#include <iostream>

#include "app/cli/Commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return zmx::cli::Run(args, std::cout, std::cerr);
}
