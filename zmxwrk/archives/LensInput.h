// Reading any lens input the way its first bytes say: a ZMX or text ZMF
// file, a ZEMAX archive (its design, with the catalogs it bundles searched
// before the catalog folder's), or a binary lens catalog (every lens).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zmxwrk/Result.h"
#include "zmxwrk/archives/VendorResult.h"
#include "zmxwrk/archives/ZarArchive.h"
#include "zmxwrk/archives/ZmfCatalog.h"
#include "zmxwrk/lens/ZmxReader.h"

namespace zmx {

// How a file's first bytes say what it is: 1001 a binary lens catalog,
// 1002 and 1004 an archive, anything else text.
enum class VendorKind { Text, Archive, BinaryCatalog };
VendorKind KindOfBytes(std::string_view bytes);

// Like ReadZmxFile, for every kind of input. A file named .zar must be an
// archive; a .zmf may be text or binary. An archive's AGF members are kept
// in BundledTables, under names of their own, until ReleaseSystems frees
// them with the systems that use them.
// The result's source says which reader spoke: the container's when it was
// refused (a VendorResult, with the byte where reading stopped and the
// limit an archive broke), else the
// lens reader's (a count of systems, or the code and line of the last
// design dropped).
// everyBlocker as for ReadZmxFile.
TResult ReadLensInput(const std::string& path, const CatalogResolver& catalogs, std::vector<TDropReason>* dropped,
                      bool everyBlocker = false);
// The same for bytes already read; path only decides whether they must be
// an archive and names the archive's catalogs.
TResult ParseLensInput(const std::string& path, std::string bytes, const CatalogResolver& catalogs,
                       std::vector<TDropReason>* dropped, bool everyBlocker = false);

}  // namespace zmx
