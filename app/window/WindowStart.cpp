/*
 * Settles which folders and catalogs the window starts with, and carries out a double click on a
 * lens file. Begin finds the folders and tells whether the user must be asked, Decide applies the
 * outcome, and LoadCatalogs then needs the coefficient path that Decide stored. A catalog folder
 * chosen by the user takes precedence over the one found, and both are kept so that the window can
 * switch back later.
 */
#include "app/window/WindowStart.h"

#include "app/window/WindowTexts.h"
#include "base/FsPath.h"
#include "base/PathUtil.h"
#include "base/RunSettings.h"
#include "base/SysServices.h"
#include "zmxwrk/materials/CoefFile.h"

namespace zmx {

namespace {

bool IsFolder(const std::string& path) {
  std::optional<uint32_t> a = path.empty() ? std::nullopt : Sys().FileAttributes(path);
  return a && (*a & kAttrFolder);
}

}  // namespace

std::string TMemorySettings::Value(const std::string& name) {
  // Looked up with find, so that reading an unknown name does not add an empty entry.
  auto it = values.find(name);
  return it == values.end() ? std::string() : it->second;
}

void TMemorySettings::SetValue(const std::string& name, const std::string& value) {
  if (value.empty()) values.erase(name);
  else values[name] = value;
}

// Holds references to state and settings, so both must outlive this object.
TWindowStart::TWindowStart(TWindowState& state, TSettingStore& settings, std::string catalogOption)
    : state_(state), settings_(settings), option_(std::move(catalogOption)) {}

bool TWindowStart::Begin() {
  state_.FStartDir = Sys().CurrentFolder();
  AddTrailingSeparator(state_.FStartDir, Sys().DriveRoot());
  state_.FGlassCatDir.clear();
  state_.FSavedModel.clear();
  state_.Button3Enabled = false;

  // The folder named with -g, else the one the user chose in an earlier run
  // while it is there.
  chosen_ = option_;
  // Only the remembered folder is checked. One that is gone is passed over for this run but stays
  // in the settings, so it counts again once it is back.
  if (chosen_.empty()) {
    chosen_ = settings_.Value(kCatalogSetting);
    if (!IsFolder(chosen_)) chosen_.clear();
  }
  if (!chosen_.empty()) AddTrailingSeparator(chosen_, Sys().DriveRoot());

  found_ = FindStartFolders(state_.FStartDir);
  // With a catalog folder of the user's the catalogs are there: no question.
  return !found_.zemaxFound && !RunSettings.IgnoreNoMaterial && chosen_.empty();
}

void TWindowStart::Decide() {
  // Set for the whole process, also when a chosen catalog folder made the question needless.
  if (!found_.zemaxFound) RunSettings.IgnoreNoMaterial = true;
  state_.ZemaxProgram = found_.zemaxFound ? found_.zemaxPath : std::string();
  coefficients_ = WindowCoefficientPath();
  if (!coefficients_.empty()) MakeFolders(std::string(FolderOf(coefficients_)));
}

std::string TWindowStart::BrowseFolder() const {
  std::string f = NearestFolder(found_.browseDir);
  return f.empty() ? Sys().CurrentFolder() : f;
}

void TWindowStart::LoadCatalogs() { state_.LoadCatalogs(chosen_.empty() ? FoundCatalogs() : chosen_, coefficients_); }

void TWindowStart::UseCatalogFolder(const std::string& folder, bool remember) {
  // Loading frees the catalogs and systems in memory, which a running conversion still uses.
  if (state_.Converting()) return;
  std::string dir = folder;
  AddTrailingSeparator(dir, Sys().DriveRoot());
  // Without remember, chosen_ stays as it was, and a later LoadCatalogs returns to it.
  if (remember) {
    settings_.SetValue(kCatalogSetting, dir);
    chosen_ = dir;
  }
  state_.LoadCatalogs(dir, coefficients_);
}

void TWindowStart::UseFoundCatalogs() {
  if (state_.Converting()) return;
  settings_.SetValue(kCatalogSetting, "");
  // Drops a folder named with -g as well, for the rest of this run.
  chosen_.clear();
  state_.LoadCatalogs(FoundCatalogs(), coefficients_);
}

std::string WindowCoefficientPath() { return DefaultCoefficientPath(UserDataFolder()); }

std::string NearestFolder(const std::string& folder) {
  std::string f = folder;
  while (!IsFolder(f)) {
    // One component up; the root (/ or C:\) is the last tried.
    std::string trimmed = f;
    while (!trimmed.empty() && IsPathSeparator(trimmed.back())) trimmed.pop_back();
    // With only /a there, /a/b/c is tried, then /a/b, then /a, which is returned. A step that
    // yields nothing new ends the search, so the loop cannot run forever.
    const std::string up(FolderOf(trimmed));
    if (up.empty() || up == f || up.back() == ':') return {};
    f = up;
  }
  // Without its separator, but a root keeps its own.
  while (f.size() > 1 && IsPathSeparator(f.back()) && !(f.size() == 3 && f[1] == ':')) f.pop_back();
  return f;
}

void OpenLensFile(TWindowState& state, const std::string& file, const TOpener& opener) {
  const TOpenAction a = state.FileListBox1DblClick(file);
  if (a.kind == TOpenAction::Program) {
    // Label4 changes only on failure; an empty file name gives neither kind of action and does
    // nothing.
    if (!opener.start(a.command)) state.Label4 = texts::kProgramDidNotStart + a.command.front();
  } else if (a.kind == TOpenAction::Desktop) {
    // Without ZEMAX the desktop's program, unless that is this one.
    if (opener.opensHere(a.file)) state.Label4 = texts::kNothingOpens;
    else if (!opener.open(a.file)) state.Label4 = texts::kCannotOpen + a.file;
  }
}

}  // namespace zmx
