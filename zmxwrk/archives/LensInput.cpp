#include "zmxwrk/archives/LensInput.h"

#include <algorithm>
#include <memory>

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/archives/LittleEndian.h"
#include "zmxwrk/materials/AgfReader.h"

namespace zmx {

namespace {

// The catalogs the last archives brought, as their members were stored:
// the archives of one vendor bring the same catalogs in the same bytes,
// which then decompress and parse once a process. Everything DecodeMember
// and the reader see of a member is the key; at most kKeptCatalogs are kept,
// each stored in at most kKeptStoredMax bytes.
struct TKeptCatalog {
  std::string stored, name;
  bool compressed = false;
  uint32_t version = 0;
  uint64_t size = 0;
  uint64_t decoded = 0;                  // its bytes' length, decompressed
  std::unique_ptr<TMaterial> records;    // as the reader made them (none: no glass)
};
constexpr size_t kKeptCatalogs = 16;
constexpr size_t kKeptStoredMax = size_t(1) << 20;
std::vector<TKeptCatalog>& KeptCatalogs() {
  static std::vector<TKeptCatalog> kept;
  return kept;
}
const TKeptCatalog* FindKept(const TArchiveMember& m) {
  for (const TKeptCatalog& k : KeptCatalogs())
    if (k.stored == m.stored && k.name == m.name && k.compressed == m.compressed && k.version == m.version &&
        k.size == m.size)
      return &k;
  return nullptr;
}

// The archive's design, with its AGF members first in line for GCAT. Only
// these are decompressed; the other members' headers are checked all the same.
TResult ReadArchiveInput(const std::string& path, std::string_view bytes, const CatalogResolver& folder,
                         std::vector<TDropReason>& dropped, bool everyBlocker) {
  std::vector<TArchiveMember> members;
  TResult r = ListArchive(bytes, members);
  if (r.Failed()) return r;
  const TArchiveMember* design = nullptr;
  std::vector<std::pair<const TArchiveMember*, const TKeptCatalog*>> catalogs;
  uint64_t budget = kArchiveLimit;
  for (TArchiveMember& m : members) {
    const bool lens = !design && EndsWithNoCase(m.name, ".zmx");
    if (!lens && !EndsWithNoCase(m.name, ".agf")) continue;
    // A catalog kept decompressed as it would again, while its size leaves
    // the limits as they are (else the decoder says what it broke).
    const TKeptCatalog* kept = lens ? nullptr : FindKept(m);
    if (kept && kept->decoded <= std::min(kMemberLimit, budget)) {
      budget -= kept->decoded;
    } else {
      kept = nullptr;
      if ((r = DecodeMember(m, budget)).Failed()) return r;
    }
    if (lens) design = &m;
    else catalogs.push_back({&m, kept});
  }
  // Read to its end without finding one.
  if (!design) return {ResultSource::Archive, int(VendorResult::NoDesign), 0, int64_t(bytes.size())};
  std::vector<std::pair<std::string, TMatTabList*>> bundled;  // base name -> its table in BundledTables
  std::vector<TKeptCatalog> fresh;  // kept once the kept ones read here are no longer needed
  for (const auto& [m, kept] : catalogs) {
    auto entry = std::make_unique<TMatTabList>();
    if (kept) {
      CopyCatalogRecords(kept->records.get(), &entry->FMaterials);
    } else {
      ParseAgfCatalog(m->bytes, SplitPath(m->name).name, &entry->FMaterials);
      if (m->stored.size() <= kKeptStoredMax) {
        TMaterial* records = nullptr;
        CopyCatalogRecords(entry->FMaterials, &records);
        fresh.push_back({std::string(m->stored), m->name, m->compressed, m->version, m->size, m->bytes.size(),
                         std::unique_ptr<TMaterial>(records)});
      }
    }
    if (!entry->FMaterials) continue;
    // A name no GCAT word can be, so that the folder's catalog of that name stays apart.
    entry->FName = CutTo(path + "|" + m->name, kCatalogTableNameMax);
    entry->FNext = BundledTables;
    BundledTables = entry.release();
    bundled.push_back({SplitPath(m->name).name, BundledTables});
  }
  std::vector<TKeptCatalog>& all = KeptCatalogs();
  for (TKeptCatalog& k : fresh) {
    if (all.size() == kKeptCatalogs) all.erase(all.begin());  // the oldest goes
    all.push_back(std::move(k));
  }
  CatalogResolver resolver = [&bundled, &folder](TMatTabList** list, const std::string& name) {
    for (const auto& [base, table] : bundled) {
      if (!EqualsNoCase(base, name)) continue;
      AppendCatalogEntry(list, name, table->FMaterials);
      return;
    }
    if (folder) folder(list, name);
  };
  return ParseZmx(design->bytes, resolver, &dropped, everyBlocker);
}

// Every lens of a binary catalog as one text catalog; a lens without a NAME
// line is named after its record.
TResult ReadCatalogInput(std::string_view bytes, const CatalogResolver& folder, std::vector<TDropReason>& dropped,
                         bool everyBlocker) {
  std::vector<TCatalogLens> lenses;
  const TResult r = ReadLensCatalog(bytes, lenses);
  if (r.Failed()) return r;
  std::string text;
  for (const TCatalogLens& l : lenses) {
    text += l.text;
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += '\n';
    text += "NAME " + l.name + "\n";  // taken only when the lens text named none
  }
  return ParseZmx(std::move(text), folder, &dropped, everyBlocker);
}

}  // namespace

VendorKind KindOfBytes(std::string_view b) {
  if (b.size() < 4) return VendorKind::Text;
  uint32_t v = le::U32(b, 0);
  if (v == 1001) return VendorKind::BinaryCatalog;
  if (v == 1002 || v == 1004) return VendorKind::Archive;
  return VendorKind::Text;
}

TResult ReadLensInput(const std::string& path, const CatalogResolver& catalogs, std::vector<TDropReason>* dropped,
                      bool everyBlocker) {
  std::string bytes;
  ReadStatus st = Sys().ReadWholeFile(path, bytes);
  if (st != ReadStatus::Ok) return {ResultSource::Lens, int(st)};
  return ParseLensInput(path, std::move(bytes), catalogs, dropped, everyBlocker);
}

TResult ParseLensInput(const std::string& path, std::string bytes, const CatalogResolver& catalogs,
                       std::vector<TDropReason>* dropped, bool everyBlocker) {
  std::vector<TDropReason> own;
  std::vector<TDropReason>& reasons = dropped ? *dropped : own;
  switch (KindOfBytes(bytes)) {
    case VendorKind::Archive: return ReadArchiveInput(path, bytes, catalogs, reasons, everyBlocker);
    case VendorKind::BinaryCatalog: return ReadCatalogInput(bytes, catalogs, reasons, everyBlocker);
    case VendorKind::Text:
      // A .zar that is no archive (an HTML page saved under its name) is refused, not read as text.
      if (EndsWithNoCase(path, ".zar")) return {ResultSource::Archive, int(VendorResult::UnknownVersion), 0, 0};
      return ParseZmx(std::move(bytes), catalogs, &reasons, everyBlocker);
  }
  return {ResultSource::Archive, int(VendorResult::UnknownVersion), 0, 0};
}

}  // namespace zmx
