// The converter's window on Windows: native Win32 controls rendering the
// same TWindowState the Qt window renders. The form forwards each event to
// the state (and to TWindowStart at start-up), asks the user what only a
// dialog can ask (the save dialog, the start question, the catalog folder,
// the run's summary), and copies the state into its controls; it decides
// nothing itself. The controls and handlers keep the window's names.
// Coordinates of the design are in pixels at 96 dots per inch; the form
// scales them to the monitor's (per-monitor DPI awareness, version 2).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/profile/Profile.h"
#include "app/profile/RasterCanvas.h"
#include "app/window/BrowseLists.h"
#include "app/window/WindowStart.h"
#include "app/window/WindowState.h"
#include "app/window/win32/Win32Shell.h"

namespace zmx {

class TForm1 {
 public:
  // catalogFolder: the catalog folder named on the command line (-g).
  explicit TForm1(std::string catalogFolder = "");
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle = nullptr;
  // The controls, in their tab order.
  HWND DriveComboBox1 = nullptr, DirectoryListBox1 = nullptr, FileListBox1 = nullptr, FilterComboBox1 = nullptr;
  HWND Label1 = nullptr, Button1 = nullptr, Label2 = nullptr, Label3 = nullptr, Label4 = nullptr, Label5 = nullptr;
  HWND Button2 = nullptr, Button3 = nullptr, Button4 = nullptr, Button5 = nullptr, ComboBox1 = nullptr;
  HWND CheckBox1 = nullptr;  // beside the filter: the traced rays over the profile
  HWND Label6 = nullptr;     // the asphere tolerance's caption
  HWND Edit1 = nullptr;      // the asphere tolerance, millimetres
  HWND Button6 = nullptr;    // the remedy of the refused design chosen

  TRegistrySettings Settings;
  TWindowState State;
  TWindowStart Start;

  // Shows the window; the first time, FormShow runs (and may close it).
  void Show(int how = SW_SHOWNORMAL);
  // The thread's message loop until the window is closed.
  int Run();
  // Handles a message of the loop for the window's keys (Tab, Enter on the
  // focused control, Escape); false when the loop dispatches it itself.
  bool PreTranslate(MSG& msg);

  // Start-up, activation, resize, painting, the end.
  void FormShow();
  void FormActivate();
  void FormResize();
  void FormPaint(HDC dc);
  void FormDestroy();
  // Browsing and selection.
  void FileListBox1Click();
  void ComboBox1Change();
  void FileListBox1DblClick();
  void Button1Click();
  void Button3Click();
  // Conversion.
  void Button2Click();
  void Button4Click();
  // The rays over the profile, or not.
  void CheckBox1Click();
  // The asphere tolerance confirmed (Enter, or the focus leaving it), and
  // the remedy of a refused design.
  void Edit1Exit();
  void Button6Click();
  // The keys of the window: the folder read again (F5), the manual's part
  // of the window (F1).
  void ReadFolderAgain();
  void ShowHelp();
  // The menu of the catalog line and of the folder list, at a screen point.
  void ShowMenu(POINT at);
  // The catalog folder: chosen in the catalog dialog (remembered), or the
  // one start-up found.
  void Button5Click();
  void UseCatalogFolder(const std::string& folder, bool remember);
  void UseFoundCatalogs();

  // The browsing controls.
  bool SetDirectory(const std::string& folder);
  const std::string& Directory() const { return dir_; }
  void SetMask(const std::string& mask);
  const std::string& Mask() const { return mask_; }
  // Chooses the first filter whose mask matches name; false when none does.
  bool ChooseFilterFor(const std::string& name);
  // Full path of the current file; empty when none is chosen.
  std::string FileName() const;
  bool SelectFile(const std::string& name);  // false when not listed
  std::vector<std::string> FileItems() const;
  void ClearFileSelection();

  // A dropped or named lens file or folder, as a click would open it.
  bool OpenPath(const std::string& path);

  bool QuitAtStart() const { return quitAtStart_; }
  bool Converting() const { return State.Converting(); }
  TViewRect View() const { return State.FView; }
  // The monitor's dots per inch the window is laid out for (96 is 100 %).
  int Dpi() const { return dpi_; }
  // The view as last painted, in device pixels: its size and 0x00RRGGBB pixels.
  int PaintedWidth() const { return paintedW_; }
  int PaintedHeight() const { return paintedH_; }
  const std::vector<TColor>& PaintedPixels() const { return painted_; }
  // A control's whole text; its tooltip (empty when the text shows whole).
  static std::string TextOf(HWND control);
  std::string TooltipOf(HWND control) const;
  // Every control as it shows, one a line: its name, 1 or 0 for enabled,
  // and its visible text (empty when hidden; line ends as \n), tab
  // separated; for scripts/screenshot-windows.
  std::string ControlsText() const;
  // The summary or the help shown last: its whole text (tests look at it).
  std::string LastDialogText;
  // The client size in pixels of the design (96 dots per inch).
  SIZE ClientSize() const;

  // How a double click starts a program or hands a file to the desktop,
  // and whether the desktop's program is this one; tests replace them.
  std::function<bool(const std::vector<std::string>&)> StartProgram;
  std::function<bool(const std::string&)> DesktopOpensWithThisProgram;
  std::function<bool(const std::string&)> OpenWithDesktop;

  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  // What a failure that reached the window leaves: the state's message, a
  // sane state, the window working.
  void Fail(const std::string& message);

 private:
  struct TAnchored {
    HWND control;
    RECT design;  // left, top, right, bottom at 96 dots per inch
    bool left, top, right, bottom;
  };
  HWND Make(const wchar_t* cls, DWORD style, int id, int x, int y, int w, int h, bool left, bool top, bool right,
            bool bottom, const wchar_t* text = L"");
  void MakeFonts();
  void Layout();
  int Scale(int v) const;
  void Render();
  void Pump(bool input);
  void SetLabel(HWND label, const std::string& text, bool wrap);
  void FillFilterList();
  void FillDriveList();
  void UpdateFileList();
  void OpenFolderItem(int index);
  void PaintCanvas();
  void ShowSummary();
  void Command(int id, int code, HWND from);
  void Guarded(const std::function<void()>& work);
  void RereadChosenFile();
  bool AskSaveName(const std::string& filter, const std::string& folder, std::string& name);

  std::vector<TAnchored> anchored_;
  std::vector<TFilterItem> filters_;
  std::vector<std::string> folderPaths_, shownItems_;
  std::string dir_, mask_ = "*.zmx";
  HFONT font_ = nullptr, bold_ = nullptr;
  std::vector<HFONT> buttonFonts_;
  HWND tooltip_ = nullptr;
  std::vector<std::pair<HWND, std::wstring>> tips_;
  void SetTip(HWND control, const std::string& tip);
  std::string shownTolerance_;
  std::vector<std::string> menuFolders_;
  int dpi_ = 96;
  std::vector<TColor> painted_;
  int paintedW_ = 0, paintedH_ = 0, paintedGeneration_ = -1;
  bool shown_ = false, quitAtStart_ = false, closeAfterConverting_ = false, destroyed_ = false;
};

}  // namespace zmx
