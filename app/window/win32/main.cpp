// zmx2vestra.exe: the converter's window on Windows. The slash options of
// the command line set the run settings as zmxconv's do; "-g DIR" names the
// catalog folder for this run; a lens file named there (as Explorer's "Open
// with" passes it) opens in the window as a click in its file list would.
#include <windows.h>

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/window/win32/MainForm.h"
#include "base/RunSettings.h"
#include "base/SysServices.h"
#include "base/WinText.h"
#include "zmxwrk/Result.h"

int main(int argc, char** argv) {
  zmx::FailWritesInsteadOfSignals();  // a model beyond a file-size limit fails alone, told
  const std::vector<std::string> args = zmx::ProgramArguments(argc, argv);
  std::vector<std::string> options;
  std::string lens, catalogs;
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "-g" || args[i] == "--glass") && i + 1 < args.size()) {
      catalogs = args[++i];
      continue;
    }
    if (zmx::IsSlashOption(args[i]) && !zmx::Sys().FileAttributes(args[i])) options.push_back(args[i]);
    else if (lens.empty() && zmx::Sys().FileAttributes(args[i])) lens = args[i];
  }
  const std::string line = zmx::JoinArguments(options);
  zmx::ScanCommandLine(line.c_str());

  // The shell's calls and the folder dialog are COM's.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int code = 0;
  try {
    zmx::TForm1 form(catalogs);
    form.Show();
    if (!form.QuitAtStart()) {
      if (!lens.empty()) form.OpenPath(lens);
      code = form.Run();
    }
  } catch (const std::bad_alloc&) {
    MessageBoxW(nullptr, zmx::Widen(zmx::OutOfMemoryText(zmx::Language::Russian)).c_str(), L"zmx2vestra", MB_ICONERROR);
  } catch (const std::exception& e) {
    MessageBoxW(nullptr, zmx::Widen(e.what()).c_str(), L"zmx2vestra", MB_ICONERROR);
  }
  CoUninitialize();
  return code;
}
