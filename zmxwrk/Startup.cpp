/*
 * Looks for the ZEMAX program in the registry and at fixed fallback paths, and derives the glass
 * catalog and sample folders from what it finds. FindZemaxProgram gives a Windows path;
 * FindStartFolders splits it, lets DataPlaces probe the candidate folders and picks one of each
 * kind; DefaultGlassFolder accepts the glass folder if it exists. Paths are put together in
 * Windows form and translated by LocalPath last. Nothing is cached here, so a second call looks
 * again.
 */
#include "zmxwrk/Startup.h"

#include "base/CText.h"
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

// The limit counts the NUL: with 262, a string of 261 bytes passes and one of 262 gives an empty
// result, not a shortened one. The length is tested before the cut at an embedded NUL, so a long
// value is refused even if its NUL comes early.
std::string ReadRegistryString(std::string_view root, std::string_view key, std::string_view value, size_t limit) {
  std::string s = Sys().RegistryString(root, key, value);
  if (s.empty() || s.size() + 1 > limit || s[0] == '\0') return {};
  s.resize(s.find('\0') == std::string::npos ? s.size() : s.find('\0'));
  return s;
}

// For "C:\Z\ZEMAX.EXE" "%1" the scan starts after the first quote and stops at the next one.
// Without quotes a blank ends the path, so C:\Program Files\Z.EXE gives C:\Program.
std::string ZemaxPathFromCommand(std::string_view c) {
  size_t p = c.find_first_not_of(" \t\r\n,;=");
  if (p == std::string_view::npos) return {};
  std::string_view stops = " \t\r\n\"'<>(){}[]|,;=";
  if (c[p] == '"') {
    ++p;
    stops = "\"\r\n";
  }
  size_t end = c.find_first_of(stops, p);
  // After a lone quote at the end p equals the size, for which substr gives an empty view and does
  // not throw.
  std::string_view path = c.substr(p, (end == std::string_view::npos ? c.size() : end) - p);
  return std::string(path.substr(0, kMaxPathChars));
}

std::string FindZemaxProgram(std::vector<TProgramPlace>* looked) {
  // An empty path is recorded too, so that the list shows a source that named nothing.
  auto tell = [looked](const char* what, const char* whatRu, const std::string& path) {
    if (!looked) return;
    const std::string local = path.empty() ? std::string() : Sys().LocalPath(path);
    looked->push_back({what, path, local, !path.empty() && FileExists(path), whatRu});
  };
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
        // The chain is followed one step, from the class to a second class, and no further.
        if (!second.empty() && KeyExists(kClasses, second) && KeyExists(kClasses, second + std::string(kCommand)))
          commandKey = second + std::string(kCommand);
      }
    }
    // The extension's own command wins over its class's.
    if (KeyExists(kClasses, ".zmx" + std::string(kCommand))) commandKey = ".zmx" + std::string(kCommand);
    // A command over the limit comes back empty, and the search then goes on to the fallback
    // paths.
    if (!commandKey.empty()) command = ReadRegistryString(kClasses, commandKey, "", kRegCommandLimit);
  }
  std::string path = ZemaxPathFromCommand(command);
  tell("the program that opens .zmx files (HKEY_CLASSES_ROOT\\.zmx)",
       "программа, которая открывает файлы .zmx (HKEY_CLASSES_ROOT\\.zmx)", path);
  // Returned without a look at the disk; FindStartFolders tests whether the file exists.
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
  tell("the program folder", "папка программ", candidate);
  if (!FileExists(candidate)) {
    candidate = "C:\\ZEMAX\\ZEMAX.EXE";
    tell("the usual place", "обычное место", candidate);
  }
  return candidate;
}

namespace {

constexpr std::string_view kUser = "HKEY_CURRENT_USER";

std::string AsFolder(const std::string& windowsPath) {
  std::string f = windowsPath;
  AddSeparator(f);
  return Sys().LocalPath(f);
}

int CountCatalogs(const std::string& folder) {
  int n = 0;
  for (const DirEntry& e : Sys().FindFiles(folder, "*.agf"))
    if (!e.name.empty() && e.name[0] != '.' && !(e.attributes & kAttrNotFile)) ++n;
  return n;
}

// The places of one kind of ZEMAX data (sub: "GlassCat", "Samples"), each
// looked at once: beside the program, under ZemaxRoot, under Documents\Zemax.
std::vector<TLookedPlace> DataPlaces(const std::string& programFolder, const std::string& sub, bool catalogs) {
  std::vector<TLookedPlace> places;
  // A source without a folder still gets an entry, with an empty path; such entries are not
  // compared as duplicates. The first call meets an empty list and so adds its entry, which is why
  // callers may use front().
  auto add = [&](const std::string& what, const std::string& whatRu, const std::string& windowsFolder) {
    TLookedPlace p;
    p.what = what;
    p.whatRu = whatRu;
    if (!windowsFolder.empty()) p.path = AsFolder(windowsFolder + sub);
    for (const TLookedPlace& q : places)
      if (!p.path.empty() && EqualsNoCase(q.path, p.path)) return;  // the same folder again
    if (!p.path.empty()) {
      std::optional<uint32_t> a = Sys().FileAttributes(p.path);
      p.folder = a && (*a & kAttrFolder);
      if (p.folder && catalogs) p.catalogs = CountCatalogs(p.path);
    }
    places.push_back(std::move(p));
  };
  add("the program's folder", "папка программы", programFolder);
  std::string root = ReadRegistryString(kUser, "Software\\Zemax", "ZemaxRoot", kRegNameLimit);
  // The subfolder's name is appended directly: without the separator D:\Data would become
  // D:\DataGlassCat.
  if (!root.empty()) AddSeparator(root);
  add("ZemaxRoot of HKEY_CURRENT_USER\\Software\\Zemax", "ZemaxRoot в HKEY_CURRENT_USER\\Software\\Zemax", root);
  std::string documents = DocumentsFolder();
  if (!documents.empty()) {
    AddSeparator(documents);
    documents += "Zemax";
    AddSeparator(documents);
  }
  add("the user's Documents\\Zemax", "Documents\\Zemax пользователя", documents);
  return places;
}

}  // namespace

std::string DocumentsFolder() {
  std::string d = ReadRegistryString(kUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                     "Personal", kRegNameLimit);
  if (!d.empty()) return d;
  if (std::string profile = EnvironmentValue("USERPROFILE"); !profile.empty()) {
    AddSeparator(profile);
    return profile + "Documents";
  }
  std::string user = EnvironmentValue("USER");
  if (user.empty()) user = EnvironmentValue("USERNAME");
  // A name with a separator or a colon would not stay one component of the path built below.
  if (user.empty() || user.find_first_of("\\/:") != std::string::npos) return {};
  return "C:\\users\\" + user + "\\Documents";
}

TStartFolders FindStartFolders(const std::string& startDir) {
  TStartFolders f;
  f.zemaxPath = FindZemaxProgram();
  f.zemaxFound = FileExists(f.zemaxPath);
  if (!f.zemaxFound) {
    PathParts p = SplitPath(startDir);
    f.glassCatDir = p.drive + p.folder;
    f.browseDir = f.glassCatDir;
    // With drive "C:" the root "C:\" has 3 characters, not more than 1 + 2, and keeps its
    // separator; "C:\Work\" loses it.
    if (f.browseDir.size() > 1 + p.drive.size() && IsPathSeparator(f.browseDir.back())) f.browseDir.pop_back();
    return f;
  }
  PathParts p = SplitPath(f.zemaxPath);
  const std::string program = p.drive + p.folder;
  f.glassPlaces = DataPlaces(program, "GlassCat", true);
  f.samplePlaces = DataPlaces(program, "Samples", false);
  // A folder that holds a catalog, else one that exists, else the program's.
  const TLookedPlace* glass = nullptr;
  // Two passes, so that a later folder with catalogs wins over an earlier one that exists but
  // holds none.
  for (const TLookedPlace& g : f.glassPlaces)
    if (!glass && g.catalogs > 0) glass = &g;
  for (const TLookedPlace& g : f.glassPlaces)
    if (!glass && g.folder) glass = &g;
  f.glassCatDir = (glass ? *glass : f.glassPlaces.front()).path;
  const TLookedPlace* samples = &f.samplePlaces.front();
  for (const TLookedPlace& s : f.samplePlaces)
    if (s.folder) {
      samples = &s;
      break;
    }
  f.browseDir = samples->path;
  if (f.browseDir.size() > 1 && IsPathSeparator(f.browseDir.back())) f.browseDir.pop_back();
  return f;
}

std::string DefaultGlassFolder(std::vector<TLookedPlace>* looked, std::vector<TProgramPlace>* program) {
  std::string start = Sys().CurrentFolder();
  AddTrailingSeparator(start, Sys().DriveRoot());
  if (program) FindZemaxProgram(program);
  TStartFolders f = FindStartFolders(start);
  // *looked is replaced, with an empty list when ZEMAX was not found, whereas FindZemaxProgram
  // appends to *program.
  if (looked) *looked = f.glassPlaces;
  if (!f.zemaxFound) return {};
  std::optional<uint32_t> a = Sys().FileAttributes(f.glassCatDir);
  return a && (*a & kAttrFolder) ? f.glassCatDir : std::string();
}

}  // namespace zmx
