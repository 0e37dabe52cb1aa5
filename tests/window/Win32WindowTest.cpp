// The Windows window driven through its handlers and its controls'
// messages, under Wine in the Windows build's tests: the real save dialog
// (GetSaveFileNameW) and message boxes (MessageBoxW) shown, and answered by
// the test from a timer of its thread, as a person would answer them.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window/WindowTexts.h"
#include "app/window/win32/MainForm.h"
#include "base/FakeServices.h"
#include "base/FsPath.h"
#include "base/RunSettings.h"
#include "base/WinText.h"
#include "tests/TestUtil.h"
#include "zmxwrk/State.h"
#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;

std::string Design(const std::string& name) {
  return "VERS 100\n" + (name.empty() ? std::string() : "NAME " + name + "\n") +
         "UNIT MM X W X CM MR CPMM\nWAVL 0.5875618\nSURF 0\n  DISZ INFINITY\nSURF 1\n  CURV 0.02\n  DISZ 5\n"
         "  GLAS N-BK7 0 0 1.5168 64.17\n  DIAM 12.5\nSURF 2\n  CURV -0.02\n  DISZ 45\n  DIAM 12.5\nSURF 3\n  DIAM 1\n";
}

// A Windows path of the test's folders, as the window spells it.
std::string Win(const std::string& path) { return fs::path(FsPath(path)).make_preferred().u8string(); }

std::string TextOf(HWND h) { return TForm1::TextOf(h); }

// A label's text with the breaks of its lines as blanks: the window breaks
// a wrapped label's lines itself, between words.
std::string Flat(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    out += text[i] == '\n' ? ' ' : text[i];
  }
  return out;
}

// --- dialogs answered from a timer of the thread -------------------------------

// The answers to the next dialogs of the thread ("#32770": the file dialogs
// and the message boxes), in the order they come; each is given to the
// first dialog shown that was not answered before.
std::vector<std::function<void(HWND)>> gAnswers;
int gAnswered = 0;
HWND gLast = nullptr;
UINT_PTR gTimer = 0;

HWND ShownDialog() {
  struct Find {
    HWND found = nullptr;
  } f;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM out) -> BOOL {
        wchar_t cls[16] = {};
        GetClassNameW(h, cls, 16);
        if (lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(h) && h != gLast) {
          reinterpret_cast<Find*>(out)->found = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (gAnswers.empty()) return;
  HWND d = ShownDialog();
  if (!d) return;
  gLast = d;
  ++gAnswered;
  auto answer = std::move(gAnswers.front());
  gAnswers.erase(gAnswers.begin());
  answer(d);
}

// Answers the next dialog not yet answered with act.
void WhenDialog(std::function<void(HWND)> act) {
  gAnswers.push_back(std::move(act));
  if (!gTimer) gTimer = SetTimer(nullptr, 0, 25, Tick);
}

void ResetDialogs() {
  gAnswers.clear();
  gAnswered = 0;
  gLast = nullptr;
}

// Files of the test by their UTF-8 names (the narrow ones of the C library
// are the ANSI code page's).
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream f(FsPath(path), std::ios::binary | std::ios::trunc);
  f << bytes;
}
std::string Get(const std::string& path) {
  std::ifstream f(FsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string ItemText(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? TextOf(c) : std::string();
}

// What a save dialog showed before it was answered.
struct TSaveSeen {
  std::string title, name, folder;
};

// Answers the save dialog with name (a full path) as typed into its name
// field, or cancels it when name is empty.
void AnswerSave(const std::string& name, std::shared_ptr<TSaveSeen> seen = nullptr) {
  WhenDialog([name, seen](HWND d) {
    HWND field = GetDlgItem(d, cmb13) ? GetDlgItem(d, cmb13) : GetDlgItem(d, edt1);
    if (seen) {
      seen->title = TextOf(d);
      seen->name = field ? TextOf(field) : "";
      wchar_t folder[MAX_PATH * 4] = {};
      SendMessageW(d, CDM_GETFOLDERPATH, WPARAM(std::size(folder)), reinterpret_cast<LPARAM>(folder));
      seen->folder = Narrow(folder);
    }
    if (name.empty()) {
      PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return;
    }
    SetWindowTextW(field, Widen(name).c_str());
    PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, IDOK)));
  });
}

// What a message box said and which of its buttons was the default.
struct TBoxSeen {
  std::string caption, text;
  bool noIsDefault = false;
};

void AnswerBox(int button, std::shared_ptr<TBoxSeen> seen = nullptr) {
  WhenDialog([button, seen](HWND d) {
    if (seen) {
      seen->caption = TextOf(d);
      seen->text = ItemText(d, 0xFFFF);
      HWND no = GetDlgItem(d, IDNO);
      seen->noIsDefault = no && (GetWindowLongW(no, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
    }
    PostMessageW(d, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, button)));
  });
}

// What the summary of a run showed: its headline and its list.
struct TSummarySeen {
  std::string caption, head;
  std::vector<std::string> entries;
  bool resizable = false;
};

// Answers the summary: saves its report (IDOK) or closes it (IDCANCEL).
void AnswerSummary(int button, std::shared_ptr<TSummarySeen> seen = nullptr) {
  WhenDialog([button, seen](HWND d) {
    if (seen) {
      seen->caption = TextOf(d);
      seen->head = ItemText(d, 100);
      seen->resizable = (GetWindowLongW(d, GWL_STYLE) & WS_THICKFRAME) != 0;
      HWND list = GetDlgItem(d, 101);
      const int n = list ? int(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0;
      for (int i = 0; i < n; ++i) {
        std::wstring w(size_t(SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&w[0]));
        seen->entries.push_back(Narrow(w.c_str()));
      }
    }
    PostMessageW(d, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, button)));
  });
}

// --- the fixture -----------------------------------------------------------------

// The settings of the window kept as they were before the test, none of
// them in force during it.
class SavedSettings {
 public:
  SavedSettings() {
    for (const char* name : kNames) {
      values_.push_back(TRegistrySettings().Value(name));
      TRegistrySettings().SetValue(name, "");
    }
  }
  ~SavedSettings() {
    for (size_t i = 0; i < std::size(kNames); ++i) TRegistrySettings().SetValue(kNames[i], values_[i]);
  }

 private:
  static constexpr const char* kNames[] = {kCatalogSetting, kModelFolderSetting, kRecentSetting, kToleranceSetting};
  std::vector<std::string> values_;
};

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    cwd_ = fs::current_path();
    fs::create_directories(FsPath(work));
    fs::current_path(FsPath(work));
    fs::create_directories(dir / "app");
    Put(dir / "app/zmx2vestra.exe", "MZ");
    fake.executablePath = Win(dir / "app/zmx2vestra.exe");
  }
  void TearDown() override {
    ResetDialogs();
    form.reset();
    fs::current_path(cwd_);
    ResetProcessState();
  }
  void Start(const std::string& catalogs = "") {
    if (!RunSettings.IgnoreNoMaterial) AnswerBox(IDNO);
    form = std::make_unique<TForm1>(catalogs);
    form->Show();
  }
  void StartInWork() {
    Put(work + "/MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
    RunSettings.IgnoreNoMaterial = true;
    Start();
  }
  // A click on a file of the list, through the list's messages; "" clicks
  // beside the names.
  void Click(const std::string& name) {
    HWND list = form->FileListBox1;
    if (name.empty()) {
      SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 1000));
      SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(5, 1000));
      return;
    }
    const LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(Widen(name).c_str()));
    ASSERT_NE(at, LB_ERR) << name;
    SendMessageW(list, LB_SETCURSEL, WPARAM(at), 0);
    SendMessageW(form->Handle, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  void Press(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }
  void ChooseFilter(int index) {
    HWND f = form->FilterComboBox1;
    SendMessageW(f, CB_SETCURSEL, WPARAM(index), 0);
    SendMessageW(form->Handle, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(f), CBN_SELCHANGE), reinterpret_cast<LPARAM>(f));
  }
  std::vector<std::string> ComboItems() const {
    std::vector<std::string> items;
    const int n = int(SendMessageW(form->ComboBox1, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      std::wstring w(size_t(SendMessageW(form->ComboBox1, CB_GETLBTEXTLEN, WPARAM(i), 0)) + 1, L'\0');
      SendMessageW(form->ComboBox1, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&w[0]));
      items.push_back(Narrow(w.c_str()));
    }
    return items;
  }
  std::string WorkFolder() const { return Win(fs::canonical(FsPath(work)).u8string()); }

  test::TempDir dir;
  std::string work = dir / "Работа";
  FakeServices fake;
  ScopedServices scoped{fake};
  SavedSettings settings;
  std::unique_ptr<TForm1> form;
  fs::path cwd_;
};

TEST_F(Window, WithoutZemaxTheQuestionIsRussianAndNoIsTheDefault) {
  Put(work + "/MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  // Yes: the window closes before anything else happens.
  auto seen = std::make_shared<TBoxSeen>();
  AnswerBox(IDYES, seen);
  form = std::make_unique<TForm1>();
  form->Show();
  EXPECT_GT(gAnswered, 0);
  EXPECT_TRUE(form->QuitAtStart());
  EXPECT_EQ(form->Handle, nullptr);
  EXPECT_EQ(seen->caption, "Ошибка старта");
  EXPECT_NE(seen->text.find("Не установлена или не найдена программа ZeMAX!"), std::string::npos) << seen->text;
  EXPECT_NE(seen->text.find("и в случае продолжения игнорируются стёкла"), std::string::npos);
  EXPECT_TRUE(seen->noIsDefault);
  EXPECT_EQ(CountMaterials(CatalogMaterials), 0u);

  // Enter, the default: the start folder gives the catalogs and is browsed.
  form.reset();
  ResetProcessState();
  ResetDialogs();
  WhenDialog([](HWND d) { PostMessageW(GetFocus() ? GetFocus() : d, WM_KEYDOWN, VK_RETURN, 0); });
  form = std::make_unique<TForm1>();
  form->Show();
  EXPECT_GT(gAnswered, 0);
  ASSERT_FALSE(form->QuitAtStart());
  EXPECT_TRUE(RunSettings.IgnoreNoMaterial);
  EXPECT_EQ(form->State.FGlassCatDir, WorkFolder() + "\\");
  EXPECT_EQ(form->Directory(), WorkFolder());
  EXPECT_EQ(TextOf(form->Label5), "Загружен(ы) каталог(и) всего на 3 материалов");
  // Its tooltip names the folder.
  EXPECT_EQ(form->TooltipOf(form->Label5),
            "Загружен(ы) каталог(и) всего на 3 материалов\r\nПапка каталогов стёкол: " + WorkFolder() + "\\");

  // The option set beforehand: no question at all.
  form.reset();
  ResetProcessState();
  RunSettings.IgnoreNoMaterial = true;
  ResetDialogs();
  WhenDialog([](HWND d) { PostMessageW(d, WM_COMMAND, IDYES, 0); });
  form = std::make_unique<TForm1>();
  form->Show();
  MSG m;
  for (int i = 0; i < 20 && gAnswered == 0; ++i) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(10);
  }
  EXPECT_EQ(gAnswered, 0);
  EXPECT_FALSE(form->QuitAtStart());
}

TEST_F(Window, WithZemaxItsCatalogsAndSamplesAndADoubleClickRunsIt) {
  const std::string zemax = Win(dir / "Zemax");
  fs::create_directories(FsPath(zemax + "\\GlassCat"));
  fs::create_directories(FsPath(zemax + "\\Samples"));
  Put(zemax + "\\ZEMAX.EXE", "MZ");
  Put(zemax + "\\GlassCat\\MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  Put(zemax + "\\Samples\\Линза.zmx", Design("Lens"));
  auto set = [](const std::wstring& key, const std::string& value) {
    HKEY h = nullptr;
    RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
    const std::wstring v = Widen(value);
    RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), DWORD((v.size() + 1) * 2));
    RegCloseKey(h);
  };
  set(L".zmx", "ZmxWindowTest.Document");
  set(L"ZmxWindowTest.Document\\Shell\\Open\\Command", "\"" + zemax + "\\ZEMAX.EXE\" \"%1\"");
  struct Keys {
    ~Keys() {
      RegDeleteTreeW(HKEY_CLASSES_ROOT, L".zmx");
      RegDeleteTreeW(HKEY_CLASSES_ROOT, L"ZmxWindowTest.Document");
    }
  } keys;
  WhenDialog([](HWND d) {
    ADD_FAILURE() << "no question with ZEMAX there";
    PostMessageW(d, WM_COMMAND, IDNO, 0);
  });
  form = std::make_unique<TForm1>();
  form->Show();
  ResetDialogs();
  EXPECT_FALSE(RunSettings.IgnoreNoMaterial);
  EXPECT_EQ(form->State.Label5, "Загружен(ы) каталог(и) всего на 3 материалов");
  EXPECT_EQ(form->State.FGlassCatDir, zemax + "\\GlassCat\\");
  EXPECT_EQ(form->Directory(), zemax + "\\Samples");
  EXPECT_EQ(form->FileItems(), std::vector<std::string>{"Линза.zmx"});
  EXPECT_EQ(form->View().FViewWidth, 254);
  EXPECT_EQ(form->View().FViewHeight, 168);
  // No coefficient file yet: fitted over the catalogs and written beside the program.
  EXPECT_TRUE(fs::is_regular_file(FsPath(Win(dir / "app/zmx2vestra.MMK"))));

  // A Cyrillic name read and shown; a double click (the list's own message)
  // runs ZEMAX on the file, never the converter itself.
  Click("Линза.zmx");
  EXPECT_EQ(TextOf(form->Label1), zemax + "\\Samples\\Линза.zmx");
  EXPECT_EQ(TextOf(form->Label2), "Lens");
  std::vector<std::vector<std::string>> started;
  form->StartProgram = [&](const std::vector<std::string>& c) {
    started.push_back(c);
    return true;
  };
  form->OpenWithDesktop = [](const std::string&) -> bool {
    ADD_FAILURE() << "ZEMAX opens it";
    return false;
  };
  SendMessageW(form->Handle, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(form->FileListBox1), LBN_DBLCLK),
               reinterpret_cast<LPARAM>(form->FileListBox1));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{zemax + "\\ZEMAX.EXE", zemax + "\\Samples\\Линза.zmx"}));
  // Enter in the file list does the same.
  SetFocus(form->FileListBox1);
  MSG enter{form->FileListBox1, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_TRUE(form->PreTranslate(enter));
  EXPECT_EQ(started.size(), 2u);
}

TEST_F(Window, WithoutZemaxADoubleClickNeverOpensTheFileWithThisProgram) {
  Put(work + "/Lens.zmx", Design("L"));
  StartInWork();
  Click("Lens.zmx");
  bool here = true;
  std::vector<std::string> opened;
  form->DesktopOpensWithThisProgram = [&](const std::string&) { return here; };
  form->OpenWithDesktop = [&](const std::string& f) {
    opened.push_back(f);
    return true;
  };
  form->FileListBox1DblClick();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(form->State.Label4, "ZEMAX не найден, а файлы ZEMAX открывает эта же программа: открыть нечем");
  // Longer than its two lines: elided there, whole in its tooltip.
  EXPECT_EQ(form->TooltipOf(form->Label4), form->State.Label4);
  here = false;
  form->FileListBox1DblClick();
  EXPECT_EQ(opened, std::vector<std::string>{WorkFolder() + "\\Lens.zmx"});
}

TEST_F(Window, ChoosingFilesAndSystemsThroughTheListsMessages) {
  Put(work + "/Three.zmf", Design("A") + Design("") + Design("C"));
  Put(work + "/Plates.zmx", Design("Two plates"));
  Put(work + "/Empty.zmx", "");
  Put(work + "/&Odd.zmx", Design("\xCB\xE8\xED\xE7\xE0"));  // "Линза" in Windows-1251
  fs::create_directories(FsPath(work + "/Папка"));
  StartInWork();
  EXPECT_FALSE(IsWindowVisible(form->ComboBox1));
  EXPECT_FALSE(IsWindowEnabled(form->Button2));

  // The drives, the folder list from the root down, then its subfolders.
  EXPECT_GE(SendMessageW(form->DriveComboBox1, CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(TextOf(form->DriveComboBox1), WorkFolder().substr(0, 2));
  const int folders = int(SendMessageW(form->DirectoryListBox1, LB_GETCOUNT, 0, 0));
  ASSERT_GE(folders, 2);
  std::wstring last(256, L'\0');
  SendMessageW(form->DirectoryListBox1, LB_GETTEXT, WPARAM(folders - 1), reinterpret_cast<LPARAM>(&last[0]));
  EXPECT_NE(Narrow(last.c_str()).find("Папка"), std::string::npos);

  ChooseFilter(3);  // *.zmx;*.zmf;*.zar
  EXPECT_EQ(form->FileItems().size(), 4u);
  ChooseFilter(1);  // *.zmf
  ASSERT_EQ(form->FileItems(), std::vector<std::string>{"Three.zmf"});
  Click("Three.zmf");
  EXPECT_EQ(ComboItems(), (std::vector<std::string>{"1: A", "Система № 2", "3: C"}));
  EXPECT_TRUE(IsWindowVisible(form->ComboBox1));
  EXPECT_FALSE(IsWindowVisible(form->Label2));
  EXPECT_TRUE(IsWindowEnabled(form->Button2));
  EXPECT_EQ(form->State.FSelSystem, ZmxSystems);
  UpdateWindow(form->Handle);
  EXPECT_FALSE(form->PaintedPixels().empty());
  SendMessageW(form->ComboBox1, CB_SETCURSEL, 2, 0);
  SendMessageW(form->Handle, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(form->ComboBox1), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(form->ComboBox1));
  EXPECT_EQ(form->State.FSelSystem, ZmxSystems->FNext->FNext);

  ChooseFilter(0);
  Click("Plates.zmx");
  EXPECT_FALSE(IsWindowVisible(form->ComboBox1));
  EXPECT_TRUE(IsWindowVisible(form->Label2));
  EXPECT_EQ(TextOf(form->Label2), "Two plates");
  // The state's information line, shown whole, its lines broken between words.
  EXPECT_EQ(Flat(TextOf(form->Label4)), form->State.Label4);
  EXPECT_NE(TextOf(form->Label4).find("\r\n"), std::string::npos);
  EXPECT_EQ(TextOf(form->Label4).rfind("В системе 1 модельных тел : диам: 25.0;", 0), 0u);
  // A name of the file's shown as it is: no ampersand made into a mnemonic.
  Click("&Odd.zmx");
  EXPECT_EQ(TextOf(form->Label2), "Линза");
  EXPECT_EQ(TextOf(form->Label1), WorkFolder() + "\\&Odd.zmx");
  EXPECT_TRUE(GetWindowLongW(form->Label1, GWL_STYLE) & SS_NOPREFIX);

  Click("Empty.zmx");
  EXPECT_EQ(TextOf(form->Label2), "Ошибка: Файл нулевой длины или длину не удаётся узнать");
  EXPECT_FALSE(IsWindowEnabled(form->Button2));
  EXPECT_EQ(ZmxSystems, nullptr);

  Click("Plates.zmx");
  Click("");  // beside the names: no file is current
  EXPECT_EQ(form->FileName(), "");
  EXPECT_EQ(TextOf(form->Label1), "");
  EXPECT_EQ(TextOf(form->Label2), "");
  EXPECT_EQ(form->State.FDrawList, nullptr);

  // A lens file of another type, as Explorer's "Open with" gives it: the
  // filter that shows it.
  ASSERT_TRUE(form->OpenPath(work + "/Three.zmf"));
  EXPECT_EQ(SendMessageW(form->FilterComboBox1, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(ComboItems().size(), 3u);
  // A folder opened by a double click in the folder list.
  const int sub = int(SendMessageW(form->DirectoryListBox1, LB_GETCOUNT, 0, 0)) - 1;
  SendMessageW(form->DirectoryListBox1, LB_SETCURSEL, WPARAM(sub), 0);
  SendMessageW(form->Handle, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(form->DirectoryListBox1), LBN_DBLCLK),
               reinterpret_cast<LPARAM>(form->DirectoryListBox1));
  EXPECT_EQ(form->Directory(), WorkFolder() + "\\Папка");
  EXPECT_TRUE(form->FileItems().empty());
}

TEST_F(Window, SavesOneSystemWhereTheUserSaysInTheRussianSaveDialog) {
  Put(work + "/Two.zmx", Design("Double Gauss") + Design("B"));
  StartInWork();
  Click("Two.zmx");
  const std::string out = Win(dir / "Модели");
  fs::create_directories(FsPath(out));
  auto seen = std::make_shared<TSaveSeen>();
  AnswerSave(out + "\\Lens.LNZ", seen);
  Press(form->Button2);
  EXPECT_GT(gAnswered, 0);
  EXPECT_EQ(seen->title, "Выберете место для сохранения файла");
  EXPECT_EQ(seen->name, "Two_Double");
  EXPECT_EQ(seen->folder, WorkFolder());
  EXPECT_TRUE(fs::is_regular_file(FsPath(out + "\\Lens.LNZ")));
  EXPECT_EQ(TextOf(form->Label4), "Модель успешно сохранена");
  EXPECT_EQ(form->State.FSavedModel, out + "\\Lens.LNZ");
  EXPECT_TRUE(IsWindowEnabled(form->Button3));
  EXPECT_FALSE(IsWindowEnabled(form->Button2));
  // "Открыть" hands the model to its program.
  std::vector<std::string> opened;
  form->OpenWithDesktop = [&](const std::string& f) {
    opened.push_back(f);
    return true;
  };
  Press(form->Button3);
  EXPECT_EQ(opened, std::vector<std::string>{out + "\\Lens.LNZ"});
  EXPECT_FALSE(IsWindowEnabled(form->Button3));

  // The next dialog opens where the last model went; cancelled, it writes
  // nothing; a name ending in .vsg writes a group.
  SendMessageW(form->ComboBox1, CB_SETCURSEL, 1, 0);
  form->ComboBox1Change();
  AnswerSave("", seen);
  Press(form->Button2);
  EXPECT_EQ(seen->folder, out);
  EXPECT_EQ(seen->name, "Two_B");
  EXPECT_FALSE(fs::exists(FsPath(out + "\\Two_B.LNZ")));
  AnswerSave(out + "\\Group.vsg");
  Press(form->Button2);
  EXPECT_EQ(Get(out + "\\Group.vsg").rfind("(IF (AND VSGLASSES", 0), 0u);  // a group, which guards itself
  EXPECT_EQ(Get(out + "\\Lens.LNZ").rfind("(setq vstela nil)", 0), 0u);   // a model
  EXPECT_EQ(TextOf(form->Label4), "Модель успешно сохранена");
}

TEST_F(Window, ConvertsAllFilesStopsOnEscapeAndReportsEveryRefusal) {
  Put(work + "/A.zmx", Design("A"));
  Put(work + "/B.zmx", "VERS 100\nMODE NSC\nSURF 0\n");
  Put(work + "/C.zmx", Design("C"));
  StartInWork();
  Click("C.zmx");
  const std::string out = Win(dir / "out");
  fs::create_directories(FsPath(out));
  // All three: the refused one in the summary, whose report is saved.
  auto summary = std::make_shared<TSummarySeen>();
  AnswerSave(out + "\\x.LNZ");
  AnswerSummary(IDCANCEL, summary);
  Press(form->Button4);
  EXPECT_EQ(gAnswered, 2);
  EXPECT_NE(summary->head.find("Не преобразовано файлов: 1"), std::string::npos) << summary->head;
  EXPECT_FALSE(fs::exists(FsPath(out + "\\Отчёт zmx2vestra.txt")));
  EXPECT_TRUE(fs::is_regular_file(FsPath(out + "\\A.LNZ")));
  EXPECT_TRUE(fs::is_regular_file(FsPath(out + "\\C.LNZ")));
  EXPECT_FALSE(fs::exists(FsPath(out + "\\B.LNZ")));
  EXPECT_EQ(form->State.Total(), 2);
  ASSERT_EQ(form->State.Problems().size(), 1u);
  EXPECT_EQ(form->State.Problems()[0].file, WorkFolder() + "\\B.zmx");
  // The chosen file read again; the run's words in Label4.
  EXPECT_EQ(TextOf(form->Label2), "C");
  EXPECT_EQ(TextOf(form->Button4), "&все");
  EXPECT_TRUE(IsWindowEnabled(form->FileListBox1));
}

TEST_F(Window, TheSummaryOfARunIsAskedAndItsReportSaved) {
  Put(work + "/A.zmx", Design("A"));
  Put(work + "/B.zmx", "VERS 100\nMODE NSC\nSURF 0\n");
  StartInWork();
  const std::string out = Win(dir / "out");
  fs::create_directories(FsPath(out));
  auto summary = std::make_shared<TSummarySeen>();
  // The save dialog first, then the summary, whose report is saved.
  AnswerSave(out + "\\x.LNZ");
  AnswerSummary(IDOK, summary);
  Press(form->Button4);
  EXPECT_EQ(summary->caption, "Итог преобразования");
  EXPECT_NE(summary->head.find("Не преобразовано файлов: 1"), std::string::npos) << summary->head;
  ASSERT_EQ(summary->entries.size(), 1u);
  EXPECT_EQ(summary->entries[0].rfind(WorkFolder() + "\\B.zmx: ", 0), 0u) << summary->entries[0];
  EXPECT_TRUE(summary->resizable);
  const std::string report = out + "\\Отчёт zmx2vestra.txt";
  ASSERT_TRUE(fs::is_regular_file(FsPath(report)));
  EXPECT_NE(Get(report).find("B.zmx: "), std::string::npos);
  EXPECT_EQ(form->State.Label4, "Отчёт сохранён: " + report);
}

TEST_F(Window, EscapeStopsTheAllFilesRunAfterTheFileItConverts) {
  for (const char* n : {"A", "B", "C", "D"}) Put(work + "/" + n + ".zmx", Design(n));
  StartInWork();
  const std::string out = Win(dir / "out");
  fs::create_directories(FsPath(out));
  bool stopped = false;
  AnswerSave(out + "\\x.LNZ");
  AnswerSummary(IDCANCEL);  // the summary: not saved
  // During the run the window's keys work: Escape, as the user presses it.
  const auto pump = form->State.Pump;
  form->State.Pump = [&](bool input) {
    if (!input || stopped) return pump(input);
    stopped = true;
    MSG esc{form->Handle, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    EXPECT_TRUE(form->PreTranslate(esc));
    EXPECT_TRUE(form->State.StopRequested());
    // The controls that would read or choose files wait for the end.
    EXPECT_FALSE(IsWindowEnabled(form->FileListBox1));
    EXPECT_EQ(TextOf(form->Button4), "&Стоп");
    pump(input);
  };
  Press(form->Button4);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(form->State.Total(), 1);
  EXPECT_NE(form->State.SummaryHeadline().find("Остановлено после файла 1 из 4"), std::string::npos);
  EXPECT_FALSE(fs::exists(FsPath(out + "\\Отчёт zmx2vestra.txt")));
}

TEST_F(Window, ResizeKeepsTheSmallestSizeAndThePaintedViewIsTheProfileCanvas) {
  Put(work + "/Lens.zmx", Design("L"));
  StartInWork();
  Click("Lens.zmx");
  EXPECT_EQ(form->ClientSize().cx, 590);
  EXPECT_EQ(form->ClientSize().cy, 393);
  // Smaller than the design: kept at the design's client area.
  SetWindowPos(form->Handle, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_GE(form->ClientSize().cx, 590);
  EXPECT_GE(form->ClientSize().cy, 393);
  // Larger: the view grows with it, the buttons keep to the bottom right.
  RECT outer{0, 0, 800, 600};
  AdjustWindowRectEx(&outer, DWORD(GetWindowLongW(form->Handle, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongW(form->Handle, GWL_EXSTYLE)));
  SetWindowPos(form->Handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_EQ(form->ClientSize().cx, 800);
  EXPECT_EQ(form->View().FViewWidth, 800 - 336);
  EXPECT_EQ(form->View().FViewHeight, 600 - 225);
  RECT b{};
  GetWindowRect(form->Button1, &b);
  MapWindowPoints(nullptr, form->Handle, reinterpret_cast<POINT*>(&b), 2);
  EXPECT_EQ(b.left, 536 + 210);
  EXPECT_EQ(b.top, 373 + 207);
  InvalidateRect(form->Handle, nullptr, TRUE);
  UpdateWindow(form->Handle);
  // What the view shows is the canvas of the drawing list, pixel for pixel.
  ASSERT_EQ(form->PaintedWidth(), 800 - 336);
  ASSERT_EQ(form->PaintedHeight(), 600 - 225);
  const TViewRect v{0, 0, form->PaintedWidth(), form->PaintedHeight()};
  TRasterCanvas expected(v.FViewWidth, v.FViewHeight, form->PaintedPixels()[0]);
  TDrawList list;
  BuildDrawList(list.Head(), form->State.FSelSystem, v);
  PaintDrawList(expected, list.Head(), v);
  EXPECT_TRUE(expected.Pixels() == form->PaintedPixels());
  size_t black = 0;
  for (TColor c : form->PaintedPixels()) black += c == 0;
  EXPECT_GT(black, 100u);
  // And it is on the screen there: the window's own pixels.
  HDC dc = GetDC(form->Handle);
  const int vx = form->View().FViewLeft, vy = form->View().FViewTop;
  int same = 0, checked = 0;
  for (int y = 0; y < v.FViewHeight; y += 7)
    for (int x = 0; x < v.FViewWidth; x += 7) {
      const COLORREF c = GetPixel(dc, vx + x, vy + y);
      const TColor t = form->PaintedPixels()[size_t(y) * size_t(v.FViewWidth) + size_t(x)];
      same += ((TColor(GetRValue(c)) << 16) | (TColor(GetGValue(c)) << 8) | GetBValue(c)) == t;
      ++checked;
    }
  ReleaseDC(form->Handle, dc);
  EXPECT_EQ(same, checked);
}

TEST_F(Window, TheRaysToggleDrawsTheTracedRaysOverTheProfile) {
  Put(work + "/Lens.zmx", Design("L"));
  StartInWork();
  EXPECT_FALSE(IsWindowEnabled(form->CheckBox1));  // nothing chosen to trace
  Click("Lens.zmx");
  ASSERT_TRUE(IsWindowEnabled(form->CheckBox1));
  UpdateWindow(form->Handle);
  const std::vector<TColor> without = form->PaintedPixels();
  auto coloured = [](const std::vector<TColor>& px) {
    size_t n = 0;
    for (TColor c : px) n += ((c >> 16) & 0xFF) != (c & 0xFF) || ((c >> 8) & 0xFF) != (c & 0xFF);
    return n;
  };
  EXPECT_EQ(coloured(without), 0u);
  Press(form->CheckBox1);
  EXPECT_TRUE(form->State.RaysChecked);
  EXPECT_EQ(SendMessageW(form->CheckBox1, BM_GETCHECK, 0, 0), BST_CHECKED);
  UpdateWindow(form->Handle);
  EXPECT_GT(coloured(form->PaintedPixels()), 50u);
  // The profile under them is the same.
  const TViewRect v{0, 0, form->PaintedWidth(), form->PaintedHeight()};
  TRasterCanvas expected(v.FViewWidth, v.FViewHeight, without[0]);
  TDrawList list;
  BuildDrawList(list.Head(), form->State.FSelSystem, v);
  PaintDrawList(expected, list.Head(), v);
  PaintRayPaths(expected, BuildRayPaths(form->State.FSelSystem, v), v);
  EXPECT_TRUE(expected.Pixels() == form->PaintedPixels());
  Press(form->CheckBox1);
  EXPECT_FALSE(form->State.RaysChecked);
  UpdateWindow(form->Handle);
  EXPECT_TRUE(form->PaintedPixels() == without);
}

TEST_F(Window, TheCatalogFolderIsRememberedForTheUserAndForgotten) {
  const std::string glass = Win(dir / "glass");
  fs::create_directories(FsPath(glass));
  Put(glass + "\\MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  Put(work + "/Lens.zmx", Design("L"));
  RunSettings.IgnoreNoMaterial = true;
  Start();
  Click("Lens.zmx");
  form->UseCatalogFolder(glass, true);
  EXPECT_EQ(form->State.FGlassCatDir, glass + "\\");
  EXPECT_EQ(TRegistrySettings().Value(kCatalogSetting), glass + "\\");
  EXPECT_EQ(TextOf(form->Label2), "L");  // the chosen file read again with them
  // The next start takes it again; back to the found ones forgets it, key and all.
  form.reset();
  ResetProcessState();
  RunSettings.IgnoreNoMaterial = true;
  Start();
  EXPECT_EQ(form->State.FGlassCatDir, glass + "\\");
  form->UseFoundCatalogs();
  EXPECT_EQ(form->State.FGlassCatDir, WorkFolder() + "\\");
  EXPECT_EQ(TRegistrySettings().Value(kCatalogSetting), "");
  // With nothing else remembered, no key of ours is left behind.
  for (const char* other : {kRecentSetting, kModelFolderSetting, kToleranceSetting}) TRegistrySettings().SetValue(other, "");
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  if (key) RegCloseKey(key);
  // -g on the command line wins, and is not remembered.
  form.reset();
  ResetProcessState();
  RunSettings.IgnoreNoMaterial = true;
  Start(glass);
  EXPECT_EQ(form->State.Label5, "Загружен(ы) каталог(и) всего на 3 материалов");
  EXPECT_EQ(TRegistrySettings().Value(kCatalogSetting), "");
}

TEST_F(Window, TabGoesThroughTheControlsInTheirOrderAndEnterPressesTheFocusedButton) {
  Put(work + "/Lens.zmx", Design("L"));
  StartInWork();
  Click("Lens.zmx");
  std::vector<HWND> order;
  HWND c = form->DriveComboBox1;
  for (int i = 0; i < 14 && c; ++i) {
    order.push_back(c);
    c = GetNextDlgTabItem(form->Handle, c, FALSE);
    if (c == form->DriveComboBox1) break;
  }
  // Button3 ("Открыть") is disabled and ComboBox1 hidden: Tab passes them.
  // Button6 (the remedy) is disabled too: the lens is not refused.
  EXPECT_EQ(order, (std::vector<HWND>{form->DriveComboBox1, form->DirectoryListBox1, form->FileListBox1,
                                      form->FilterComboBox1, form->Button1, form->Button2, form->Button4,
                                      form->Button5, form->Edit1, form->CheckBox1}));
  // Enter on "Для VESTRA" opens its dialog.
  SetFocus(form->Button2);
  AnswerSave("");
  MSG enter{form->Button2, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_TRUE(form->PreTranslate(enter));
  EXPECT_GT(gAnswered, 0);
}

TEST_F(Window, OutOfMemoryInAHandlerEndsInAMessageAndTheWindowGoesOn) {
  Put(work + "/Lens.zmx", Design("L"));
  Put(work + "/Other.zmx", Design("O"));
  StartInWork();
  fake.outOfMemory = {"ReadWholeFile"};
  fake.outOfMemoryOn = "Lens.zmx";
  Click("Lens.zmx");
  EXPECT_EQ(TextOf(form->Label2).rfind("Ошибка: ", 0), 0u) << TextOf(form->Label2);
  EXPECT_EQ(form->State.FSelSystem, nullptr);
  EXPECT_FALSE(IsWindowEnabled(form->Button2));
  fake.outOfMemory.clear();
  Click("Other.zmx");
  EXPECT_EQ(TextOf(form->Label2), "O");
  EXPECT_TRUE(IsWindowEnabled(form->Button2));
}

TEST_F(Window, ALongRefusalIsElidedInItsPlaceAndWholeInItsTooltip) {
  Put(work + "/Asphere.zmx", ReadBytes(test::DataPath("Asphere.zmx")));
  StartInWork();
  Click("Asphere.zmx");
  EXPECT_EQ(form->State.Label2, "Ошибка: Встретилась поверхность нестандартного типа");
  // The bold line is too short for it: cut by the control, whole in its tooltip.
  EXPECT_EQ(form->TooltipOf(form->Label2), "Ошибка: Встретилась поверхность нестандартного типа");
  // The notes' place wraps the reason whole.
  EXPECT_EQ(form->TooltipOf(form->Label3), "");
  EXPECT_EQ(TextOf(form->Label3).find("Дизайн 1 «Aspheric singlet», строка 8"), 0u);
  // Squeezed to one line's height, it ends in an ellipsis and the tooltip has it all.
  SetWindowPos(form->Label3, nullptr, 0, 0, 257, 14, SWP_NOMOVE | SWP_NOZORDER);
  form->ComboBox1Change();
  Click("Asphere.zmx");
  const std::string shown = TextOf(form->Label3);
  EXPECT_EQ(shown.substr(shown.size() - 3), "…");
  EXPECT_EQ(form->TooltipOf(form->Label3), form->State.Label3);
}

// The refused asphere drawn with its face apart, and written with one
// click: the tolerance the refusal names set, remembered for the user, the
// file read again and the design saved; the control keeps the tolerance in
// force when what is typed is none.
TEST_F(Window, TheRemedyOfARefusedAsphereSetsTheToleranceAndSavesTheDesign) {
  Put(work + "/Asphere.zmx", ReadBytes(test::DataPath("Asphere.zmx")));
  StartInWork();
  const std::string out = Win(dir / "out");
  fs::create_directories(FsPath(out));
  EXPECT_EQ(TextOf(form->Edit1), "");
  Click("Asphere.zmx");
  EXPECT_TRUE(IsWindowEnabled(form->Button6));
  EXPECT_EQ(TextOf(form->Button6), "За&писать коникой");
  EXPECT_EQ(form->State.Label3.find("--"), std::string::npos);
  InvalidateRect(form->Handle, nullptr, TRUE);
  UpdateWindow(form->Handle);
  int marked = 0;
  for (TColor c : form->PaintedPixels()) marked += c == kMarkedColour;
  EXPECT_GT(marked, 20);  // the refusing face in red dashes
  auto seen = std::make_shared<TSaveSeen>();
  AnswerSave(out + "\\Asphere.LNZ", seen);
  Press(form->Button6);
  EXPECT_EQ(seen->name, "Asphere");
  EXPECT_TRUE(fs::is_regular_file(FsPath(out + "\\Asphere.LNZ")));
  EXPECT_EQ(form->State.Label4, "Модель успешно сохранена");
  EXPECT_EQ(TextOf(form->Edit1), "0.00086");
  EXPECT_EQ(TRegistrySettings().Value(kToleranceSetting), "0.00086");
  EXPECT_EQ(TextOf(form->Label2), "Aspheric singlet");
  EXPECT_FALSE(IsWindowEnabled(form->Button6));
  SetWindowTextW(form->Edit1, L"abc");
  form->Edit1Exit();
  EXPECT_EQ(TextOf(form->Edit1), "0.00086");
  EXPECT_EQ(form->State.Label4.rfind("Допуск асферик: число миллиметров", 0), 0u) << form->State.Label4;
  // Enter in the control confirms it.
  SetFocus(form->Edit1);
  SetWindowTextW(form->Edit1, L"");
  MSG enter{form->Edit1, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_TRUE(form->PreTranslate(enter));
  EXPECT_EQ(RunSettings.AsphereTolerance, -1);
  EXPECT_EQ(form->State.FSelSystem, nullptr);
}

// Ctrl+S saves the chosen system, F5 reads the folder again, F1 shows the
// window's manual, Ctrl+Q closes; the buttons' letters are underlined.
TEST_F(Window, TheKeysOfTheWindowAndTheButtonsLetters) {
  Put(work + "/Lens.zmx", Design("L"));
  StartInWork();
  Click("Lens.zmx");
  EXPECT_EQ(TextOf(form->Button1), "&Закрыть");
  EXPECT_EQ(TextOf(form->Button2), "&Для VESTRA");
  EXPECT_EQ(TextOf(form->Button5), "&Каталоги");
  EXPECT_EQ(TextOf(form->Label6), "Допуск &асферик:");
  auto key = [&](WPARAM vk, bool ctrl) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG m{form->FileListBox1, WM_KEYDOWN, vk, 0, 0, {}};
    const bool handled = form->PreTranslate(m);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    return handled;
  };
  auto seen = std::make_shared<TSaveSeen>();
  AnswerSave("", seen);
  EXPECT_TRUE(key('S', true));
  EXPECT_EQ(seen->name, "Lens");  // the save dialog of the chosen system
  Put(work + "/New.zmx", Design("N"));
  EXPECT_EQ(form->FileItems().size(), 1u);
  EXPECT_TRUE(key(VK_F5, false));
  EXPECT_EQ(form->FileItems().size(), 2u);
  EXPECT_EQ(TextOf(form->Label2), "L");  // the chosen file still chosen, read again
  WhenDialog([](HWND d) { PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
  EXPECT_TRUE(key(VK_F1, false));
  EXPECT_NE(form->LastDialogText.find("THE WINDOW\n"), std::string::npos);
  EXPECT_NE(form->LastDialogText.find("Для VESTRA (For VESTRA)\n    Saves the chosen system"), std::string::npos);
  EXPECT_TRUE(key('Q', true));
  MSG m;
  while (form->Handle && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_EQ(form->Handle, nullptr);
}

// Another folder: the right pane no longer shows the lens of the one before;
// every control as it shows, for the screenshots.
TEST_F(Window, AFolderChangeEmptiesTheRightPane) {
  Put(work + "/Lens.zmx", Design("L"));
  fs::create_directories(dir / "other");
  StartInWork();
  Click("Lens.zmx");
  const std::string controls = form->ControlsText();
  EXPECT_NE(controls.find("\nLabel2\t1\tL\n"), std::string::npos) << controls;
  EXPECT_NE(controls.find("\nButton2\t1\t&Для VESTRA\n"), std::string::npos) << controls;
  EXPECT_NE(controls.find("\nComboBox1\t1\t\n"), std::string::npos) << controls;  // hidden: nothing shows
  EXPECT_EQ(std::count(controls.begin(), controls.end(), '\n'), 19);
  ASSERT_TRUE(form->SetDirectory(Win(dir / "other")));
  EXPECT_EQ(form->State.Label1 + form->State.Label2 + form->State.Label3 + form->State.Label4, "");
  EXPECT_EQ(form->State.FDrawList, nullptr);
  EXPECT_FALSE(IsWindowEnabled(form->Button2));
  EXPECT_EQ(TextOf(form->Label2), "");
}

// At 200 % (192 dots per inch, which Wine takes from the user's LogPixels
// when a process starts): the test runs itself again in a process of its
// own with the setting made, and the setting is put back.
TEST_F(Window, ScaleTwoLaysOutAndPaintsInDevicePixels) {
  if (!std::getenv("ZMX_SCALE_TWO")) {
    HKEY desktop = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                              nullptr, &desktop, nullptr),
              ERROR_SUCCESS);
    DWORD old = 0, size = sizeof old, type = 0;
    const bool had = RegQueryValueExW(desktop, L"LogPixels", nullptr, &type, reinterpret_cast<BYTE*>(&old), &size) ==
                     ERROR_SUCCESS;
    const DWORD dpi = 192;
    RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    wchar_t self[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=Window.ScaleTwoLaysOutAndPaintsInDevicePixels";
    SetEnvironmentVariableW(L"ZMX_SCALE_TWO", L"1");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(L"ZMX_SCALE_TWO", nullptr);
    DWORD code = 1;
    if (started) {
      WaitForSingleObject(pi.hProcess, 100000);
      GetExitCodeProcess(pi.hProcess, &code);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
    if (had) RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old), sizeof old);
    else RegDeleteValueW(desktop, L"LogPixels");
    RegCloseKey(desktop);
    ASSERT_TRUE(started);
    EXPECT_EQ(code, 0u) << "the test at 200 % failed (its output is above)";
    return;
  }
  Put(work + "/Lens.zmx", Design("L"));
  StartInWork();
  ASSERT_EQ(form->Dpi(), 192);
  Click("Lens.zmx");
  // The design's client area, twice as many pixels of the screen.
  RECT rc{};
  GetClientRect(form->Handle, &rc);
  EXPECT_EQ(rc.right, 1180);
  EXPECT_EQ(rc.bottom, 786);
  EXPECT_EQ(form->ClientSize().cx, 590);
  EXPECT_EQ(form->View().FViewWidth, 254);
  RECT b{};
  GetWindowRect(form->Button1, &b);
  MapWindowPoints(nullptr, form->Handle, reinterpret_cast<POINT*>(&b), 2);
  EXPECT_EQ(b.left, 2 * 536);
  EXPECT_EQ(b.right - b.left, 2 * 53);
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form->Label4, WM_GETFONT, 0, 0)), sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -22);
  // The profile drawn in device pixels, not a 96-dpi picture stretched:
  // the drawing list built at the view's device size, lines one pixel wide.
  InvalidateRect(form->Handle, nullptr, TRUE);
  UpdateWindow(form->Handle);
  ASSERT_EQ(form->PaintedWidth(), 2 * 254);
  ASSERT_EQ(form->PaintedHeight(), 2 * 168);
  const TViewRect v{0, 0, 2 * 254, 2 * 168};
  TRasterCanvas expected(v.FViewWidth, v.FViewHeight, form->PaintedPixels()[0]);
  TDrawList list;
  BuildDrawList(list.Head(), form->State.FSelSystem, v);
  PaintDrawList(expected, list.Head(), v);
  EXPECT_TRUE(expected.Pixels() == form->PaintedPixels());
}

}  // namespace
}  // namespace zmx

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int code = RUN_ALL_TESTS();
  CoUninitialize();
  return code;
}
