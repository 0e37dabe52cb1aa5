#include "app/cli/CliCommon.h"
#include "app/cli/TraceReport.h"

#include "zmxwrk/archives/LensInput.h"
#include <algorithm>

#include "base/Format.h"
#include "base/PathUtil.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/lens/Extents.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/output/LnzWriter.h"
#include "zmxwrk/output/Verify.h"

namespace zmx::cli {

namespace {


// [x, y, z] in ZEMAX's axes.
Json Vector(const TVec3& v) { return Json::ArrayOf(v); }

Json SystemJson(const TZmxSystem& s) {
  Json j = {{"name", Cp1251ToUtf8(s.FName)}, {"notes", Cp1251ToUtf8(s.FNotes)}};
  Json waves = Json::Array();
  if (s.FWaves)
    for (const TWaveEntry& e : s.FWaves->entries) waves.Push({{"name", e.Name}, {"value", e.Value}});
  j.Set("waves", waves);
  Json cats = Json::Array();
  for (const TMatTabList* c = s.FCatalogs; c; c = c->FNext) cats.Push(Cp1251ToUtf8(c->FName));
  j.Set("catalogs", cats);
  Json surfs = Json::Array();
  for (const TZmxSurf* p = s.FSurfaces; p; p = p->FNext) {
    Json surf = {{"index", p->FIndex},
                 {"comment", Cp1251ToUtf8(p->FComment)},
                 {"dir", p->FDir},
                 {"z", p->FZ},
                 {"thickness", p->FThickness},
                 {"curvature", p->FCurvature},
                 {"conic", p->FConic},
                 {"semiDiameter", p->FSemiDiameter},
                 {"glass", Cp1251ToUtf8(p->FGlass)}};
    if (!p->FType.empty()) surf.Set("type", p->FType);
    if (p->FSemiComputed) surf.Set("semiDiameterComputed", true);
    if (p->FAsphereDeparture >= 0) surf.Set("asphereDeparture", p->FAsphereDeparture);
    if (p->FBestConic.departure >= 0) surf.Set("bestConic", BestConicJson(p->FBestConic));
    surf.Set("vertex", Vector(p->FVertex)).Set("axis", Vector(AxisZ(p->FAxes)));
    surfs.Push(std::move(surf));
  }
  j.Set("surfaces", surfs);
  Json bodies = Json::Array();
  for (const TZmxTelo* b = s.FBodies; b; b = b->FNext) {
    Json indices;
    if (b->FIndices) {
      indices = Json::Array();
      for (const TWaveEntry& e : b->FIndices->entries) indices.Push(e.Value);
    }
    bodies.Push({{"z", b->FZ},
                 {"thickness", b->FThickness},
                 {"semi1", b->FSemi1},
                 {"semi2", b->FSemi2},
                 {"curv1", b->FCurv1},
                 {"curv2", b->FCurv2},
                 {"conic1", b->FConic1},
                 {"conic2", b->FConic2},
                 {"materialName", Cp1251ToUtf8(b->FMaterialName)},
                 {"material", b->FMaterial ? Json(Cp1251ToUtf8(b->FMaterial->FName)) : Json()},
                 {"catalog", b->FMaterial ? Json(b->FMaterial->FCatalog) : Json()},
                 {"dir", b->FDir},
                 {"position", Vector(b->FPosition)},
                 {"direction", Vector(b->FDirection)},
                 {"kind", b->FKind},
                 {"indices", indices}});
  }
  j.Set("bodies", bodies);
  // The model this system gives, built in memory and traced as written.
  j.Set("verify", VerifyJson(VerifyModel(s, BuildLnz(s, "M", nullptr))));
  j.Set("folded", s.FFolded);
  Json warnings = Json::Array();
  for (const TWords& w : s.FWarnings) warnings.Push(w.english);
  j.Set("warnings", warnings);
  double zmin, zmax, rmax;
  int count = GetExtents(s, zmin, zmax, rmax);
  j.Set("extents", {{"count", count}, {"zmin", zmin}, {"zmax", zmax}, {"rmax", rmax}});
  return j;
}

// Each glass of the bodies once, with the catalog it was taken from.
std::string GlassesText(const TZmxSystem& s) {
  // Duplicates are found by the finished text, so a glass name taken from two catalogs is listed
  // once for each. Bodies without a material are passed over, and the order is that of first
  // appearance.
  std::string t;
  std::vector<std::string> seen;
  for (const TZmxTelo* b = s.FBodies; b; b = b->FNext) {
    if (!b->FMaterial) continue;
    // Formula 0 marks a model glass, for which the catalog name is replaced by a note.
    std::string item = Cp1251ToUtf8(b->FMaterial->FName) +
                       (b->FMaterial->FFormula == 0 ? Say(" (model glass)", " (модельное стекло)")
                                                    : " (" + Cp1251ToUtf8(b->FMaterial->FCatalog) + ")");
    if (std::find(seen.begin(), seen.end(), item) != seen.end()) continue;
    seen.push_back(item);
    t += (t.empty() ? "" : ", ") + item;
  }
  return t.empty() ? Say("none", "нет") : t;
}

// The window's information line, in Russian its very words.
std::string InfoText(size_t bodies, int extentCount, double zmin, double zmax, double rmax) {
  if (MessageLanguage() == Language::Russian) return InfoLine(bodies, extentCount, zmin, zmax, rmax);
  std::string text = std::to_string(bodies) + (bodies == 1 ? " model body" : " model bodies");
  // Sizes are given only when there is an extent with a positive length and radius. With zmin =
  // -2, zmax = 40 and rmax = 12.5 the text adds diameter 25.0 and length 42.0.
  if (extentCount > 0 && zmax > zmin && rmax > 0)
    text += ": diameter " + FormatF(2 * rmax, 3, 1) + "; length " + FormatF(zmax - zmin, 3, 1);
  return text;
}

// Each wave is its value followed by its name in parentheses, and the result is empty when the
// system has no wave data.
std::string WavesText(const TZmxSystem& s) {
  std::string t;
  if (s.FWaves)
    for (const TWaveEntry& e : s.FWaves->entries)
      t += (t.empty() ? "" : ", ") + JsonNumber(e.Value) + " (" + e.Name + ")";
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
  StandardInputFile standardInput;
  for (const std::string& given : o.files) {
    // "-": standard input, read once, named so.
    const bool fromStandardInput = StandardInputFile::Is(given);
    const std::string file = fromStandardInput ? standardInput.Path(err) : given;
    if (file.empty()) continue;
    ReleaseSystems();
    dropped.clear();
    watch.Clear();
    // A design refused is read to its end: every blocker it has is told.
    const TResult read = ReadLensInput(file, catalogs, &dropped, true);
    const int result = read.status;
    std::string name = fromStandardInput ? StandardInputFile::Name() : std::string(FileNameOf(file));
    any = any || result > 0;
    if (o.json) {
      Json j = JsonHead(file);
      j.Set("coefficients", coefficients).Set("result", JsonResultCode(read)).Set("resultText", ResultMeaning(read));
      j.Set("dropped", DroppedJson(dropped));
      Json systems = Json::Array();
      for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) systems.Push(SystemJson(*s));
      j.Set("systems", systems);
      out << j.Dump() << "\n";
      continue;
    }
    if (result < 0) out << Printable(name) << ": " << ResultText(read, file) << "\n";
    else if (MessageLanguage() == Language::Russian) out << Printable(name) << ": систем " << result << "\n";
    else out << Printable(name) << ": " << result << (result == 1 ? " system" : " systems") << "\n";
    int k = 0;
    for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
      double zmin, zmax, rmax;
      int count = GetExtents(*s, zmin, zmax, rmax);
      out << "  " << ++k << ": " << Cp1251ToUtf8(s->FName) << "\n";
      out << Say("     waves: ", "     длины волн: ") << WavesText(*s) << "\n";
      out << Say("     glasses: ", "     стёкла: ") << GlassesText(*s) << "\n";
      out << "     " << InfoText(CountBodies(*s), count, zmin, zmax, rmax) << "\n";
      for (const TWords& w : s->FWarnings)
        out << Say("     warning: ", "     предупреждение: ") << w.In(MessageLanguage()) << "\n";
      for (const TZmxSurf* p = s->FSurfaces; p; p = p->FNext)
        if (p->FBestConic.departure >= 0)
          out << "     " << FittedConicWords(p->FIndex, p->FBestConic, p->FShape).In(MessageLanguage()) << "\n";
    }
    for (const TDropReason& d : dropped) {
      out << Say("  dropped: ", "  отброшена: ") << DesignReasonText(d) << "\n";
      for (size_t k = 1; k < d.blockers.size(); ++k)
        out << Say("    also: ", "    также: ") << ReasonText(d.blockers[k]) << "\n";
    }
    TellMissingCatalogsAndGlasses(Printable(name), dir, watch.missing, dropped, err);
  }
  return any ? kExitOk : kExitNothing;
}

}  // namespace zmx::cli
