#include "app/cli/Commands.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/profile/Profile.h"
#include "app/sys/CText.h"
#include "app/sys/Format.h"
#include "app/sys/PathUtil.h"
#include "app/sys/RunSettings.h"
#include "app/sys/SysServices.h"
#include "app/sys/Texts.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/State.h"
#include "zmxwrk/lens/Extents.h"
#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/CoefFile.h"
#include "zmxwrk/materials/Dispersion.h"
#include "zmxwrk/materials/Material.h"
#include "zmxwrk/materials/ModelFit.h"
#include "zmxwrk/output/GroupWriter.h"
#include "zmxwrk/output/LnzWriter.h"
#include "zmxwrk/output/OutputName.h"
#include "zmxwrk/SafeFile.h"

namespace zmx::cli {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr int kExitOk = 0;
constexpr int kExitNothing = 1;
constexpr int kExitUsage = 2;

std::string Dump(const ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ApplySlashOptions(const std::vector<std::string>& options) {
  std::string line = JoinArguments(options);
  ScanCommandLine(line.c_str());
}

int CmdSettings(std::ostream& out) {
  ordered_json j;
  j["RecalcCoefficients"] = RunSettings.RecalcCoefficients;
  j["IgnoreNoMaterial"] = RunSettings.IgnoreNoMaterial;
  j["AllowNoSequence"] = RunSettings.AllowNoSequence;
  ordered_json waves = ordered_json::array();
  for (int k = 0; k < RunSettings.WaveCount; ++k) waves.push_back(RunSettings.Waves[size_t(k)]);
  j["Waves"] = waves;
  out << Dump(j) << "\n";
  return kExitOk;
}

// A folder argument as the core expects it: empty for the current folder,
// otherwise ending in a separator.
std::string FolderArg(std::string dir) {
  if (dir.empty() || dir == ".") return "";
  if (!IsPathSeparator(dir.back())) dir += kNativeSeparator;
  return dir;
}

bool IsFolder(const std::string& dir) {
  auto a = Sys().FileAttributes(dir.empty() ? "." : dir);
  return a && (*a & kAttrFolder);
}

// Loads the catalog folder as every command does; false (with a message) when it is no folder.
bool LoadCatalogs(const std::string& dirArg, std::string& dir, std::ostream& err,
                  std::vector<CatalogLoad>* loads = nullptr) {
  dir = FolderArg(dirArg);
  if (!IsFolder(dir)) {
    err << "zmxconv: catalog folder '" << dirArg << "' does not exist; give one with -g DIR\n";
    return false;
  }
  std::vector<CatalogLoad> l = LoadCatalogFolder(dir);
  if (loads) *loads = std::move(l);
  return true;
}

struct GlassOptions {
  std::string dir;
  bool list = false, all = false, json = false;
  std::string find;
  std::vector<std::string> catalogs;  // --catalog: only these catalogs
  std::vector<std::string> words;     // glass name (unless --all or --find), then wavelengths
};

bool ReadWavelengths(const std::vector<std::string>& words, size_t from, std::vector<double>& waves,
                     std::ostream& err) {
  for (size_t k = from; k < words.size(); ++k) {
    double v;
    if (words[k].empty() || ReadDouble(words[k], 0, v) != words[k].size()) {
      err << "zmxconv: '" << words[k] << "' is no wavelength in micrometres\n";
      return false;
    }
    waves.push_back(v);
  }
  if (waves.empty()) waves.assign(kDefaultWavelengths.begin(), kDefaultWavelengths.end());
  return true;
}

// A --catalog name matches a record's catalog with or without the file's extension.
bool InCatalogs(const TMaterial& m, const std::vector<std::string>& catalogs) {
  if (catalogs.empty()) return true;
  for (const std::string& c : catalogs) {
    std::string name = Utf8ToCp1251(c, '?');
    if (EqualsNoCase(m.FCatalog, name) || EqualsNoCase(m.FCatalog, SplitPath(name).name)) return true;
  }
  return false;
}

ordered_json GlassJson(const TMaterial& m, const std::vector<double>& waves, bool withUsable) {
  ordered_json j;
  j["name"] = Cp1251ToUtf8(m.FName);
  j["catalog"] = Cp1251ToUtf8(m.FCatalog);
  j["formula"] = m.FFormula;
  j["coef"] = m.FCoef;
  j["lambdaMin"] = m.FLambdaMin;
  j["lambdaMax"] = m.FLambdaMax;
  ordered_json idx = ordered_json::array();
  for (double w : waves) idx.push_back({{"wavelength", w}, {"index", MaterialIndex(&m, w)}});
  j["indices"] = idx;
  if (withUsable) j["usable"] = IsUsableGlass(m);
  return j;
}

std::string PadRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// The people's form of a listing: one aligned row per record.
void GlassTable(const std::vector<const TMaterial*>& records, std::ostream& out) {
  struct Row {
    std::string cells[7];
  };
  std::vector<Row> rows;
  rows.push_back({{"catalog", "name", "formula", "nd", "vd", "range", "usable"}});
  for (const TMaterial* m : records) {
    bool usable = IsUsableGlass(*m);
    double nd = MaterialIndex(m, kDefaultWavelengths[1]);
    double dn = MaterialIndex(m, kDefaultWavelengths[3]) - MaterialIndex(m, kDefaultWavelengths[0]);
    std::string vd = usable && dn != 0 ? FormatF((nd - 1) / dn, 0, 2) : "-";
    // Cells stay Windows-1251 (one byte a character) until the row is aligned.
    rows.push_back({{m->FCatalog, m->FName, std::to_string(m->FFormula), usable ? FormatF(nd, 0, 6) : "-", vd,
                     FormatF(m->FLambdaMin, 0, 4) + "-" + FormatF(m->FLambdaMax, 0, 4), usable ? "yes" : "no"}});
  }
  size_t width[7] = {};
  for (const Row& r : rows)
    for (size_t k = 0; k < 7; ++k) width[k] = std::max(width[k], r.cells[k].size());
  for (const Row& r : rows) {
    std::string line;
    for (size_t k = 0; k < 7; ++k) line += k == 6 ? r.cells[k] : PadRight(r.cells[k], width[k] + 2);
    out << Cp1251ToUtf8(line) << "\n";
  }
}

int CmdGlass(const GlassOptions& o, std::ostream& out, std::ostream& err) {
  std::string dir;
  std::vector<CatalogLoad> loads;
  if (!LoadCatalogs(o.dir, dir, err, &loads)) return kExitUsage;
  const std::string where = dir.empty() ? "." : dir;
  if (o.list) {
    size_t total = 0;
    for (const CatalogLoad& l : loads) {
      out << l.file << " " << l.result << "\n";
      if (l.result > 0) total += size_t(l.result);
    }
    out << "total " << total << " glasses in " << loads.size() << " catalogs\n";
    return kExitOk;
  }
  for (const std::string& c : o.catalogs) {
    bool found = false;
    for (const TMaterial* m = CatalogMaterials; m && !found; m = m->FNext) found = InCatalogs(*m, {c});
    if (!found) {
      err << "zmxconv: no catalog named '" << c << "' among the " << loads.size() << " catalog files in '"
          << where << "'; 'zmxconv glass --list -g DIR' lists them\n";
      return kExitNothing;
    }
  }
  const bool listing = o.all || !o.find.empty();
  if (!listing && o.words.empty()) {
    err << "zmxconv: glass needs a glass NAME (or --list, --all, --find NAME)\n";
    return kExitUsage;
  }
  std::vector<double> waves;
  if (!ReadWavelengths(o.words, listing ? 0 : 1, waves, err)) return kExitUsage;

  if (listing) {
    std::string name = Utf8ToCp1251(o.find, '?');
    std::vector<const TMaterial*> records;
    for (const TMaterial* m = CatalogMaterials; m; m = m->FNext)
      if (InCatalogs(*m, o.catalogs) && (o.all || EqualsNoCase(m->FName, name))) records.push_back(m);
    if (records.empty() && !o.all) {
      err << "zmxconv: no glass named '" << o.find << "' in the " << CountMaterials(CatalogMaterials)
          << " glasses of the catalogs in '" << where << "'\n";
      return kExitNothing;
    }
    if (!o.json) {
      GlassTable(records, out);
      return kExitOk;
    }
    for (const TMaterial* m : records) out << Dump(GlassJson(*m, waves, true)) << "\n";
    return kExitOk;
  }

  std::string name = Utf8ToCp1251(o.words[0], '?');
  const TMaterial* m = nullptr;
  const TMaterial* unusable = nullptr;
  for (const TMaterial* r = CatalogMaterials; r && !m; r = r->FNext) {
    if (!InCatalogs(*r, o.catalogs) || !EqualsNoCase(r->FName, name)) continue;
    if (IsUsableGlass(*r)) m = r;
    else if (!unusable) unusable = r;
  }
  if (!m) {
    if (unusable)
      err << "zmxconv: glass '" << o.words[0] << "' of catalog '" << Cp1251ToUtf8(unusable->FCatalog)
          << "' has no dispersion data (every coefficient is 0), and no usable record of that name is in "
          << (o.catalogs.empty() ? "the loaded catalogs" : "the chosen catalogs") << "\n";
    else
      err << "zmxconv: no glass named '" << o.words[0] << "' in the " << CountMaterials(CatalogMaterials)
          << " glasses of the catalogs in '" << where << "'\n";
    return kExitNothing;
  }
  out << Dump(GlassJson(*m, waves, false)) << "\n";
  return kExitOk;
}

ordered_json NumberOrNull(double v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }

ordered_json DroppedJson(const std::vector<TDropReason>& dropped) {
  ordered_json a = ordered_json::array();
  for (const TDropReason& d : dropped) a.push_back({{"code", d.code}, {"line", d.line}, {"text", Cp1251ToUtf8(d.text)}});
  return a;
}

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
  for (const TZmxSurf* p = s.FSurfaces; p; p = p->FNext)
    surfs.push_back({{"index", p->FIndex},
                     {"comment", Cp1251ToUtf8(p->FComment)},
                     {"dir", p->FDir},
                     {"z", NumberOrNull(p->FZ)},
                     {"thickness", NumberOrNull(p->FThickness)},
                     {"curvature", NumberOrNull(p->FCurvature)},
                     {"conic", NumberOrNull(p->FConic)},
                     {"semiDiameter", NumberOrNull(p->FSemiDiameter)},
                     {"glass", Cp1251ToUtf8(p->FGlass)}});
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
                      {"kind", b->FKind},
                      {"indices", indices}});
  }
  j["bodies"] = bodies;
  double zmin, zmax, rmax;
  int count = GetExtents(s, zmin, zmax, rmax);
  j["extents"] = {{"count", count}, {"zmin", zmin}, {"zmax", zmax}, {"rmax", rmax}};
  return j;
}

std::string WavesText(const TZmxSystem& s) {
  std::string t;
  if (s.FWaves)
    for (const TWaveEntry& e : s.FWaves->entries)
      t += (t.empty() ? "" : ", ") + ordered_json(e.Value).dump() + " (" + e.Name + ")";
  return t;
}

std::string ReasonText(const TDropReason& d) {
  const char* msg = ReaderMessage(d.code);
  return "line " + std::to_string(d.line) + ": " + Cp1251ToUtf8(d.text) + " (" + std::to_string(d.code) +
         (msg ? std::string(" ") + msg : std::string()) + ")";
}

// Reads one lens file into ZmxSystems, releasing the previous file's systems.
int ReadOne(const std::string& path, const std::string& catalogDir, std::vector<TDropReason>& dropped) {
  delete ZmxSystems;
  ZmxSystems = nullptr;
  dropped.clear();
  return ReadZmxFile(path, catalogDir, &dropped);
}



// The catalogs, then the model coefficients by the start-up decision, with
// the coefficient file beside the executable unless --mmk names one.
bool StartUp(const std::string& dirArg, const std::string& mmk, std::string& dir, std::ostream& err) {
  if (!LoadCatalogs(dirArg, dir, err)) return false;
  ApplyModelCoefficients(mmk.empty() ? CoefficientFilePath() : mmk);
  return true;
}

std::string SetLine(const char* name, const TModelSet& v) {
  std::string s = name;
  for (double x : v) s += " " + FormatE(x, 20, 13) + ";";
  return s;
}

// How well model glasses built from each counted glass's own nd and vd
// reproduce that glass's indices at the five sampling wavelengths.
std::string FitQuality() {
  ModelGlassQuality q = MeasureModelGlasses();
  if (!q.worstGlass) return "no glass counted";
  return "RMS " + ordered_json(q.rms).dump() + ", largest " + ordered_json(q.largest).dump() + " (" +
         Cp1251ToUtf8(q.worstGlass->FName) + " (" + q.worstGlass->FCatalog + ") at " +
         ordered_json(q.worstWavelength).dump() + ")";
}

int CmdFit(const std::string& dirArg, const std::string& outArg, std::ostream& out, std::ostream& err) {
  std::string dir;
  if (!LoadCatalogs(dirArg, dir, err)) return kExitUsage;
  size_t loaded = CountMaterials(CatalogMaterials);
  if (loaded == 0) {
    err << "zmxconv: no catalog glass in '" << (dir.empty() ? "." : dir) << "': nothing to fit\n";
    return kExitNothing;
  }
  int counted = FitModelDispersion();
  out << "glasses counted: " << counted << " of " << loaded << "\n";
  out << SetLine("MdK_A:", MdK_A) << "\n" << SetLine("MdK_B:", MdK_B) << "\n" << SetLine("MdK_C:", MdK_C) << "\n";
  out << "model glasses from their own nd and vd at 0.7, C, d, F, g: " << FitQuality() << "\n";
  const TModelSet fitted[3] = {MdK_A, MdK_B, MdK_C};
  SetBuiltinModelCoefficients();
  out << "the same with the built-in sets: " << FitQuality() << "\n";
  MdK_A = fitted[0];
  MdK_B = fitted[1];
  MdK_C = fitted[2];
  std::string path = outArg.empty() ? CoefficientFilePath() : outArg;
  if (path.empty() || WriteModelCoefficients(path) != 0) {
    err << "zmxconv: cannot write the coefficient file '" << path << "'\n";
    return kExitNothing;
  }
  out << "written: " << path << "\n";
  return kExitOk;
}

int CmdInfo(const std::string& dirArg, const std::string& mmk, bool json, const std::vector<std::string>& files,
            std::ostream& out, std::ostream& err) {
  std::string dir;
  if (!StartUp(dirArg, mmk, dir, err)) return kExitUsage;
  bool any = false;
  std::vector<TDropReason> dropped;
  for (const std::string& file : files) {
    int result = ReadOne(file, dir, dropped);
    std::string name(FileNameOf(file));
    any = any || result > 0;
    if (json) {
      ordered_json j;
      j["file"] = name;
      j["result"] = result;
      j["dropped"] = DroppedJson(dropped);
      ordered_json systems = ordered_json::array();
      for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) systems.push_back(SystemJson(*s));
      j["systems"] = systems;
      out << Dump(j) << "\n";
      continue;
    }
    if (result < 0) {
      const char* msg = ReaderMessage(result);
      out << name << ": " << result << " " << (msg ? msg : "") << "\n";
    } else {
      out << name << ": " << result << (result == 1 ? " system" : " systems") << "\n";
    }
    int k = 0;
    for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
      double zmin, zmax, rmax;
      int count = GetExtents(*s, zmin, zmax, rmax);
      out << "  " << ++k << ": " << Cp1251ToUtf8(s->FName) << "\n";
      out << "     waves: " << WavesText(*s) << "\n";
      out << "     " << InfoLine(CountBodies(*s), count, zmin, zmax, rmax) << "\n";
    }
    for (const TDropReason& d : dropped) out << "  dropped: " << ReasonText(d) << "\n";
  }
  return any ? kExitOk : kExitNothing;
}

struct ProfileOptions {
  std::string dir, output, size = "254x336";
  int system = 1;
  bool json = false;
  std::string file;
};

bool ParseSize(const std::string& text, int& w, int& h) {
  size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  long a, b;
  std::string_view t(text);
  if (ReadInt(t, 0, a) != x || ReadInt(t, x + 1, b) != t.size() || !IsDigit(t[0]) || !IsDigit(t[x + 1]))
    return false;
  if (a < 1 || b < 1 || a > 16384 || b > 16384) return false;
  w = int(a);
  h = int(b);
  return true;
}

ordered_json DrawListJson(const TDrTelo* list) {
  ordered_json a = ordered_json::array();
  for (const TDrTelo* d = list; d; d = d->FNext)
    a.push_back({{"FLeftX", d->FLeftX}, {"FLeftH", d->FLeftH}, {"FLeftSag", d->FLeftSag},
                 {"FLeftSagHalf", d->FLeftSagHalf}, {"FLeftSag67", d->FLeftSag67}, {"FRightX", d->FRightX},
                 {"FRightH", d->FRightH}, {"FRightSag", d->FRightSag}, {"FRightSagHalf", d->FRightSagHalf},
                 {"FRightSag67", d->FRightSag67}, {"FFill", d->FFill}});
  return a;
}

// Draws one system of a lens file as the window does, the image being the
// view rectangle alone.
int CmdProfile(const ProfileOptions& o, std::ostream& out, std::ostream& err) {
  int w = 0, h = 0;
  if (!ParseSize(o.size, w, h)) {
    err << "zmxconv: --size is WIDTHxHEIGHT in pixels (1 to 16384 each), not '" << o.size << "'\n";
    return kExitUsage;
  }
  if (o.system < 1) {
    err << "zmxconv: --system counts from 1, not " << o.system << "\n";
    return kExitUsage;
  }
  std::string dir;
  if (!LoadCatalogs(o.dir, dir, err)) return kExitUsage;
  std::vector<TDropReason> dropped;
  int result = ReadOne(o.file, dir, dropped);
  if (result <= 0 || !ZmxSystems) {
    const char* msg = ReaderMessage(result);
    err << "zmxconv: " << o.file << ": no system to draw: " << result << (msg ? std::string(" ") + msg : "")
        << "\n";
    for (const TDropReason& d : dropped) err << "  dropped: " << ReasonText(d) << "\n";
    return kExitNothing;
  }
  int count = 0;
  const TZmxSystem* sel = nullptr;
  for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext)
    if (++count == o.system) sel = s;
  if (!sel) {
    err << "zmxconv: " << o.file << " holds " << count << (count == 1 ? " system" : " systems")
        << "; --system " << o.system << " is beyond them\n";
    return kExitNothing;
  }
  const TViewRect view{0, 0, w, h};
  TDrawList list;
  BuildDrawList(list.Head(), sel, view);
  if (!list.Head()) {
    err << "zmxconv: " << o.file << ": system " << o.system << " '" << Cp1251ToUtf8(sel->FName)
        << "' has no extents to draw (no body with a length and a diameter)\n";
    return kExitNothing;
  }
  if (o.json) {
    for (const TDrTelo* d = list.Head(); d; d = d->FNext) out << Dump(DrawListJson(d)[0]) << "\n";
    return kExitOk;
  }
  TRasterCanvas canvas(w, h);
  PaintDrawList(canvas, list.Head(), view);
  std::string target = o.output;
  if (target.empty()) {
    PathParts p = SplitPath(o.file);
    target = p.drive + p.folder + p.name + ".png";
  }
  if (PrepareTarget(target) != 0 || ReplaceTarget(target, canvas.EncodePng()) != 0) {
    err << "zmxconv: cannot write the picture '" << target << "'\n";
    return kExitNothing;
  }
  out << target << "\n";
  return kExitOk;
}

bool IsLensFile(const std::string& name) {
  return WildcardMatchNoCase(name, "*.zmx") || WildcardMatchNoCase(name, "*.zmf");
}

// The lens files that the inputs name: files as given, folders by their
// *.zmx and *.zmf files in the folder search's order.
bool ExpandInputs(const std::vector<std::string>& inputs, std::vector<std::string>& files, std::ostream& err) {
  for (const std::string& in : inputs) {
    auto attr = Sys().FileAttributes(in);
    if (!attr) {
      err << "zmxconv: no such file or folder: '" << in << "'\n";
      return false;
    }
    if (!(*attr & kAttrNotFile)) {
      files.push_back(in);
      continue;
    }
    std::string dir = FolderArg(in);
    for (const DirEntry& e : Sys().FindFiles(dir, "*"))
      if (!(e.attributes & kAttrNotFile) && IsLensFile(e.name)) files.push_back(dir + e.name);
  }
  return true;
}

int CmdConvert(const std::string& dirArg, const std::string& outArg, const std::string& format, const std::string& mmk,
               const std::vector<std::string>& inputs, std::ostream& out, std::ostream& err) {
  bool group = EqualsNoCase(format, "vsg");
  if (!group && !EqualsNoCase(format, "lnz")) {
    err << "zmxconv: --format is lnz or vsg, not '" << format << "'\n";
    return kExitUsage;
  }
  std::string outDir = FolderArg(outArg);
  if (!outArg.empty() && !IsFolder(outDir)) {
    err << "zmxconv: output folder '" << outArg << "' does not exist; create it or choose another with -o\n";
    return kExitUsage;
  }
  std::vector<std::string> files;
  if (!ExpandInputs(inputs, files, err)) return kExitUsage;
  std::string dir;
  if (!StartUp(dirArg, mmk, dir, err)) return kExitUsage;

  const std::string ext = group ? ".VSG" : ".LNZ";
  const bool progress = files.size() > 1 && isatty(2);
  int total = 0;
  std::vector<TDropReason> dropped;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    std::string name(FileNameOf(file));
    if (progress) err << "\r[" << i + 1 << "/" << files.size() << "] " << name << "\033[K" << std::flush;
    int result = ReadOne(file, dir, dropped);
    std::string line = name + ": ";
    if (result > 0 && ZmxSystems) {
      std::string folder = outArg.empty() ? std::string(FolderOf(file)) : outDir;
      bool several = ZmxSystems->FNext != nullptr;
      int here = 0;
      std::string written, failed;
      for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
        std::string target = OutputName(folder, file, *s, several, here, ext);
        int r = group ? SaveGroup(*s, target) : SaveLnz(*s, target);
        std::string& list = r > 0 ? written : failed;
        list += (list.empty() ? "" : ", ") + target;
        if (r > 0) ++here;
      }
      total += here;
      line += std::to_string(result) + (result == 1 ? " system" : " systems");
      if (!written.empty()) line += " -> " + written;
      if (!failed.empty()) line += "; not written: " + failed;
    } else {
      const char* msg = ReaderMessage(result);
      line += std::to_string(result) + (msg ? std::string(" ") + msg : std::string());
    }
    if (progress) err << "\r\033[K" << std::flush;
    out << line << "\n";
    for (const TDropReason& d : dropped) out << "  dropped: " << ReasonText(d) << "\n";
  }
  out << ConvertedText(total) << "\n";
  return total > 0 ? kExitOk : kExitNothing;
}

}  // namespace

void SplitSlashOptions(const std::vector<std::string>& in, std::vector<std::string>& options,
                       std::vector<std::string>& rest) {
  for (const auto& a : in) (IsSlashOption(a) ? options : rest).push_back(a);
}

int Run(const std::vector<std::string>& rawArgs, std::ostream& out, std::ostream& err) {
  // Slash options may stand anywhere; they are scanned as one Windows
  // command line and kept away from the option parser.
  std::vector<std::string> slash, args;
  SplitSlashOptions(rawArgs, slash, args);

  CLI::App app{"zmxconv converts ZEMAX lens files (*.zmx, *.zmf) into VESTRA models (.LNZ, .VSG).\n"
               "Slash options anywhere on the line: /RECALC_COEFFICIENTS, /IGNORE_NO_MATHERIAL,\n"
               "/ALLOW_NO_SEQUENCE, /WAVE=w1,w2,... (micrometres), /L:CDEFG (spectral lines).",
               "zmxconv"};
  app.set_version_flag("--version", std::string("zmxconv ") + ZMX_VERSION);
  app.require_subcommand(1);

  std::vector<std::string> tokens;
  auto* settings = app.add_subcommand("settings", "print the run settings that the slash options give, as JSON");
  settings->add_option("TOKEN", tokens, "further command-line tokens");

  if (!args.empty() && args[0].size() > 1 && args[0][0] == '-' && args[0] != "-h" && args[0] != "--help" &&
      args[0] != "--help-all" && args[0] != "--version") {
    err << "zmxconv: unknown option '" << args[0] << "'\nRun 'zmxconv --help' for the commands and their options.\n";
    return kExitUsage;
  }

  GlassOptions g;
  auto* glass = app.add_subcommand("glass", "look a glass up in the catalogs and print its indices as JSON");
  glass->add_option("-g,--glass-dir", g.dir, "folder of the *.agf catalogs (default: the current folder)");
  glass->add_flag("--list", g.list, "list each catalog file with the number of glasses it gave");
  glass->add_flag("--all", g.all, "every record of the catalogs, in load order (a table, or JSON with --json)");
  glass->add_option("--find", g.find, "every record of every catalog that holds this glass name");
  glass->add_option("--catalog", g.catalogs, "only this catalog (repeatable): picks among glasses of one name")
      ->allow_extra_args(false);
  glass->add_flag("--json", g.json, "listings as one JSON object per record");
  glass->add_option("NAME", g.words, "glass name (not with --all or --find), then wavelengths in micrometres");

  std::string infoDir, infoMmk;
  bool infoJson = false;
  std::vector<std::string> infoFiles;
  auto* info = app.add_subcommand("info", "read lens files and print their systems, bodies and why designs were dropped");
  info->add_option("-g,--glass-dir", infoDir, "folder of the *.agf catalogs, also for GCAT (default: the current folder)");
  info->add_flag("--json", infoJson, "print one JSON object per file");
  info->add_option("--mmk", infoMmk, "model coefficient file (default: beside the executable)");
  info->add_option("FILE", infoFiles, "lens files (*.zmx, *.zmf)")->required();

  std::string convDir, convOut, convFormat = "lnz", convMmk;
  std::vector<std::string> convInputs;
  auto* convert = app.add_subcommand("convert", "convert lens files or folders of them into VESTRA models");
  convert->add_option("-g,--glass-dir", convDir, "folder of the *.agf catalogs, also for GCAT (default: the current folder)");
  convert->add_option("-o,--output", convOut, "folder for the models (default: beside each lens file)");
  convert->add_option("--format", convFormat, "lnz (models, the default) or vsg (groups)");
  convert->add_option("--mmk", convMmk, "model coefficient file (default: beside the executable)");
  convert->add_option("INPUT", convInputs, "lens files (*.zmx, *.zmf) or folders")->required();

  ProfileOptions po;
  auto* profile = app.add_subcommand("profile", "draw a system of a lens file as the window does, into a PNG");
  profile->add_option("-g,--glass-dir", po.dir, "folder of the *.agf catalogs, also for GCAT (default: the current folder)");
  profile->add_option("--system", po.system, "which system of the file, counted from 1 (default 1)");
  profile->add_option("--size", po.size, "the view in pixels, WIDTHxHEIGHT (default 254x336)");
  profile->add_option("-o,--output", po.output, "the PNG to write (default: the lens file's name with .png)");
  profile->add_flag("--json", po.json, "print the drawing list instead, one object per body in list order");
  profile->add_option("LENSFILE", po.file, "lens file (*.zmx, *.zmf)")->required();

  std::string fitDir, fitOut;
  auto* fit = app.add_subcommand("fit", "fit the model-glass coefficients over the catalogs and write the coefficient file");
  fit->add_option("-g,--glass-dir", fitDir, "folder of the *.agf catalogs (default: the current folder)");
  fit->add_option("-o,--output", fitOut, "coefficient file to write (default: beside the executable)");

  std::vector<std::string> argv;
  argv.reserve(args.size());
  for (auto it = args.rbegin(); it != args.rend(); ++it) argv.push_back(*it);
  try {
    app.parse(argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return kExitOk;
  } catch (const CLI::CallForVersion&) {
    out << "zmxconv " << ZMX_VERSION << "\n";
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    err << "zmxconv: " << e.what() << "\nRun 'zmxconv --help' for the commands and their options.\n";
    return kExitUsage;
  }

  ResetProcessState();
  if (settings->parsed()) {
    // The whole argument list goes through the scan, which ignores what is
    // no option, exactly as with a Windows command line.
    std::vector<std::string> all(rawArgs);
    all.erase(std::find(all.begin(), all.end(), "settings"));
    ApplySlashOptions(all);
    return CmdSettings(out);
  }
  ApplySlashOptions(slash);
  struct Cleanup {
    ~Cleanup() { FreeProcessChains(); }
  } cleanup;
  if (glass->parsed()) return CmdGlass(g, out, err);
  if (info->parsed()) return CmdInfo(infoDir, infoMmk, infoJson, infoFiles, out, err);
  if (convert->parsed()) return CmdConvert(convDir, convOut, convFormat, convMmk, convInputs, out, err);
  if (fit->parsed()) return CmdFit(fitDir, fitOut, out, err);
  if (profile->parsed()) return CmdProfile(po, out, err);
  return kExitUsage;
}

}  // namespace zmx::cli
