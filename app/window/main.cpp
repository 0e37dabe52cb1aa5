// zmx2vestra: the converter's window. The slash options of the command line
// set the run settings as zmxconv's do; a lens file named there (as a file
// manager passes it) opens in the window as a click in its file list would.
#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <string>
#include <vector>

#include "base/RunSettings.h"
#include "base/SysServices.h"
#include "app/window/MainForm.h"

int main(int argc, char** argv) {
  std::vector<std::string> options;
  std::string lens;
  for (int i = 1; i < argc; ++i) {
    if (zmx::IsSlashOption(argv[i]) && !zmx::Sys().FileAttributes(argv[i])) options.emplace_back(argv[i]);
    else if (lens.empty() && zmx::Sys().FileAttributes(argv[i])) lens = argv[i];
  }
  const std::string line = zmx::JoinArguments(options);
  zmx::ScanCommandLine(line.c_str());

  QApplication app(argc, argv);
  try {
    zmx::TForm1 form;
    form.show();
    if (form.QuitAtStart()) return 0;
    if (!lens.empty()) form.OpenPath(lens);
    app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "zmx2vestra", QString::fromLocal8Bit(e.what()));
  }
  return 0;
}
