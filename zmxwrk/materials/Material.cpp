/*
 * Builds chains of glass records and caches whole catalogs so that each is read from disk once and
 * then shared. A request for a catalog looks in an upper-case name index over CatalogTables; on a
 * miss it works out a path, takes kept copies from CatalogFiles or parses the file, and puts the
 * new table at the head of CatalogTables. Either way the caller's list gets an entry that borrows
 * the cached records. Borrowing lists must therefore be freed with keepMaterials set.
 */
#include "zmxwrk/materials/Material.h"

#include <algorithm>
#include <memory>

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/materials/AgfReader.h"

namespace zmx {

TMaterial* CatalogMaterials = nullptr;
TMaterial* ModelMaterials = nullptr;
TMatTabList* CatalogTables = nullptr;
TMatTabList* CatalogFiles = nullptr;
TMatTabList* BundledTables = nullptr;

namespace {
// Coefficients past kCoefCount are dropped, and those not supplied keep the 0 from the member
// initializer: a count of 2 sets FCoef[0] and FCoef[1] and leaves eight zeros.
void Fill(TMaterial& m, std::string_view name, int formula, const double* coef, size_t count, double lo,
          double hi) {
  m.FName = CutTo(name, kMaterialNameMax);
  m.FFormula = formula;
  for (size_t k = 0; k < std::min(count, kCoefCount); ++k) m.FCoef[k] = coef[k];
  m.FLambdaMin = lo;
  m.FLambdaMax = hi;
}
}  // namespace

TMaterial::TMaterial(std::string_view name, int formula, TMaterial* chain, const double* coef, size_t count,
                     double lambdaMin, double lambdaMax) {
  Fill(*this, name, formula, coef, count, lambdaMin, lambdaMax);
  JoinChain(chain);
}

// The caller keeps head and tail between calls. With a head but a null tail the chain is walked
// once to find its end; after that each append costs the same however long the chain is.
TMaterial* TMaterial::AppendFast(TMaterial*& head, TMaterial*& tail, std::string_view name, int formula,
                                 const double* coef, size_t count, double lambdaMin, double lambdaMax) {
  if (!head) {
    head = tail = new TMaterial(name, formula, nullptr, coef, count, lambdaMin, lambdaMax);
    return head;
  }
  if (!tail) {
    tail = head;
    while (tail->FNext) tail = tail->FNext;
  }
  TMaterial* m = new TMaterial(name, formula, nullptr, coef, count, lambdaMin, lambdaMax);
  m->JoinAfter(head, tail);
  tail = m;
  return m;
}

TMaterial::~TMaterial() {
  ReleaseChain();
  FName.clear();
  FFormula = 0;
  FCoef.fill(0);
}

// Deletes the materials but does not follow FNext, so a table chain has to be freed entry by
// entry, and an entry that only borrows its materials must have FMaterials cleared first.
TMatTabList::~TMatTabList() {
  FName.clear();
  delete FMaterials;
  FMaterials = nullptr;
}

bool IsUsableGlass(const TMaterial& m) {
  return std::any_of(m.FCoef.begin(), m.FCoef.end(), [](double c) { return c != 0; });
}

// Records without data are skipped rather than ending the search, so a placeholder does not hide a
// later usable record of the same name.
TMaterial* FindMaterial(TMaterial* chain, std::string_view name) {
  TMaterial* m = chain->FHead ? chain->FHead : chain;
  for (; m; m = m->FNext)
    if (EqualsNoCase(m->FName, name) && IsUsableGlass(*m)) return m;
  return nullptr;
}

size_t CountMaterials(const TMaterial* chain) {
  if (!chain) return 0;
  const TMaterial* m = chain->FHead ? chain->FHead : chain;
  size_t n = 0;
  for (; m; m = m->FNext) ++n;
  return n;
}

std::string ResolvePathCase(const std::string& path, TFolderListing* listing) {
  // An exact spelling wins before any search, which matters where two names in a folder differ
  // only by case.
  if (Sys().FileAttributes(path)) return path;
  std::string folder(FolderOf(path));
  std::string_view name = FileNameOf(path);
  if (name.empty()) return path;
  // The listing holds one folder at a time: asking about another folder replaces it, and a name
  // absent from it returns the path unchanged without searching the disk.
  if (listing && listing->listed && listing->folder == folder) {
    auto it = listing->byUpperName.find(UpperAscii(name));
    return it == listing->byUpperName.end() ? path : folder + it->second;
  }
  std::vector<DirEntry> entries = Sys().FindFiles(folder, "*");
  if (listing) {
    listing->folder = folder;
    listing->listed = true;
    listing->byUpperName.clear();
    for (const DirEntry& e : entries) listing->byUpperName.emplace(UpperAscii(e.name), e.name);  // first in order wins
  }
  for (const DirEntry& e : entries)
    if (EqualsNoCase(e.name, name)) return folder + e.name;
  return path;
}

namespace {
// CatalogTables by upper-case name, so that a file naming catalogs again and
// again finds each in constant time. Rebuilt whenever the chain was changed
// behind LoadCatalogTable's back (tests and the process's end reset it).
struct TCatalogIndex {
  const TMatTabList* head = nullptr;
  std::unordered_map<std::string, TMatTabList*> byName;
};
TCatalogIndex& CatalogIndex() {
  static TCatalogIndex index;
  // Only the head pointer is compared, so new tables must go in at the head to be noticed. emplace
  // keeps the first entry for a name, the one nearest the head.
  if (index.head != CatalogTables) {
    index.byName.clear();
    for (TMatTabList* t = CatalogTables; t; t = t->FNext) index.byName.emplace(UpperAscii(t->FName), t);
    index.head = CatalogTables;
  }
  return index;
}
}  // namespace

void LoadCatalogTable(TMatTabList** list, const char* nameArg, const char* pathArg, TFolderListing* listing) {
  if (!list) return;
  std::string name, path;
  bool havePath = pathArg != nullptr;
  if (havePath) path = pathArg;
  // Without a usable name the path supplies it: "cat/schott.agf" gives "schott".
  if (!nameArg || (havePath && !*nameArg)) {
    if (!havePath) return;
    PathParts p = SplitPath(FileNameOf(path));
    name = p.name;
  } else {
    name = nameArg;
    if (!havePath) path = name;
  }
  if (name.empty()) return;

  TCatalogIndex& index = CatalogIndex();
  auto found = index.byName.find(UpperAscii(name));  // a name beyond 254 never matches its cut entry, as before
  TMatTabList* cached = found == index.byName.end() ? nullptr : found->second;

  // A cached name is used whatever path was passed.
  if (!cached) {
    auto entry = std::make_unique<TMatTabList>();
    entry->FName = CutTo(name, kCatalogTableNameMax);
    if (path.empty()) path = name;
    else if (IsOneOf(path.back(), ":\\/")) path += name;
    // A dot counts as an extension only if no separator follows it: "cat.old/SCHOTT" becomes
    // "cat.old/SCHOTT.AGF", while "SCHOTT.agf" stays as it is.
    size_t k = path.find_last_of(".:\\/");
    if (k == std::string::npos || path[k] != '.') path += ".AGF";
    path = ResolvePathCase(path, listing);
    auto attr = Sys().FileAttributes(path);
    // Leaving here or below caches nothing, so the next mention of the catalog tries again.
    if (!attr || (*attr & kAttrNotFile)) return;
    // Kept files are matched by exact path, so this must come after the letter case is resolved.
    const TMatTabList* kept = CatalogFiles;
    while (kept && kept->FName != path) kept = kept->FNext;
    if (kept) CopyCatalogRecords(kept->FMaterials, &entry->FMaterials);
    else LoadAgfCatalog(path, &entry->FMaterials);
    if (!entry->FMaterials) return;
    entry->FNext = CatalogTables;
    CatalogTables = entry.release();
    cached = CatalogTables;
    index.byName.emplace(UpperAscii(cached->FName), cached);
    // Records the new head so that the next call does not rebuild the index.
    index.head = CatalogTables;
  }

  AppendCatalogEntry(list, cached->FName, cached->FMaterials);
}

void CopyCatalogRecords(const TMaterial* from, TMaterial** chain) {
  // A null tail makes the first AppendFast find the end of an existing chain.
  TMaterial* tail = nullptr;
  for (const TMaterial* m = from; m; m = m->FNext) {
    TMaterial* copy =
        TMaterial::AppendFast(*chain, tail, m->FName, m->FFormula, m->FCoef.data(), kCoefCount, m->FLambdaMin, m->FLambdaMax);
    copy->FCatalog = m->FCatalog;
  }
}

void AppendCatalogEntry(TMatTabList** list, std::string_view name, TMaterial* materials) {
  TMatTabList** tail = list;
  while (*tail) tail = &(*tail)->FNext;
  *tail = new TMatTabList;
  (*tail)->FName = CutTo(name, kCatalogTableNameMax);
  (*tail)->FMaterials = materials;
}

void FreeCatalogTables(TMatTabList* list, bool keepMaterials) {
  while (list) {
    // FNext is read before the entry is deleted.
    TMatTabList* next = list->FNext;
    if (keepMaterials) list->FMaterials = nullptr;
    list->FNext = nullptr;
    delete list;
    list = next;
  }
}

}  // namespace zmx
