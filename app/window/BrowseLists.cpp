/*
 * Works out what the browsing lists show, as plain data without any widget. ParseFilter splits a
 * filter text into pairs whose masks MatchesMask understands, and ListedFiles applies such a mask
 * to a folder's entries. FolderListItems takes the path apart as text and asks the file services
 * just for the subfolders of its last folder.
 */
#include "app/window/BrowseLists.h"

#include <string_view>

#include "base/PathUtil.h"
#include "base/SysServices.h"

namespace zmx {

std::vector<TFilterItem> ParseFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (true) {
    const size_t bar = filter.find('|', from);
    parts.push_back(filter.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  std::vector<TFilterItem> items;
  // Parts are taken two at a time and a last one without a partner is dropped: "a|*.x|b" gives one
  // item, and an empty filter gives none.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) items.push_back({parts[i], parts[i + 1]});
  return items;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  std::string_view m(mask);
  while (true) {
    size_t semi = m.find(';');
    std::string_view pattern = m.substr(0, semi);
    while (!pattern.empty() && pattern.front() == ' ') pattern.remove_prefix(1);
    // "*.*" is every file, also one without a point, as Windows has it.
    if (pattern == "*.*" || (!pattern.empty() && WildcardMatchNoCase(name, pattern))) return true;
    // Empty patterns match nothing, so an empty mask lists no file.
    if (semi == std::string_view::npos) return false;
    m.remove_prefix(semi + 1);
  }
}

std::vector<std::string> ListedFiles(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  if (folder.empty()) return names;
  for (const DirEntry& e : Sys().FindFiles(folder, "*")) {
    if ((e.attributes & (kAttrNotFile | kAttrHidden)) || !MatchesMask(e.name, mask)) continue;
    names.push_back(e.name);
  }
  return names;
}

std::vector<TFolderItem> FolderListItems(const std::string& folder) {
  std::vector<TFolderItem> items;
  if (folder.empty()) return items;
  // A backslash anywhere or a colon in second place marks a Windows path, so "C:/x" is also
  // rebuilt with backslashes.
  const char sep = folder.find('\\') != std::string::npos || (folder.size() >= 2 && folder[1] == ':') ? '\\' : '/';
  // The root: "C:\", "\\server\share\" or "/".
  size_t at = 0;
  std::string root;
  if (folder.size() >= 2 && folder[1] == ':') {
    root = folder.substr(0, 2) + sep;
    at = 2;
  } else if (folder.size() >= 2 && IsPathSeparator(folder[0]) && IsPathSeparator(folder[1])) {
    // Server and share together form the root, as neither is a folder to step into: "\\srv\data\a"
    // finds separators at 5 and 10, giving root "\\srv\data\" and leaving "a" to the loop below.
    size_t server = folder.find_first_of("\\/", 2);
    size_t share = server == std::string::npos ? std::string::npos : folder.find_first_of("\\/", server + 1);
    root = folder.substr(0, share) + sep;
    at = share == std::string::npos ? folder.size() : share;
  } else {
    root = std::string(1, sep);
  }
  items.push_back({root, root, 0, true});
  std::string path = root;
  int depth = 1;
  while (at < folder.size()) {
    while (at < folder.size() && IsPathSeparator(folder[at])) ++at;
    const size_t end = folder.find_first_of("\\/", at);
    const std::string part = folder.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? folder.size() : end;
    if (part.empty()) continue;
    // The root already ends in a separator, later paths do not: "C:\Lens\Old" gives "C:\" at depth
    // 0, "C:\Lens" at 1 and "C:\Lens\Old" at 2, with subfolders at 3.
    if (!IsPathSeparator(path.back())) path += sep;
    path += part;
    items.push_back({part, path, depth++, true});
  }
  std::string inside = path;
  if (!IsPathSeparator(inside.back())) inside += sep;
  for (const DirEntry& e : Sys().FindFiles(path, "*")) {
    // The test for a leading point drops "." and ".." as well as folders hidden the Unix way.
    if (!(e.attributes & kAttrFolder) || (e.attributes & kAttrHidden) || e.name.empty() || e.name[0] == '.') continue;
    items.push_back({e.name, inside + e.name, depth, false});
  }
  return items;
}

}  // namespace zmx
