// Reader of ZEMAX AGF glass catalogs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zmxwrk/Result.h"
#include "zmxwrk/materials/Material.h"

namespace zmx {

// Results of LoadAgfCatalog below 0.
enum class AgfResult : int { CannotOpen = -1, Empty = -2, NoMemory = -3, ShortRead = -4 };

// Reads the catalog at path and appends one TMaterial per glass to the chain
// whose head pointer *chain holds (null chain: CatalogMaterials). The result
// (source GlassCatalog) holds the number of glasses created, or a negative
// AgfResult.
TResult LoadAgfCatalog(const std::string& path, TMaterial** chain = nullptr);

// The same, on catalog text already in memory (decoded from a byte-order
// mark when it has one). catalog names the records' FCatalog.
int ParseAgfCatalog(std::string text, std::string_view catalog, TMaterial** chain);

struct CatalogLoad {
  std::string file;  // name of the catalog file in the folder
  int result;        // LoadAgfCatalog's result
};

// Loads every "*.agf" file of folder (which ends in a separator, or is empty
// for the current folder) into CatalogMaterials, in the folder search's
// order; names that are empty or begin with '.' are skipped, and so are
// folders. An entry that is no regular file (a FIFO) is tried and fails as
// the reader refuses it. When the folder cannot be read, the system's
// reason goes to *error when given. keep: each file's records are also
// copied into CatalogFiles, for the GCAT names that lead to the same file.
// threads: how many files are read at once (the system services must bear
// calls from several threads then).
std::vector<CatalogLoad> LoadCatalogFolder(const std::string& folder, std::string* error = nullptr, bool keep = false,
                                           int threads = 1);

}  // namespace zmx
