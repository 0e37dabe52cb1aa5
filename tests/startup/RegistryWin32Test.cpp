// Finding ZEMAX through the Windows registry itself, with keys this test
// makes (and removes) under HKEY_CLASSES_ROOT; run under Wine in CI, in a
// prefix of its own. The keys are shared by the processes CTest runs side
// by side, so the cases hold a lock (tests/CMakeLists.txt). Windows only.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "base/SysServices.h"
#include "base/WinText.h"
#include "tests/TestUtil.h"
#include "zmxwrk/Startup.h"

namespace zmx {
namespace {

namespace fs = std::filesystem;

// Keys made for one test and removed with it.
class TestKeys {
 public:
  ~TestKeys() {
    for (const std::wstring& k : made_) RegDeleteTreeW(HKEY_CLASSES_ROOT, k.c_str());
  }
  void Set(const std::string& key, const std::string& value, DWORD type = REG_SZ) {
    const std::wstring k = Widen(key);
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, k.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS)
        << key;
    const std::wstring v = Widen(value);
    if (type == REG_DWORD) {
      DWORD d = 1;
      RegSetValueExW(h, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), sizeof d);
    } else {
      RegSetValueExW(h, nullptr, 0, type, reinterpret_cast<const BYTE*>(v.c_str()), DWORD((v.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(h);
    made_.push_back(Widen(key.substr(0, key.find('\\'))));
  }

 private:
  std::vector<std::wstring> made_;
};

std::string Folder(const test::TempDir& dir) { return fs::path(dir.path()).make_preferred().string(); }

TEST(Registry, TheClassCommandUnlessTheExtensionHasItsOwn) {
  test::TempDir dir;
  const std::string zemax = Folder(dir) + "\\ZEMAX.EXE";
  test::WriteBytes(zemax, "MZ");
  fs::create_directory(Folder(dir) + "\\GlassCat");
  TestKeys keys;
  keys.Set(".zmx", "ZmxTest.Document");
  keys.Set("ZmxTest.Document\\Shell\\Open\\Command", "\"" + zemax + "\" \"%1\"");
  EXPECT_EQ(FindZemaxProgram(), zemax);
  TStartFolders f = FindStartFolders("C:\\start\\");
  EXPECT_TRUE(f.zemaxFound);
  EXPECT_EQ(f.glassCatDir, Folder(dir) + "\\GlassCat\\");
  EXPECT_EQ(f.browseDir, Folder(dir) + "\\Samples");
  EXPECT_EQ(DefaultGlassFolder(), Folder(dir) + "\\GlassCat\\");

  // A command of the extension's own wins; unquoted, a blank ends the path.
  keys.Set(".zmx\\Shell\\Open\\Command", "D:\\Other Place\\Z.EXE %1", REG_EXPAND_SZ);
  EXPECT_EQ(FindZemaxProgram(), "D:\\Other");
  EXPECT_FALSE(FindStartFolders("C:\\start\\").zemaxFound);
}

TEST(Registry, ASecondClassAndValuesOfOtherTypes) {
  test::TempDir dir;
  const std::string zemax = Folder(dir) + "\\ZEMAX.EXE";
  test::WriteBytes(zemax, "MZ");
  TestKeys keys;
  keys.Set(".zmx", "ZmxTest.First");
  keys.Set("ZmxTest.First", "ZmxTest.Second");
  keys.Set("ZmxTest.Second\\Shell\\Open\\Command", "\"" + zemax + "\"");
  EXPECT_EQ(FindZemaxProgram(), zemax);
  EXPECT_TRUE(Sys().RegistryKeyExists("HKEY_CLASSES_ROOT", "ZmxTest.Second\\Shell"));
  keys.Set("ZmxTest.Numbers", "", REG_DWORD);
  EXPECT_EQ(Sys().RegistryString("HKEY_CLASSES_ROOT", "ZmxTest.Numbers", ""), "");
  EXPECT_TRUE(Sys().RegistryKeyExists("HKEY_CLASSES_ROOT", "ZmxTest.Numbers"));
  EXPECT_FALSE(Sys().RegistryKeyExists("HKEY_CLASSES_ROOT", "ZmxTest.Missing"));
}

}  // namespace
}  // namespace zmx
