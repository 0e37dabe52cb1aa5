#include <cstdio>
#include <iostream>
#include <new>

#include "app/cli/CliCommon.h"
#include "app/cli/Commands.h"
#include "base/SysServices.h"
#include "zmxwrk/Result.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = zmx::ProgramArguments(argc, argv);
  zmx::UseUtf8Console();  // the reports are UTF-8
  // Out of memory ends the run here, in the words the window gives it too;
  // every model written before stays whole.
  try {
    return zmx::cli::RunToFile(args, stdout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "zmxconv: " << zmx::OutOfMemoryText(zmx::cli::MessageLanguage()) << "\n";
    return 1;
  }
}
