/*
 * Converts between UTF-8 strings and std::filesystem paths, and builds folder keys, folder
 * creation and a search for missing folders on that. Failures come back through error codes or
 * fallback values.
 */
#include "base/FsPath.h"

#include <system_error>

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"

namespace zmx {

namespace fs = std::filesystem;

fs::path FsPath(const std::string& utf8) { return fs::u8path(utf8); }

std::string Utf8OfPath(const fs::path& path) { return path.u8string(); }

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(FsPath(path), ec);
  return ec ? path : Utf8OfPath(abs.lexically_normal());
}

std::string FolderKey(const std::string& folder) {
  const std::string path = folder.empty() ? std::string(".") : folder;
  const std::optional<uint32_t> attr = Sys().FileAttributes(path);
  // Only an existing folder gets an identity; a file under this name falls through to the path
  // key.
  const std::string id = attr && (*attr & kAttrFolder) ? FileIdentity(path) : "";
  if (!id.empty()) return "id:" + id;
  // Not there yet: the path as it will resolve, links of the part that exists followed.
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(FsPath(path), ec), ec);
  std::string key = ec ? AbsolutePath(path) : Utf8OfPath(p.lexically_normal());
  while (key.size() > 1 && IsPathSeparator(key.back())) key.pop_back();
#ifdef _WIN32
  for (char& c : key)
    if (c == '/') c = '\\';
  key = UpperFileName(key);
#endif
  // The prefixes keep an identity from ever equaling a path. A folder's key changes once it is
  // created, so keys taken before and after do not match.
  return "path:" + key;
}

bool MakeFolders(const std::string& folder, std::string* why) {
  std::error_code ec;
  fs::create_directories(FsPath(folder), ec);
  std::error_code is;
  // The outcome is judged by what is there now, and its own error code leaves the reason in ec
  // intact.
  if (fs::is_directory(FsPath(folder), is)) return true;
  if (why) *why = ec ? ec.message() : "it is not a folder";
  return false;
}

std::string FirstMissingFolder(const std::string& path) {
  // Each prefix of path that ends before a separator, from the top.
  for (size_t end = 0; end <= path.size(); ++end) {
    // end == path.size() lets the whole path count as the last prefix: "out/a" tries "out", then
    // "out/a".
    if (end < path.size() && !IsPathSeparator(path[end])) continue;
    const std::string prefix = path.substr(0, end);
    if (prefix.empty() || (prefix.size() == 2 && prefix[1] == ':')) continue;  // the root, a drive
    std::error_code ec;
    if (!fs::exists(FsPath(prefix), ec)) return prefix;
  }
  return "";
}

}  // namespace zmx
