#include "zmxwrk/archives/LensInput.h"

#include <memory>

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/archives/LittleEndian.h"
#include "zmxwrk/materials/AgfReader.h"

namespace zmx {

namespace {

TResult Refused(ResultSource source, int code) { return {source, code}; }

// The lens reader's result: where it stopped is the line of the last design dropped.
TResult LensResult(int read, const std::vector<TDropReason>& dropped) {
  TResult r{ResultSource::Lens, read};
  if (read < 0 && !dropped.empty()) r.line = dropped.back().line;
  return r;
}

// The archive's design, with its AGF members first in line for GCAT. Only
// these are decompressed; the other members' headers are checked all the same.
TResult ReadArchiveInput(const std::string& path, std::string_view bytes, const CatalogResolver& folder,
                         std::vector<TDropReason>& dropped) {
  std::vector<TArchiveMember> members;
  std::string why;
  int r = ListArchive(bytes, members, &why);
  if (r != 0) return {ResultSource::Archive, r, 0, -1, why};
  const TArchiveMember* design = nullptr;
  std::vector<const TArchiveMember*> catalogs;
  uint64_t budget = kArchiveLimit;
  for (TArchiveMember& m : members) {
    const bool lens = !design && EndsWithNoCase(m.name, ".zmx");
    if (!lens && !EndsWithNoCase(m.name, ".agf")) continue;
    if ((r = DecodeMember(m, budget, &why)) != 0) return {ResultSource::Archive, r, 0, -1, why};
    if (lens) design = &m;
    else catalogs.push_back(&m);
  }
  if (!design) return Refused(ResultSource::Archive, int(VendorResult::NoDesign));
  std::vector<std::pair<std::string, TMatTabList*>> bundled;  // base name -> its table in BundledTables
  for (const TArchiveMember* m : catalogs) {
    auto entry = std::make_unique<TMatTabList>();
    ParseAgfCatalog(m->bytes, SplitPath(m->name).name, &entry->FMaterials);
    if (!entry->FMaterials) continue;
    // A name no GCAT word can be, so that the folder's catalog of that name stays apart.
    entry->FName = CutTo(path + "|" + m->name, kCatalogTableNameMax);
    entry->FNext = BundledTables;
    BundledTables = entry.release();
    bundled.push_back({SplitPath(m->name).name, BundledTables});
  }
  CatalogResolver resolver = [&bundled, &folder](TMatTabList** list, const std::string& name) {
    for (const auto& [base, table] : bundled) {
      if (!EqualsNoCase(base, name)) continue;
      AppendCatalogEntry(list, name, table->FMaterials);
      return;
    }
    if (folder) folder(list, name);
  };
  return LensResult(ParseZmx(design->bytes, resolver, &dropped), dropped);
}

// Every lens of a binary catalog as one text catalog; a lens without a NAME
// line is named after its record.
TResult ReadCatalogInput(std::string_view bytes, const CatalogResolver& folder, std::vector<TDropReason>& dropped) {
  std::vector<TCatalogLens> lenses;
  int r = ReadLensCatalog(bytes, lenses);
  if (r != 0) return Refused(ResultSource::LensCatalog, r);
  std::string text;
  for (const TCatalogLens& l : lenses) {
    text += l.text;
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += '\n';
    text += "NAME " + l.name + "\n";  // taken only when the lens text named none
  }
  return LensResult(ParseZmx(std::move(text), folder, &dropped), dropped);
}

}  // namespace

VendorKind KindOfBytes(std::string_view b) {
  if (b.size() < 4) return VendorKind::Text;
  uint32_t v = le::U32(b, 0);
  if (v == 1001) return VendorKind::BinaryCatalog;
  if (v == 1002 || v == 1004) return VendorKind::Archive;
  return VendorKind::Text;
}

TResult ReadLensInput(const std::string& path, const CatalogResolver& catalogs, std::vector<TDropReason>* dropped) {
  std::string bytes;
  ReadStatus st = Sys().ReadWholeFile(path, bytes);
  if (st != ReadStatus::Ok) return {ResultSource::Lens, int(st)};
  return ParseLensInput(path, std::move(bytes), catalogs, dropped);
}

TResult ParseLensInput(const std::string& path, std::string bytes, const CatalogResolver& catalogs,
                       std::vector<TDropReason>* dropped) {
  std::vector<TDropReason> own;
  std::vector<TDropReason>& reasons = dropped ? *dropped : own;
  switch (KindOfBytes(bytes)) {
    case VendorKind::Archive: return ReadArchiveInput(path, bytes, catalogs, reasons);
    case VendorKind::BinaryCatalog: return ReadCatalogInput(bytes, catalogs, reasons);
    case VendorKind::Text:
      // A .zar that is no archive (an HTML page saved under its name) is refused, not read as text.
      if (EndsWithNoCase(path, ".zar")) return Refused(ResultSource::Archive, int(VendorResult::UnknownVersion));
      return LensResult(ParseZmx(std::move(bytes), catalogs, &reasons), reasons);
  }
  return Refused(ResultSource::Archive, int(VendorResult::UnknownVersion));
}

}  // namespace zmx
