/*
 * Builds the window from plain Win32 controls, turns their messages into calls on State, and shows
 * what State then holds. A message comes through FormProc into WndProc, Command picks the handler
 * by control id, the handler works on State, mostly inside Guarded, and Render copies State to the
 * controls. State calls back through Pump during long work, so a message can be handled in the
 * middle of a handler; Converting() is the test many handlers make against that. The profile takes
 * its own path: Render invalidates the view when DrawGeneration has moved, and FormPaint blits a
 * bitmap that PaintCanvas rasterizes when the kept one no longer fits.
 */
#include "app/window/win32/MainForm.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "app/window/BrowseLists.h"
#include "app/window/Manual.h"
#include "app/window/TextFit.h"
#include "app/window/WindowTexts.h"
#include "base/FsPath.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "base/WinText.h"
#include "zmxwrk/State.h"
#include "zmxwrk/Words.h"

namespace zmx {

namespace {

// The client size in design units, 96 to the inch, as are the places given to Make. Scale turns
// them into device pixels: at 144 dpi the width 590 becomes 885.
constexpr int kClientWidth = 590, kClientHeight = 393;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kExStyle = WS_EX_ACCEPTFILES;
constexpr const wchar_t* kClassName = L"zmx2vestra.TForm1";

// An entry without a value counts on from the one before it, so the controls run from 100 and the
// menu's fixed commands from 200. idRecent has to stay the highest: Command takes ids from 300 up
// as places in the folder menu.
enum : int {
  idDrive = 100, idFolders, idFiles, idFilter, idLabel1, idButton1, idLabel2, idLabel3, idLabel4, idLabel5,
  idButton2, idButton3, idButton4, idButton5, idCombo, idRays, idLabel6, idEdit1, idButton6,
  idChooseCatalogs = 200, idFoundCatalogs, idReadAgain, idHelp,
  idRecent = 300,  // + the folder's place in the menu
};

// A caption as its face shows it: the underlined letter's '&' left out.
std::wstring Face(const std::wstring& caption) {
  std::wstring out;
  // Of a doubled '&' the first is kept and the second dropped, so "A&&B" gives "A&B", while
  // "&Stop" gives "Stop".
  for (size_t i = 0; i < caption.size(); ++i)
    if (caption[i] != L'&' || (i + 1 < caption.size() && caption[i + 1] == L'&')) out += caption[i];
  return out;
}

std::wstring W(const std::string& s) { return Widen(s); }

// A text of the state as the controls show it: its line ends CR LF, no
// other control character (a lens file's stray CR, a tab) drawn as a box.
std::wstring Shown(const std::string& s) {
  // A CR in the input is dropped and put back from its LF, so a text that has been through here
  // once comes out unchanged the second time. SetLabel relies on that when it compares and rewraps
  // texts.
  std::wstring out;
  for (wchar_t c : Widen(s)) {
    if (c == L'\n') out += L"\r\n";
    else if (c == L'\t') out += L' ';
    else if (c >= 32 || c == 0) out += c;
  }
  return out;
}

// The functions of Windows 10 (1607 and later) the window uses where they
// are there, and their older equivalents elsewhere.
UINT DpiOfWindow(HWND h) {
  using Fn = UINT(WINAPI*)(HWND);
  // Looked up by name at run time, because a direct import would keep the program from loading on
  // a Windows without this function. The static keeps the answer, null included, for later calls.
  static const Fn f = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32"), "GetDpiForWindow")));
  if (f && h) {
    if (UINT d = f(h)) return d;
  }
  // The screen's own resolution stands in when the function is missing or returns 0, and 96 when
  // even that is not positive.
  HDC dc = GetDC(nullptr);
  const int d = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  return d > 0 ? UINT(d) : 96;
}

// Grows a client rectangle to the whole window's. The styles must be the ones the window is
// created with, or the borders come out wrong; FALSE says that it has no menu bar.
void OuterRect(RECT& r, UINT dpi) {
  using Fn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const Fn f =
      reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32"), "AdjustWindowRectExForDpi")));
  if (!f || !f(&r, kStyle, FALSE, kExStyle, dpi)) AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
}

// A COLORREF keeps red in its lowest byte, while the canvas wants red in bits 16 to 23, as a
// 32-bit bitmap row stores it. So 0x112233 becomes 0x332211.
TColor ColorOf(COLORREF c) { return (TColor(GetRValue(c)) << 16) | (TColor(GetGValue(c)) << 8) | TColor(GetBValue(c)); }

// "desc|pattern|..." as the common dialogs take it: NUL-separated, two NULs at the end.
std::wstring DialogFilter(const std::string& filter) {
  std::wstring w;
  // The NULs are appended as characters; a string literal would end at its NUL and add nothing.
  // Each pair ends in one, and the one added after the loop makes the two that close the list.
  for (const TFilterItem& f : ParseFilter(filter)) w += W(f.description) + L'\0' + W(f.mask) + L'\0';
  return w + L'\0';
}

// A check box is of the same window class, so CheckBox1 counts as a button here too: Layout fits
// its font and Enter presses it.
bool IsButton(HWND h) {
  wchar_t cls[16] = {};
  GetClassNameW(h, cls, int(std::size(cls)));
  return lstrcmpiW(cls, WC_BUTTONW) == 0;
}

TForm1* FormOf(HWND h) { return reinterpret_cast<TForm1*>(GetWindowLongPtrW(h, GWLP_USERDATA)); }

// The window's link to its TForm1: CreateWindowExW passes the form, and WM_NCCREATE stores it and
// sets Handle, so handlers that run during creation can use it. Messages that come earlier find no
// form and get the default treatment. WM_NCDESTROY undoes both, and the null Handle is what tells
// Run and Render that the window is gone.
LRESULT CALLBACK FormProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  TForm1* form = FormOf(h);
  if (msg == WM_NCCREATE) {
    form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->Handle = h;
  }
  if (!form) return DefWindowProcW(h, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    form->Handle = nullptr;
    return DefWindowProcW(h, msg, wp, lp);
  }
  // Nothing thrown may cross Windows' own frames: a failure the handlers did
  // not catch ends in the state's message, and the window goes on.
  try {
    return form->WndProc(msg, wp, lp);
  } catch (const std::bad_alloc&) {
    form->Fail(OutOfMemoryText(Language::Russian));
  } catch (const std::exception& e) {
    form->Fail(e.what());
  } catch (...) {
    form->Fail("?");
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// A click in the file list beside its names: no file is current any more,
// and the click is told as one on a file is.
LRESULT CALLBACK FileListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  if (msg == WM_LBUTTONDOWN) {
    // The low word of the answer is the nearest item, which is no proof of a hit; the high word
    // tells that the click missed. An empty list is asked about separately.
    const LRESULT at = SendMessageW(h, LB_ITEMFROMPOINT, 0, lp);
    if (HIWORD(at) || SendMessageW(h, LB_GETCOUNT, 0, 0) == 0) {
      SetFocus(h);
      // Setting the selection by message sends no LBN_SELCHANGE, so the handler is called
      // directly. The click is not passed on, since the list would select the nearest name again;
      // that is why the focus is set by hand.
      SendMessageW(h, LB_SETCURSEL, WPARAM(-1), 0);
      reinterpret_cast<TForm1*>(data)->FileListBox1Click();
      return 0;
    }
  }
  return DefSubclassProc(h, msg, wp, lp);
}

void RegisterFormClass() {
  // The static's initializer registers the class once per process, however many forms are made. A
  // failed registration is not reported here: the window then cannot be created and the
  // constructor throws.
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = FormProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = static_cast<HICON>(LoadImageW(wc.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    wc.hIconSm = static_cast<HICON>(LoadImageW(wc.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_DEFAULTCOLOR));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class background may be a system colour's index plus one in place of a brush; Windows then
    // follows the user's colours and there is no brush to free.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

// The order matters. The window comes first, then its dpi, then the fonts, because Make creates
// children of Handle and gives them font_. The window is created at an unscaled size and hidden;
// its real size is set at the end, when the controls exist to be laid out.
TForm1::TForm1(std::string catalogFolder) : Start(State, Settings, std::move(catalogFolder)) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  RegisterFormClass();
  CreateWindowExW(kExStyle, kClassName, W(texts::kCaption).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                  kClientWidth, kClientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  // Handle is the test because FormProc sets it on WM_NCCREATE and clears it on WM_NCDESTROY, so
  // it is null after a creation that broke off halfway.
  if (!Handle) throw std::runtime_error("the window cannot be created (error " + std::to_string(GetLastError()) + ")");
  dpi_ = int(DpiOfWindow(Handle));
  MakeFonts();

  const DWORD list = WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
  const DWORD drop = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
  // SS_NOTIFY lets a label receive the mouse, without which its tooltip would not appear.
  // SS_NOPREFIX shows an '&' in a file name as it is, where it would otherwise underline the next
  // letter.
  const DWORD label = SS_LEFT | SS_NOPREFIX | SS_NOTIFY;
  DriveComboBox1 = Make(WC_COMBOBOXW, drop, idDrive, 0, 12, 329, 19, true, true, false, false);
  DirectoryListBox1 = Make(WC_LISTBOXW, list, idFolders, 0, 32, 329, 141, true, true, false, true);
  // The file list hangs on the bottom edge while the folder list above is tied to both, so extra
  // height goes to the folders. With 100 units more, the folders reach from 32 to 273 and the
  // files from 272 to 471.
  FileListBox1 = Make(WC_LISTBOXW, list, idFiles, 0, 172, 329, 199, true, false, false, true);
  FilterComboBox1 = Make(WC_COMBOBOXW, drop, idFilter, 0, 370, 269, 21, true, false, false, true);
  // The labels keep the places they have always had, as wide as the window
  // lets them be: a text that does not fit is elided, whole in its tooltip.
  Label1 = Make(WC_STATICW, label | SS_PATHELLIPSIS, idLabel1, 336, 0, 253, 13, true, true, true, false);
  Button1 = Make(WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, idButton1, 536, 373, 53, 19, false, false, true, true,
                 W(texts::kCloseKey).c_str());
  Label2 = Make(WC_STATICW, label | SS_ENDELLIPSIS, idLabel2, 336, 28, 253, 17, true, true, true, false);
  Label3 = Make(WC_STATICW, label | SS_EDITCONTROL, idLabel3, 332, 52, 257, 92, true, true, true, false);
  // Two lines above the view, so that the information line is always whole.
  Label4 = Make(WC_STATICW, label | SS_EDITCONTROL, idLabel4, 332, 172, 257, 28, true, true, true, false);
  Label5 = Make(WC_STATICW, label | SS_ENDELLIPSIS, idLabel5, 0, 0, 329, 13, true, true, false, false,
                W(texts::kDesignCaption).c_str());
  Button2 = Make(WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, idButton2, 332, 372, 61, 21, true, false, false, true,
                 W(texts::kForVestraKey).c_str());
  Button3 = Make(WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, idButton3, 396, 372, 49, 21, true, false, false, true,
                 W(texts::kOpenKey).c_str());
  Button4 = Make(WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, idButton4, 448, 372, 29, 21, true, false, false, true,
                 W(texts::kAllKey).c_str());
  Button5 = Make(WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, idButton5, 480, 372, 53, 21, true, false, false, true,
                 W(texts::kCatalogsKey).c_str());
  // Owner drawn so that dropped designs can be greyed in WM_DRAWITEM. With CBS_HASSTRINGS the
  // control still keeps the texts, which leaves the item data free for the dropped mark. It
  // overlaps Label2, and Render shows one of the two.
  ComboBox1 = Make(WC_COMBOBOXW, drop | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, idCombo, 332, 24, 257, 21, true, true,
                   true, false);
  // Beside the notes: the asphere tolerance, and the remedy of a refused
  // design. The caption as wide as its words in the window's font (its
  // letter moves to the edit after it), the button taking the rest.
  int captionWidth = 104;
  {
    // The width is measured in pixels and turned back into design units, since Make takes those.
    // At 144 dpi a caption of 135 pixels gives 90 + 2 = 92, so the edit starts at 426 and Button6
    // runs from 482 to 589. The 104 above stands if the measuring fails.
    HDC dc = GetDC(Handle);
    HGDIOBJ old = SelectObject(dc, font_);
    const std::wstring face = Face(W(texts::kToleranceLabel));
    SIZE size{};
    if (GetTextExtentPoint32W(dc, face.c_str(), int(face.size()), &size)) captionWidth = MulDiv(size.cx, 96, dpi_) + 2;
    SelectObject(dc, old);
    ReleaseDC(Handle, dc);
  }
  const int editLeft = 332 + captionWidth + 2;
  // Label6 must be created right before Edit1: the dialog keys pass a label's underlined letter to
  // the next control in creation order. It is also why this label lacks SS_NOPREFIX.
  Label6 = Make(WC_STATICW, SS_LEFT | SS_NOTIFY, idLabel6, 332, 150, captionWidth, 13, true, true, false, false,
                W(texts::kToleranceLabel).c_str());
  Edit1 = Make(WC_EDITW, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, idEdit1, editLeft, 147, 52, 19, true, true, false,
               false);
  Button6 = Make(WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, idButton6, editLeft + 56, 146, 589 - (editLeft + 56), 21,
                 false, true, true, false, W(texts::kBestConicButton).c_str());
  // The empty field shows its unit.
  SendMessageW(Edit1, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(W(texts::kToleranceUnit).c_str()));
  // The rays' toggle, on the buttons' row beside the filter, off the view
  // (which shows exactly what the profile draws).
  CheckBox1 = Make(WC_BUTTONW, WS_TABSTOP | BS_AUTOCHECKBOX, idRays, 273, 372, 56, 19, true, false, false, true,
                   W(texts::kRaysKey).c_str());
  SendMessageW(Label2, WM_SETFONT, WPARAM(bold_), FALSE);
  ShowWindow(ComboBox1, SW_HIDE);
  EnableWindow(Button2, FALSE);
  EnableWindow(Button3, FALSE);
  EnableWindow(Button6, FALSE);
  SetWindowSubclass(FileListBox1, FileListProc, 1, reinterpret_cast<DWORD_PTR>(this));

  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  // Setting a maximum width is also what makes a tooltip honour line breaks; the tip of Label5 has
  // one before the catalog folder.
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(600));
  // tips_ is filled here and SetTip looks controls up in it, so a control left out of this list
  // gets no tooltip later either. An empty text registers the control and shows nothing until
  // SetTip gives it words.
  for (HWND c : {Label1, Label2, Label3, Label4, Label5, Button4, Button5, CheckBox1, Button1, Button2, Label6, Edit1,
                 Button6}) {
    TOOLINFOW ti{};
    // The size of the structure without its last field, which the older common controls library
    // accepts as well; with the full size that library refuses the tool.
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = Handle;
    ti.uId = reinterpret_cast<UINT_PTR>(c);
    const std::wstring tip = c == Button5     ? W(texts::kChooseCatalogs)
                             : c == CheckBox1 ? W(texts::kRaysTip)
                             : c == Button1   ? W(texts::kCloseTip)
                             : c == Button2   ? W(texts::kForVestraTip)
                             : c == Label6 || c == Edit1 ? W(texts::kToleranceTip)
                                                         : L"";
    ti.lpszText = const_cast<wchar_t*>(tip.c_str());
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    tips_.push_back({c, tip});
  }

  StartProgram = StartWindowsProgram;
  DesktopOpensWithThisProgram = ShellOpensWithThisProgram;
  OpenWithDesktop = OpenWithShell;
  State.Pump = [this](bool input) { Pump(input); };

  // The filter list comes before the folder, because SetDirectory lists the files by mask_, which
  // FillFilterList sets. shown_ is still false here, so State is not told of a change of folder.
  FillDriveList();
  FillFilterList();
  SetDirectory(Sys().CurrentFolder());

  // The client area of the design, in the middle of the screen's work area.
  RECT outer{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
  OuterRect(outer, UINT(dpi_));
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int w = outer.right - outer.left, h = outer.bottom - outer.top;
  // The maximum with 0 keeps the upper left corner on the screen when the window is larger than
  // the work area: 800 wide for a window of 900 would give -50, and 0 is taken.
  SetWindowPos(Handle, nullptr, work.left + std::max(0L, (work.right - work.left - w) / 2),
               work.top + std::max(0L, (work.bottom - work.top - h) / 2), w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  // Called outright, since WM_SIZE comes only when the size really changes, and the controls were
  // created with no size at all.
  Layout();
  Render();
}

// Destroying the window sends WM_DESTROY, which runs FormDestroy; the call after it then returns
// at once. The fonts go last, when no control is left that could draw with them.
TForm1::~TForm1() {
  if (Handle) DestroyWindow(Handle);
  FormDestroy();
  for (HFONT f : buttonFonts_) DeleteObject(f);
  if (font_) DeleteObject(font_);
  if (bold_) DeleteObject(bold_);
}

// Creates a child with no size and notes its design place; Layout gives it the real one. The four
// flags tie its edges to the window's: left and right together stretch it, right alone moves it,
// and the same holds for top and bottom.
HWND TForm1::Make(const wchar_t* cls, DWORD style, int id, int x, int y, int w, int h, bool left, bool top,
                  bool right, bool bottom, const wchar_t* text) {
  HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, Handle,
                           reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(c, WM_SETFONT, WPARAM(font_), FALSE);
  anchored_.push_back({c, RECT{x, y, x + w, y + h}, left, top, right, bottom});
  return c;
}

// MulDiv rounds to the nearest pixel and multiplies in 64 bits: 13 at 120 dpi is 16.25 and gives
// 16.
int TForm1::Scale(int v) const { return MulDiv(v, dpi_, 96); }

// The client area in design units, the inverse of Scale up to rounding. At 120 dpi 590 becomes 738
// pixels, and 738 comes back as 590.4, that is 590.
SIZE TForm1::ClientSize() const {
  RECT rc{};
  GetClientRect(Handle, &rc);
  return SIZE{MulDiv(rc.right, 96, dpi_), MulDiv(rc.bottom, 96, dpi_)};
}

// The old fonts are deleted although controls may still hold them, so whoever calls this again
// must send the new ones before the controls draw, as WM_DPICHANGED does. The buttons get theirs
// from Layout.
void TForm1::MakeFonts() {
  // The face of the system's message font ("MS Sans Serif" has long been a
  // bitmap font without every script) at the window's sizes of always.
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  LOGFONTW lf = m.lfMessageFont;
  // A negative height asks for the height of the characters themselves, without the leading above
  // them: 11 units are 17 pixels at 144 dpi.
  lf.lfHeight = -Scale(11);
  lf.lfWidth = 0;
  lf.lfWeight = FW_NORMAL;
  lf.lfQuality = CLEARTYPE_QUALITY;
  if (font_) DeleteObject(font_);
  font_ = CreateFontIndirectW(&lf);
  lf.lfHeight = -Scale(13);
  lf.lfWeight = FW_BOLD;
  if (bold_) DeleteObject(bold_);
  bold_ = CreateFontIndirectW(&lf);
}

// Places each control from its design rectangle, so repeated calls do not add up rounding. dx and
// dy are what the client area has gained over the design: in a client of 690 by 493 both are 100,
// and Button1, tied to the right and bottom, moves from 536 to 636 without growing.
void TForm1::Layout() {
  const SIZE client = ClientSize();
  const int dx = client.cx - kClientWidth, dy = client.cy - kClientHeight;
  HDC dc = GetDC(Handle);
  // The buttons hold dead handles from here until the loop below gives them new fonts, so nothing
  // between may leave this method.
  for (HFONT f : buttonFonts_) DeleteObject(f);
  buttonFonts_.clear();
  for (const TAnchored& a : anchored_) {
    RECT r = a.design;
    if (a.right) {
      if (!a.left) r.left += dx;
      r.right += dx;
    }
    if (a.bottom) {
      if (!a.top) r.top += dy;
      r.bottom += dy;
    }
    // The edges are scaled and the width taken from them, so that two controls sharing an edge in
    // the design still meet on the screen. Scaling the width by itself could leave a pixel between
    // them.
    const int x = Scale(r.left), y = Scale(r.top), w = Scale(r.right) - x;
    int h = Scale(r.bottom) - y;
    wchar_t cls[16] = {};
    GetClassNameW(a.control, cls, int(std::size(cls)));
    // A drop-down list's height is that of its open list.
    if (lstrcmpiW(cls, WC_COMBOBOXW) == 0) h = Scale(220);
    MoveWindow(a.control, x, y, w, h, TRUE);
    if (lstrcmpiW(cls, WC_COMBOBOXW) == 0) {
      // The closed list as high as the design's place.
      SendMessageW(a.control, CB_SETITEMHEIGHT, WPARAM(-1), Scale(r.bottom - r.top) - 6);
      // Index 0 speaks for the whole list here, since items of unequal height exist only in a
      // variable owner-drawn box.
      SendMessageW(a.control, CB_SETITEMHEIGHT, 0, Scale(14));
    }
    if (IsButton(a.control)) {
      // The buttons keep the window's small sizes: a caption wider than its
      // face gets a smaller font rather than being cut.
      std::vector<std::wstring> captions{Face(W(TextOf(a.control)))};
      // Render swaps the captions of these two buttons without a new layout, so the font has to
      // fit both texts from the start.
      if (a.control == Button4) captions = {Face(W(texts::kAllKey)), Face(W(texts::kStopKey))};
      if (a.control == Button6) captions = {Face(W(texts::kBestConicButton)), Face(W(texts::kModelGlassButton))};
      int size = 11;
      // Tries the sizes 11, 10, 9 and 8 and takes the first at which the captions fit, or 8 even
      // if they do not. A font must be deselected from the DC before it can be deleted, hence the
      // SelectObject ahead of the test. The one kept lives in buttonFonts_ until the next layout.
      for (;; --size) {
        LOGFONTW lf{};
        GetObjectW(font_, sizeof lf, &lf);
        lf.lfHeight = -Scale(size);
        HFONT f = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, f);
        bool fits = true;
        for (const std::wstring& c : captions) {
          SIZE s{};
          GetTextExtentPoint32W(dc, c.c_str(), int(c.size()), &s);
          fits = fits && s.cx <= w - Scale(6);
        }
        SelectObject(dc, old);
        if (fits || size <= 8) {
          buttonFonts_.push_back(f);
          SendMessageW(a.control, WM_SETFONT, WPARAM(f), TRUE);
          break;
        }
        DeleteObject(f);
      }
    }
  }
  ReleaseDC(Handle, dc);
}

// --- rendering the state --------------------------------------------------------

std::string TForm1::TextOf(HWND control) {
  // The buffer has one place more than the text, because GetWindowTextW writes a closing NUL,
  // which is then cut off.
  const int n = GetWindowTextLengthW(control);
  std::wstring w(size_t(n) + 1, L'\0');
  GetWindowTextW(control, &w[0], n + 1);
  w.resize(size_t(n));
  return Narrow(w);
}

// Describes the controls as text, one line each: name, 1 or 0 for enabled, and the words shown,
// parted by tabs. Line breaks are written as \n and tabs as spaces so that the shape holds. A
// hidden control keeps its line with no words, and while the window itself is hidden that goes for
// them all.
std::string TForm1::ControlsText() const {
  std::string out;
  auto line = [&](const char* name, HWND c, std::string text) {
    if (!IsWindowVisible(c)) text.clear();
    std::string shown;
    for (char ch : text) {
      if (ch == '\r') continue;
      shown += ch == '\n' ? std::string("\\n") : ch == '\t' ? std::string(" ") : std::string(1, ch);
    }
    out += std::string(name) + "\t" + (IsWindowEnabled(c) ? "1" : "0") + "\t" + shown + "\n";
  };
  // List boxes and combo boxes answer different messages for the same questions. The leading
  // spaces dropped are the indentation SetDirectory gives the folder names.
  auto listItem = [](HWND list, bool combo) {
    const int i = int(SendMessageW(list, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
    if (i < 0) return std::string();
    const int n = int(SendMessageW(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, WPARAM(i), 0));
    std::wstring w(size_t(std::max(n, 0)) + 1, L'\0');
    SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&w[0]));
    std::string t = Narrow(w.c_str());
    const size_t start = t.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : t.substr(start);
  };
  line("DriveComboBox1", DriveComboBox1, listItem(DriveComboBox1, true));
  line("DirectoryListBox1", DirectoryListBox1, listItem(DirectoryListBox1, false));
  line("FileListBox1", FileListBox1, listItem(FileListBox1, false));
  line("FilterComboBox1", FilterComboBox1, listItem(FilterComboBox1, true));
  for (const auto& [name, c] : {std::pair<const char*, HWND>{"Label1", Label1}, {"Label2", Label2}, {"Label3", Label3},
                                {"Label4", Label4}, {"Label5", Label5}, {"Label6", Label6}, {"Button1", Button1},
                                {"Button2", Button2}, {"Button3", Button3}, {"Button4", Button4}, {"Button5", Button5},
                                {"Button6", Button6}})
    line(name, c, TextOf(c));
  line("ComboBox1", ComboBox1, listItem(ComboBox1, true));
  line("CheckBox1", CheckBox1,
       std::string(SendMessageW(CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED ? "[x] " : "[ ] ") + TextOf(CheckBox1));
  line("Edit1", Edit1, TextOf(Edit1));
  return out;
}

std::string TForm1::TooltipOf(HWND control) const {
  for (const auto& t : tips_)
    if (t.first == control) return Narrow(t.second);
  return {};
}

// Render calls this on each pass, so an equal text is skipped and the tooltip is left in peace.
// The tool is found by its window and control handle, the same pair it was added with.
void TForm1::SetTip(HWND control, const std::string& text) {
  const std::wstring tip = W(text);
  for (auto& t : tips_) {
    if (t.first != control || t.second == tip) continue;
    t.second = tip;
    TOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = Handle;
    ti.uId = reinterpret_cast<UINT_PTR>(control);
    ti.lpszText = const_cast<wchar_t*>(t.second.c_str());
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

// Fits a text into its label and puts the whole of it into the tooltip if something had to be cut.
// Sizes are in device pixels of the label as Layout has left it, so Layout must come before.
void TForm1::SetLabel(HWND label, const std::string& text, bool wrap) {
  RECT place{};
  GetClientRect(label, &place);
  HDC dc = GetDC(label);
  // A fresh DC carries the system font; the label's own has to be selected or the widths measured
  // would be those of another face.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  // A text that wraps is broken between words only (never inside one) and
  // ends in an ellipsis where its place ends; one line is elided by the
  // control itself.
  bool cut = false;
  std::wstring shown;
  if (wrap) {
    const TMeasure measure = [dc](const std::string& s) {
      const std::wstring w = Widen(s);
      SIZE size{};
      GetTextExtentPoint32W(dc, w.c_str(), int(w.size()), &size);
      return int(size.cx);
    };
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // At least 1, because the height is divided by it below.
    const int lineHeight = std::max(1, int(tm.tmHeight + tm.tmExternalLeading));
    // The text is cleaned first and its CRs taken out, since FitText works on plain LF lines. The
    // Shown around its result puts the CR LF back for the control.
    const std::string plain = Narrow(Shown(text));  // tabs and stray controls gone, CR LF
    std::string lf;
    for (char c : plain)
      if (c != '\r') lf += c;
    // The pixel added forgives a place one short: 27 pixels with lines of 14 give 28 / 14 = 2
    // lines. A place lower than one line still gets one.
    shown = Shown(FitText(lf, place.right, std::max(1, int(place.bottom + 1) / lineHeight), measure, &cut));
  } else {
    shown = Shown(text);
    // DT_CALCRECT draws nothing and widens the rectangle to what the text needs. A text with a
    // line break counts as cut as well, for one line cannot show what follows it.
    RECT need{0, 0, place.right, 0};
    DrawTextW(dc, shown.c_str(), int(shown.size()), &need, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    cut = !shown.empty() && (need.right > place.right + 1 || shown.find(L'\n') != std::wstring::npos);
  }
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  // An unchanged text is not set again, which spares the label a needless repaint on each Render.
  if (W(TextOf(label)) != shown) SetWindowTextW(label, shown.c_str());
  // The catalog line is the exception: once a catalog folder is set its tooltip gives the line and
  // the folder, whether or not the line was cut.
  std::string tip = cut ? text : std::string();
  if (label == Label5 && !State.FGlassCatDir.empty())
    tip = State.Label5 + "\n" + texts::kCatalogFolderTip + State.FGlassCatDir;
  SetTip(label, Narrow(Shown(tip)));
}

// Brings the controls into line with State and changes nothing in State, so a handler may call it
// as often as it likes. Handle is null once the window is destroyed, and handlers such as
// Button4Click still end in a Render then.
void TForm1::Render() {
  if (!Handle) return;
  const TWindowState& s = State;
  SetLabel(Label1, s.Label1, false);
  SetLabel(Label2, s.Label2, false);
  SetLabel(Label3, s.Label3, true);
  SetLabel(Label4, s.Label4, true);
  SetLabel(Label5, s.Label5, false);

  std::vector<std::string> items;
  for (const TListItem& i : s.Items) items.push_back(i.text);
  // The list is refilled only when its texts differ from those put in last; refilling throws away
  // the selection and makes the box flicker.
  if (items != shownItems_) {
    SendMessageW(ComboBox1, CB_RESETCONTENT, 0, 0);
    for (const TListItem& i : s.Items) {
      const LRESULT at = SendMessageW(ComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(i.text).c_str()));
      // A dropped design: greyed, still chosen to see why.
      SendMessageW(ComboBox1, CB_SETITEMDATA, WPARAM(at), i.system ? 0 : 1);
    }
    shownItems_ = std::move(items);
  }
  // Restores the choice that a refill has cleared. CB_SETCURSEL sends no CBN_SELCHANGE, so this
  // does not come back as a ComboBox1Change.
  if (int(SendMessageW(ComboBox1, CB_GETCURSEL, 0, 0)) != s.ItemIndex)
    SendMessageW(ComboBox1, CB_SETCURSEL, WPARAM(s.ItemIndex), 0);
  ShowWindow(ComboBox1, s.ComboVisible ? SW_SHOWNA : SW_HIDE);
  ShowWindow(Label2, s.ComboVisible ? SW_HIDE : SW_SHOWNA);

  const bool converting = s.Converting();
  // Pump lets input through during the all-files run, so whatever could start other work is
  // switched off. Button4 stays on as the stop control, and Button1 too, because WM_CLOSE knows
  // how to wait for the run.
  for (HWND c : {DriveComboBox1, DirectoryListBox1, FileListBox1, FilterComboBox1, ComboBox1, Button5})
    EnableWindow(c, !converting);
  EnableWindow(Button2, s.Button2Enabled && !converting);
  EnableWindow(Button3, s.Button3Enabled && !converting);
  const std::wstring caption = W(converting ? texts::kStopKey : texts::kAllKey);
  if (W(TextOf(Button4)) != caption) SetWindowTextW(Button4, caption.c_str());
  SetTip(Button4, converting ? texts::kStopTip : "");
  // The tolerance as the state holds it, unless it is being typed.
  if (s.ToleranceText != shownTolerance_ || GetFocus() != Edit1) {
    // Writing the text would send the caret back to the start, so a field that already shows it is
    // left alone.
    if (TextOf(Edit1) != s.ToleranceText) SetWindowTextW(Edit1, W(s.ToleranceText).c_str());
    shownTolerance_ = s.ToleranceText;
  }
  EnableWindow(Edit1, !converting);
  EnableWindow(Label6, !converting);
  const std::wstring remedy = W(TWindowState::RemedyCaption(s.Remedy));
  if (W(TextOf(Button6)) != remedy) SetWindowTextW(Button6, remedy.c_str());
  SetTip(Button6, s.RemedyTip());
  EnableWindow(Button6, s.Remedy.kind != TRemedy::None && !converting);
  EnableWindow(Button4, !converting || !s.StopRequested());
  SendMessageW(CheckBox1, BM_SETCHECK, s.RaysChecked ? BST_CHECKED : BST_UNCHECKED, 0);
  EnableWindow(CheckBox1, s.FSelSystem != nullptr && !converting);
  // Marks just the view's rectangle for painting. The generation is noted by the painting, not
  // here, so the view is marked again on the next Render if it has not been painted by then.
  if (s.DrawGeneration != paintedGeneration_) {
    const TViewRect v = s.FView;
    RECT r{Scale(v.FViewLeft), Scale(v.FViewTop), Scale(v.FViewLeft + v.FViewWidth), Scale(v.FViewTop + v.FViewHeight)};
    InvalidateRect(Handle, &r, TRUE);
  }
}

// Runs inside a handler, on the stack of the work that State is doing. With input false the mouse
// and keyboard messages are left in the queue and reach the window after the handler has ended.
void TForm1::Pump(bool input) {
  Render();
  // Without the user's input the status and the empty view are painted, but
  // no other file is read meanwhile; with it (the all-files run) its stop
  // control works.
  const UINT remove = input ? PM_REMOVE : PM_REMOVE | PM_QS_PAINT | PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, remove)) {
    if (m.message == WM_QUIT) {
      // The quit message was meant for the outer loop in Run; posting it again lets that loop see
      // it once the work has returned.
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (!PreTranslate(m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // One of the messages handled above may have destroyed the window, so Handle is asked again.
  if (Handle) UpdateWindow(Handle);
}

// The last stop for a failure. FormProc calls it from its catch blocks, where a second exception
// would escape into Windows' frames, so whatever Recover or Render throws is swallowed.
void TForm1::Fail(const std::string& message) {
  try {
    State.Recover(message);
    Render();
  } catch (...) {
  }
}

// A handler goes on after this, whatever became of its work. Calls may nest, as when Button5Click
// leads to RereadChosenFile: the inner one reports the failure and the outer work continues.
void TForm1::Guarded(const std::function<void()>& work) {
  const std::string message = FailureOf(work);
  if (!message.empty()) Fail(message);
}

// --- the window's life ------------------------------------------------------------

void TForm1::Show(int how) {
  ShowWindow(Handle, how);
  UpdateWindow(Handle);
  // Start-up belongs to the first showing alone, and comes after the window is painted, so that
  // the question and the loading have a window behind them. If the user chose to quit, Handle is
  // already null when FormShow returns.
  if (shown_) return;
  shown_ = true;
  Guarded([this] { FormShow(); });
  if (!quitAtStart_ && Handle) FormActivate();
}

// The loop ends through Handle: DestroyWindow, called while a message is dispatched, clears it by
// WM_NCDESTROY, and the test at the top sees that. GetMessageW gives 0 for a quit message, whose
// code is returned, and -1 for an error, which gives 1.
int TForm1::Run() {
  MSG m;
  while (Handle) {
    const BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got <= 0) return got == 0 ? int(m.wParam) : 1;
    if (!PreTranslate(m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  return 0;
}

// True means that the message is used up and must not be dispatched. The window's own keys are
// looked at before IsDialogMessageW, which would take Enter and Escape for itself; it supplies Tab
// and the Alt letters. Messages of windows that are neither the form nor inside it pass untouched.
bool TForm1::PreTranslate(MSG& m) {
  if (!Handle || (m.hwnd != Handle && !IsChild(Handle, m.hwnd))) return false;
  if (m.message == WM_KEYDOWN) {
    // Escape stops the all-files run, as its button does.
    if (m.wParam == VK_ESCAPE && Converting()) {
      State.RequestStop();
      Render();
      return true;
    }
    // The window's keys: Ctrl+S saves the chosen system, Ctrl+Q closes,
    // F5 reads the folder again, F1 shows the help.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // The virtual key code of S is the same under a Russian keyboard layout. The key is used up
    // even while Button2 is disabled, whose state stands for whether there is something to save.
    if (ctrl && m.wParam == 'S') {
      if (IsWindowEnabled(Button2)) Button2Click();
      return true;
    }
    if (ctrl && m.wParam == 'Q') {
      Button1Click();
      return true;
    }
    if (m.wParam == VK_F5) {
      ReadFolderAgain();
      return true;
    }
    if (m.wParam == VK_F1) {
      ShowHelp();
      return true;
    }
    if (m.wParam == VK_RETURN) {
      HWND focus = GetFocus();
      if (focus == Edit1) {
        Edit1Exit();
        return true;
      }
      if (focus == FileListBox1) {
        FileListBox1DblClick();
        return true;
      }
      if (focus == DirectoryListBox1) {
        OpenFolderItem(int(SendMessageW(DirectoryListBox1, LB_GETCURSEL, 0, 0)));
        return true;
      }
      // The focused button is the one Enter presses.
      if (focus && IsButton(focus) && IsWindowEnabled(focus)) {
        // BM_CLICK makes the button send its usual BN_CLICKED, so Enter takes the same way through
        // Command as the mouse.
        SendMessageW(focus, BM_CLICK, 0, 0);
        return true;
      }
    }
  }
  return IsDialogMessageW(Handle, &m) != FALSE;
}

void TForm1::FormShow() {
  if (Start.Begin()) {
    // Going on without ZEMAX is what a key press gives, never quitting.
    const int answer = MessageBoxW(nullptr, W(texts::kNoZemax).c_str(), W(texts::kStartErrorCaption).c_str(),
                                   MB_YESNO | MB_ICONERROR | MB_TASKMODAL | MB_DEFBUTTON2);
    // Yes answers the question whether to end the program. quitAtStart_ is set before the window
    // goes, since Show and WM_ACTIVATE test it to leave the closing window alone.
    if (answer == IDYES) {
      quitAtStart_ = true;
      DestroyWindow(Handle);
      return;
    }
  }
  Start.Decide();
  // The folder proposed may no longer exist; SetDirectory then changes nothing, and the process's
  // current folder is shown instead.
  if (!SetDirectory(Start.BrowseFolder())) SetDirectory(Sys().CurrentFolder());
  Start.LoadCatalogs();
  Render();
}

// The view starts at 332, 200 and leaves 4 units free on the right and 25 below for the row of
// buttons. A client of 590 by 393 thus gives a view of 254 by 168.
void TForm1::FormActivate() {
  const SIZE c = ClientSize();
  State.FView = {332, 200, int(c.cx) - 336, int(c.cy) - 225};
}

// The drawing list is made for one size of the view, so it is built anew once the view has its new
// measures. That moves DrawGeneration, and the Render that follows marks the view for painting.
void TForm1::FormResize() {
  Layout();
  const SIZE c = ClientSize();
  State.FView.FViewWidth = int(c.cx) - 336;
  State.FView.FViewHeight = int(c.cy) - 225;
  Guarded([this] { State.BuildDrawList(); });
  Render();
}

// Reached from WM_DESTROY and again from the destructor, hence the flag. The drawing list and the
// selection are let go before FreeProcessChains, so State holds no chosen system when it runs.
void TForm1::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  State.FListBusy = true;
  State.ClearDrawList();
  State.FSelSystem = nullptr;
  FreeProcessChains();
}

// --- the catalog folder ----------------------------------------------------------

void TForm1::CheckBox1Click() {
  // The automatic check box has already toggled itself when its click is reported, so what it
  // shows now is the new wish. An equal state means there is nothing to do.
  const bool checked = SendMessageW(CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (checked == State.RaysChecked) return;
  Guarded([&] { State.CheckBox1Click(checked); });
  Render();
}

void TForm1::Edit1Exit() {
  // Both Enter and leaving the field come here. An unchanged text is passed over, so merely
  // tabbing through the field does not read the lens file again.
  if (Converting() || TextOf(Edit1) == State.ToleranceText) return;
  const std::string typed = TextOf(Edit1);
  Guarded([&] { State.ToleranceEdited(typed); });
  shownTolerance_.clear();
  Render();
}

void TForm1::Button6Click() {
  if (Converting()) return;
  // Stays false when ApplyRemedy throws, so no save dialog follows a failure.
  bool kept = false;
  Guarded([&] { kept = State.ApplyRemedy(); });
  Render();
  // The design is kept now: it is saved as "Для VESTRA" saves it.
  if (kept) Button2Click();
}

void TForm1::ReadFolderAgain() {
  if (Converting()) return;
  // The name is taken down first because SetDirectory empties the file list and its selection. The
  // file is then found by name and read as if clicked; if it has gone from the folder, nothing is
  // selected.
  const std::string chosen = FileName();
  const std::string name = chosen.empty() ? std::string() : std::string(FileNameOf(chosen));
  SetDirectory(dir_);
  if (!name.empty() && SelectFile(name)) FileListBox1Click();
  Render();
}

namespace {

// A modal dialog of the window made from a template in memory (no
// resource): a caption, a line of text, a list or a read-only text that
// grows with the dialog, and its buttons. Its class is the dialogs' own.
struct TTextDialog {
  std::wstring caption, head, body;
  std::vector<std::wstring> entries;  // a list; else body in a read-only text
  std::vector<std::pair<int, std::wstring>> buttons;  // IDOK, IDCANCEL, ...
  HFONT font = nullptr;
  int dpi = 96;
  HWND headline = nullptr, content = nullptr;
  // In the order of buttons: the first is the default one and gets the focus when the dialog
  // opens.
  std::vector<HWND> pushes;

  int Scale(int v) const { return MulDiv(v, dpi, 96); }

  // The head is measured at the present width, so it takes more lines in a narrow dialog, and the
  // content gets what is left, at least 40 units. Buttons are placed from the last to the first:
  // in a client 604 wide at 96 dpi the last starts at 486 and the one before it at 368.
  void Layout(HWND d) {
    RECT r{};
    GetClientRect(d, &r);
    const int m = Scale(8), bh = Scale(23), bw = Scale(110);
    int top = m;
    if (headline) {
      HDC dc = GetDC(d);
      HGDIOBJ old = SelectObject(dc, font);
      RECT need{0, 0, r.right - 2 * m, 0};
      DrawTextW(dc, head.c_str(), int(head.size()), &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      SelectObject(dc, old);
      ReleaseDC(d, dc);
      MoveWindow(headline, m, top, r.right - 2 * m, need.bottom, TRUE);
      top += need.bottom + m;
    }
    MoveWindow(content, m, top, r.right - 2 * m, std::max(Scale(40), int(r.bottom) - top - bh - 2 * m), TRUE);
    int x = r.right - m;
    for (size_t i = pushes.size(); i-- > 0;) {
      x -= bw;
      MoveWindow(pushes[i], x, r.bottom - m - bh, bw, bh, TRUE);
      x -= m;
    }
  }

  // The object is stored in the dialog at WM_INITDIALOG; size messages that come before find null
  // and are passed over. The id given to EndDialog is what Show returns.
  static INT_PTR CALLBACK Proc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
    auto* t = reinterpret_cast<TTextDialog*>(GetWindowLongPtrW(d, DWLP_USER));
    switch (msg) {
      case WM_INITDIALOG: {
        t = reinterpret_cast<TTextDialog*>(lp);
        SetWindowLongPtrW(d, DWLP_USER, LONG_PTR(t));
        SetWindowTextW(d, t->caption.c_str());
        auto make = [&](const wchar_t* cls, DWORD style, int id, const std::wstring& text) {
          HWND c = CreateWindowExW(cls == std::wstring(WC_LISTBOXW) || cls == std::wstring(WC_EDITW) ? WS_EX_CLIENTEDGE : 0,
                                   cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, d,
                                   reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
          SendMessageW(c, WM_SETFONT, WPARAM(t->font), FALSE);
          return c;
        };
        if (!t->head.empty()) t->headline = make(WC_STATICW, SS_LEFT | SS_NOPREFIX, 100, t->head);
        if (!t->entries.empty()) {
          t->content = make(WC_LISTBOXW, WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, 101, L"");
          int widest = 0;
          HDC dc = GetDC(t->content);
          HGDIOBJ old = SelectObject(dc, t->font);
          for (const std::wstring& e : t->entries) {
            SendMessageW(t->content, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
            SIZE size{};
            GetTextExtentPoint32W(dc, e.c_str(), int(e.size()), &size);
            widest = std::max(widest, int(size.cx));
          }
          SelectObject(dc, old);
          ReleaseDC(t->content, dc);
          // A list box does not work out how wide its entries are; without this extent the
          // horizontal scroll bar would have nothing to scroll.
          SendMessageW(t->content, LB_SETHORIZONTALEXTENT, WPARAM(widest + t->Scale(8)), 0);
        } else {
          t->content = make(WC_EDITW, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 101, t->body);
        }
        for (const auto& [id, text] : t->buttons)
          t->pushes.push_back(make(WC_BUTTONW, WS_TABSTOP | (id == t->buttons.front().first ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), id, text));
        RECT owner{};
        // For a popup GetParent gives the owner, so the dialog is centred over the form, or over
        // the desktop when it has none.
        GetWindowRect(GetParent(d) ? GetParent(d) : GetDesktopWindow(), &owner);
        const int w = t->Scale(620), h = t->Scale(380);
        SetWindowPos(d, nullptr, owner.left + std::max(0L, (owner.right - owner.left - w) / 2),
                     owner.top + std::max(0L, (owner.bottom - owner.top - h) / 2), w, h, SWP_NOZORDER);
        t->Layout(d);
        SetFocus(t->pushes.empty() ? t->content : t->pushes.front());
        // FALSE tells Windows that the focus has been set here; TRUE would let it choose a control
        // by itself.
        return FALSE;
      }
      case WM_SIZE:
        if (t) t->Layout(d);
        return TRUE;
      case WM_GETMINMAXINFO:
        if (t) reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{t->Scale(320), t->Scale(200)};
        return TRUE;
      case WM_COMMAND:
        // Id 101 is the list or text, whose messages must not end the dialog. Escape arrives here
        // as well, as IDCANCEL with a high word of 0, which equals BN_CLICKED.
        if (HIWORD(wp) == BN_CLICKED && LOWORD(wp) != 101) {
          EndDialog(d, LOWORD(wp));
          return TRUE;
        }
        break;
      case WM_CLOSE:
        EndDialog(d, IDCANCEL);
        return TRUE;
      default:
        break;
    }
    return FALSE;
  }

  // Runs the dialog until it is closed and returns the id of the button pressed, IDCANCEL for
  // Escape or the title bar's cross. A dialog that could not be made gives another value than
  // IDOK, so callers test for IDOK.
  int Show(HWND owner) {
    // The template: a resizable dialog without controls, made at its size in WM_INITDIALOG.
    struct alignas(4) {
      DLGTEMPLATE t;
      // Three zero words directly behind the template: no menu, the standard dialog class, an
      // empty title. Windows reads them in this order and wants the whole aligned to 4 bytes.
      WORD menu = 0, cls = 0, title = 0;
    } tmpl{};
    tmpl.t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | DS_CENTER;
    tmpl.t.cx = 300;
    tmpl.t.cy = 180;
    return int(DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &tmpl.t, owner, Proc, reinterpret_cast<LPARAM>(this)));
  }
};

// Unlike Shown this keeps tabs and other characters. It expects plain LF line ends: a CR already
// in the text is kept, and a second one is added before the LF.
std::wstring CrLf(const std::string& text) {
  std::wstring out;
  for (wchar_t c : Widen(text)) {
    if (c == L'\n') out += L"\r\n";
    else out += c;
  }
  return out;
}

}  // namespace

void TForm1::ShowHelp() {
  TTextDialog d;
  d.caption = W(texts::kHelpCaption);
  d.body = CrLf(WindowManualText());
  d.buttons = {{IDCANCEL, W(texts::kCloseButton)}};
  d.font = font_;
  d.dpi = dpi_;
  LastDialogText = WindowManualText();
  d.Show(Handle);
}

void TForm1::ShowMenu(POINT at) {
  if (Converting()) return;
  HMENU menu = CreatePopupMenu();
  HMENU recent = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, idChooseCatalogs, W(texts::kChooseCatalogs).c_str());
  AppendMenuW(menu, MF_STRING, idFoundCatalogs, W(texts::kFoundCatalogs).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  // Kept in a member because the choice arrives later as a WM_COMMAND, after this method has
  // returned. Command finds the folder by its place: id 301 is menuFolders_[1].
  menuFolders_ = State.RecentFolders();
  for (size_t i = 0; i < menuFolders_.size(); ++i)
    AppendMenuW(recent, MF_STRING, UINT_PTR(idRecent + int(i)), W(menuFolders_[i]).c_str());
  AppendMenuW(menu, MF_POPUP | (menuFolders_.empty() ? MF_GRAYED : 0), reinterpret_cast<UINT_PTR>(recent),
              W(texts::kRecentFolders).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, idReadAgain, W(texts::kReadFolderAgain).c_str());
  AppendMenuW(menu, MF_STRING, idHelp, W(texts::kHelp).c_str());
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, Handle, nullptr);
  DestroyMenu(menu);  // and its submenu
}

void TForm1::Button5Click() {
  if (Converting()) return;
  // The chooser shows the catalogs of the folder it is in; the folder of
  // the one chosen is taken.
  std::string chosen;
  if (!ChooseCatalogFile(Handle, texts::kCatalogDialogTitle, texts::kCatalogFilter, State.FGlassCatDir, chosen)) return;
  Guarded([&] { UseCatalogFolder(chosen, true); });
}

void TForm1::UseCatalogFolder(const std::string& folder, bool remember) {
  if (Converting()) return;
  // The catalogs are exchanged first and the file read after, since its glasses are looked up
  // while it is read.
  Start.UseCatalogFolder(folder, remember);
  RereadChosenFile();
}

void TForm1::UseFoundCatalogs() {
  if (Converting()) return;
  Start.UseFoundCatalogs();
  RereadChosenFile();
}

void TForm1::RereadChosenFile() {
  // The chosen file again, with the glasses of these catalogs, its design
  // still chosen.
  const std::string chosen = FileName();
  // Three cases: the file shown is read again and keeps its design; another chosen file is read as
  // if clicked; with nothing chosen the right pane is emptied.
  if (!chosen.empty() && chosen == State.FileShown()) Guarded([this] { State.RereadFile(); });
  else if (!chosen.empty()) FileListBox1Click();
  else State.FileListBox1Click("");
  Render();
}

// --- browsing ----------------------------------------------------------------------

void TForm1::FillDriveList() {
  SendMessageW(DriveComboBox1, CB_RESETCONTENT, 0, 0);
  wchar_t buf[512] = {};
  const DWORD n = GetLogicalDriveStringsW(DWORD(std::size(buf)), buf);
  // The buffer holds strings such as "C:\" one after another, ended by an empty one. A count as
  // large as the buffer means that it was too small and its contents are not to be used; the loop
  // then does not run.
  for (const wchar_t* p = buf; n && n < std::size(buf) && *p; p += lstrlenW(p) + 1) {
    std::wstring drive(p, 2);
    CharUpperW(&drive[0]);
    SendMessageW(DriveComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(drive.c_str()));
  }
}

// Selecting the first filter sends no notification, so mask_ is set by hand. Nothing is listed
// yet; that is left to the SetDirectory that follows in the constructor.
void TForm1::FillFilterList() {
  filters_ = ParseFilter(texts::kBrowseFilter);
  for (const TFilterItem& f : filters_)
    SendMessageW(FilterComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(f.description).c_str()));
  SendMessageW(FilterComboBox1, CB_SETCURSEL, 0, 0);
  mask_ = filters_.empty() ? "*.*" : filters_[0].mask;
}

bool TForm1::SetDirectory(const std::string& folder) {
  const std::wstring asked = W(folder.empty() ? std::string(".") : folder);
  // Asked without a buffer, the function gives the room needed with the closing NUL; the second
  // call gives the length without it.
  DWORD n = GetFullPathNameW(asked.c_str(), 0, nullptr, nullptr);
  if (n == 0) return false;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(asked.c_str(), n, &full[0], nullptr);
  // Closing separators are then taken off, except in a root of three characters such as "C:\":
  // "C:" alone would mean that drive's current folder.
  full.resize(n);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  // Showing a folder makes it the process's current folder, as it always has.
  if (!SetCurrentDirectoryW(full.c_str())) return false;
  // From here on the folder parameter must not be read: ReadFolderAgain passes dir_ itself and
  // OpenFolderItem an element of folderPaths_, and both are replaced. Up to this point a folder
  // that cannot be entered has left the lists as they were.
  dir_ = Narrow(full);
  SendMessageW(DirectoryListBox1, WM_SETREDRAW, FALSE, 0);
  SendMessageW(DirectoryListBox1, LB_RESETCONTENT, 0, 0);
  folderPaths_.clear();
  int current = 0;
  for (const TFolderItem& f : FolderListItems(dir_)) {
    const std::wstring text = std::wstring(size_t(f.depth) * 3, L' ') + W(f.name);
    SendMessageW(DirectoryListBox1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // Kept in step with the rows of the list box, so that a row's index finds its path in
    // OpenFolderItem. Of the rows marked open the last becomes the selected one.
    folderPaths_.push_back(f.path);
    if (f.open) current = int(folderPaths_.size()) - 1;
  }
  SendMessageW(DirectoryListBox1, LB_SETCURSEL, WPARAM(current), 0);
  SendMessageW(DirectoryListBox1, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(DirectoryListBox1, nullptr, TRUE);
  // The drive of the folder.
  const std::wstring drive = dir_.size() >= 2 && dir_[1] == ':' ? W(dir_.substr(0, 2)) : L"";
  // A network path has no drive letter, and then no drive is selected.
  const LRESULT at = drive.empty() ? CB_ERR
                                   : SendMessageW(DriveComboBox1, CB_FINDSTRINGEXACT, WPARAM(-1),
                                                  reinterpret_cast<LPARAM>(drive.c_str()));
  SendMessageW(DriveComboBox1, CB_SETCURSEL, at == CB_ERR ? WPARAM(-1) : WPARAM(at), 0);
  UpdateFileList();
  // The lens of the folder before is no longer shown.
  if (shown_ && !State.FileShown().empty()) {
    // This also happens when the same folder is read again; ReadFolderAgain selects its file anew
    // afterwards. During construction shown_ is false and State is left alone.
    Guarded([this] { State.FolderChanged(); });
    Render();
  }
  return true;
}

void TForm1::OpenFolderItem(int index) {
  if (index >= 0 && size_t(index) < folderPaths_.size()) SetDirectory(folderPaths_[size_t(index)]);
}

void TForm1::SetMask(const std::string& mask) {
  mask_ = mask;
  UpdateFileList();
}

bool TForm1::ChooseFilterFor(const std::string& name) {
  // A filter that already lets the name through is kept. Otherwise the first fitting one is taken,
  // in the order of the list: with *.zmx in force, "lens.zar" passes over *.zmf and stops at
  // *.zar.
  if (MatchesMask(name, mask_)) return true;
  for (size_t i = 0; i < filters_.size(); ++i)
    if (MatchesMask(name, filters_[i].mask)) {
      SendMessageW(FilterComboBox1, CB_SETCURSEL, WPARAM(i), 0);
      SetMask(filters_[i].mask);
      return true;
    }
  return false;
}

// The selection is lost with the old rows, and State is not told. After a change of filter the
// lens therefore stays on view while no file is chosen in the list.
void TForm1::UpdateFileList() {
  SendMessageW(FileListBox1, WM_SETREDRAW, FALSE, 0);
  SendMessageW(FileListBox1, LB_RESETCONTENT, 0, 0);
  for (const std::string& name : ListedFiles(dir_, mask_))
    SendMessageW(FileListBox1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(name).c_str()));
  SendMessageW(FileListBox1, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(FileListBox1, nullptr, TRUE);
}

std::vector<std::string> TForm1::FileItems() const {
  std::vector<std::string> items;
  const int n = int(SendMessageW(FileListBox1, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // The length leaves out the closing NUL, for which the buffer has one place more. An error
    // comes as -1 and gives an empty name, so the indexes still match the rows.
    const int len = int(SendMessageW(FileListBox1, LB_GETTEXTLEN, WPARAM(i), 0));
    std::wstring w(size_t(std::max(len, 0)) + 1, L'\0');
    SendMessageW(FileListBox1, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&w[0]));
    w.resize(size_t(std::max(len, 0)));
    items.push_back(Narrow(w));
  }
  return items;
}

std::string TForm1::FileName() const {
  const int i = int(SendMessageW(FileListBox1, LB_GETCURSEL, 0, 0));
  if (i < 0 || dir_.empty()) return {};
  const std::vector<std::string> items = FileItems();
  if (size_t(i) >= items.size()) return {};
  // A root such as "C:\" already ends in a separator; other folders were stored without one.
  return dir_ + (IsPathSeparator(dir_.back()) ? "" : "\\") + items[size_t(i)];
}

// The name must match exactly, letter case included. Selecting by message tells nobody, so a
// caller who wants the file read has to call FileListBox1Click itself.
bool TForm1::SelectFile(const std::string& name) {
  const std::vector<std::string> items = FileItems();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == name) {
      SendMessageW(FileListBox1, LB_SETCURSEL, WPARAM(i), 0);
      return true;
    }
  return false;
}

void TForm1::ClearFileSelection() { SendMessageW(FileListBox1, LB_SETCURSEL, WPARAM(-1), 0); }

// --- browsing and selection ----------------------------------------------------------

void TForm1::FileListBox1Click() {
  if (Converting()) return;
  const std::string file = FileName();
  Guarded([&] { State.FileListBox1Click(file); });
  Render();
}

void TForm1::ComboBox1Change() {
  const int index = int(SendMessageW(ComboBox1, CB_GETCURSEL, 0, 0));
  Guarded([&] { State.ComboBox1Change(index); });
  Render();
}

void TForm1::FileListBox1DblClick() {
  const std::string file = FileName();
  Guarded([&] { OpenLensFile(State, file, {StartProgram, DesktopOpensWithThisProgram, OpenWithDesktop}); });
  Render();
}

void TForm1::Button3Click() {
  Guarded([&] {
    if (!State.FSavedModel.empty() && !OpenWithDesktop(State.FSavedModel))
      State.Label4 = texts::kCannotOpen + State.FSavedModel;
    // One press uses the button up, whether the model opened or Label4 says that it did not.
    State.Button3Enabled = false;
  });
  Render();
}

// Goes through WM_CLOSE so that the button, Ctrl+Q and the title bar's cross share one way out,
// including its wait for a running conversion.
void TForm1::Button1Click() { SendMessageW(Handle, WM_CLOSE, 0, 0); }

// --- conversion --------------------------------------------------------------------

bool TForm1::AskSaveName(const std::string& filter, const std::string& folder, std::string& name) {
  // The dialog structure holds bare pointers, so the converted texts need names that outlive the
  // call.
  const std::wstring filters = DialogFilter(filter), title = W(texts::kSaveTitle), initial = W(folder);
  std::wstring buf = W(name);
  // The dialog writes its answer over the proposal in this buffer. It must hold the proposal with
  // its NUL, and the 32768 characters leave room for long paths.
  buf.resize(std::max<size_t>(buf.size() + 1, 32768), L'\0');
  OPENFILENAMEW o{};
  o.lStructSize = sizeof o;
  o.hwndOwner = Handle;
  o.lpstrFilter = filters.c_str();
  o.nFilterIndex = 1;
  o.lpstrFile = &buf[0];
  o.nMaxFile = DWORD(buf.size());
  o.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
  o.lpstrTitle = title.c_str();
  o.lpstrDefExt = L"LNZ";
  // A name that does not exist yet is what is asked for; an existing model
  // is replaced without a question, as it always was.
  o.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_ENABLESIZING | OFN_LONGNAMES;
  // Cancelling and a failed dialog look alike here; in both cases name keeps the caller's
  // proposal. OFN_NOCHANGEDIR keeps the dialog from moving the process's current folder, which
  // SetDirectory keeps at the folder shown.
  if (!GetSaveFileNameW(&o)) return false;
  name = Narrow(buf.c_str());
  return !name.empty();
}

void TForm1::Button2Click() {
  if (Converting()) return;
  Guarded([&] {
    std::string folder, name;
    if (!State.Button2Proposal(FileName(), folder, name)) return;
    if (!AskSaveName(texts::kSaveFilter, folder, name)) return;
    State.Button2Chosen(name);
  });
  Render();
}

void TForm1::Button4Click() {
  // AllFilesRun lets input through by way of Pump, so a second press arrives while the first call
  // of this method is still on the stack.
  if (Converting()) {
    // The button is the stop control while the run goes on.
    State.RequestStop();
    Render();
    return;
  }
  Guarded([&] {
    if (State.AllFilesBegin(dir_)) {
      // Where the last run wrote, else beside the lenses; the name a full
      // path there, so that Enter confirms it in that folder.
      std::string name = State.AllFilesProposal();
      if (AskSaveName(texts::kSaveAllFilter, State.AllFilesFolder(), name)) State.AllFilesRun(name);
    }
    // Called also when there was nothing to convert or the save dialog was cancelled, because
    // AllFilesBegin has by then released the systems and emptied the labels.
    State.AllFilesEnd();
    // A WM_CLOSE during the run only left this flag, since the run was still using the window. Now
    // it can go; the return leaves the lambda, and the Render after it finds Handle null.
    if (closeAfterConverting_) {
      DestroyWindow(Handle);
      return;
    }
    State.AllFilesDone(FileName());
    // The labels are brought up to date first, because the summary is modal and the window stands
    // behind it until it is closed.
    Render();
    ShowSummary();
  });
  Render();
}

void TForm1::ShowSummary() {
  const std::string head = State.SummaryHeadline();
  if (head.empty()) return;
  // The headline, every file refused and model not written in a list that
  // grows with the dialog, and the report to save.
  TTextDialog d;
  d.caption = W(texts::kSummaryCaption);
  d.head = CrLf(head);
  for (const std::string& e : State.SummaryEntries()) {
    std::wstring line;
    // An entry is one row of the list box, which does not break lines, so the breaks in a reason
    // become spaces.
    for (wchar_t c : W(e)) line += c == L'\n' ? L' ' : c;
    d.entries.push_back(line);
  }
  d.buttons = {{IDOK, W(texts::kSaveReport)}, {IDCANCEL, W(texts::kCloseButton)}};
  d.font = font_;
  d.dpi = dpi_;
  // Set before the dialog opens, since Show does not return until it is closed.
  LastDialogText = State.SummaryText();
  if (d.Show(Handle) == IDOK) State.SaveReport();
  Render();
}

// --- the profile -------------------------------------------------------------------

void TForm1::PaintCanvas() {
  // The view's canvas in device pixels, so that a line of the drawing is
  // one pixel of the screen at any scale; once per drawing list: every
  // paint then only blits it.
  const TViewRect v = State.FView;
  const TViewRect device{0, 0, Scale(v.FViewLeft + v.FViewWidth) - Scale(v.FViewLeft),
                         Scale(v.FViewTop + v.FViewHeight) - Scale(v.FViewTop)};
  paintedW_ = std::max(device.FViewWidth, 0);
  paintedH_ = std::max(device.FViewHeight, 0);
  TRasterCanvas canvas(paintedW_, paintedH_, ColorOf(GetSysColor(COLOR_BTNFACE)));
  // The list in State is made for design units, which are pixels at 96 dpi. At another scale the
  // profile is built again at the device size; stretching the finished picture would thicken its
  // lines.
  if (dpi_ == 96) {
    // The lists are built at this very size (their points are relative to
    // the view's centre).
    PaintDrawList(canvas, State.FDrawList, device);
    if (State.RaysChecked) PaintRayPaths(canvas, State.FRayPaths, device);
  } else {
    TDrawList list;
    BuildDrawList(list.Head(), State.DrawnSystem(), device, &State.Marked());
    PaintDrawList(canvas, list.Head(), device);
    // The profile may be that of a refused design, but the rays belong to the chosen system, which
    // is null in that case.
    if (State.RaysChecked) PaintRayPaths(canvas, BuildRayPaths(State.FSelSystem, device), device);
  }
  painted_ = canvas.Pixels();
  // Noted last: if memory ran out on the way, the old number stays and the next paint tries again.
  paintedGeneration_ = State.DrawGeneration;
}

void TForm1::FormPaint(HDC dc) {
  try {
    // With nothing to draw the background is already erased. The generation is noted all the same,
    // or Render would go on marking the view.
    if (!State.FDrawList) {
      painted_.clear();
      paintedW_ = paintedH_ = 0;
      paintedGeneration_ = State.DrawGeneration;
      return;
    }
    const TViewRect v = State.FView;
    const int w = Scale(v.FViewLeft + v.FViewWidth) - Scale(v.FViewLeft);
    const int h = Scale(v.FViewTop + v.FViewHeight) - Scale(v.FViewTop);
    // The kept picture serves as long as the drawing and the view's size in pixels are the same,
    // so uncovering the window costs a blit and no rasterizing.
    if (painted_.empty() || paintedGeneration_ != State.DrawGeneration || paintedW_ != w || paintedH_ != h)
      PaintCanvas();
    if (painted_.empty()) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = paintedW_;
    bi.bmiHeader.biHeight = -paintedH_;  // top-down, as the canvas holds its rows
    bi.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so the canvas's pixels can be handed over as
    // they lie.
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, Scale(v.FViewLeft), Scale(v.FViewTop), DWORD(paintedW_), DWORD(paintedH_), 0, 0, 0,
                      UINT(paintedH_), painted_.data(), &bi, DIB_RGB_COLORS);
  } catch (...) {
    // Out of memory for the canvas: the view stays empty this time.
    painted_.clear();
  }
}

// --- dropped files ---------------------------------------------------------------

bool TForm1::OpenPath(const std::string& path) {
  if (Converting()) return false;
  const std::optional<uint32_t> a = Sys().FileAttributes(path);
  if (!a) return false;
  if (*a & kAttrFolder) return SetDirectory(path);
  if (!FileExists(path)) return false;
  // Made absolute before SetDirectory, which changes the process's current folder; a relative path
  // would point elsewhere after that.
  const std::string full = AbsolutePath(path);
  std::string folder(FolderOf(full));
  if (!SetDirectory(folder)) return false;
  const std::string name(FileNameOf(full));
  // The filter comes before the selection because a file that the mask hides is not in the list.
  // If no filter fits, SelectFile fails and says so.
  ChooseFilterFor(name);
  if (!SelectFile(name)) return false;
  FileListBox1Click();
  return true;
}

// --- messages ----------------------------------------------------------------------

void TForm1::Command(int id, int code, HWND) {
  // A combo or list box reports several events under one id, so the code is tested for the one
  // wanted. The menu's commands have ids of their own and need no such test.
  switch (id) {
    case idButton1: if (code == BN_CLICKED) Button1Click(); break;
    case idButton2: if (code == BN_CLICKED) Button2Click(); break;
    case idButton3: if (code == BN_CLICKED) Button3Click(); break;
    case idButton4: if (code == BN_CLICKED) Button4Click(); break;
    case idButton5: if (code == BN_CLICKED) Button5Click(); break;
    case idFiles:
      if (code == LBN_SELCHANGE) FileListBox1Click();
      else if (code == LBN_DBLCLK) FileListBox1DblClick();
      break;
    case idFolders:
      if (code == LBN_DBLCLK) OpenFolderItem(int(SendMessageW(DirectoryListBox1, LB_GETCURSEL, 0, 0)));
      break;
    case idDrive:
      if (code == CBN_SELCHANGE) {
        const int i = int(SendMessageW(DriveComboBox1, CB_GETCURSEL, 0, 0));
        wchar_t drive[8] = {};
        // Entries are two characters such as "D:", and the length test keeps a longer one from
        // overrunning the small buffer. The separator added below makes it the drive's root;
        // falling back to dir_ also sets the drive box right again.
        if (i >= 0 && SendMessageW(DriveComboBox1, CB_GETLBTEXTLEN, WPARAM(i), 0) < 4)
          SendMessageW(DriveComboBox1, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(drive));
        // A drive without a medium keeps the folder shown.
        if (!drive[0] || !SetDirectory(Narrow(drive) + "\\")) SetDirectory(dir_);
      }
      break;
    case idFilter:
      if (code == CBN_SELCHANGE) {
        const int i = int(SendMessageW(FilterComboBox1, CB_GETCURSEL, 0, 0));
        if (i >= 0 && size_t(i) < filters_.size()) SetMask(filters_[size_t(i)].mask);
      }
      break;
    case idCombo: if (code == CBN_SELCHANGE) ComboBox1Change(); break;
    case idRays: if (code == BN_CLICKED) CheckBox1Click(); break;
    case idButton6: if (code == BN_CLICKED) Button6Click(); break;
    case idEdit1: if (code == EN_KILLFOCUS) Edit1Exit(); break;
    case idChooseCatalogs: Button5Click(); break;
    case idFoundCatalogs: Guarded([this] { UseFoundCatalogs(); }); break;
    case idReadAgain: ReadFolderAgain(); break;
    case idHelp: ShowHelp(); break;
    default:
      // Ids are checked against the folders of the menu shown last, so one beyond them is ignored.
      if (id >= idRecent && size_t(id - idRecent) < menuFolders_.size()) {
        const std::string folder = menuFolders_[size_t(id - idRecent)];
        Guarded([&] { OpenPath(folder); });
      }
      break;
  }
}

// A case that returns has dealt with the message; one that breaks passes it on to Windows' default
// treatment.
LRESULT TForm1::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      Command(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Handle, &ps);
      FormPaint(dc);
      EndPaint(Handle, &ps);
      return 0;
    }
    case WM_SIZE:
      // Skipped while minimized, when the client area is empty and the view would get a negative
      // size, and before the constructor has made the controls.
      if (wp != SIZE_MINIMIZED && !anchored_.empty()) FormResize();
      return 0;
    case WM_GETMINMAXINFO: {
      // The smallest client area is the design's, at the monitor's scale.
      RECT r{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
      OuterRect(r, UINT(dpi_));
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      mm->ptMinTrackSize = POINT{r.right - r.left, r.bottom - r.top};
      return 0;
    }
    case WM_DPICHANGED: {
      // The new scale has to be in place before the fonts and the layout, which measure with it.
      // Windows proposes the new rectangle in lp. FormResize is called outright, since WM_SIZE
      // does not come if the size happens to stay the same.
      dpi_ = HIWORD(wp);
      MakeFonts();
      for (const TAnchored& a : anchored_) SendMessageW(a.control, WM_SETFONT, WPARAM(font_), FALSE);
      SendMessageW(Label2, WM_SETFONT, WPARAM(bold_), FALSE);
      SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(600));
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(Handle, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      FormResize();
      InvalidateRect(Handle, nullptr, TRUE);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && shown_ && !quitAtStart_) FormActivate();
      break;
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // This message comes while the box is still being created and ComboBox1 is not yet assigned,
      // so the box is known by its id.
      if (mi->CtlID == idCombo) mi->itemHeight = UINT(Scale(14));
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (di->CtlID != idCombo) break;
      const bool selected = di->itemState & ODS_SELECTED;
      FillRect(di->hDC, &di->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      // An item of -1 means that there is nothing to show; the background is enough.
      if (int(di->itemID) < 0) return TRUE;
      const int len = int(SendMessageW(ComboBox1, CB_GETLBTEXTLEN, di->itemID, 0));
      std::wstring text(size_t(std::max(len, 0)) + 1, L'\0');
      SendMessageW(ComboBox1, CB_GETLBTEXT, di->itemID, reinterpret_cast<LPARAM>(&text[0]));
      text.resize(size_t(std::max(len, 0)));
      // Render sets the item's data to 1 for a dropped design. When it is the highlighted row the
      // highlight colour wins, so it stays readable.
      const bool dropped = di->itemData == 1;
      SetTextColor(di->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT
                                                 : dropped || !IsWindowEnabled(ComboBox1) ? COLOR_GRAYTEXT
                                                                                          : COLOR_WINDOWTEXT));
      SetBkMode(di->hDC, TRANSPARENT);
      RECT r = di->rcItem;
      r.left += Scale(2);
      DrawTextW(di->hDC, text.c_str(), int(text.size()), &r,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      if (di->itemState & ODS_FOCUS) DrawFocusRect(di->hDC, &di->rcItem);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      // The menu of the catalog line and of the folder list: the catalogs,
      // the recent folders, the folder read again, the help.
      if ((reinterpret_cast<HWND>(wp) == Label5 || reinterpret_cast<HWND>(wp) == DirectoryListBox1) && !Converting()) {
        // Taken as signed numbers: on a monitor to the left of or above the main one the
        // coordinates are negative.
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // The menu key gives -1 in place of a mouse position; the menu then opens at the control's
        // lower left corner.
        if (lp == LPARAM(-1)) {
          RECT r;
          GetWindowRect(reinterpret_cast<HWND>(wp), &r);
          p = POINT{r.left, r.bottom};
        }
        ShowMenu(p);
        return 0;
      }
      break;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wp);
      // Without a buffer the call returns the length without the NUL, hence n + 1 below. Of
      // several files dropped together the first is taken. DragFinish frees the handle, so the
      // path is copied before it.
      const UINT n = DragQueryFileW(drop, 0, nullptr, 0);
      std::wstring path(n + 1, L'\0');
      DragQueryFileW(drop, 0, &path[0], n + 1);
      path.resize(n);
      DragFinish(drop);
      Guarded([&] { OpenPath(Narrow(path)); });
      return 0;
    }
    case WM_CLOSE:
      if (Converting()) {
        // The conversion stops after the file it is writing; then the window closes.
        closeAfterConverting_ = true;
        State.RequestStop();
        Render();
        return 0;
      }
      // Destroying the window sends WM_DESTROY, which frees what State holds, and then
      // WM_NCDESTROY, which clears Handle and so ends the loop in Run.
      DestroyWindow(Handle);
      return 0;
    case WM_DESTROY:
      FormDestroy();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(Handle, msg, wp, lp);
}

}  // namespace zmx
