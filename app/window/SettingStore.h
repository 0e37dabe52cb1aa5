// Where the window keeps what it remembers between runs: QSettings on
// Linux, values of HKEY_CURRENT_USER\\Software\\zmx2vestra on Windows, a map
// in memory for the tests. Values are UTF-8 text.
#pragma once

#include <map>
#include <string>

namespace zmx {

class TSettingStore {
 public:
  virtual ~TSettingStore() = default;
  // The value of name; empty when none is kept.
  virtual std::string Value(const std::string& name) = 0;
  // Keeps value under name; an empty value forgets name.
  virtual void SetValue(const std::string& name, const std::string& value) = 0;
};

// A store in memory (tests, and a window that may remember nothing).
class TMemorySettings final : public TSettingStore {
 public:
  std::map<std::string, std::string> values;
  std::string Value(const std::string& name) override;
  void SetValue(const std::string& name, const std::string& value) override;
};

// The names the window keeps its values under.
inline constexpr const char* kCatalogSetting = "catalogFolder";          // the catalog folder chosen
inline constexpr const char* kModelFolderSetting = "allFilesFolder";     // where the last all-files run wrote
inline constexpr const char* kRecentSetting = "recentFolders";           // lens folders, latest first, one a line
inline constexpr const char* kToleranceSetting = "asphereTolerance";     // millimetres, as typed

}  // namespace zmx
