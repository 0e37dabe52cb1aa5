// A Wine prefix made by a test: drive C (and others on request) as links in
// dosdevices/, registry files written from a few keys, and WINEPREFIX
// pointing at it until the end of the test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/TestUtil.h"

namespace zmx::test {

class WinePrefixDir {
 public:
  WinePrefixDir() {
    fs::create_directories(dir_ / "dosdevices");
    AddDrive('c');
    const char* old = std::getenv("WINEPREFIX");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("WINEPREFIX", dir_.path().c_str(), 1);
  }
  ~WinePrefixDir() {
    if (hadOld_) setenv("WINEPREFIX", old_.c_str(), 1);
    else unsetenv("WINEPREFIX");
  }
  WinePrefixDir(const WinePrefixDir&) = delete;
  WinePrefixDir& operator=(const WinePrefixDir&) = delete;

  // drive_X/ and the link dosdevices/X: to it.
  void AddDrive(char letter) {
    std::string drive = std::string("drive_") + letter;
    fs::create_directories(dir_ / drive);
    fs::create_directory_symlink("../" + drive, dir_ / (std::string("dosdevices/") + letter + ":"));
  }
  // A path inside drive X (forward slashes), created with its folders.
  std::string File(char letter, const std::string& rel, const std::string& bytes = "MZ") {
    std::string p = Path(letter, rel);
    fs::create_directories(fs::path(p).parent_path());
    WriteBytes(p, bytes);
    return p;
  }
  std::string Folder(char letter, const std::string& rel) {
    std::string p = Path(letter, rel);
    fs::create_directories(p);
    return p;
  }
  std::string Path(char letter, const std::string& rel) const {
    return fs::canonical(dir_.path()).string() + "/drive_" + letter + "/" + rel;
  }
  // The registry files: body is what follows the header, keys as Wine writes
  // them ("[Software\\\\Classes\\\\.zmx] 1\n@=\"...\"\n").
  void System(const std::string& body) { WriteBytes(dir_ / "system.reg", "WINE REGISTRY Version 2\n\n" + body); }
  void User(const std::string& body) { WriteBytes(dir_ / "user.reg", "WINE REGISTRY Version 2\n\n" + body); }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool hadOld_ = false;
  std::string old_;
};

}  // namespace zmx::test
