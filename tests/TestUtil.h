// Helpers shared by the tests: temporary folders, file bytes, globals reset.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zmx::test {

namespace fs = std::filesystem;

// A fresh folder removed with its content at the end of the test.
class TempDir {
 public:
  TempDir() {
    // A name no other folder has: create_directory fails on an existing one.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path p = fs::temp_directory_path() / ("zmxtest-" + std::to_string(random() % 1000000000));
      std::error_code ec;
      if (fs::create_directory(p, ec)) {
        path_ = p.string();
        return;
      }
    }
    path_ = (fs::temp_directory_path() / "zmxtest").string();
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Environment variables, as both platforms set them.
inline void SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}
inline void UnsetEnv(const std::string& name) {
#ifdef _WIN32
  _putenv_s(name.c_str(), "");
#else
  unsetenv(name.c_str());
#endif
}

// Sets or removes a variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    const char* old = std::getenv(name_.c_str());
    had_ = old != nullptr;
    if (old) old_ = old;
    if (value) SetEnv(name_, value);
    else UnsetEnv(name_);
  }
  ~ScopedEnv() {
    if (had_) SetEnv(name_, old_);
    else UnsetEnv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

// No one may write the file any more (0444; the read-only attribute on Windows).
inline void MakeReadOnly(const std::string& path) {
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
}

#ifndef _WIN32
// A FIFO (named pipe) no one writes to: opening it to read blocks for good.
inline void MakeFifo(const std::string& path) { mkfifo(path.c_str(), 0644); }

// Ends the test process when a reader blocks longer than this: a hang
// becomes a failure instead of waiting for CTest's timeout.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds = 20) { alarm(seconds); }
  ~HangGuard() { alarm(0); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};
#endif

inline std::string DataPath(const std::string& name) { return std::string(ZMX_TEST_DATA) + "/" + name; }
inline std::string SamplesPath(const std::string& name) { return std::string(ZMX_SAMPLES_DIR) + "/" + name; }
inline std::string SharedPath(const std::string& name) { return std::string(ZMX_SHARED_DIR) + "/" + name; }

// A copy of a fixture in a folder of the test process, removed at its end:
// for a file the code under test may write (a coefficient file given with
// --mmk), so that no fault of it can change the fixture for later tests.
inline std::string FixtureCopy(const std::string& name) {
  static TempDir dir;
  const std::string copy = dir / fs::path(name).filename().string();
  if (!fs::exists(copy)) fs::copy_file(DataPath(name), copy);
  return copy;
}
inline bool HaveShared(const std::string& name) { return fs::exists(SharedPath(name)); }

}  // namespace zmx::test
