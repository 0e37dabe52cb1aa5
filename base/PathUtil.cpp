/*
 * Cuts paths into pieces and puts them together again as plain text, without asking the file
 * system. SplitPath loses no character, so JoinPath gives back the very string that was split.
 * FileNameOf and FolderOf return views into their argument's text, which must outlive them.
 */
#include "base/PathUtil.h"

namespace zmx {

namespace {
bool HasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}
}  // namespace

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  if (HasDrive(path)) {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  size_t slash = path.find_last_of("\\/");
  size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  parts.folder = std::string(path.substr(0, nameStart));
  std::string_view file = path.substr(nameStart);
  // The last point decides: "a.tar.gz" gives ".gz", and ".profile" an empty name with that whole
  // text as extension.
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name = std::string(file);
  } else {
    parts.name = std::string(file.substr(0, dot));
    parts.ext = std::string(file.substr(dot));
  }
  return parts;
}

std::string JoinPath(const PathParts& p) { return p.drive + p.folder + p.name + p.ext; }

std::string_view FileNameOf(std::string_view path) {
  // Unlike in SplitPath, a ':' anywhere ends the folder: "ab:c" gives "c".
  size_t k = path.find_last_of(":\\/");
  return k == std::string_view::npos ? path : path.substr(k + 1);
}

std::string_view FolderOf(std::string_view path) {
  return path.substr(0, path.size() - FileNameOf(path).size());
}

void AddTrailingSeparator(std::string& path, std::string_view root) {
  if (path.empty()) {
    path = std::string(root);
    return;
  }
  if (IsPathSeparator(path.back())) return;
  if (path.find('\\') != std::string::npos) path += '\\';
  else if (path.find('/') != std::string::npos) path += '/';
  else path += kNativeSeparator;
}

}  // namespace zmx
