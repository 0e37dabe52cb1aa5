// How a lens file's GCAT names become catalog tables: the resolver the
// reader is given, and the converter's own, which looks in one folder.
#pragma once

#include <functional>
#include <string>

#include "zmxwrk/materials/Material.h"

namespace zmx {

// Appends to *list an entry for a catalog that a GCAT line names: a bare
// name, never a path (the reader refuses those), or nothing when the
// catalog cannot be had.
using CatalogResolver = std::function<void(TMatTabList** list, const std::string& name)>;

// The resolver of the converter: the catalog file of that name in folder (a
// folder with or without its trailing separator; empty: the current one),
// through LoadCatalogTable and its cache.
CatalogResolver FolderCatalogs(const std::string& folder);

}  // namespace zmx
