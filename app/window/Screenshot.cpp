// Shows the window as an engineer sees it with a lens file chosen, and
// saves a picture of the whole window, and beside it (OUT.txt) what every
// control shows: for the README and for looking at what a change did.
// Not installed.
//   zmx2vestra-screenshot LENSFILE OUT.png [--rays] [slash options]
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/RunSettings.h"
#include "app/window/MainForm.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LENSFILE OUT.png [--rays] [slash options]\n", argv[0]);
    return 2;
  }
  const std::string lens = argv[1], out = argv[2];
  std::vector<std::string> options(argv + 3, argv + argc);
  // --rays: the traced rays shown over the profile.
  const auto rays = std::find(options.begin(), options.end(), "--rays");
  const bool showRays = rays != options.end();
  if (showRays) options.erase(rays);
  const std::string line = zmx::JoinArguments(options);
  zmx::ScanCommandLine(line.c_str());
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("zmx2vestra");
  QCoreApplication::setApplicationName("zmx2vestra");
  zmx::InstallRussianQtTexts(app);
  zmx::TForm1 form;
  form.show();
  if (form.QuitAtStart()) return 1;
  if (!form.OpenPath(lens)) {
    std::fprintf(stderr, "%s: cannot open %s in the window\n", argv[0], lens.c_str());
    return 1;
  }
  if (showRays) form.CheckBox1->setChecked(true);
  int code = 1;
  // Let the window be mapped and painted before it is grabbed.
  QTimer::singleShot(500, [&] {
    QPixmap shot = form.screen()->grabWindow(form.winId());
    if (shot.isNull() || shot.width() < 100) shot = form.grab();
    code = shot.save(QString::fromStdString(out), "PNG") ? 0 : 1;
    if (code) std::fprintf(stderr, "%s: cannot write %s\n", argv[0], out.c_str());
    // Beside the picture, what every control shows: OUT.txt for OUT.png.
    const std::string txt = out.substr(0, out.size() - (out.size() >= 4 && out.compare(out.size() - 4, 4, ".png") == 0 ? 4 : 0)) + ".txt";
    if (FILE* f = std::fopen(txt.c_str(), "wb")) {
      const std::string text = form.ControlsText();
      const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
      if (std::fclose(f) != 0 || !ok) code = 1;
    } else {
      code = 1;
    }
    if (code) std::fprintf(stderr, "%s: cannot write %s\n", argv[0], txt.c_str());
    app.quit();
  });
  app.exec();
  return code;
}
