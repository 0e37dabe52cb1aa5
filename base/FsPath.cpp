/*
 * Converts between UTF-8 strings and filesystem paths, and builds the folder helpers on that. The
 * helpers use the error_code forms, so a file system error comes back as a result and not as an
 * exception.
 */
#include "base/FsPath.h"

#include <system_error>

#include "base/PathUtil.h"

namespace zmx {

namespace fs = std::filesystem;

fs::path FsPath(const std::string& utf8) { return fs::u8path(utf8); }

std::string Utf8OfPath(const fs::path& path) { return path.u8string(); }

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(FsPath(path), ec);
  return ec ? path : Utf8OfPath(abs.lexically_normal());
}

bool MakeFolders(const std::string& folder, std::string* why) {
  std::error_code ec;
  fs::create_directories(FsPath(folder), ec);
  std::error_code is;
  // The folder itself is tested because create_directories also returns false when it already
  // exists.
  if (fs::is_directory(FsPath(folder), is)) return true;
  if (why) *why = ec ? ec.message() : "it is not a folder";
  return false;
}

std::string FirstMissingFolder(const std::string& path) {
  // Each prefix of path that ends before a separator, from the top.
  for (size_t end = 0; end <= path.size(); ++end) {
    // The end of the path counts as a separator, so the last folder is tested too.
    if (end < path.size() && !IsPathSeparator(path[end])) continue;
    const std::string prefix = path.substr(0, end);
    if (prefix.empty() || (prefix.size() == 2 && prefix[1] == ':')) continue;  // the root, a drive
    std::error_code ec;
    if (!fs::exists(FsPath(prefix), ec)) return prefix;
  }
  return "";
}

}  // namespace zmx
