/*
 * Wraps the Windows services the window relies on: text settings under one per-user registry key,
 * starting programs and opening files through the shell, and the common open dialog for folders
 * and catalog files. Text enters and leaves as std::string and is widened or narrowed at each
 * Windows call. Both launchers end in one ShellExecuteExW wrapper, and both choosers in one dialog
 * template that differs only in options and a configuring callback. No state is kept between
 * calls, but the dialogs need COM initialized on the calling thread. Apart from the settings
 * writer, which reports nothing, failures come back as false or an empty string.
 */
#include "app/window/win32/Win32Shell.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "base/WinText.h"

namespace zmx {

// A missing key, a missing value and a type other than REG_SZ all read as empty, so callers can't
// tell them apart.
std::string TRegistrySettings::Value(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  const std::wstring n = Widen(name);
  DWORD type = 0, size = 0;
  std::string value;
  if (RegQueryValueExW(key, n.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size) {
    // The registry counts bytes and need not store a terminator, hence the spare character here
    // and the trimming below. For "a.zmx" stored with its terminator, size is 12, the buffer holds
    // 7 characters, the resize leaves 6 and the trimming 5.
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = size;
    if (RegQueryValueExW(key, n.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &got) == ERROR_SUCCESS) {
      buf.resize(got / sizeof(wchar_t));
      while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
      value = Narrow(buf);
    }
  }
  RegCloseKey(key);
  return value;
}

void TRegistrySettings::SetValue(const std::string& name, const std::string& value) {
  const std::wstring n = Widen(name);
  // An empty value deletes the entry instead of storing an empty string; Value reads both the same
  // way.
  if (value.empty()) {
    HKEY key = nullptr;
    // Opening rather than creating means that clearing a setting never makes the key; the query
    // right is needed for RegQueryInfoKeyW below.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return;
    RegDeleteValueW(key, n.c_str());
    DWORD values = 0, subkeys = 0;
    const bool empty = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                        nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       values == 0 && subkeys == 0;
    RegCloseKey(key);
    // Nothing remembered: no key of ours is left behind.
    if (empty) RegDeleteKeyW(HKEY_CURRENT_USER, kSettingsKey);
    return;
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  const std::wstring v = Widen(value);
  // The size is in bytes and includes the terminator, as REG_SZ expects.
  RegSetValueExW(key, n.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                 DWORD((v.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

namespace {

std::wstring Quoted(const std::string& arg) { return L"\"" + Widen(arg) + L"\""; }

// SEE_MASK_NOASYNC keeps the call from returning before the launch is done, so the result can be
// relied on even if the calling thread ends soon after. Empty parameters or folder are passed as
// null, leaving the shell its defaults.
bool Execute(const wchar_t* verb, const std::wstring& file, const std::wstring& parameters, const std::wstring& folder) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No "Open with" question of the shell's own: the window tells what failed.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = SW_SHOW;
  return ShellExecuteExW(&info) != FALSE;
}

// Stops trimming at three characters so that a drive root such as "C:\" keeps its separator; "C:"
// alone would mean the current folder on that drive.
std::wstring FolderOfFile(const std::string& file) {
  std::string f(FolderOf(file));
  while (f.size() > 3 && IsPathSeparator(f.back())) f.pop_back();
  return Widen(f);
}

}  // namespace

// The first element is the program and the rest become quoted parameters: {"v.exe", "a b", "c"}
// passes "a b" "c". The program starts in the folder of the last argument, which is therefore
// taken to be a file path.
bool StartWindowsProgram(const std::vector<std::string>& command) {
  if (command.empty()) return false;
  std::wstring parameters;
  for (size_t i = 1; i < command.size(); ++i) parameters += (i > 1 ? L" " : L"") + Quoted(command[i]);
  return Execute(nullptr, Widen(command[0]), parameters, command.size() > 1 ? FolderOfFile(command.back()) : L"");
}

bool OpenWithShell(const std::string& file) { return Execute(L"open", Widen(file), L"", FolderOfFile(file)); }

bool ShellOpensWithThisProgram(const std::string& file) {
  std::string ext = SplitPath(file).ext;
  if (ext.empty()) return false;
  wchar_t program[MAX_PATH * 4];
  DWORD n = DWORD(std::size(program));
  // With this flag an extension nobody registered fails here instead of yielding the handler
  // Windows keeps for unknown types. The size goes in as characters, not bytes.
  if (AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_EXECUTABLE, Widen(ext).c_str(), L"open", program, &n) != S_OK)
    return false;
  const std::string self = Sys().ExecutablePath();
  const std::string registered = Narrow(program);
  // A matching file name is enough, so a copy of this program registered from another folder also
  // counts.
  return EqualsNoCase(registered, self) || EqualsNoCase(FileNameOf(registered), FileNameOf(self));
}

namespace {

// One shell open dialog: its options beside the stock ones, its title, the
// folder it starts in, and whatever else `configure` sets; the path chosen.
template <class Configure>
bool ShowOpenDialog(HWND owner, FILEOPENDIALOGOPTIONS extra, const std::string& title, const std::string& initial,
                    Configure configure, std::string& chosenPath) {
  IFileOpenDialog* d = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&d)))) return false;
  FILEOPENDIALOGOPTIONS options = 0;
  d->GetOptions(&options);
  // The stock options are read first and added to, so the dialog's defaults survive;
  // FOS_FORCEFILESYSTEM ensures the result has a real path.
  d->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | extra);
  d->SetTitle(Widen(title).c_str());
  configure(*d);
  IShellItem* start = nullptr;
  // A starting folder that no longer exists is skipped, and the dialog opens where the shell
  // chooses.
  if (!initial.empty() && SUCCEEDED(SHCreateItemFromParsingName(Widen(initial).c_str(), nullptr, IID_PPV_ARGS(&start)))) {
    d->SetFolder(start);
    start->Release();
  }
  bool chosen = false;
  // Cancelling makes Show return a failure code, so it gives false like an error, and chosenPath
  // keeps its old value.
  if (SUCCEEDED(d->Show(owner))) {
    IShellItem* item = nullptr;
    if (SUCCEEDED(d->GetResult(&item))) {
      wchar_t* path = nullptr;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
        chosenPath = Narrow(path);
        chosen = true;
        CoTaskMemFree(path);
      }
      item->Release();
    }
  }
  d->Release();
  return chosen;
}

}  // namespace

bool ChooseFolder(HWND owner, const std::string& title, const std::string& initial, std::string& folder) {
  return ShowOpenDialog(owner, FOS_PICKFOLDERS, title, initial, [](IFileOpenDialog&) {}, folder);
}

bool ChooseCatalogFile(HWND owner, const std::string& title, const std::string& filter, const std::string& initial,
                       std::string& file) {
  // "Каталоги стёкол (*.agf *.AGF)": the patterns are those in its brackets.
  const std::wstring name = Widen(filter);
  std::wstring patterns = L"*.agf";
  // The last brackets are searched for, so brackets earlier in the caption do no harm. "(*.agf
  // *.AGF)" gives "*.agf;*.AGF", since the dialog separates patterns with semicolons.
  const size_t open = name.rfind(L'('), close = name.rfind(L')');
  if (open != std::wstring::npos && close != std::wstring::npos && close > open) {
    patterns = name.substr(open + 1, close - open - 1);
    for (wchar_t& c : patterns)
      if (c == L' ') c = L';';
  }
  // The spec only points into name and patterns, so both must outlive the SetFileTypes call made
  // inside ShowOpenDialog.
  const COMDLG_FILTERSPEC spec{name.c_str(), patterns.c_str()};
  return ShowOpenDialog(
      owner, FOS_FILEMUSTEXIST, title, initial, [&](IFileOpenDialog& d) { d.SetFileTypes(1, &spec); }, file);
}

}  // namespace zmx
