// What the window decides at start-up and about the world outside it, for
// every renderer alike: the start folder, ZEMAX and its folders, the catalog
// folder (named with -g, chosen and remembered, or ZEMAX's own), whether the
// start question is asked, where the coefficient file is kept, and what a
// double click on a lens file runs. The platform is reached through two
// small interfaces, so that the decisions are tested with plain fakes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/window/WindowState.h"
#include "zmxwrk/Startup.h"

namespace zmx {

// Where the window keeps what it remembers between runs: QSettings on
// Linux, values of HKEY_CURRENT_USER\Software\zmx2vestra on Windows.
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

// The name the chosen catalog folder is kept under.
inline constexpr const char* kCatalogSetting = "catalogFolder";

// How the platform opens a file with another program.
struct TOpener {
  // Starts command (a program and its arguments) without waiting; false
  // when it could not be started.
  std::function<bool(const std::vector<std::string>& command)> start;
  // Whether the desktop's program for file is this very program, or no
  // program is there to open it.
  std::function<bool(const std::string& file)> opensHere;
  // Hands file to the desktop's program.
  std::function<bool(const std::string& file)> open;
};

class TWindowStart {
 public:
  // catalogOption: the folder named with -g, which wins over the one
  // remembered and the one found.
  TWindowStart(TWindowState& state, TSettingStore& settings, std::string catalogOption);

  // The first half of FormShow: the start folder, the catalog folder chosen
  // earlier (while it is a folder), ZEMAX and its folders. True when the
  // start question is to be asked: no ZEMAX, no /IGNORE_NO_MATHERIAL and no
  // catalog folder of the user's, whose catalogs are there to be used.
  bool Begin();
  // The second half, when the question was answered "Нет" or not asked:
  // without ZEMAX glasses no catalog holds are ignored from now on; the
  // program found is what a double click runs; the coefficient file's place
  // is decided (its folder made). The form shows BrowseFolder, then calls
  // LoadCatalogs.
  void Decide();
  // The folder the file browser opens: ZEMAX's Samples, or the nearest
  // folder above it that exists, or the current folder.
  std::string BrowseFolder() const;
  // Loads the chosen catalog folder, else the one found.
  void LoadCatalogs();

  // The catalog chooser: another folder, remembered for the next runs when
  // remember is set; or back to the folder found at start, forgetting the
  // choice. The form reads its chosen file again afterwards.
  void UseCatalogFolder(const std::string& folder, bool remember);
  void UseFoundCatalogs();

  const TStartFolders& Found() const { return found_; }
  const std::string& FoundCatalogs() const { return found_.glassCatDir; }
  const std::string& ChosenCatalogs() const { return chosen_; }
  // The coefficient file (empty: none, the built-in coefficients stay).
  const std::string& Coefficients() const { return coefficients_; }

 private:
  TWindowState& state_;
  TSettingStore& settings_;
  std::string option_, chosen_, coefficients_;
  TStartFolders found_;
};

// The coefficient file of the window: beside the program when its folder
// may be written and it is not installed (a bin folder, or one of Windows'
// program folders), else in the user's data folder; empty when the
// program's own path is not known.
std::string WindowCoefficientPath();

// folder, else the nearest folder above it that exists; empty when none does.
std::string NearestFolder(const std::string& folder);

// A double click on file: the ZEMAX program found at start on it; without
// ZEMAX the desktop's program, unless that is this one or there is none.
// What went wrong is told in Label4.
void OpenLensFile(TWindowState& state, const std::string& file, const TOpener& opener);

}  // namespace zmx
