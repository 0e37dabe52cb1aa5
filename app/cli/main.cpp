#include <iostream>
#include <new>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include "base/WinText.h"
#endif

#include "app/cli/Commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef _WIN32
  // The arguments as the wide command line has them, in UTF-8: the ANSI
  // argv would turn a Cyrillic file name into question marks.
  int n = 0;
  if (wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n)) {
    args.clear();
    for (int i = 1; i < n; ++i) args.push_back(zmx::Narrow(w[i]));
    LocalFree(w);
  }
  SetConsoleOutputCP(CP_UTF8);  // the reports are UTF-8
#endif
  // Running out of memory is fatal everywhere in the converter; say so plainly.
  try {
    return zmx::cli::Run(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "zmxconv: out of memory\n";
    return 1;
  }
}
