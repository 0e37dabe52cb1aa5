#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <iostream>
#include <new>

#include "app/cli/CliCommon.h"
#include "app/cli/Commands.h"
#include "base/SysServices.h"
#include "zmxwrk/Result.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Catalogs and archives are read into buffers of up to a few megabytes, on
  // several threads at once: the allocator keeps them for the next file
  // rather than mapping and unmapping each (page faults, and every other
  // thread's TLB flushed). What it keeps goes back before workers are forked.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
  const std::vector<std::string> args = zmx::ProgramArguments(argc, argv);
  zmx::UseUtf8Console();  // the reports are UTF-8
  // `zmxconv convert ... | head -1`, or a report beyond a file-size limit:
  // the report's failure is told, and every model still written.
  zmx::FailWritesInsteadOfSignals();
  // Out of memory ends the run here, in the words the window gives it too;
  // every model written before stays whole.
  try {
    return zmx::cli::RunToFile(args, stdout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "zmxconv: " << zmx::OutOfMemoryText(zmx::cli::MessageLanguage()) << "\n";
    return 1;
  }
}
