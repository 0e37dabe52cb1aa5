// Speed of the window: process start to the first paint with every corpus
// catalog loaded through a Wine prefix and the coefficient file read, and a
// click on the largest corpus lens file that gives a system to its profile
// painted. Run by bench/window.sh; needs ../shared/corpus.
//   window_bench start|select PREFIX
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/window/MainForm.h"
#include "zmxwrk/lens/ZmxSystem.h"

namespace {

const auto kProcessStart = std::chrono::steady_clock::now();

double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Stops the event loop at the window's first paint.
class FirstPaint : public QObject {
 public:
  double ms = -1;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && ms < 0) {
      ms = MsSince(kProcessStart);
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    return QObject::eventFilter(o, e);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_bench start|select\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "*.warning=false");
  QApplication app(argc, argv);
  zmx::TForm1 form;
  FirstPaint paint;
  form.installEventFilter(&paint);
  form.show();
  app.exec();
  if (mode == "start") {
    std::printf("first paint %.1f ms after main, catalog folder %s, status \"%s\"\n", paint.ms,
                form.State.FGlassCatDir.c_str(), form.Label5->text().toUtf8().constData());
    return 0;
  }
  // The largest lens file of the browse folder that gives a system with bodies.
  std::vector<std::pair<uintmax_t, std::string>> files;
  for (int i = 0; i < form.FileListBox1->count(); ++i) {
    std::error_code ec;
    std::string name = form.FileListBox1->Item(i);
    files.emplace_back(std::filesystem::file_size(form.FileListBox1->Directory() + "/" + name, ec), name);
  }
  std::sort(files.rbegin(), files.rend());
  for (const auto& f : files) {
    form.FileListBox1->SelectFile(f.second);
    form.FileListBox1Click();
    if (!form.State.FSelSystem) continue;
    std::vector<double> times;
    for (int k = 0; k < 50; ++k) {
      auto t = std::chrono::steady_clock::now();
      form.FileListBox1Click();
      form.repaint();
      times.push_back(MsSince(t));
    }
    std::sort(times.begin(), times.end());
    std::printf("click on %s (%ju bytes, %zu bodies) to its profile painted: median %.2f ms, best %.2f ms\n",
                f.second.c_str(), f.first, zmx::CountBodies(*form.State.FSelSystem), times[times.size() / 2], times[0]);
    return 0;
  }
  std::printf("no lens file of the folder gives a system\n");
  return 1;
}
