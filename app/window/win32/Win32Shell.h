// What the Windows window needs of the shell and the registry: its
// remembered settings under HKEY_CURRENT_USER\Software\zmx2vestra, starting
// a program and opening a file with its registered program
// (ShellExecuteExW), whether that program is this one, and the folder
// dialog. Paths and texts are UTF-8, converted at each call.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "app/window/WindowStart.h"

namespace zmx {

// The key the window's settings are kept under, in HKEY_CURRENT_USER.
inline constexpr const wchar_t* kSettingsKey = L"Software\\zmx2vestra";

class TRegistrySettings final : public TSettingStore {
 public:
  std::string Value(const std::string& name) override;
  void SetValue(const std::string& name, const std::string& value) override;
};

// Starts command[0] with the other items as its arguments (each quoted),
// in the folder of the last one; false when it could not be started.
bool StartWindowsProgram(const std::vector<std::string>& command);
// Opens file with the program registered for it ("open"), without asking
// the user when none is; false when nothing opened it.
bool OpenWithShell(const std::string& file);
// Whether the program registered to open file is this executable.
bool ShellOpensWithThisProgram(const std::string& file);
// The folder dialog; false when cancelled.
bool ChooseFolder(HWND owner, const std::string& title, const std::string& initial, std::string& folder);
// The open dialog showing the files of filter ("description (*.agf)|*.agf"
// or a description whose brackets hold the patterns) in the folder it is
// in: the file chosen, whose folder the caller takes; false when cancelled.
bool ChooseCatalogFile(HWND owner, const std::string& title, const std::string& filter, const std::string& initial,
                       std::string& file);

}  // namespace zmx
