#include "app/cli/CliCommon.h"

#include "zmxwrk/archives/LensInput.h"
#include <algorithm>

#include "base/PathUtil.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/lens/Extents.h"
#include "zmxwrk/lens/ZmxTelo.h"

namespace zmx::cli {

namespace {


// [x, y, z] in ZEMAX's axes.
ordered_json Vector(const TVec3& v) { return {NumberOrNull(v[0]), NumberOrNull(v[1]), NumberOrNull(v[2])}; }

ordered_json SystemJson(const TZmxSystem& s) {
  ordered_json j;
  j["name"] = Cp1251ToUtf8(s.FName);
  j["notes"] = Cp1251ToUtf8(s.FNotes);
  ordered_json waves = ordered_json::array();
  if (s.FWaves)
    for (const TWaveEntry& e : s.FWaves->entries) waves.push_back({{"name", e.Name}, {"value", NumberOrNull(e.Value)}});
  j["waves"] = waves;
  ordered_json cats = ordered_json::array();
  for (const TMatTabList* c = s.FCatalogs; c; c = c->FNext) cats.push_back(Cp1251ToUtf8(c->FName));
  j["catalogs"] = cats;
  ordered_json surfs = ordered_json::array();
  for (const TZmxSurf* p = s.FSurfaces; p; p = p->FNext) {
    surfs.push_back({{"index", p->FIndex},
                     {"comment", Cp1251ToUtf8(p->FComment)},
                     {"dir", p->FDir},
                     {"z", NumberOrNull(p->FZ)},
                     {"thickness", NumberOrNull(p->FThickness)},
                     {"curvature", NumberOrNull(p->FCurvature)},
                     {"conic", NumberOrNull(p->FConic)},
                     {"semiDiameter", NumberOrNull(p->FSemiDiameter)},
                     {"glass", Cp1251ToUtf8(p->FGlass)}});
    if (p->FAsphereDeparture >= 0) surfs.back()["asphereDeparture"] = p->FAsphereDeparture;
    surfs.back()["vertex"] = Vector(p->FVertex);
    surfs.back()["axis"] = Vector(AxisZ(p->FAxes));
  }
  j["surfaces"] = surfs;
  ordered_json bodies = ordered_json::array();
  for (const TZmxTelo* b = s.FBodies; b; b = b->FNext) {
    ordered_json indices = nullptr;
    if (b->FIndices) {
      indices = ordered_json::array();
      for (const TWaveEntry& e : b->FIndices->entries) indices.push_back(NumberOrNull(e.Value));
    }
    bodies.push_back({{"z", NumberOrNull(b->FZ)},
                      {"thickness", NumberOrNull(b->FThickness)},
                      {"semi1", NumberOrNull(b->FSemi1)},
                      {"semi2", NumberOrNull(b->FSemi2)},
                      {"curv1", NumberOrNull(b->FCurv1)},
                      {"curv2", NumberOrNull(b->FCurv2)},
                      {"conic1", NumberOrNull(b->FConic1)},
                      {"conic2", NumberOrNull(b->FConic2)},
                      {"materialName", Cp1251ToUtf8(b->FMaterialName)},
                      {"material", b->FMaterial ? ordered_json(Cp1251ToUtf8(b->FMaterial->FName)) : ordered_json(nullptr)},
                      {"catalog", b->FMaterial ? ordered_json(b->FMaterial->FCatalog) : ordered_json(nullptr)},
                      {"dir", b->FDir},
                      {"position", Vector(b->FPosition)},
                      {"direction", Vector(b->FDirection)},
                      {"kind", b->FKind},
                      {"indices", indices}});
  }
  j["bodies"] = bodies;
  j["folded"] = s.FFolded;
  double zmin, zmax, rmax;
  int count = GetExtents(s, zmin, zmax, rmax);
  j["extents"] = {{"count", count}, {"zmin", zmin}, {"zmax", zmax}, {"rmax", rmax}};
  return j;
}

// Each glass of the bodies once, with the catalog it was taken from.
std::string GlassesText(const TZmxSystem& s) {
  std::string t;
  std::vector<std::string> seen;
  for (const TZmxTelo* b = s.FBodies; b; b = b->FNext) {
    if (!b->FMaterial) continue;
    std::string item = Cp1251ToUtf8(b->FMaterial->FName) +
                       (b->FMaterial->FFormula == 0 ? " (model glass)" : " (" + Cp1251ToUtf8(b->FMaterial->FCatalog) + ")");
    if (std::find(seen.begin(), seen.end(), item) != seen.end()) continue;
    seen.push_back(item);
    t += (t.empty() ? "" : ", ") + item;
  }
  return t.empty() ? "none" : t;
}

std::string WavesText(const TZmxSystem& s) {
  std::string t;
  if (s.FWaves)
    for (const TWaveEntry& e : s.FWaves->entries)
      t += (t.empty() ? "" : ", ") + ordered_json(e.Value).dump() + " (" + e.Name + ")";
  return t;
}

}  // namespace

int CmdInfo(const InfoOptions& o, std::ostream& out, std::ostream& err) {
  std::string dir;
  std::string coefficients;
  if (!StartUp(o.cat, dir, err, false, &coefficients)) return kExitUsage;
  CatalogWatch watch;
  const CatalogResolver catalogs = watch.Resolver(dir);
  bool any = false;
  std::vector<TDropReason> dropped;
  for (const std::string& file : o.files) {
    ReleaseSystems();
    dropped.clear();
    watch.missing.clear();
    const TResult read = ReadLensInput(file, catalogs, &dropped);
    const int result = read.status;
    std::string name(FileNameOf(file));
    any = any || result > 0;
    if (o.json) {
      ordered_json j;
      j = JsonHead(file);
      j["coefficients"] = coefficients;
      j["result"] = JsonResultCode(read);
      j["resultText"] = ResultMeaning(read);
      j["dropped"] = DroppedJson(dropped);
      ordered_json systems = ordered_json::array();
      for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) systems.push_back(SystemJson(*s));
      j["systems"] = systems;
      out << Dump(j) << "\n";
      continue;
    }
    if (result < 0) out << Printable(name) << ": " << ResultText(read, file) << "\n";
    else out << Printable(name) << ": " << result << (result == 1 ? " system" : " systems") << "\n";
    int k = 0;
    for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
      double zmin, zmax, rmax;
      int count = GetExtents(*s, zmin, zmax, rmax);
      out << "  " << ++k << ": " << Cp1251ToUtf8(s->FName) << "\n";
      out << "     waves: " << WavesText(*s) << "\n";
      out << "     glasses: " << GlassesText(*s) << "\n";
      out << "     " << InfoLine(CountBodies(*s), count, zmin, zmax, rmax) << "\n";
    }
    for (const TDropReason& d : dropped) out << "  dropped: " << DesignReasonText(d) << "\n";
    TellMissingCatalogsAndGlasses(Printable(name), dir, watch.missing, dropped, err);
  }
  return any ? kExitOk : kExitNothing;
}

}  // namespace zmx::cli
