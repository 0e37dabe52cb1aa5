/*
 * Turns a design's surface chain into a chain of solid bodies. AssembleBodies hands a start
 * surface to the TZmxTelo constructor, which searches forward for a front face, works out the
 * body's kind, shape and indices, and leaves in FNextSurf where the next search begins. After a
 * mirror that search first passes over glass the light merely crosses again on its way back, so a
 * lens used twice yields one body. Surfaces and catalog materials are borrowed, while glasses made
 * from numbers join the shared ModelMaterials chain. NotFiniteInModel then tests the numbers of a
 * finished body.
 */
#include "zmxwrk/lens/ZmxTelo.h"

#include <cmath>

#include "base/CText.h"
#include "base/Format.h"
#include "base/RunSettings.h"
#include "zmxwrk/lens/Extents.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx {

namespace {

constexpr std::string_view kGlassGaps = " \t\r\n,;";

// Looks at the first word only, in any letter case, so numbers that follow the name in FGlass do
// not disturb the test.
bool GlassIs(const TZmxSurf* s, std::string_view name) { return EqualsNoCase(GlassWord(s->FGlass), name); }
bool IsAir(const TZmxSurf* s) {
  std::string_view w = GlassWord(s->FGlass);
  return w.empty() || EqualsNoCase(w, "AIR");
}

bool HasWaves(const TWaveTable* w) { return w && w->Count >= 1; }

double NominalThickness(double h, double curv) {
  double t = h < 5 ? 1 : h < 12.5 ? 2 : h < 50 ? 0.16 * h : 8 + 0.25 * (h - 50);
  // h * h * curv / 2 approximates the sag, by which a front face of positive curvature recedes at
  // its rim; adding it keeps the rim from cutting into the flat back. With h = 10 and curv = 0.02
  // the thickness is 2 + 1 = 3.
  if (curv > 0) t += 0.5 * h * h * curv;
  return t;
}

}  // namespace

TZmxTelo::TZmxTelo(TZmxSurf* s, TZmxTelo* chain, const TWaveTable* waves, TMatTabList* catalogs,
                   TMaterial** modelTail, bool folded) {
  // Joining comes before any early return: the mirror branch below reads FPrev, and the destructor
  // leaves the chain even for a body that came to nothing.
  JoinChain(chain);
  if (s) {
    while (s->FNext && IsAir(s)) s = s->FNext;
    // A glass needs a following surface as its back face, so the last surface can start a body
    // only as MIRROR or BLACK.
    if (!s->FNext && !GlassIs(s, "MIRROR") && !GlassIs(s, "BLACK")) s = nullptr;
  }
  if (!s) {
    FDir = 0;
    FKind = kNoBody;
    return;
  }
  FFirstSurf = s;
  FZ = s->FZ;
  FDir = s->FDir;
  FPosition = s->FVertex;
  FAxes = s->FAxes;
  FDirection = Scaled(AxisZ(FAxes), FDir);
  for (double& v : FDirection) v += 0.0;  // no -0 reaches a model
  // Multiplying by FDir measures along the light's travel: a thickness of -5 with FDir = -1
  // becomes 5. The curvatures are turned the same way.
  FThickness = FDir * s->FThickness;
  FSemi1 = s->FSemiDiameter;
  FCurv1 = FDir * s->FCurvature;
  FConic1 = s->FConic;
  FMaterialName = CutTo(GlassWord(s->FGlass), kMaterialNameFieldMax);

  if (EqualsNoCase(FMaterialName, "MIRROR") || EqualsNoCase(FMaterialName, "BLACK") || !s->FNext) {
    FThickness = NominalThickness(FSemi1, FCurv1);
    FSemi2 = FSemi1;
    FCurv2 = 0;
    FConic2 = 0;
    if (EqualsNoCase(FMaterialName, "MIRROR") && s->FNext) {
      FKind = kMirror;
      FNextSurf = SkipRetracedBodies(s->FNext, FPrev, folded);
      if (HasWaves(waves)) FIndices = MakeConstantIndexTable(waves, 1.25);
    } else {
      FKind = kBlack;
      FNextSurf = nullptr;
      if (HasWaves(waves)) FIndices = MakeConstantIndexTable(waves, 0);
    }
    return;
  }

  TZmxSurf* b = s->FNext;
  FSemi2 = b->FSemiDiameter;
  FCurv2 = FDir * b->FCurvature;
  FConic2 = b->FConic;
  if (HasWaves(waves)) {
    if (FMaterialName.empty() || EqualsNoCase(FMaterialName, "AIR")) {
      FIndices = MakeConstantIndexTable(waves, 1);
    } else if (IsModelGlassName(FMaterialName) || !(FMaterial = FindGlass(FMaterialName, catalogs))) {
      MakeModelGlass(waves, modelTail);
    } else {
      FIndices = MakeMaterialIndexTable(FMaterial, waves);
    }
    // FIndices is still null when the glass is unknown and has too few numbers; the setting then
    // substitutes a constant index.
    if (!FIndices && RunSettings.IgnoreNoMaterial) FIndices = MakeConstantIndexTable(waves, 1.52);
  }

  if (!GlassIs(b, "MIRROR")) {
    if (GlassIs(b, "BLACK")) {
      FKind = kLensBlackBack;
      FNextSurf = nullptr;
    } else {
      // The back face is also the next candidate front, which is how cemented glasses share a
      // surface.
      FNextSurf = b;
    }
    return;
  }
  FKind = kLensMirrorBack;
  TZmxSurf* c = b->FNext;
  if (!c) {
    FNextSurf = nullptr;
  } else if (NearlyEqual(c->FDir * c->FThickness, FThickness) && NearlyEqual(FCurv1, c->FCurvature) &&
             NearlyEqual(FConic1, c->FConic) && NotClearlyBelow(c->FSemiDiameter, FSemi1)) {
    // c repeats the front surface on the way back.
    FNextSurf = GlassIs(c, "BLACK") ? nullptr : c->FNext;
  } else {
    FNextSurf = c;
  }
}

// The design's own catalogs are searched first, in chain order, and the first match wins;
// CatalogMaterials is consulted only after them.
TMaterial* FindBodyGlass(std::string_view name, TMatTabList* catalogs) {
  for (TMatTabList* t = catalogs; t; t = t->FNext)
    if (t->FMaterials)
      if (TMaterial* m = FindMaterial(t->FMaterials, name)) return m;
  return CatalogMaterials ? FindMaterial(CatalogMaterials, name) : nullptr;
}

// Reads at most ten words after the glass name and returns how many were numbers. Other words use
// up a turn but no place in nums: "X 1 0 1.5 60" gives 1, 0, 1.5, 60 and returns 4.
size_t GlassNumbers(std::string_view g, double (&nums)[10]) {
  size_t p = SkipSet(g, GlassWord(g).size(), kGlassGaps);
  size_t n = 0;
  for (int k = 0; k < 10 && p < g.size(); ++k) {
    double v;
    if (ReadDouble(g, p, v) != p) nums[n++] = v;
    p = SkipSet(g, FindSet(g, p, kGlassGaps), kGlassGaps);
  }
  return n;
}

TMaterial* TZmxTelo::FindGlass(std::string_view name, TMatTabList* catalogs) { return FindBodyGlass(name, catalogs); }

void TZmxTelo::MakeModelGlass(const TWaveTable* waves, TMaterial** modelTail) {
  // The numbers behind the glass name: code, a second number, nd, vd, ...
  double nums[10] = {};
  // With fewer than four numbers nd or vd is missing; returning leaves FIndices null, which the
  // constructor and AssembleBodies act on.
  if (GlassNumbers(FFirstSurf->FGlass, nums) < 4) return;
  std::string suffix = "_Nd" + FormatF(nums[2], 6, 4) + "_Vd" + FormatF(nums[3], 6, 4);
  // Shorten the name, never the suffix that carries nd and vd, so that the
  // material record (38 characters) and the body name agree.
  size_t room = suffix.size() < kMaterialNameFieldMax ? kMaterialNameFieldMax - suffix.size() : 0;
  FMaterialName = CutTo(CutTo(FMaterialName, room) + suffix, kMaterialNameFieldMax);
  TMaterial* chain = ModelMaterials;
  // The remembered tail is used only while it has no successor and belongs to the present
  // ModelMaterials chain; otherwise the head is passed.
  if (modelTail && *modelTail && !(*modelTail)->FNext && ModelMaterials && (*modelTail)->FHead == ModelMaterials)
    chain = *modelTail;  // still the tail of ModelMaterials
  // The eight values start at nd. Those the file does not give are zero, because nums was cleared.
  TMaterial* m = new TMaterial(FMaterialName, 0, chain, nums + 2, 8, 0.35, 0.75);
  if (!ModelMaterials) ModelMaterials = m;
  if (modelTail) *modelTail = m;
  FMaterial = m;
  FIndices = MakeMaterialIndexTable(FMaterial, waves);
}

// Only the index table is freed here. The material belongs to its catalog or to ModelMaterials,
// and the surfaces to the system.
TZmxTelo::~TZmxTelo() {
  ReleaseChain();
  FreeWaveTable(FIndices);
  FMaterialName.clear();
  FMaterial = nullptr;
  FNextSurf = nullptr;
}

namespace {
bool SamePoint(const TVec3& a, const TVec3& b) {
  for (int k = 0; k < 3; ++k)
    if (std::fabs(a[k] - b[k]) > 1e-6) return false;
  return true;
}
}  // namespace

// Walks the surfaces after a mirror against the bodies before it, last body first. A glass surface
// p and its successor r retrace a body when p matches its back face and r its front. Returns the
// first surface that does not retrace, a mirror, or null when nothing further can start a body.
TZmxSurf* SkipRetracedBodies(TZmxSurf* p, TZmxTelo* body, bool folded) {
  if (!p) return nullptr;
  for (;;) {
    while (p->FNext && IsAir(p)) p = p->FNext;
    if (GlassIs(p, "MIRROR")) return p;
    if (!p->FNext || IsAir(p)) return nullptr;
    if (!body) return p;
    TZmxSurf* r = p->FNext;
    // A model glass's body name carries its nd and vd; compare the glass word.
    std::string_view bodyGlass = body->FFirstSurf ? GlassWord(body->FFirstSurf->FGlass)
                                                  : std::string_view(body->FMaterialName);
    // The way back runs opposite to the body: for FDir = 1 and thickness 4, p has FDir = -1 and
    // thickness -4, whose product is again 4. In a folded design the vertices must coincide too,
    // since equal shapes may stand elsewhere.
    bool retraced = p->FDir == -body->FDir && NearlyEqual(p->FDir * p->FThickness, body->FThickness) &&
                    EqualsNoCase(GlassWord(p->FGlass), bodyGlass) && !GlassIs(r, "MIRROR") &&
                    !GlassIs(r, "BLACK") && !GlassIs(r, "AIR") && NearlyEqual(p->FCurvature, body->FCurv2) &&
                    NearlyEqual(p->FConic, body->FConic2) && NearlyEqual(r->FCurvature, body->FCurv1) &&
                    NearlyEqual(r->FConic, body->FConic1) && NearlyEqual(p->FSemiDiameter, body->FSemi2) &&
                    NearlyEqual(r->FSemiDiameter, body->FSemi1) &&
                    (!folded || (SamePoint(r->FVertex, body->FPosition) &&
                                 SamePoint(p->FVertex, Add(body->FPosition, Scaled(body->FDirection, body->FThickness)))));
    if (!retraced) return p;
    // r was this body's front and may also begin the glass cemented before it, so the comparison
    // goes on from r with the preceding body.
    p = r;
    body = body->FPrev;
  }
}

// Starts at the second surface and builds bodies until none can follow. Without unknown the first
// body that fails ends the work; with it, surfaces of unresolved glass are collected and the walk
// continues. Bodies already kept stay in the system either way.
TAssembly AssembleBodies(TZmxSystem& system, TMaterial** modelTail, std::vector<const TZmxSurf*>* unknown) {
  TAssembly a;
  TZmxSurf* start = system.FSurfaces ? system.FSurfaces->FNext : nullptr;
  TZmxTelo* last = nullptr;
  while (start) {
    auto* body = new TZmxTelo(start, last, system.FWaves.get(), system.FCatalogs, modelTail, system.FFolded);
    if (!system.FBodies) system.FBodies = body;
    if (body->Valid()) {
      ++a.kept;
      last = body;
      start = body->FNextSurf;
      continue;
    }
    // Tells a missing glass from other failures: a front face was found and both faces have a
    // size, yet there are no indices.
    a.unresolved = body->FDir != 0 && body->FSemi1 > 0 && body->FSemi2 > 0 && !body->FIndices;
    a.glassSurface = body->FFirstSurf;
    // Read before the delete below, as is the front surface; FBodies must likewise not keep
    // pointing at the deleted body.
    TZmxSurf* next = body->FNextSurf;
    if (system.FBodies == body) system.FBodies = nullptr;
    delete body;
    if (!a.unresolved || !unknown || !next) break;
    unknown->push_back(a.glassSurface);
    a.unresolved = false;
    a.glassSurface = nullptr;
    start = next;
  }
  return a;
}

// Names the first quantity that cannot be written as a finite number, or returns an empty string.
// Diameters are tested doubled, because a semi-diameter of 1e308 is finite while twice that is
// not.
std::string NotFiniteInModel(const TZmxTelo& b) {
  // Each as the model writes it: a finite number at the edge of the range
  // may be written as one that is not.
  const std::pair<double, const char*> numbers[] = {
      {b.FZ, "position"},          {b.FThickness, "length"},          {2 * b.FSemi1, "front diameter"},
      {2 * b.FSemi2, "back diameter"}, {b.FCurv1, "front curvature"}, {b.FCurv2, "back curvature"},
      {b.FConic1, "front conic constant"}, {b.FConic2, "back conic constant"}};
  for (const auto& [v, what] : numbers)
    if (!PrintsFinite(v)) return what;
  for (int k = 0; k < 3; ++k) {
    if (!PrintsFinite(b.FPosition[size_t(k)])) return "position";
    if (!PrintsFinite(b.FDirection[size_t(k)])) return "direction";
  }
  // Where the faces end: the extents, the profile and the drawing reach them.
  for (int face : {1, 2})
    for (double v : FacePoint(b, face, 0, face == 1 ? b.FSemi1 : b.FSemi2))
      if (!std::isfinite(v)) return face == 1 ? "front rim" : "back rim";
  if (b.FIndices)
    for (const TWaveEntry& e : b.FIndices->entries)
      if (!PrintsFinite(e.Value)) return "index at " + e.Name;
  return "";
}

}  // namespace zmx
