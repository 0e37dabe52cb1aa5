#include "zmxwrk/Startup.h"

#include "base/PathUtil.h"
#include "base/SysServices.h"

namespace zmx {

namespace {

constexpr std::string_view kClasses = "HKEY_CLASSES_ROOT";
constexpr std::string_view kMachine = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kCommand = "\\Shell\\Open\\Command";

bool KeyExists(std::string_view root, const std::string& key) { return Sys().RegistryKeyExists(root, key); }

// The folder a Windows path was split into, with the separator it uses.
void AddSeparator(std::string& path) { AddTrailingSeparator(path, "C:\\"); }

}  // namespace

std::string ReadRegistryString(std::string_view root, std::string_view key, std::string_view value, size_t limit) {
  std::string s = Sys().RegistryString(root, key, value);
  if (s.empty() || s.size() + 1 > limit || s[0] == '\0') return {};
  s.resize(s.find('\0') == std::string::npos ? s.size() : s.find('\0'));
  return s;
}

std::string ZemaxPathFromCommand(std::string_view c) {
  size_t p = c.find_first_not_of(" \t\r\n,;=");
  if (p == std::string_view::npos) return {};
  std::string_view stops = " \t\r\n\"'<>(){}[]|,;=";
  if (c[p] == '"') {
    ++p;
    stops = "\"\r\n";
  }
  size_t end = c.find_first_of(stops, p);
  std::string_view path = c.substr(p, (end == std::string_view::npos ? c.size() : end) - p);
  return std::string(path.substr(0, kMaxPathChars));
}

std::string FindZemaxProgram() {
  std::string command;
  if (KeyExists(kClasses, ".zmx")) {
    std::string commandKey;
    std::string cls = ReadRegistryString(kClasses, ".zmx", "", kRegNameLimit);
    if (!cls.empty() && KeyExists(kClasses, cls)) {
      if (KeyExists(kClasses, cls + std::string(kCommand))) {
        commandKey = cls + std::string(kCommand);
      } else {
        // The class may name another class that holds the command.
        std::string second = ReadRegistryString(kClasses, cls, "", kRegNameLimit);
        if (!second.empty() && KeyExists(kClasses, second) && KeyExists(kClasses, second + std::string(kCommand)))
          commandKey = second + std::string(kCommand);
      }
    }
    // The extension's own command wins over its class's.
    if (KeyExists(kClasses, ".zmx" + std::string(kCommand))) commandKey = ".zmx" + std::string(kCommand);
    if (!commandKey.empty()) command = ReadRegistryString(kClasses, commandKey, "", kRegCommandLimit);
  }
  std::string path = ZemaxPathFromCommand(command);
  if (!path.empty()) return path;

  const std::string version = "Software\\Microsoft\\Windows\\CurrentVersion";
  std::string candidate = "C:\\Program Files\\ZEMAX\\ZEMAX.EXE";
  if (KeyExists(kMachine, version)) {
    std::string dir = ReadRegistryString(kMachine, version, "ProgramFilesDir", kRegNameLimit);
    if (dir.empty()) dir = ReadRegistryString(kMachine, version, "ProgramFilesPath", kRegNameLimit);
    if (dir.empty()) dir = "C:\\Program Files\\";
    AddSeparator(dir);
    candidate = dir + "ZEMAX";
    AddSeparator(candidate);
    candidate += "ZEMAX.EXE";
  }
  if (!FileExists(candidate)) candidate = "C:\\ZEMAX\\ZEMAX.EXE";
  return candidate;
}

TStartFolders FindStartFolders(const std::string& startDir) {
  TStartFolders f;
  f.zemaxPath = FindZemaxProgram();
  f.zemaxFound = FileExists(f.zemaxPath);
  if (!f.zemaxFound) {
    PathParts p = SplitPath(startDir);
    f.glassCatDir = p.drive + p.folder;
    f.browseDir = f.glassCatDir;
    if (f.browseDir.size() > 1 + p.drive.size() && IsPathSeparator(f.browseDir.back())) f.browseDir.pop_back();
    return f;
  }
  PathParts p = SplitPath(f.zemaxPath);
  f.glassCatDir = p.drive + p.folder + "GlassCat";
  AddSeparator(f.glassCatDir);
  f.glassCatDir = Sys().LocalPath(f.glassCatDir);
  f.browseDir = Sys().LocalPath(p.drive + p.folder + "Samples");
  return f;
}

std::string DefaultGlassFolder() {
  std::string start = Sys().CurrentFolder();
  AddTrailingSeparator(start, Sys().DriveRoot());
  TStartFolders f = FindStartFolders(start);
  if (!f.zemaxFound) return {};
  std::optional<uint32_t> a = Sys().FileAttributes(f.glassCatDir);
  return a && (*a & kAttrFolder) ? f.glassCatDir : std::string();
}

}  // namespace zmx
