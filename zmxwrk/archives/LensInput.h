// Reading any lens input the way its first bytes say: a ZMX or text ZMF
// file, a ZEMAX archive (its design, with the catalogs it bundles searched
// before the catalog folder's), or a binary lens catalog (every lens).
#pragma once

#include <string>
#include <vector>

#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/archives/VendorFiles.h"

namespace zmx {

// Reader results of a vendor file are VendorResult codes shifted by this
// base (-101 for VendorResult::Empty, ...), so that they never read as
// ZmxResult codes.
inline constexpr int kVendorResultBase = -100;
inline bool IsVendorResult(int result) { return result <= kVendorResultBase - 1; }

// Like ReadZmxFile, for every kind of input. A file named .zar must be an
// archive; a .zmf may be text or binary. An archive's AGF members are kept
// in CatalogTables (as catalogs named by lens files are), under names of
// their own, so that they live as long as the systems that use them.
int ReadLensInput(const std::string& path, const CatalogResolver& catalogs, std::vector<TDropReason>* dropped);

}  // namespace zmx
