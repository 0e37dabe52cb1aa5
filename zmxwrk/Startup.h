// Where ZEMAX is installed, found as the window's start-up finds it: the
// program that opens ".zmx" files in the registry, else the usual places;
// from its folder the glass catalog folder and the folder to browse. The
// window and zmxconv's default catalog folder both come from here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zmx {

inline constexpr size_t kRegNameLimit = 262;     // class names and folders, with the NUL
inline constexpr size_t kRegCommandLimit = 518;  // command lines, with the NUL
inline constexpr size_t kMaxPathChars = 260;

// A registry string (root, key, value as SysServices names them) accepted
// as the window reads it: 1 to limit bytes with its NUL, not beginning with
// NUL; otherwise empty.
std::string ReadRegistryString(std::string_view root, std::string_view key, std::string_view value, size_t limit);

// The program of a command line such as "\"C:\\Z\\ZEMAX.EXE\" \"%1\"": the
// quoted path, or the first word; at most 260 characters.
std::string ZemaxPathFromCommand(std::string_view command);

// One place start-up looked in for the ZEMAX program.
struct TProgramPlace {
  std::string what;     // where the path comes from, for people
  std::string path;     // the Windows path, as the registry or the fallback gives it; empty: none given
  std::string local;    // the path as this platform opens it
  bool exists = false;  // a file is there
  std::string whatRu;   // what, in Russian (UTF-8)
};

// The ZEMAX program that the ".zmx" association names, else the first
// fallback that exists, else C:\ZEMAX\ZEMAX.EXE. A path from the
// association is kept even when there is no such file. *looked, when
// given, gets every place looked in, in order.
std::string FindZemaxProgram(std::vector<TProgramPlace>* looked = nullptr);

// One folder start-up looked in for catalogs or samples.
struct TLookedPlace {
  std::string what;   // where the folder comes from, for people
  std::string path;   // as this platform opens it, ending in a separator
  bool folder = false;
  int catalogs = 0;   // *.agf files there (the catalog places only)
  std::string whatRu;  // what, in Russian (UTF-8)
};

struct TStartFolders {
  bool zemaxFound = false;   // the program exists as a file
  std::string zemaxPath;     // as found
  std::string glassCatDir;   // ending in a separator, as this platform opens it
  std::string browseDir;     // no trailing separator (a root keeps its own)
  // Every place looked in, in order (when ZEMAX was found).
  std::vector<TLookedPlace> glassPlaces, samplePlaces;
};

// The glass catalog folder and the browse folder when ZEMAX exists: the
// first of the program folder's GlassCat, ZemaxRoot\Glasscat of
// HKEY_CURRENT_USER\Software\Zemax (where OpticStudio keeps its data), and
// Documents\Zemax\Glasscat of the user, that holds a catalog (else the first
// that exists, else the program folder's); Samples likewise, the first that
// exists. Without ZEMAX both are the start folder (startDir ending in a
// separator).
TStartFolders FindStartFolders(const std::string& startDir);

// The user's Documents folder as Windows programs name it: the registry's
// shell folder "Personal", else %USERPROFILE%\Documents, else Wine's
// C:\users\<user>\Documents; empty when none can be named.
std::string DocumentsFolder();

// zmxconv's catalog folder without -g: the glass catalog folder of an
// installed ZEMAX when it exists as a folder, else empty (the current
// folder); *looked, when given, gets every place looked in for catalogs,
// and *program every place looked in for the program.
std::string DefaultGlassFolder(std::vector<TLookedPlace>* looked = nullptr,
                               std::vector<TProgramPlace>* program = nullptr);

}  // namespace zmx
