#include "zmxwrk/materials/CatalogFolder.h"

#include <memory>
#include <unordered_set>

#include "base/CText.h"
#include "base/PathUtil.h"

namespace zmx {

CatalogResolver FolderCatalogs(const std::string& folder) {
  // What one reading learns of the folder: its listing, taken once, and the
  // names it does not hold, so that a file naming a missing catalog a
  // million times does not search the folder a million times.
  struct Known {
    TFolderListing listing;
    std::unordered_set<std::string> missing;
  };
  auto known = std::make_shared<Known>();
  return [folder, known](TMatTabList** list, const std::string& name) {
    const std::string key = UpperAscii(name);
    if (known->missing.count(key)) return;
    // The folder whole, however long: a path cut to a field's length opens
    // another file, or none, and the catalog loses its place before the folder's.
    std::string path = folder;
    if (!path.empty() && !IsPathSeparator(path.back())) {
      bool slash = path.find('/') != std::string::npos, back = path.find('\\') != std::string::npos;
      path += back ? '\\' : slash ? '/' : kNativeSeparator;
    }
    path += name;
    TMatTabList** tail = list;
    while (*tail) tail = &(*tail)->FNext;
    LoadCatalogTable(tail, name.c_str(), path.c_str(), &known->listing);
    if (!*tail) known->missing.insert(key);
  };
}

}  // namespace zmx
