// The lens model: systems (one per design of a lens file), their surfaces
// in file order, and wavelength and index tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zmxwrk/Chain.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/Result.h"
#include "zmxwrk/lens/Asphere.h"
#include "zmxwrk/lens/DesignOptics.h"
#include "zmxwrk/lens/Frame.h"
#include "zmxwrk/materials/Material.h"

namespace zmx {

inline constexpr size_t kSystemNameMax = 255;
inline constexpr size_t kNotesMax = 2046;
inline constexpr size_t kCommentMax = 38;
inline constexpr size_t kGlassMax = 254;
inline constexpr size_t kColourNameMax = 7;
inline constexpr int kMaxWaveTableCount = 98;

struct TWaveEntry {
  std::string Name;  // colour name, at most 7 characters
  double Value = 0;  // a wavelength in micrometres, or a refractive index
};

// A system's wavelengths (longest first), or a body's indices at them.
struct TWaveTable {
  int32_t Count = 0;
  std::vector<TWaveEntry> entries;
};
using WaveTablePtr = std::unique_ptr<TWaveTable>;

// count entries (1 to 98) with the colour names by position; null otherwise.
WaveTablePtr MakeWaveTable(int count);
// The wave table's count and names, every value equal to value.
WaveTablePtr MakeConstantIndexTable(const TWaveTable* waves, double value);
// The wave table's count and names, entry i the material's index at wavelength i.
WaveTablePtr MakeMaterialIndexTable(const TMaterial* material, const TWaveTable* waves);
void FreeWaveTable(WaveTablePtr& table);

// The first word of a glass field (up to the first of " \t\r\n;,"): the
// glass name, which the tests against MIRROR, BLACK and AIR look at.
std::string_view GlassWord(std::string_view glass);
// MOD, MODEL and ___BLANK (any letter case): glasses given by their numbers.
bool IsModelGlassName(std::string_view name);

struct TZmxSurf : TChainLinks<TZmxSurf> {
  int32_t FIndex = 0;
  std::string FComment;  // at most 38 characters
  int32_t FDir = 1;      // +1 or -1: direction of travel along the axis
  double FZ = 0;         // vertex position, millimetres
  double FThickness = 0; // to the next vertex, signed as in the file, millimetres
  double FCurvature = 0; // 1/radius, per millimetre
  double FConic = 0;
  double FSemiDiameter = 0;
  std::string FGlass;  // empty for air; the name, maybe followed by the GLAS numbers; at most 254
  // Where the surface's SURF and GLAS lines stood, for telling users why a
  // design was dropped.
  int32_t FLine = 0;
  int32_t FGlassLine = 0;
  std::string FGlassText;
  // An asphere (of any form TAsphereForm names): how far it departs from its
  // base conic within its semi-diameter, millimetres (0 without terms);
  // below 0 for every other surface.
  double FAsphereDeparture = -1;
  // An asphere with terms: the conic that fits it best (its departure below
  // 0 on every other surface). It is written as that conic (the tolerance
  // accepted it): FCurvature and FConic are that conic's.
  TConicFit FBestConic;
  // The TYPE the file gives the surface, upper case; empty for a standard
  // surface. A shape for the words of those a model holds as a conic.
  std::string FType;
  TSurfaceShape FShape = TSurfaceShape::EvenAsphere;
  // A face the file gives no semi-diameter, whose FSemiDiameter the trace
  // computed as ZEMAX's automatic one.
  bool FSemiComputed = false;
  // The vertex in the design's global coordinates (ZEMAX's axes,
  // millimetres) and the local axes there, as coordinate breaks leave them.
  // Without breaks: (0, 0, FZ) and the identity.
  TVec3 FVertex{0, 0, 0};
  TMat3 FAxes = kIdentity;

  // chain: any surface of the system's chain, or null. Lengths already in millimetres.
  TZmxSurf(TZmxSurf* chain, int index, std::string_view comment, double thickness, double curvature, double conic,
           double semiDiameter, std::string_view glass);
  ~TZmxSurf();
};

struct TZmxTelo;

struct TZmxSystem : TChainLinks<TZmxSystem> {
  std::string FName;   // from the first NAME line
  std::string FNotes;  // NOTE lines, each preceded by CR LF; at most 2046 characters
  WaveTablePtr FWaves;
  TZmxSurf* FSurfaces = nullptr;     // owns the surface chain
  TMatTabList* FCatalogs = nullptr;  // the GCAT catalogs; shares their materials
  TZmxTelo* FBodies = nullptr;       // owns the body chain
  // A coordinate break turned or moved the surfaces after it: positions,
  // extents and the profile then use the global coordinates.
  bool FFolded = false;
  int32_t FDesign = 0;  // the design's place in the file, from 1
  // Every surface, the aperture, fields and wavelengths as the file gives
  // them: what the ray trace of the design reads.
  TDesignOptics FOptics;
  // What a user of the model should know of it (UTF-8): a wavelength
  // outside the range of a glass, whose index there is extrapolated.
  std::vector<TWords> FWarnings;
  // The code page of the file's eight-bit text, as its letters tell it
  // (Windows-1251 for a file with a byte-order mark, which was decoded to
  // it): how its name and notes are shown. Their bytes stay as read.
  CodePage FCodePage = CodePage::Unknown;

  explicit TZmxSystem(TZmxSystem* chain);
  ~TZmxSystem();
};

// The systems of the current file; null while no file is loaded.
extern TZmxSystem* ZmxSystems;
// Destroys the systems of the current file, and the catalog tables its
// input brought (BundledTables), and sets both heads to null.
void ReleaseSystems();

size_t CountSurfaces(const TZmxSystem& s);
size_t CountBodies(const TZmxSystem& s);

}  // namespace zmx
