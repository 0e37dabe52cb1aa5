// Shows the Windows window as an engineer sees it with a lens file chosen,
// and saves a picture of its client area as a PNG, and beside it (OUT.txt)
// what every control shows: for the README and for looking at what a
// change did (scripts/screenshot-windows runs it under Wine and Xvfb).
// Not installed.
//   zmx2vestra-screenshot.exe LENSFILE OUT.png [--rays] [-g DIR] [slash options]
// The picture is copied from the screen where the window is shown (a
// window's own PrintWindow paints only its background under Wine).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/profile/RasterCanvas.h"
#include "app/window/win32/MainForm.h"
#include "base/RunSettings.h"
#include "base/SysServices.h"
#include "base/WinText.h"

namespace {

// Lets the window paint for a while.
void PumpFor(zmx::TForm1& form, DWORD ms) {
  const DWORD until = GetTickCount() + ms;
  while (form.Handle && GetTickCount() < until) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!form.PreTranslate(m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
    Sleep(10);
  }
}

bool Save(HWND window, const std::string& out) {
  // The client area: without a window manager (Xvfb) no frame is drawn.
  RECT r{};
  GetClientRect(window, &r);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
  GdiFlush();
  zmx::TRasterCanvas canvas(w, h);
  const auto* px = static_cast<const uint32_t*>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) canvas.SetPixel(x, y, px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  const std::string png = canvas.EncodePng();
  FILE* f = _wfopen(zmx::Widen(out).c_str(), L"wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = zmx::ProgramArguments(argc, argv);
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: zmx2vestra-screenshot LENSFILE OUT.png [--rays] [-g DIR] [slash options]\n");
    return 2;
  }
  const std::string lens = args[0], out = args[1];
  std::string catalogs;
  std::vector<std::string> options;
  bool rays = false;  // the traced rays shown over the profile
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--rays") rays = true;
    else if (args[i] == "-g" && i + 1 < args.size()) catalogs = args[++i];
    else options.push_back(args[i]);
  }
  const std::string line = zmx::JoinArguments(options);
  zmx::ScanCommandLine(line.c_str());
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  zmx::TForm1 form(catalogs);
  form.Show();
  if (form.QuitAtStart()) return 1;
  if (!form.OpenPath(lens)) {
    std::fprintf(stderr, "zmx2vestra-screenshot: cannot open %s in the window\n", lens.c_str());
    return 1;
  }
  if (rays) {
    SendMessageW(form.CheckBox1, BM_SETCHECK, BST_CHECKED, 0);
    form.CheckBox1Click();
  }
  SetForegroundWindow(form.Handle);
  PumpFor(form, 1500);
  if (!Save(form.Handle, out)) {
    std::fprintf(stderr, "zmx2vestra-screenshot: cannot write %s\n", out.c_str());
    return 1;
  }
  // Beside the picture, what every control shows: OUT.txt for OUT.png.
  const bool png = out.size() >= 4 && (out.compare(out.size() - 4, 4, ".png") == 0 || out.compare(out.size() - 4, 4, ".PNG") == 0);
  const std::string txt = out.substr(0, out.size() - (png ? 4 : 0)) + ".txt";
  const std::string text = form.ControlsText();
  FILE* f = _wfopen(zmx::Widen(txt).c_str(), L"wb");
  const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (!f || std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "zmx2vestra-screenshot: cannot write %s\n", txt.c_str());
    return 1;
  }
  return 0;
}
