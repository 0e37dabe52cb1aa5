// zmx2vestra: the converter's window. The slash options of the command line
// set the run settings as zmxconv's do; "-g DIR" names the catalog folder
// for this run; a lens file named there (as a file manager passes it) opens
// in the window as a click in its file list would.
#include <QApplication>
#include <QMessageBox>

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/window/MainForm.h"
#include "base/RunSettings.h"
#include "base/SysServices.h"
#include "zmxwrk/Result.h"

int main(int argc, char** argv) {
  zmx::FailWritesInsteadOfSignals();  // a model beyond a file-size limit fails alone, told
  std::vector<std::string> options;
  std::string lens, catalogs;
  for (int i = 1; i < argc; ++i) {
    if ((std::strcmp(argv[i], "-g") == 0 || std::strcmp(argv[i], "--glass") == 0) && i + 1 < argc) {
      catalogs = argv[++i];
      continue;
    }
    if (zmx::IsSlashOption(argv[i]) && !zmx::Sys().FileAttributes(argv[i])) options.emplace_back(argv[i]);
    else if (lens.empty() && zmx::Sys().FileAttributes(argv[i])) lens = argv[i];
  }
  const std::string line = zmx::JoinArguments(options);
  zmx::ScanCommandLine(line.c_str());

  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("zmx2vestra");
  QCoreApplication::setApplicationName("zmx2vestra");
  zmx::InstallRussianQtTexts(app);
  try {
    zmx::TForm1 form(nullptr, catalogs);
    form.show();
    if (form.QuitAtStart()) return 0;
    if (!lens.empty()) form.OpenPath(lens);
    app.exec();
  } catch (const std::bad_alloc&) {
    QMessageBox::critical(nullptr, "zmx2vestra", QString::fromUtf8(zmx::OutOfMemoryText(zmx::Language::Russian)));
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "zmx2vestra", QString::fromLocal8Bit(e.what()));
  }
  return 0;
}
