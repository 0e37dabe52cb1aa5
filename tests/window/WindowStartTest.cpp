// The window's start-up and its dealings with the world outside it, apart
// from any renderer: the start question's condition, the catalog folder
// chosen, remembered and given on the command line, the coefficient file's
// place, the browse folder, and what a double click runs. Both platforms:
// ZEMAX is faked in a Wine prefix on Linux and in the registry on Windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/window/BrowseLists.h"
#include "app/window/WindowStart.h"
#include "app/window/WindowTexts.h"
#include "base/FakeServices.h"
#include "base/FsPath.h"
#include "base/PathUtil.h"
#include "base/RunSettings.h"
#include "tests/TestUtil.h"
#include "zmxwrk/State.h"
#include "zmxwrk/materials/Material.h"
#ifdef _WIN32
#include <windows.h>

#include "base/WinText.h"
#else
#include "tests/WinePrefix.h"
#endif

namespace zmx {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// Files by their UTF-8 names (the C library's narrow names are the ANSI
// code page's on Windows).
void Put(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the bytes as given, with no line-end translation on Windows. The folder must
  // already exist: opening a stream creates the file, not its folders.
  std::ofstream f(FsPath(path), std::ios::binary | std::ios::trunc);
  f << bytes;
}

// path with the separator the window appends to it.
std::string WithSep(const std::string& path) {
  // A backslash anywhere in path decides the separator: "C:\glass" becomes "C:\glass\",
  // "/tmp/glass" becomes "/tmp/glass/". Nothing checks for a separator already at the end, so
  // callers pass a bare folder.
  return path + (path.find('\\') != std::string::npos ? '\\' : '/');
}

#ifdef _WIN32
// ZEMAX registered in HKEY_CLASSES_ROOT, removed with the object.
class FakeZemax {
 public:
  explicit FakeZemax(const std::string& folder) : program_(folder + "\\ZEMAX.EXE") {
    WriteBytes(program_, "MZ");
    Set(".zmx", "ZmxStartTest.Document");
    // Both the program and "%1" are quoted, as a registered open command needs when paths hold
    // spaces. The extension's default value above names the class this key belongs to.
    Set("ZmxStartTest.Document\\Shell\\Open\\Command", "\"" + program_ + "\" \"%1\"");
  }
  // RegDeleteTreeW takes the subkeys too, so Shell\Open\Command goes with its class.
  ~FakeZemax() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".zmx");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"ZmxStartTest.Document");
  }
  const std::string& Program() const { return program_; }

 private:
  // Writes the key's default value, creating missing parent keys on the way. A failed ASSERT_EQ
  // returns from this function alone; the constructor goes on.
  static void Set(const std::string& key, const std::string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, Widen(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    const std::wstring v = Widen(value);
    // The size is in bytes and counts the closing null: a value of 2 characters is (2 + 1) * 2 = 6
    // bytes. The null value name means the key's default value.
    RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), DWORD((v.size() + 1) * 2));
    RegCloseKey(h);
  }
  std::string program_;
};
#endif

// Gives each test its own temporary tree with the work folder as the current one, replaced
// platform services, empty settings and an untouched window state. The current folder and
// RunSettings belong to the whole process, so SetUp and TearDown both put them in order.
class Start : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    cwd_ = fs::current_path();
    fs::create_directories(work);
    fs::current_path(work);
    fs::create_directories(dir / "app");
    WriteBytes(dir / "app/zmx2vestra.exe", "MZ");
    // The program's folder, app, differs from the current folder, work, so a mix-up of the two
    // shows in the expected paths.
    fake.executablePath = dir / "app/zmx2vestra.exe";
  }
  void TearDown() override {
    // Leave the temporary tree before the members are destroyed: Windows does not delete a folder
    // that is a process's current one.
    fs::current_path(cwd_);
    ResetProcessState();
  }
  // The start folder as the window reads it (the platform's own spelling).
  std::string StartFolder() const { return WithSep(PlatformServices().CurrentFolder()); }

  // The order of the members matters: work is built from dir, and scoped refers to fake, so it
  // must be made after it and destroyed before it.
  test::TempDir dir;
  std::string work = dir / "work";
  FakeServices fake;
  ScopedServices scoped{fake};
  TMemorySettings settings;
  TWindowState st;
  fs::path cwd_;
};

// Each row runs Begin, Decide and LoadCatalogs on a fresh state. The catalog folder comes from the
// option first, then from the remembered setting if that is an existing folder, and otherwise from
// the start folder; Begin returns true only in that last case, and not when IgnoreNoMaterial is
// set.
TEST_F(Start, WithoutZemaxTheQuestionIsAskedOnlyWhenNothingElseGivesCatalogs) {
  const std::string chosen = dir / "chosen";
  // Only this folder is made. The "other" folder of the last row never exists, which shows that
  // the option is taken as given while a remembered folder is checked.
  fs::create_directories(chosen);
  struct Case {
    const char* what;
    bool ignore;
    std::string option, remembered;
    bool ask;
    std::string catalogs;  // "" for the start folder
  } cases[] = {
      {"nothing of the user's", false, "", "", true, ""},
      {"/IGNORE_NO_MATHERIAL", true, "", "", false, ""},
      {"-g", false, chosen, "", false, WithSep(chosen)},
      {"a remembered folder", false, "", WithSep(chosen), false, WithSep(chosen)},
      {"a remembered folder that is gone", false, "", dir / "gone/", true, ""},
      {"a remembered file, not a folder", false, "", fake.executablePath, true, ""},
      {"-g wins over the remembered", false, dir / "other", WithSep(chosen), false, WithSep(dir / "other")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Decide leaves IgnoreNoMaterial true, and without this reset the next row would begin with it
    // and not ask.
    ResetProcessState();
    RunSettings.IgnoreNoMaterial = c.ignore;
    settings.values.clear();
    // For an empty string the key stays absent, as on a first run, rather than present with an
    // empty value.
    if (!c.remembered.empty()) settings.values[kCatalogSetting] = c.remembered;
    TWindowState s;
    TWindowStart start(s, settings, c.option);
    EXPECT_EQ(start.Begin(), c.ask);
    EXPECT_FALSE(start.Found().zemaxFound);
    EXPECT_EQ(s.FStartDir, StartFolder());
    start.Decide();
    // Going on without ZEMAX: glasses no catalog holds are ignored.
    EXPECT_TRUE(RunSettings.IgnoreNoMaterial);
    EXPECT_EQ(s.ZemaxProgram, "");
    // The browse folder has no closing separator, unlike FStartDir.
    EXPECT_EQ(start.BrowseFolder(), PlatformServices().CurrentFolder());
    start.LoadCatalogs();
    EXPECT_EQ(s.FGlassCatDir, c.catalogs.empty() ? StartFolder() : c.catalogs);
  }
}

TEST_F(Start, TheChosenCatalogFolderIsRememberedAndForgotten) {
  const std::string glass = dir / "glass";
  fs::create_directories(glass);
  WriteBytes(glass + "/MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  // With this set Begin does not ask, although there is neither ZEMAX nor a catalog folder.
  RunSettings.IgnoreNoMaterial = true;
  TWindowStart start(st, settings, "");
  EXPECT_FALSE(start.Begin());
  start.Decide();
  start.LoadCatalogs();
  EXPECT_EQ(st.Label5, "Каталоги материалов не загружены. Только модельные.");
  // For this run only: loaded, not remembered.
  start.UseCatalogFolder(glass, false);
  // The folder was passed without a separator and is kept with one.
  EXPECT_EQ(st.FGlassCatDir, WithSep(glass));
  EXPECT_EQ(st.Label5, "Загружен(ы) каталог(и) всего на 3 материалов");
  EXPECT_TRUE(settings.values.empty());
  // Chosen in the dialog: remembered with its separator.
  start.UseCatalogFolder(glass, true);
  EXPECT_EQ(settings.Value(kCatalogSetting), WithSep(glass));
  EXPECT_EQ(start.ChosenCatalogs(), WithSep(glass));
  // A catalog file chosen in the chooser, which shows them: its folder.
  start.UseFoundCatalogs();
  start.UseCatalogFolder(WithSep(glass) + "MINI.AGF", true);  // as the platform's dialog gives it
  EXPECT_EQ(st.FGlassCatDir, WithSep(glass));
  EXPECT_EQ(settings.Value(kCatalogSetting), WithSep(glass));
  // Back to the folder found at start: forgotten, the start folder's catalogs.
  start.UseFoundCatalogs();
  EXPECT_TRUE(settings.values.empty());
  EXPECT_EQ(st.FGlassCatDir, StartFolder());
  EXPECT_EQ(st.Label5, "Каталоги материалов не загружены. Только модельные.");
}

TEST_F(Start, WithZemaxNoQuestionItsSamplesAreBrowsedAndItsProgramRunsOnADoubleClick) {
#ifdef _WIN32
  // Native backslashes throughout, since the paths are later compared as plain strings.
  const std::string folder = fs::path(dir / "Zemax").make_preferred().string();
  fs::create_directories(folder + "\\GlassCat");
  WriteBytes(folder + "\\GlassCat\\MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  // Must live to the end of the test: its destructor removes the registration.
  FakeZemax zemax(folder);
  const std::string program = zemax.Program(), glass = folder + "\\GlassCat\\", samples = folder + "\\Samples";
#else
  test::WinePrefixDir wine;
  // Wine's registry text doubles backslashes and escapes quotes inside values, and the raw string
  // passes them on untouched. The last value reads as "C:\Zemax\zemax.exe" "%1".
  wine.System(R"([Software\\Classes\\.zmx] 1
@="Zemax.Doc"
[Software\\Classes\\Zemax.Doc\\Shell\\Open\\Command] 1
@="\"C:\\Zemax\\zemax.exe\" \"%1\""
)");
  wine.File('c', "Zemax/zemax.exe");
  const std::string program = "C:\\Zemax\\zemax.exe", glass = wine.Folder('c', "Zemax/Glasscat") + "/";
  // Just the name: the folder must not exist until the first BrowseFolder check is done. Unlike
  // program, which is a Windows path, glass and samples are paths of the host.
  const std::string samples = wine.Path('c', "Zemax/Samples");
  WriteBytes(glass + "MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
#endif
  TWindowStart start(st, settings, "");
  EXPECT_FALSE(start.Begin());
  start.Decide();
  EXPECT_FALSE(RunSettings.IgnoreNoMaterial);
  EXPECT_EQ(st.ZemaxProgram, program);
  // No Samples folder: the nearest folder above it, ZEMAX's own.
  EXPECT_EQ(start.BrowseFolder(), std::string(FolderOf(samples)).substr(0, FolderOf(samples).size() - 1));
  fs::create_directories(samples);
  // The same object now gives the new folder, so the disk is looked at on each call.
  EXPECT_EQ(start.BrowseFolder(), samples);
  start.LoadCatalogs();
  EXPECT_EQ(st.FGlassCatDir, glass);
  EXPECT_EQ(st.Label5, "Загружен(ы) каталог(и) всего на 3 материалов");

  // A double click runs ZEMAX on the file, through Wine on Linux.
  std::vector<std::vector<std::string>> started;
  bool starts = true;
  // The callbacks go by position: start a command, tell whether this very program is what the
  // system opens the file with, have the desktop open it. The last two have the same signature, so
  // swapping them would still compile.
  TOpener opener{[&](const std::vector<std::string>& c) {
                   started.push_back(c);
                   return starts;
                 },
                 [](const std::string&) -> bool {
                   ADD_FAILURE() << "the desktop is not asked while ZEMAX is there";
                   return true;
                 },
                 [](const std::string&) -> bool {
                   ADD_FAILURE() << "ZEMAX opens it";
                   return true;
                 }};
  const std::string lens = samples + (samples.find('\\') != std::string::npos ? "\\L.zmx" : "/L.zmx");
  OpenLensFile(st, lens, opener);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], Sys().WindowsProgramCommand(program, lens));
  // Counted from the end because the file is last and the program just before it, whether or not
  // wine precedes them.
  EXPECT_EQ(started[0][started[0].size() - 2], program);
  EXPECT_EQ(st.Label4, "");
  starts = false;
  OpenLensFile(st, lens, opener);
  // It says so, naming what it ran (through Wine on Linux), not the file.
  std::string command;
  // Joins all arguments but the last, the file: {"wine", "C:\Zemax\zemax.exe", file} gives "wine
  // C:\Zemax\zemax.exe".
  for (size_t i = 0; i + 1 < started[1].size(); ++i) command += (i ? " " : "") + started[1][i];
  EXPECT_EQ(st.Label4, "ZEMAX не запустился: не удалось выполнить " + command);
  EXPECT_NE(command.find(program), std::string::npos);
  EXPECT_EQ(command.find("L.zmx"), std::string::npos);
  starts = true;
  // A start that succeeds clears the message of the failed one.
  OpenLensFile(st, lens, opener);
  EXPECT_EQ(st.Label4, "");
  // No file chosen: nothing runs.
  st.Label4.clear();
  OpenLensFile(st, "", opener);
  EXPECT_EQ(started.size(), 3u);
  EXPECT_EQ(st.Label4, "");
}

TEST_F(Start, WithoutZemaxADoubleClickGoesToTheDesktopButNeverToThisProgram) {
  RunSettings.IgnoreNoMaterial = true;
  TWindowStart start(st, settings, "");
  start.Begin();
  start.Decide();
  struct Case {
    // here: the system opens the file with this program itself. opens: what the desktop's attempt
    // returns. In the first row opens is true yet opened stays 0, because handing the file over
    // would only bring it back to this program.
    bool here, opens;
    std::string label4;
    int opened;
  } cases[] = {
      {true, true, "ZEMAX не найден, а файлы ZEMAX открывает эта же программа: открыть нечем", 0},
      {false, true, "ZEMAX не найден: файл открыт программой, назначенной ему в системе", 1},
      {false, false, "Не удалось открыть L.zmx", 1},
  };
  for (const Case& c : cases) {
    st.Label4.clear();
    int opened = 0;
    OpenLensFile(st, "L.zmx",
                 {[](const std::vector<std::string>&) -> bool {
                    ADD_FAILURE() << "no ZEMAX to start";
                    return false;
                  },
                  [&](const std::string&) { return c.here; },
                  [&](const std::string& f) {
                    EXPECT_EQ(f, "L.zmx");
                    ++opened;
                    return c.opens;
                  }});
    EXPECT_EQ(st.Label4, c.label4);
    EXPECT_EQ(opened, c.opened);
  }
}

TEST_F(Start, TheCoefficientFileIsBesideAPortableProgramAndInTheDataFolderOfAnInstalledOne) {
  const std::string data = dir / "data";
#ifdef _WIN32
  test::ScopedEnv appdata("APPDATA", data.c_str());
  const std::string dataFile = data + "\\zmx2vestra\\";
#else
  test::ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
  const std::string dataFile = data + "/zmx2vestra/";
#endif
  const std::string local = dir / "local";
  // Set on both platforms, so the rows for installed programs are checked on Linux too.
  test::ScopedEnv localAppData("LOCALAPPDATA", local.c_str());
  test::ScopedEnv programFiles("ProgramFiles", (dir / "pf").c_str());
  struct Case {
    const char* what;
    std::string exe;
    bool beside;
  } cases[] = {
      {"a folder of the user's", dir / "app/zmx2vestra.exe", true},
      {"a bin folder", dir / "usr/bin/zmx2vestra.exe", false},
      {"a per-user install", local + "/Programs/zmx2vestra/zmx2vestra.exe", false},
      {"a folder of LOCALAPPDATA other than Programs", local + "/Tools/zmx2vestra.exe", true},
      {"Program Files", dir / "pf/zmx2vestra/zmx2vestra.exe", false},
      {"a folder whose name only begins like Program Files", dir / "pfx/zmx2vestra.exe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(fs::path(c.exe).parent_path());
    WriteBytes(c.exe, "MZ");
    fake.executablePath = c.exe;
    const std::string path = WindowCoefficientPath();
    // Beside the program, the 4 characters of ".exe" give way to ".MMK": app/zmx2vestra.exe
    // becomes app/zmx2vestra.MMK.
    EXPECT_EQ(path, c.beside ? c.exe.substr(0, c.exe.size() - 4) + ".MMK" : dataFile + "zmx2vestra.MMK");
  }
  // Decide makes the data folder the file goes into.
  fake.executablePath = cases[1].exe;
  TWindowStart start(st, settings, "");
  RunSettings.IgnoreNoMaterial = true;
  start.Begin();
  start.Decide();
  EXPECT_EQ(start.Coefficients(), dataFile + "zmx2vestra.MMK");
  EXPECT_TRUE(fs::is_directory(data + "/zmx2vestra"));
}

TEST(Browse, TheNearestFolderThatExists) {
  test::TempDir dir;
  fs::create_directories(dir / "a/b");
  const std::string root = dir.path();
  struct Case {
    std::string folder, nearest;
  } cases[] = {
      {dir / "a/b", dir / "a/b"},
      {dir / "a/b/", dir / "a/b"},
      {dir / "a/b/c/d", dir / "a/b"},
      {dir / "a/x", dir / "a"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestFolder(c.folder), c.nearest) << c.folder;
#ifdef _WIN32
  // A root keeps its separator: "C:" alone would mean the current folder of that drive.
  EXPECT_EQ(NearestFolder("C:\\"), "C:\\");
  EXPECT_EQ(NearestFolder("C:\\no such folder here\\x"), "C:\\");
#else
  EXPECT_EQ(NearestFolder("/"), "/");
  EXPECT_EQ(NearestFolder("/no such folder here/x"), "/");
#endif
}

TEST(Browse, MasksFiltersAndTheListsOfAFolder) {
  struct Case {
    std::string name, mask;
    bool matches;
  } cases[] = {
      {"Lens.zmx", "*.zmx", true},     {"LENS.ZMX", "*.zmx", true},      {"Lens.zmf", "*.zmx", false},
      {"Lens.zmf", "*.zmx;*.zmf", true}, {"Lens.zar", "*.zmx; *.zar", true}, {"README", "*.*", true},
      {"Lens.zmx", "", false},          {"Lens.zmx.bak", "*.zmx", false},
  };
  // Case is ignored, spaces after a semicolon are allowed, the whole name must match, "*.*" takes
  // a name without a dot, and an empty mask matches nothing.
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;

  // The pieces between the bars pair up as description and mask. The fifth, "odd", has no mask and
  // is dropped, leaving two items.
  const std::vector<TFilterItem> f = ParseFilter("A (*.a)|*.a|Б|*.b;*.c|odd");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[1].description, "Б");
  EXPECT_EQ(f[1].mask, "*.b;*.c");
  EXPECT_TRUE(ParseFilter("").empty());

  test::TempDir dir;
  MakeFolders(dir / "Линзы/sub");
  MakeFolders(dir / "Линзы/.hidden");
  Put(dir / "Линзы/b.zmx", "x");
  // Written after b.zmx but expected before it: the list is sorted, not in order of creation.
  Put(dir / "Линзы/A.ZMX", "x");
  Put(dir / "Линзы/c.zmf", "x");
  Put(dir / "Линзы/.d.zmx", "x");
#ifdef _WIN32
  // Hidden on Windows by its attribute, whatever its name.
  MakeFolders(dir / "Линзы/zz hidden");
  SetFileAttributesW(Widen(dir / "Линзы/zz hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW(Widen(dir / "Линзы/.hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW(Widen(dir / "Линзы/.d.zmx").c_str(), FILE_ATTRIBUTE_HIDDEN);
#endif
  EXPECT_EQ(ListedFiles(dir / "Линзы", "*.zmx"), (std::vector<std::string>{"A.ZMX", "b.zmx"}));
  EXPECT_EQ(ListedFiles(dir / "Линзы", "*.zmx;*.zmf"), (std::vector<std::string>{"A.ZMX", "b.zmx", "c.zmf"}));
  EXPECT_TRUE(ListedFiles("", "*.*").empty());

  // The folder list: from the root down, then the subfolders.
  const std::string folder = dir / "Линзы";
  const std::vector<TFolderItem> items = FolderListItems(folder);
  // The depth of the temporary folder varies, so the checks count from the end: the one visible
  // subfolder is last and the folder itself just before it.
  ASSERT_GE(items.size(), 3u);
  EXPECT_TRUE(items.front().open);
  EXPECT_EQ(items.front().depth, 0);
  const TFolderItem& current = items[items.size() - 2];
  EXPECT_EQ(current.name, "Линзы");
  EXPECT_TRUE(current.open);
  const TFolderItem& sub = items.back();
  EXPECT_EQ(sub.name, "sub");
  EXPECT_FALSE(sub.open);
  EXPECT_EQ(sub.depth, current.depth + 1);
  EXPECT_EQ(sub.path, WithSep(current.path) + "sub");
  // Compared as paths, since the separators may be spelled differently on Windows.
  EXPECT_EQ(fs::path(FsPath(current.path)), fs::path(FsPath(folder)));
  // Each level's path is the one above it and its name.
  for (size_t i = 1; i + 1 < items.size(); ++i) {
    EXPECT_EQ(items[i].depth, int(i));
    // The root already ends in a separator, so the first level is appended directly: "/" and "tmp"
    // give "/tmp", and the next level adds its own separator.
    EXPECT_EQ(items[i].path, (i == 1 ? items[0].path : WithSep(items[i - 1].path)) + items[i].name);
  }
}

TEST(Browse, TheFolderListOfWindowsPaths) {
  // Only the chain: no subfolder of these exists.
  struct Case {
    std::string folder;
    std::vector<std::string> paths;
  } cases[] = {
      {"Q:\\", {"Q:\\"}},
      {"Q:\\A\\Б", {"Q:\\", "Q:\\A", "Q:\\A\\Б"}},
      {"\\\\server\\share\\x", {"\\\\server\\share\\", "\\\\server\\share\\x"}},
      {"/", {"/"}},
      {"/a/b", {"/", "/a", "/a/b"}},
  };
  FakeServices fake;
  // Every folder asked for below is made unreadable, so that real subfolders, such as those of
  // "/", do not join the chain.
  fake.unreadableFolders = {"Q:\\", "Q:\\A\\Б", "\\\\server\\share\\x", "/", "/a/b"};
  ScopedServices scoped(fake);
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    // A network share is one root: \\server\share\x gives two levels, not three.
    for (const TFolderItem& i : FolderListItems(c.folder)) paths.push_back(i.path);
    EXPECT_EQ(paths, c.paths) << c.folder;
  }
}

}  // namespace
}  // namespace zmx
