// The system services on Windows: the wide Win32 functions, with paths and
// texts converted from and to UTF-8 at the boundary. Registry keys are
// opened for reading only: asking for more fails for ordinary users.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
// The interface's own DeleteFile, not the Win32 macro of that name.
#undef DeleteFile

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "base/WinText.h"

namespace zmx {

// Each conversion runs twice, first to learn the length and then to fill the string. The byte
// count is passed explicitly, so the input needs no terminator and none is counted in the result.
// MB_ERR_INVALID_CHARS makes the first call return 0 on malformed UTF-8, which selects the
// fallback: the bytes C3 A9 become one character, while a lone E9 goes through the ANSI code page.
// Empty input returns early because Windows treats a zero length as an error.
std::wstring Widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0);
  if (n <= 0) {
    // Not UTF-8 (bytes from a lens file): taken as the ANSI code page.
    n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), &w[0], n);
    return w;
  }
  std::wstring w(size_t(n), L'\0');
  // No strict flag is needed here: the sizing call has already validated the same bytes.
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &w[0], n);
  return w;
}

// The inverse of Widen, with the same pair of calls. A failed sizing call gives an empty string,
// not an error, so a caller cannot tell the two apart.
std::string Narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

namespace {

// Owns one Win32 handle and closes it when the scope ends, on early returns too. Copying is
// disabled so that no handle is closed twice.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (ok()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // CreateFileW reports failure as INVALID_HANDLE_VALUE and other Win32 calls as null, so both
  // count as no handle.
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Turns a Win32 error code into text that can stand inside a sentence: "Access is denied.\r\n"
// loses its line end and full stop. A code Windows has no message for becomes "error" and its
// number.
std::string ErrorText(DWORD code) {
  wchar_t* buf = nullptr;
  // With ALLOCATE_BUFFER the buffer argument is really the address of a pointer, hence the cast,
  // and the text must be released with LocalFree. IGNORE_INSERTS is needed because no arguments
  // are supplied for placeholders in the message.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string s = n && buf ? Narrow(std::wstring_view(buf, n)) : "error " + std::to_string(code);
  if (buf) LocalFree(buf);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

// Writes all the bytes or returns false with a nonzero code in error; on success error is left as
// it was. WriteFile counts in 32 bits, so the data goes out in pieces of at most 1 GiB: 2.5 GiB
// takes at least three calls.
bool WriteAll(HANDLE h, std::string_view bytes, DWORD& error) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 30)), wrote = 0;
    // A call that succeeds but writes nothing counts as a failure, otherwise the loop would never
    // advance.
    if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
      error = GetLastError();
      if (error == 0) error = ERROR_DISK_FULL;
      return false;
    }
    done += wrote;
  }
  return true;
}

// Maps a root's name to its predefined key, which needs no closing. Null stands for any other
// name, and the registry methods treat it like a missing key.
HKEY RootOf(std::string_view root) {
  if (EqualsNoCase(root, "HKEY_CLASSES_ROOT")) return HKEY_CLASSES_ROOT;
  if (EqualsNoCase(root, "HKEY_LOCAL_MACHINE")) return HKEY_LOCAL_MACHINE;
  if (EqualsNoCase(root, "HKEY_CURRENT_USER")) return HKEY_CURRENT_USER;
  return nullptr;
}

// The files to remove if the console is interrupted. The handler runs on a
// thread of its own: it takes the lock and keeps it, so that no file is
// created unguarded while the process ends.
CRITICAL_SECTION gGuardLock;
// Created by InstallGuard and touched only under gGuardLock after that. It is not deleted at exit,
// so the handler's thread can still walk it while static objects are being destroyed.
std::vector<std::wstring>* gGuarded = nullptr;

// The kind of event is ignored, so Ctrl+C, Ctrl+Break and closing the console all remove the
// listed files.
BOOL WINAPI RemoveGuarded(DWORD) {
  EnterCriticalSection(&gGuardLock);
  for (const std::wstring& w : *gGuarded) ::DeleteFileW(w.c_str());
  return FALSE;  // the default handler then ends the process
}

// The initialiser of a local static runs once, even when several threads arrive together. The lock
// and the list must exist before the handler is registered, because an interrupt may come right
// after that and uses both.
void InstallGuard() {
  static bool installed = [] {
    InitializeCriticalSection(&gGuardLock);
    gGuarded = new std::vector<std::wstring>();
    SetConsoleCtrlHandler(RemoveGuarded, TRUE);
    return true;
  }();
  (void)installed;
}

// Removes one entry with exactly this spelling and does nothing if there is none. InstallGuard
// must have run first.
void Unguard(const std::wstring& w) {
  EnterCriticalSection(&gGuardLock);
  auto it = std::find(gGuarded->begin(), gGuarded->end(), w);
  if (it != gGuarded->end()) gGuarded->erase(it);
  LeaveCriticalSection(&gGuardLock);
}

class Win32Services final : public SysServices {
 public:
  // The Windows bits are passed on unchanged, and ReadErrorCause tests them with kAttrFolder
  // directly.
  std::optional<uint32_t> FileAttributes(const std::string& path) override {
    DWORD a = GetFileAttributesW(Widen(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return uint32_t(a);
  }

  // This replaces the settable attributes instead of adding one, so read-only, hidden and system
  // are cleared as well.
  bool SetArchiveOnly(const std::string& path) override {
    return SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_ARCHIVE) != 0;
  }

  bool DeleteFile(const std::string& path) override { return ::DeleteFileW(Widen(path).c_str()) != 0; }

  ReadStatus ReadWholeFile(const std::string& path, std::string& bytes) override {
    bytes.clear();
    // Sharing only for reading makes the open fail while another process has the file open for
    // writing, and keeps new writers out until the handle closes. The size taken below therefore
    // holds during the read.
    Handle h(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) return ReadStatus::CannotOpen;
    // A console, a pipe or a port is no file: reading it could wait for good.
    if (GetFileType(h.get()) != FILE_TYPE_DISK) return ReadStatus::CannotOpen;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h.get(), &size)) return ReadStatus::Empty;
    if (size.QuadPart < 1) return ReadStatus::Empty;
    try {
      bytes.resize(size_t(size.QuadPart));
    } catch (const std::bad_alloc&) {
      return ReadStatus::NoMemory;
    }
    size_t got = 0;
    while (got < bytes.size()) {
      DWORD chunk = DWORD(std::min<size_t>(bytes.size() - got, 1u << 30)), read = 0;
      // Zero bytes mean that the end came before the measured size; stopping here leaves got
      // short, which is reported below.
      if (!ReadFile(h.get(), &bytes[got], chunk, &read, nullptr) || read == 0) break;
      got += read;
    }
    if (got < bytes.size()) {
      // Partial content is dropped, so a caller never finds half a file in bytes.
      bytes.clear();
      return ReadStatus::ShortRead;
    }
    return ReadStatus::Ok;
  }

  // Looks for the reason afresh, so it describes the file as it is now and not as it was when a
  // read failed. The folder test comes before the open because CreateFileW without backup
  // semantics answers a folder with a plain access error.
  std::string ReadErrorCause(const std::string& path) override {
    auto attr = FileAttributes(path);
    if (!attr) return "no such file";
    if (*attr & kAttrFolder) return "it is a folder";
    Handle h(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) return ErrorText(GetLastError());
    if (GetFileType(h.get()) != FILE_TYPE_DISK) return "it is a device or a pipe, not a file";
    return "it could not be read";
  }

  // On Ok the file stays in the guard list until ReleaseTemporary is called for the same path. On
  // Failed it has been deleted and unguarded; on Exists the file already there is untouched and
  // why is not set. With FlushMode::Later the data may still be in the system's cache on return.
  WriteStatus WriteNewFile(const std::string& path, std::string_view bytes, FlushMode flush,
                           std::string* why) override {
    InstallGuard();
    const std::wstring w = Widen(path);
    DWORD error = 0;
    {
      // Created and guarded under the lock, so that an interrupt finds it
      // either absent or guarded; shared for deletion, so that the handler
      // can remove it while it is open.
      EnterCriticalSection(&gGuardLock);
      // CREATE_NEW fails if the name is taken, so an existing file is never overwritten, and only
      // a file created here enters the list.
      Handle h(CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
      if (h.ok()) gGuarded->push_back(w);
      // Read before the lock is released, since later calls may change the thread's last error.
      error = h.ok() ? 0 : GetLastError();
      LeaveCriticalSection(&gGuardLock);
      if (!h.ok()) {
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return WriteStatus::Exists;
        if (why) *why = ErrorText(error);
        return WriteStatus::Failed;
      }
      // Flushed before the caller renames it into place.
      if (WriteAll(h.get(), bytes, error) && (flush == FlushMode::Later || FlushFileBuffers(h.get())))
        return WriteStatus::Ok;
      // WriteAll sets a nonzero code when it fails, so 0 here means that the flush failed. The
      // code is fetched before the handle closes, because closing may replace it.
      if (error == 0) error = GetLastError();
    }
    ::DeleteFileW(w.c_str());
    // The entry goes only after the deletion, so an interrupt in between still finds the file
    // listed. The block above has already closed the handle.
    Unguard(w);
    if (why) *why = ErrorText(error);
    return WriteStatus::Failed;
  }

  // FlushFileBuffers requires write access, although nothing is written here. The last argument is
  // ignored: SyncFileSystems reports false on Windows, so each file gets its own flush.
  bool FlushFile(const std::string& path, std::string* why, bool) override {
    Handle h(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.ok() && FlushFileBuffers(h.get())) return true;
    if (why) *why = ErrorText(GetLastError());
    return false;
  }

  void ReleaseTemporary(const std::string& path) override {
    // Unguard needs the lock and the list, and this may be called before any file has been
    // written.
    InstallGuard();
    Unguard(Widen(path));
  }

  // Replaces an existing target. Copying is not allowed by the flags, so a move to another volume
  // fails instead of turning into a copy.
  RenameStatus RenameFile(const std::string& from, const std::string& to, std::string* why) override {
    if (MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return RenameStatus::Ok;
    // Saved at once, because ErrorText makes system calls that may change it, and the code is
    // still needed to choose the status.
    const DWORD error = GetLastError();
    if (why) *why = ErrorText(error);
    // Another process has the target open, or is replacing it this moment.
    const bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
    // Access denied can also come from missing rights or a read-only target, so Busy does not
    // promise that a later attempt succeeds.
    return busy ? RenameStatus::Busy : RenameStatus::Failed;
  }

  // The rename is written through (MOVEFILE_WRITE_THROUGH): nothing is left to sync.
  bool SyncFolder(const std::string&) override { return true; }
  // Flushing a whole volume takes an administrator: each file is flushed alone.
  bool SyncFileSystems(const std::vector<std::string>&) override { return false; }

  // ms must not be negative: -1 would convert to INFINITE.
  void Pause(int ms) override { Sleep(DWORD(ms)); }

  bool FolderWritable(const std::string& folder) override {
    // Only trying tells: attributes do not show the folder's access rights.
    std::string f = folder.empty() ? std::string(".") : folder;
    if (!IsPathSeparator(f.back())) f += '\\';
    const std::wstring probe = Widen(f + ".zmx-write-probe-" + std::to_string(GetCurrentProcessId()));
    // The probe is deleted when h closes it on return. The process id in its name keeps two
    // processes testing the same folder from colliding, since CREATE_NEW would fail for the
    // second.
    Handle h(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return h.ok();
  }

  bool SetReadOnly(const std::string& path) override {
    const std::wstring w = Widen(path);
    DWORD a = GetFileAttributesW(w.c_str());
    // FILE_ATTRIBUTE_NORMAL is valid only by itself, so it is removed before read-only is added;
    // the other attributes are kept.
    return a != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(w.c_str(), (a & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY);
  }

  std::optional<double> SecondsSinceModified(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &d)) return std::nullopt;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // A FILETIME is a count of 100-nanosecond steps split into two 32-bit halves, so 50,000,000
    // steps divided by 1e7 give 5 seconds. Subtracting as doubles lets a file dated in the future
    // give a negative age instead of wrapping round.
    auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (double(ticks(now)) - double(ticks(d.ftLastWriteTime))) / 1e7;
  }

  std::string ExecutablePath() override {
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, &buf[0], DWORD(buf.size()));
    // A result that fills the buffer has been cut off, and no path is better than a wrong one.
    if (n == 0 || n >= buf.size()) return {};
    buf.resize(n);
    return Narrow(buf);
  }

  std::string CurrentFolder() override {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::wstring buf(n, L'\0');
    n = GetCurrentDirectoryW(n, &buf[0]);
    // The sizing call counts the terminator and the second call does not: for "C:\x" they return 5
    // and 4, so the string is cut to the real length.
    buf.resize(n);
    std::string s = Narrow(buf);
    if (s.size() > 3 && IsPathSeparator(s.back())) s.pop_back();  // "C:\" keeps its own
    return s;
  }

  // "D:\work" gives "D:\". A current folder without a drive letter, such as a network share, falls
  // back to "C:\".
  std::string DriveRoot() override {
    const std::string cur = CurrentFolder();
    if (cur.size() >= 2 && cur[1] == ':') return cur.substr(0, 2) + "\\";
    return "C:\\";
  }

  std::vector<DirEntry> FindFiles(const std::string& folder, std::string_view pattern, std::string* error) override {
    std::vector<DirEntry> out;
    if (error) error->clear();
    std::string f = folder.empty() ? std::string(".\\") : folder;
    if (!IsPathSeparator(f.back())) f += '\\';
    WIN32_FIND_DATAW d;
    // Lists everything and leaves the filtering to WildcardMatchNoCase, because Windows' own
    // matching also considers short 8.3 names.
    HANDLE h = FindFirstFileW(Widen(f + "*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) {
      // No entry at all (an empty drive's root) is an empty folder, not a failure.
      const DWORD code = GetLastError();
      if (error && code != ERROR_FILE_NOT_FOUND) *error = ErrorText(code);
      return out;
    }
    do {
      std::string name = Narrow(d.cFileName);
      // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on to
      // the next entry.
      if (name == "." || name == ".." || !WildcardMatchNoCase(name, pattern)) continue;
      out.push_back({name, uint32_t(d.dwFileAttributes)});
    } while (FindNextFileW(h, &d));
    // FindNextFileW returns false both at the end and on an error, and only the last error tells
    // which; it must be read before FindClose. After an error the entries found so far are still
    // returned.
    const DWORD end = GetLastError();
    if (error && end != ERROR_NO_MORE_FILES) *error = ErrorText(end);
    FindClose(h);
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
  }

  // A missing root, key or value and a value that is not text all give an empty string. An empty
  // value name reads the key's default value. REG_EXPAND_SZ text is returned with its %NAME% parts
  // unexpanded.
  std::string RegistryString(std::string_view root, std::string_view key, std::string_view value) override {
    HKEY base = RootOf(root), k = nullptr;
    if (!base || RegOpenKeyExW(base, Widen(key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
    const std::wstring name = Widen(value);
    DWORD type = 0, size = 0;
    std::string result;
    if (RegQueryValueExW(k, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
      // Sizes are in bytes, and the terminator may or may not be stored. "abc" with its terminator
      // is 8 bytes: the buffer gets 5 characters, is cut to 4 after the read, and loses the
      // terminator to end at 3.
      std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
      DWORD got = size;
      if (RegQueryValueExW(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &got) == ERROR_SUCCESS) {
        buf.resize(got / sizeof(wchar_t));
        while (!buf.empty() && buf.back() == L'\0') buf.pop_back();  // the stored terminator
        result = Narrow(buf);
      }
    }
    RegCloseKey(k);
    return result;
  }

  bool RegistryKeyExists(std::string_view root, std::string_view key) override {
    HKEY base = RootOf(root), k = nullptr;
    if (!base || RegOpenKeyExW(base, Widen(key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }

  std::string LocalPath(const std::string& path) override { return path; }

  std::vector<std::string> WindowsProgramCommand(const std::string& program, const std::string& file) override {
    return {program, file};
  }

  // Windows has no fork: the caller converts alone.
  bool RunWorkers(int, size_t, const WorkerWork&, const WorkerReceive&, std::vector<TWorkerEnd>*) override {
    return false;
  }
  int Processors() override {
    // On a machine with several processor groups this count covers the current group only.
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? int(info.dwNumberOfProcessors) : 1;
  }
  bool ErrorIsTerminal() override { return _isatty(_fileno(stderr)) != 0; }
  std::string Environment(const char* name) override {
    const wchar_t* v = _wgetenv(Widen(name).c_str());
    return v ? Narrow(v) : std::string();
  }
  // Asks for the language of the Windows interface, not the regional format, and ignores the
  // sublanguage.
  bool InterfaceIsRussian() override { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN; }
  ReadStatus ReadStandardInput(std::string& bytes) override {
    bytes.clear();
    // Binary mode also stops a Ctrl+Z byte from ending the input early.
    _setmode(_fileno(stdin), _O_BINARY);  // CR LF and Windows-1251 bytes as they are
    char chunk[1 << 16];
    for (;;) {
      const size_t r = std::fread(chunk, 1, sizeof chunk, stdin);
      bytes.append(chunk, r);
      // A short count means the end or an error, which ferror separates below. Input of exactly
      // 65536 bytes takes a second call that returns 0.
      if (r < sizeof chunk) break;
    }
    if (std::ferror(stdin)) return ReadStatus::CannotOpen;
    return bytes.empty() ? ReadStatus::Empty : ReadStatus::Ok;
  }
};

}  // namespace

// The narrow argv cannot hold characters outside the ANSI code page, so the wide command line is
// parsed again and argv serves only if that fails. Both ways leave out the program's name.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int n = 0;
  if (wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n)) {
    args.clear();
    for (int i = 1; i < n; ++i) args.push_back(Narrow(w[i]));
    // One call frees both the pointer array and the strings, which share a single block.
    LocalFree(w);
  }
  return args;
}

void UseUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

void FailWritesInsteadOfSignals() {}  // Windows sends no signal for either

// No fork on Windows: a batch converts in this process.

int CurrentProcessId() { return int(GetCurrentProcessId()); }

namespace {
std::mutex gPinsLock;
// Each folder as it was spelled, with the open handle that holds it in place until UnpinFolders.
std::vector<std::pair<std::string, HANDLE>> gPins;
}  // namespace

bool PinFolder(const std::string& folder) {
  // Held across both the search and the insertion, so two threads cannot pin the same spelling
  // twice. Another spelling of the same folder gets a handle of its own.
  std::lock_guard<std::mutex> hold(gPinsLock);
  for (const auto& pin : gPins)
    if (pin.first == folder) return true;
  // Without FILE_SHARE_DELETE: while it is open no one renames or removes it.
  HANDLE h = CreateFileW(Widen(folder.empty() ? std::string(".") : folder).c_str(), FILE_LIST_DIRECTORY,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  gPins.emplace_back(folder, h);
  return true;
}

void UnpinFolders() {
  std::lock_guard<std::mutex> hold(gPinsLock);
  for (const auto& pin : gPins) CloseHandle(pin.second);
  gPins.clear();
}

bool ProcessRuns(int pid) {
  if (pid <= 0) return false;
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
  // A process another user runs cannot be opened, but it runs.
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  // Opening alone proves nothing, since an ended process can be opened while someone still holds a
  // handle to it. A process handle becomes signalled at exit, so a wait of zero that times out
  // means it is still running.
  const bool runs = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return runs;
}

// Two paths that give the same non-empty text name the same file, however they are spelled. An
// empty result means the identity is unknown, so two empty results say nothing. Access 0 asks only
// for metadata, and backup semantics let folders be opened too.
std::string FileIdentity(const std::string& path) {
  HANDLE h = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) && (info.nFileIndexHigh | info.nFileIndexLow) != 0;
  CloseHandle(h);
  if (!ok) return "";
  // The two halves of the index are joined into one number: high 1 and low 5 give 4294967301.
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         std::to_string(uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow);
}


// Built on the first call and shared by all callers. The object has no fields; the guard list and
// the pins live at file level behind their own locks.
SysServices& PlatformServices() {
  static Win32Services services;
  return services;
}

}  // namespace zmx
