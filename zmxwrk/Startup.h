// Where ZEMAX is installed, found as the window's start-up finds it: the
// program that opens ".zmx" files in the registry, else the usual places;
// from its folder the glass catalog folder and the folder to browse. The
// window and zmxconv's default catalog folder both come from here.
#pragma once

#include <string>
#include <string_view>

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

// The ZEMAX program that the ".zmx" association names, else the first
// fallback that exists, else C:\ZEMAX\ZEMAX.EXE. A path from the
// association is kept even when there is no such file.
std::string FindZemaxProgram();

struct TStartFolders {
  bool zemaxFound = false;   // the program exists as a file
  std::string zemaxPath;     // as found
  std::string glassCatDir;   // ending in a separator, as this platform opens it
  std::string browseDir;     // no trailing separator (a root keeps its own)
};

// The glass catalog folder and the browse folder: ZEMAX's GlassCat and
// Samples when ZEMAX exists, else both the start folder (startDir ending
// in a separator).
TStartFolders FindStartFolders(const std::string& startDir);

// zmxconv's catalog folder without -g: the glass catalog folder of an
// installed ZEMAX when it exists as a folder, else empty (the current folder).
std::string DefaultGlassFolder();

}  // namespace zmx
