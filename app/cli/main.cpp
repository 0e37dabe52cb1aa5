#include <cstdio>
#include <iostream>
#include <new>

#include "app/cli/Commands.h"
#include "base/SysServices.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = zmx::ProgramArguments(argc, argv);
  zmx::UseUtf8Console();  // the reports are UTF-8
  // Running out of memory is fatal everywhere in the converter; say so plainly.
  try {
    return zmx::cli::RunToFile(args, stdout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "zmxconv: out of memory\n";
    return 1;
  }
}
