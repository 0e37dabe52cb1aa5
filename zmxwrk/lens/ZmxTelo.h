// Bodies: the solids that VESTRA models, assembled from a system's surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {

inline constexpr size_t kMaterialNameFieldMax = kMaterialNameMax;  // a body's material name, suffix included

// Face pairs; the writers give them TRANSPARENT, MIRROR and BLACK faces.
enum TeloKind : int32_t {
  kLens = 0,           // two refracting surfaces
  kLensMirrorBack = 1, // lens whose back surface is a mirror
  kLensBlackBack = 2,  // lens whose back surface is BLACK
  kMirror = -1,        // mirror with a surface after it
  kBlack = -2,         // BLACK surface, or a mirror or BLACK surface ending the system
  kNoBody = -3,        // no surface was left
};

struct TZmxTelo : TChainLinks<TZmxTelo> {
  double FZ = 0;          // vertex of the first surface, millimetres
  double FThickness = 0;  // along the direction of travel; nominal for one-surface bodies
  double FSemi1 = 0, FSemi2 = 0;
  double FCurv1 = 0, FCurv2 = 0;  // already multiplied by FDir
  double FConic1 = 0, FConic2 = 0;
  std::string FMaterialName;  // glass name; model glasses carry _Nd.._Vd.. behind it
  int32_t FDir = 0;           // +1 or -1; 0 when no surface was left
  int32_t FKind = kLens;
  TMaterial* FMaterial = nullptr;  // not owned; null for air, mirrors, BLACK, unresolved glasses
  WaveTablePtr FIndices;           // index at each of the system's wavelengths
  TZmxSurf* FNextSurf = nullptr;   // where the next body starts; null ends the assembly
  TZmxSurf* FFirstSurf = nullptr;  // the surface the body starts at (not owned)
  // In the design's global coordinates (ZEMAX's axes, millimetres): the
  // vertex of the first face, the unit direction of travel (FDir times the
  // local z axis there), and the local axes both faces share.
  TVec3 FPosition{0, 0, 0};
  TVec3 FDirection{0, 0, 0};
  TMat3 FAxes = kIdentity;

  // modelTail, when given, remembers the last model material made, so that a
  // file of many model glasses does not walk ModelMaterials for each.
  // folded: the system has coordinate breaks (SkipRetracedBodies).
  TZmxTelo(TZmxSurf* start, TZmxTelo* chain, const TWaveTable* waves, TMatTabList* catalogs,
           TMaterial** modelTail = nullptr, bool folded = false);
  ~TZmxTelo();

  // Kept by the reader: a direction, both semi-diameters and an index table.
  bool Valid() const { return FDir != 0 && FSemi1 > 0 && FSemi2 > 0 && FIndices; }

 private:
  // The system's catalogs in order, then CatalogMaterials.
  static TMaterial* FindGlass(std::string_view name, TMatTabList* catalogs);
  // A material from the nd and vd of the GLAS numbers, when there are four.
  void MakeModelGlass(const TWaveTable* waves, TMaterial** modelTail);
};

// The material of a lens of glass name: the system's catalogs in order,
// then CatalogMaterials; null when none holds it.
TMaterial* FindBodyGlass(std::string_view name, TMatTabList* catalogs);
// The numbers behind the name of a glass field (code, a second number, nd,
// vd, ...), up to ten, into nums; how many.
size_t GlassNumbers(std::string_view glass, double (&nums)[10]);

// After a reflection: the surface at which the next body starts, skipping
// surfaces that repeat earlier bodies in reverse; null when none is left.
// In a folded system a repeat must also lie where the earlier body lies: a
// lens after a fold mirror is another lens, however alike.
TZmxSurf* SkipRetracedBodies(TZmxSurf* p, TZmxTelo* body, bool folded = false);

// What assembling a system's bodies gave.
struct TAssembly {
  int kept = 0;  // bodies kept in the system's chain
  // A lens whose glass no catalog knows and no model glass gives ended the
  // assembly: a model would miss it. Its first surface, which names the glass.
  bool unresolved = false;
  const TZmxSurf* glassSurface = nullptr;
};

// Assembles system's bodies from its second surface on (the object never
// belongs to a body), each from where the last one ends, into FBodies: the
// first body that is not valid ends the assembly and is not kept.
// modelTail as for TZmxTelo.
// unknown, when given: the assembly goes on past each lens whose glass no
// catalog knows, from the lens's back face, and each such lens's first
// surface is added to it (TAssembly then tells none).
TAssembly AssembleBodies(TZmxSystem& system, TMaterial** modelTail, std::vector<const TZmxSurf*>* unknown = nullptr);

// What of a body its model could not hold: the first of the numbers a model
// takes from it (position, direction, diameters, length, curvatures, conic
// constants, the rims of its faces, its indices) that is not finite, as
// "front diameter" or "index at Green"; empty when every one is.
std::string NotFiniteInModel(const TZmxTelo& b);

}  // namespace zmx
