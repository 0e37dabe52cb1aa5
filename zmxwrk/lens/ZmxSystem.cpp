/*
 * Builds and tears down the lens model: wavelength and index tables, surfaces and systems. A new
 * surface takes its position and direction of travel from the one linked before it, so surfaces
 * must be constructed in order. Index tables borrow count and names from a wave table and fill in
 * their own values. ZmxSystems heads the loaded systems until ReleaseSystems destroys them.
 */
#include "zmxwrk/lens/ZmxSystem.h"

#include <new>

#include "base/CText.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx {

TZmxSystem* ZmxSystems = nullptr;

WaveTablePtr MakeWaveTable(int count) {
  if (count < 1 || count > kMaxWaveTableCount) return nullptr;
  static const char* const kNames[5][5] = {
      {"Green"},
      {"Red", "Blue"},
      {"Red", "Green", "Blue"},
      {"Red", "Green", "Blue", "Magenta"},
      {"Red", "Yellow", "Green", "Blue", "Magenta"},
  };
  static const char* const kMany[6] = {"Red", "Yellow", "Green", "Cyan", "Blue", "Magenta"};
  auto t = std::make_unique<TWaveTable>();
  t->Count = count;
  t->entries.resize(size_t(count));
  // Row count - 1 holds exactly count names, so its null tail is not reached. Seven entries take
  // the six names of kMany, then "7".
  for (int k = 0; k < count; ++k)
    t->entries[size_t(k)].Name = count <= 5 ? kNames[count - 1][k] : k < 6 ? kMany[k] : std::to_string(k + 1);
  return t;
}

namespace {
WaveTablePtr CopyNames(const TWaveTable* waves) {
  if (!waves) return nullptr;
  auto t = std::make_unique<TWaveTable>();
  t->Count = waves->Count;
  t->entries.resize(waves->entries.size());
  for (size_t k = 0; k < waves->entries.size(); ++k) t->entries[k].Name = CutTo(waves->entries[k].Name, kColourNameMax);
  return t;
}
}  // namespace

WaveTablePtr MakeConstantIndexTable(const TWaveTable* waves, double value) {
  WaveTablePtr t = CopyNames(waves);
  if (t)
    for (auto& e : t->entries) e.Value = value;
  return t;
}

WaveTablePtr MakeMaterialIndexTable(const TMaterial* material, const TWaveTable* waves) {
  WaveTablePtr t = CopyNames(waves);
  // A non-null t means waves was non-null too, with as many entries, so k is valid in both.
  if (t)
    for (size_t k = 0; k < t->entries.size(); ++k) t->entries[k].Value = MaterialIndex(material, waves->entries[k].Value);
  return t;
}

void FreeWaveTable(WaveTablePtr& table) { table.reset(); }

std::string_view GlassWord(std::string_view glass) { return glass.substr(0, FindSet(glass, 0, " \t\r\n;,")); }

bool IsModelGlassName(std::string_view n) {
  return EqualsNoCase(n, "MOD") || EqualsNoCase(n, "MODEL") || EqualsNoCase(n, "___BLANK");
}

TZmxSurf::TZmxSurf(TZmxSurf* chain, int index, std::string_view comment, double thickness, double curvature,
                   double conic, double semiDiameter, std::string_view glass)
    : FIndex(index),
      FComment(CutTo(comment, kCommentMax)),
      FThickness(thickness),
      FCurvature(curvature),
      FConic(conic),
      FSemiDiameter(semiDiameter),
      FGlass(CutTo(glass, kGlassMax)) {
  JoinChain(chain);
  // The first surface keeps FZ 0 and FDir 1. After a vertex at 10 with thickness -4 the next
  // stands at 6; a mirror keeps its incoming direction and only its successor is reversed.
  if (const TZmxSurf* p = FPrev) {
    FZ = p->FZ + p->FThickness;
    FDir = EqualsNoCase(GlassWord(p->FGlass), "MIRROR") ? -p->FDir : p->FDir;
    // The predecessor's own zero was already replaced, so a run of zeros carries the last given
    // value forward.
    if (semiDiameter == 0) FSemiDiameter = p->FSemiDiameter;
  }
}

TZmxSurf::~TZmxSurf() {
  ReleaseChain();
  FGlass.clear();
}

TZmxSystem::TZmxSystem(TZmxSystem* chain) { JoinChain(chain); }

TZmxSystem::~TZmxSystem() {
  ReleaseChain();
  // Surfaces and bodies die with their system, so no pointer to them may outlive it.
  delete FSurfaces;
  FSurfaces = nullptr;
  delete FBodies;
  FBodies = nullptr;
  FreeCatalogTables(FCatalogs, true);
  FCatalogs = nullptr;
  FreeWaveTable(FWaves);
}

size_t CountSurfaces(const TZmxSystem& s) {
  // Follows FNext only, so surfaces linked before FSurfaces would not be counted.
  size_t n = 0;
  for (const TZmxSurf* p = s.FSurfaces; p; p = p->FNext) ++n;
  return n;
}

size_t CountBodies(const TZmxSystem& s) {
  size_t n = 0;
  for (const TZmxTelo* b = s.FBodies; b; b = b->FNext) ++n;
  return n;
}

void ReleaseSystems() {
  delete ZmxSystems;
  ZmxSystems = nullptr;
  FreeCatalogTables(BundledTables, false);
  BundledTables = nullptr;
}

}  // namespace zmx
