// Helpers shared by the tests: temporary folders, file bytes, globals reset.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zmx::test {

namespace fs = std::filesystem;

// A fresh folder removed with its content at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zmxtest-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    path_ = made ? made : tmpl;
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

inline std::string DataPath(const std::string& name) { return std::string(ZMX_TEST_DATA) + "/" + name; }
inline std::string SamplesPath(const std::string& name) { return std::string(ZMX_SAMPLES_DIR) + "/" + name; }
inline std::string SharedPath(const std::string& name) { return std::string(ZMX_SHARED_DIR) + "/" + name; }
inline bool HaveShared(const std::string& name) { return fs::exists(SharedPath(name)); }

}  // namespace zmx::test
