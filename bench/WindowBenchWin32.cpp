// Speed of the Windows window, as bench/WindowBench.cpp times the Qt one:
// process start to the first paint with every corpus catalog loaded through
// the registry's ZEMAX and the coefficient file read, and a click on the
// largest lens file of the browse folder that gives a system, to its profile
// painted. Run under Wine by bench/window-windows.sh.
//   window_bench_win32.exe start|select
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/window/win32/MainForm.h"
#include "base/FsPath.h"
#include "zmxwrk/lens/ZmxSystem.h"

namespace {

const auto kProcessStart = std::chrono::steady_clock::now();

double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_bench_win32 start|select\n");
    return 2;
  }
  const std::string mode = argv[1];
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  zmx::TForm1 form;
  form.Show();
  RedrawWindow(form.Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const double firstPaint = MsSince(kProcessStart);
  if (mode == "start") {
    std::printf("first paint %.1f ms after main, catalog folder %s, status \"%s\"\n", firstPaint,
                form.State.FGlassCatDir.c_str(), zmx::TForm1::TextOf(form.Label5).c_str());
    return 0;
  }
  std::vector<std::pair<uintmax_t, std::string>> files;
  for (const std::string& name : form.FileItems()) {
    std::error_code ec;
    files.emplace_back(std::filesystem::file_size(zmx::FsPath(form.Directory() + "\\" + name), ec), name);
  }
  std::sort(files.rbegin(), files.rend());
  for (const auto& f : files) {
    form.SelectFile(f.second);
    form.FileListBox1Click();
    if (!form.State.FSelSystem) continue;
    std::vector<double> times;
    for (int k = 0; k < 50; ++k) {
      auto t = std::chrono::steady_clock::now();
      form.FileListBox1Click();
      RedrawWindow(form.Handle, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      times.push_back(MsSince(t));
    }
    std::sort(times.begin(), times.end());
    // The same click in the state alone: what the rendering adds.
    std::vector<double> state;
    const auto pump = form.State.Pump;
    form.State.Pump = nullptr;
    const std::string file = form.FileName();
    for (int k = 0; k < 50; ++k) {
      auto t = std::chrono::steady_clock::now();
      form.State.FileListBox1Click(file);
      state.push_back(MsSince(t));
    }
    form.State.Pump = pump;
    std::sort(state.begin(), state.end());
    std::printf("click on %s (%ju bytes, %zu bodies) to its profile painted: median %.2f ms, best %.2f ms"
                " (the state alone: median %.2f ms)\n",
                f.second.c_str(), f.first, zmx::CountBodies(*form.State.FSelSystem), times[times.size() / 2], times[0],
                state[state.size() / 2]);
    return 0;
  }
  std::printf("no lens file of the folder gives a system\n");
  return 1;
}
