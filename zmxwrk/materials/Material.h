// Material records (one glass each), catalog tables, and the process-wide
// chains CatalogMaterials, ModelMaterials and CatalogTables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zmxwrk/Chain.h"

namespace zmx {

inline constexpr size_t kMaterialNameMax = 38;
inline constexpr size_t kCatalogNameMax = 22;
inline constexpr size_t kCatalogTableNameMax = 254;
inline constexpr int kMaxFormula = 13;    // highest dispersion formula number of the catalogs
inline constexpr size_t kCoefCount = 10;  // formula 11 needs ten coefficients
inline constexpr double kDefaultLambdaMin = 0.35;
inline constexpr double kDefaultLambdaMax = 0.75;

struct TMaterial : TChainLinks<TMaterial> {
  std::string FName;     // at most 38 characters
  std::string FCatalog;  // catalog file name without folder and extension, at most 22; empty for model glasses
  int32_t FFormula = 0;  // 0 model material, 1 to 13 catalog formulas
  // Coefficients in catalog order; a model material holds nd, vd and the
  // further numbers of its lens-file glass entry.
  std::array<double, kCoefCount> FCoef{};
  double FLambdaMin = kDefaultLambdaMin;  // micrometres
  double FLambdaMax = kDefaultLambdaMax;
  // Set by the model-glass regression; 0 for glasses left out of it.
  double FNd = 0, FVd = 0, FSlope = 0;
  std::array<double, 4> FFit{};

  // coef points to up to count coefficients (the rest are 0).
  TMaterial(std::string_view name, int formula, TMaterial* chain, const double* coef, size_t count,
            double lambdaMin, double lambdaMax);
  ~TMaterial();

  // Joins behind a known tail instead of walking the chain (bulk readers).
  static TMaterial* AppendFast(TMaterial*& head, TMaterial*& tail, std::string_view name, int formula,
                               const double* coef, size_t count, double lambdaMin, double lambdaMax);
};

// One catalog a lens file named. Entries of CatalogTables own their material
// chain; a system's entries share those chains and own nothing.
struct TMatTabList {
  TMatTabList* FNext = nullptr;
  std::string FName;  // as the lens file named it, at most 254 characters
  TMaterial* FMaterials = nullptr;

  TMatTabList() = default;
  TMatTabList(const TMatTabList&) = delete;
  TMatTabList& operator=(const TMatTabList&) = delete;
  ~TMatTabList();
};

extern TMaterial* CatalogMaterials;
extern TMaterial* ModelMaterials;
extern TMatTabList* CatalogTables;
// Copies of the records LoadCatalogFolder read from each catalog file, when
// asked to keep them: one entry a file, named by its path as the folder's
// name and the file's make it. A GCAT name that leads to one of these paths
// takes its records from here instead of reading and parsing the file again
// (and the processes of a batch, forked after the folder is loaded, share
// them).
extern TMatTabList* CatalogFiles;
// Catalog tables that a lens input brought with it (an archive's AGF
// members), which only the systems read from it use: ReleaseSystems frees
// them, so that a batch of archives does not keep every archive's catalogs.
extern TMatTabList* BundledTables;

// False for a catalog record without dispersion data (every coefficient 0,
// as in placeholder records): its formula would give the index of air.
bool IsUsableGlass(const TMaterial& m);

// First usable record in chain order, from the head of chain's chain, whose
// name equals name ignoring case; null when none. chain must not be null.
TMaterial* FindMaterial(TMaterial* chain, std::string_view name);

// Number of records from the head of chain on (0 for null).
size_t CountMaterials(const TMaterial* chain);

// Appends to *list an entry for the catalog name, reading it from path the
// first time it is named and caching it in CatalogTables. name or path may
// be null. Reports nothing: a catalog that cannot be had is simply absent.
// listing, when given, keeps the folder's names between calls, so that
// resolving a name's letter case does not search the folder again.
struct TFolderListing {
  std::string folder;  // the folder listed
  bool listed = false;
  std::unordered_map<std::string, std::string> byUpperName;  // upper-case name -> name on disk
};
void LoadCatalogTable(TMatTabList** list, const char* name, const char* path, TFolderListing* listing = nullptr);

// Appends to *chain (null: a new chain) a copy of every record of from's
// chain, as the catalog reader made them: name, catalog, formula,
// coefficients and range (the model-glass regression's numbers stay 0).
void CopyCatalogRecords(const TMaterial* from, TMaterial** chain);

// Appends to the table chain *list (at its tail, from the entry given) an
// entry of that name sharing materials, which it does not own: what a
// system's catalog list holds.
void AppendCatalogEntry(TMatTabList** list, std::string_view name, TMaterial* materials);

// Destroys every entry of a table chain; with keepMaterials the material
// chains are left alone (a system's list).
void FreeCatalogTables(TMatTabList* list, bool keepMaterials);

// The path itself when it names an existing entry, otherwise the folder's
// entry whose name equals it ignoring letter case (as Windows finds files),
// otherwise the path unchanged.
std::string ResolvePathCase(const std::string& path, TFolderListing* listing = nullptr);

}  // namespace zmx
