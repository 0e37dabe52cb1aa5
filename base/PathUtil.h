// Path pieces as Windows splits them, for '\\' and '/' separators and a
// "C:" drive prefix, so Windows-style paths work on every platform.
#pragma once

#include <string>
#include <string_view>

namespace zmx {

struct PathParts {
  std::string drive;   // "C:" or empty
  std::string folder;  // with its trailing separator, or empty
  std::string name;    // without extension
  std::string ext;     // with its point, or empty
};

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

PathParts SplitPath(std::string_view path);
std::string JoinPath(const PathParts& parts);

// The last component: what follows the last ':', '\\' or '/'.
std::string_view FileNameOf(std::string_view path);
// Drive and folder, with the trailing separator.
std::string_view FolderOf(std::string_view path);

#ifdef _WIN32
inline constexpr char kNativeSeparator = '\\';
#else
inline constexpr char kNativeSeparator = '/';
#endif

// Appends one separator unless the path ends in one: '\\' when the path holds
// a '\\', else '/' when it holds a '/', else the platform's own separator
// (Windows: '\\'). An empty path becomes root.
void AddTrailingSeparator(std::string& path, std::string_view root);

}  // namespace zmx
