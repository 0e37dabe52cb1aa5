#include "app/cli/CliCommon.h"

#include <algorithm>
#include <cmath>

#include "base/CText.h"
#include "base/Format.h"
#include "base/PathUtil.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/materials/Dispersion.h"
#include "zmxwrk/Result.h"

namespace zmx::cli {

namespace {

// Reads the words from index from onwards as wavelengths, appending them in order, so that with
// from = 1 the value of words[k] is waves[k - 1]. With no such words the default wavelengths are
// used. After a false return waves may already hold the values before the bad word.
bool ReadWavelengths(const std::vector<std::string>& words, size_t from, std::vector<double>& waves,
                     std::ostream& err) {
  for (size_t k = from; k < words.size(); ++k) {
    double v;
    // The number must take up the whole word: 0.55 passes, 0.55um stops short of the word's end
    // and is refused.
    if (words[k].empty() || ReadDouble(words[k], 0, v) != words[k].size()) {
      err << "zmxconv: "
          << Fill(Say("'{}' is no wavelength in micrometres", "«{}» — не длина волны в микрометрах"), {Printable(words[k])})
          << "\n";
      return false;
    }
    // Written as !(v > 0) so that NaN, for which every comparison is false, is refused too.
    if (!(v > 0) || !std::isfinite(v)) {
      err << "zmxconv: "
          << Fill(Say("{} is no wavelength: wavelengths are micrometres above 0",
                      "{} — не длина волны: длины волн — это микрометры больше 0"),
                  {Printable(words[k])})
          << "\n";
      return false;
    }
    waves.push_back(v);
  }
  if (waves.empty()) waves.assign(kDefaultWavelengths.begin(), kDefaultWavelengths.end());
  return true;
}

// The index the listings give at w: null where the formula has no real one.
Json IndexJson(const TMaterial& m, double w) { return HasRealIndex(&m, w) ? Json(MaterialIndex(&m, w)) : Json(); }

// Why a glass has no index at w, for the warning that its index is null.
std::string NoIndexText(const TMaterial& m, double w) {
  // To be called only once HasRealIndex has said no. The cause is told from the wavelength alone:
  // outside the limits the limits are blamed, inside them the formula, without testing it again.
  std::string glass = Cp1251ToUtf8(m.FName) + " (" + Cp1251ToUtf8(m.FCatalog) + ")";
  if (w < kMinFormulaWavelength || w > kMaxFormulaWavelength)
    return Fill(Say("no index of {} at {} micrometres: the formulas are evaluated from {} to {} micrometres only",
                    "у {} нет показателя на {} мкм: формулы вычисляются только от {} до {} мкм"),
                {glass, JsonNumber(w), JsonNumber(kMinFormulaWavelength), JsonNumber(kMaxFormulaWavelength)});
  return Fill(Say("{} has no real index at {} micrometres: its formula gives none there",
                  "у {} нет вещественного показателя на {} мкм: его формула там его не даёт"),
              {glass, JsonNumber(w)});
}

// "no glass named 'NAME' in the N glasses of the catalogs in 'FOLDER'".
std::string NoGlassText(const std::string& name, const std::string& where) {
  return Fill(Say("no glass named '{}' in the {} of the catalogs in '{}'",
                  "стекла «{}» нет среди стёкол каталогов (их {}) в «{}»"),
              {Printable(name), Counted(long(CountMaterials(CatalogMaterials)), "glass", "glasses"), Printable(where)});
}

// The glass names of the catalogs chosen, for "did you mean".
std::vector<std::string> GlassNames(const std::vector<std::string>& catalogs);

// A --catalog name matches a record's catalog with or without the file's extension.
bool InCatalogs(const TMaterial& m, const std::vector<std::string>& catalogs) {
  // No names chosen means no restriction.
  if (catalogs.empty()) return true;
  for (const std::string& c : catalogs) {
    std::string name = Utf8ToCp1251(c, '?');
    // The full name is compared first, then the name with its extension split off, so both SCHOTT
    // and schott.agf find the records of catalog SCHOTT.
    if (EqualsNoCase(m.FCatalog, name) || EqualsNoCase(m.FCatalog, SplitPath(name).name)) return true;
  }
  return false;
}

// folder: the catalog folder's absolute path, worked out once for a listing.
Json GlassJson(const TMaterial& m, const std::vector<double>& waves, bool withUsable, const std::string& folder) {
  // The members appear in the order they are set here. "extrapolated" is written only when true,
  // and the range's ends count as inside: for data from 0.4 to 0.7, an index at 0.7 is unmarked
  // and one at 0.71 is marked. "usable" is for listings, which can hold unusable records; a glass
  // asked for by name has already been chosen as usable.
  Json j = JsonHead();
  j.Set("folder", folder).Set("name", Cp1251ToUtf8(m.FName)).Set("catalog", Cp1251ToUtf8(m.FCatalog));
  j.Set("formula", m.FFormula).Set("coef", Json::ArrayOf(m.FCoef));
  j.Set("lambdaMin", m.FLambdaMin).Set("lambdaMax", m.FLambdaMax);
  Json idx = Json::Array();
  for (double w : waves) {
    Json e = {{"wavelength", w}, {"index", IndexJson(m, w)}};
    if (w < m.FLambdaMin || w > m.FLambdaMax) e.Set("extrapolated", true);  // beyond the catalog's data
    idx.Push(e);
  }
  j.Set("indices", idx);
  if (withUsable) j.Set("usable", IsUsableGlass(m));
  return j;
}

// The width is counted in bytes, which equals columns only in a one-byte encoding, so pad before
// converting to UTF-8. A longer text is returned whole, not cut.
std::string PadRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// The people's form of a listing: one aligned row per record, with a column
// n(W) for each wavelength asked ("-": no usable record or no real index
// there; "*" after an index outside the glass's data).
void GlassTable(const std::vector<const TMaterial*>& records, const std::vector<double>& asked, std::ostream& out) {
  // Rows are collected before any is printed, since a column's width depends on its longest cell.
  // Row 0 holds the headers and sets the number of columns, so each record's row must have exactly
  // as many cells.
  std::vector<std::vector<std::string>> rows;
  // Headers in Windows-1251 like the cells, for the alignment.
  rows.push_back({Say("catalog", "\xEA\xE0\xF2\xE0\xEB\xEE\xE3"), Say("name", "\xF1\xF2\xE5\xEA\xEB\xEE"),
                  Say("formula", "\xF4\xEE\xF0\xEC\xF3\xEB\xE0"), "nd", "vd",
                  Say("range", "\xE4\xE8\xE0\xEF\xE0\xE7\xEE\xED"), Say("usable", "\xE3\xEE\xE4\xED\xEE")});
  for (double w : asked) rows[0].push_back("n(" + JsonNumber(w) + ")");
  for (const TMaterial* m : records) {
    bool usable = IsUsableGlass(*m);
    bool real = usable;  // at the d, F and C lines
    for (size_t k : {0, 1, 3}) real = real && HasRealIndex(m, kDefaultWavelengths[k]);
    // These are worked out for every record, but reach a cell only where the flags real and hasNd
    // allow it.
    double nd = MaterialIndex(m, kDefaultWavelengths[1]);
    double dn = MaterialIndex(m, kDefaultWavelengths[3]) - MaterialIndex(m, kDefaultWavelengths[0]);
    // The Abbe number (nd - 1) / (nF - nC), with F at entry 3 and C at entry 0. For nd = 1.5168
    // and a difference of 0.00806 it is 0.5168 / 0.00806 = 64.12. A difference of 0 would divide
    // by zero and gives "-".
    std::string vd = real && dn != 0 ? FormatF((nd - 1) / dn, 0, 2) : "-";
    // Needs the d line only, so nd can be shown for a glass whose vd is "-" because F or C has no
    // real index.
    const bool hasNd = usable && HasRealIndex(m, kDefaultWavelengths[1]);
    // Cells stay Windows-1251 (one byte a character) until the row is aligned.
    rows.push_back({m->FCatalog, m->FName, std::to_string(m->FFormula), hasNd ? FormatF(nd, 0, 6) : "-", vd,
                    FormatF(m->FLambdaMin, 0, 4) + "-" + FormatF(m->FLambdaMax, 0, 4),
                    usable ? Say("yes", "\xE4\xE0") : Say("no", "\xED\xE5\xF2")});
    for (double w : asked) {
      // The placeholder keeps the later wavelengths under their own headers.
      if (!usable || !HasRealIndex(m, w)) {
        rows.back().push_back("-");
        continue;
      }
      const bool outside = w < m->FLambdaMin || w > m->FLambdaMax;
      rows.back().push_back(FormatF(MaterialIndex(m, w), 0, 6) + (outside ? "*" : ""));
    }
  }
  std::vector<size_t> width(rows[0].size());
  for (const auto& r : rows)
    for (size_t k = 0; k < r.size(); ++k) width[k] = std::max(width[k], r[k].size());
  for (const auto& r : rows) {
    std::string line;
    // Columns are set two blanks apart; the last is not padded, so lines end without trailing
    // blanks.
    for (size_t k = 0; k < r.size(); ++k) line += k + 1 == r.size() ? r[k] : PadRight(r[k], width[k] + 2);
    out << Cp1251ToUtf8(line) << "\n";
  }
}

// The names stay in Windows-1251, as DidYouMean expects. Unusable records are included, and a name
// held by several catalogs is repeated.
std::vector<std::string> GlassNames(const std::vector<std::string>& catalogs) {
  std::vector<std::string> names;
  for (const TMaterial* m = CatalogMaterials; m; m = m->FNext)
    if (InCatalogs(*m, catalogs)) names.push_back(m->FName);
  return names;
}

// "; did you mean N-BK7?" for a glass name no record has, or "".
std::string DidYouMean(const std::string& name, const std::vector<std::string>& names) {
  // Both name and names must be Windows-1251, where size() counts letters: BK7 with 3 passes 1 as
  // the third argument, a name of six or more passes 2.
  std::vector<std::string> near = NearestNames(name, names, name.size() < 6 ? 1 : 2, 3);
  std::string text;
  for (const std::string& n : near)
    text += (text.empty() ? Say("; did you mean ", "; может быть, ") : ", ") + Printable(Cp1251ToUtf8(n));
  return text.empty() ? text : text + "?";
}

}  // namespace

int CmdGlass(const GlassOptions& o, std::ostream& out, std::ostream& err) {
  std::string dir;
  std::vector<CatalogLoad> loads;
  if (!LoadCatalogs(o.cat, dir, err, &loads)) return kExitUsage;
  const std::string where = dir.empty() ? "." : dir;
  if (o.list) {
    size_t total = 0, failed = 0;
    for (const CatalogLoad& l : loads) {
      if (l.result > 0) total += size_t(l.result);
      if (l.result < 0) ++failed;
      if (o.json) {
        Json j = JsonHead(dir + l.file);
        j.Set("result", l.result);
        j.Set("text", l.result >= 0 ? std::to_string(l.result) + " glasses" : std::string(Describe(ResultSource::GlassCatalog, l.result)));
        out << j.Dump() << "\n";
      } else if (l.result >= 0) {
        out << Printable(l.file) << ": "
            << (MessageLanguage() == Language::Russian ? "стёкол " + std::to_string(l.result)
                                                       : std::to_string(l.result) + (l.result == 1 ? " glass" : " glasses"))
            << "\n";
      } else {
        out << Printable(l.file) << Say(": not loaded: ", ": не загружен: ")
            << zmx::ResultText(TResult(ResultSource::GlassCatalog, l.result), MessageLanguage()) << "\n";
      }
    }
    if (!o.json)
      out << Fill(Say("total {} in {}", "всего стёкол {} в каталогах: {}"),
                  {Counted(long(total), "glass", "glasses"), Counted(long(loads.size()), "catalog", "catalogs")})
          << (failed ? Fill(Say(", {} not loaded", ", не загружено: {}"), {std::to_string(failed)}) : "") << "\n";
    return kExitOk;
  }
  for (const std::string& c : o.catalogs) {
    bool found = false;
    std::vector<std::string> catalogNames;
    for (const TMaterial* m = CatalogMaterials; m && !found; m = m->FNext) {
      found = InCatalogs(*m, {c});
      catalogNames.push_back(m->FCatalog);
    }
    if (!found) {
      err << "zmxconv: "
          << Fill(Say("no catalog named '{}' among the {} catalog files in '{}'",
                      "каталога «{}» нет среди файлов каталогов (их {}) в «{}»"),
                  {Printable(c), std::to_string(loads.size()), Printable(where)})
          << DidYouMean(Utf8ToCp1251(SplitPath(c).name, '?'), catalogNames)
          << Say(" ('zmxconv glass --list -g DIR' lists them)\n", " (их список: 'zmxconv glass --list -g DIR')\n");
      return kExitNothing;
    }
  }
  const bool listing = o.all || !o.find.empty();
  if (!listing && o.words.empty()) {
    err << "zmxconv: "
        << Say("glass needs a glass NAME (or --list, --all, --find NAME)\n",
               "glass нужно имя стекла, NAME (или --list, --all, --find NAME)\n");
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
      err << "zmxconv: " << NoGlassText(o.find, where) << DidYouMean(name, GlassNames(o.catalogs)) << "\n";
      return kExitNothing;
    }
    // Usable records without a real index at a wavelength asked: told once.
    size_t noIndex = 0;
    for (const TMaterial* m : records) {
      bool all = IsUsableGlass(*m);
      for (double w : waves) all = all && HasRealIndex(m, w);
      noIndex += IsUsableGlass(*m) && !all;
    }
    if (noIndex)
      err << "zmxconv: "
          << (MessageLanguage() == Language::Russian
                  ? "предупреждение: записей без вещественного показателя на какой-то из заданных длин волн: " +
                        std::to_string(noIndex) + (o.json ? "; их показатель — null" : "; он показан как -")
                  : "warning: " + std::to_string(noIndex) + (noIndex == 1 ? " record has" : " records have") +
                        " no real index at some wavelength asked; " +
                        (o.json ? "its index is null" : "it is shown as -"))
          << "\n";
    if (!o.json) {
      GlassTable(records, o.words.empty() ? std::vector<double>{} : waves, out);
      return kExitOk;
    }
    const std::string folder = AbsolutePath(where);
    for (const TMaterial* m : records) out << GlassJson(*m, waves, true, folder).Dump() << "\n";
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
      err << "zmxconv: "
          << Fill(o.catalogs.empty()
                      ? Say("glass '{}' of catalog '{}' has no dispersion data (every coefficient is 0), and no usable "
                            "record of that name is in the loaded catalogs",
                            "у стекла «{}» каталога «{}» нет данных о дисперсии (все коэффициенты равны 0), а годной "
                            "записи с этим именем в загруженных каталогах нет")
                      : Say("glass '{}' of catalog '{}' has no dispersion data (every coefficient is 0), and no usable "
                            "record of that name is in the chosen catalogs",
                            "у стекла «{}» каталога «{}» нет данных о дисперсии (все коэффициенты равны 0), а годной "
                            "записи с этим именем в выбранных каталогах нет"),
                  {Printable(o.words[0]), Printable(Cp1251ToUtf8(unusable->FCatalog))})
          << "\n";
    else
      err << "zmxconv: " << NoGlassText(o.words[0], where) << DidYouMean(name, GlassNames(o.catalogs)) << "\n";
    return kExitNothing;
  }
  // A wavelength asked for outside the glass's data is an error unless
  // --extrapolate: an index there is the formula's guess, not the catalog's.
  if (!o.extrapolate) {
    for (size_t k = 1; k < o.words.size(); ++k) {
      const double w = waves[k - 1];
      if (w >= m->FLambdaMin && w <= m->FLambdaMax) continue;
      err << "zmxconv: "
          << Fill(Say("{} is outside the data of {} ({}), {} to {} micrometres",
                      "{} — вне данных {} ({}), от {} до {} мкм"),
                  {Printable(o.words[k]), Cp1251ToUtf8(m->FName), Cp1251ToUtf8(m->FCatalog),
                   FormatF(m->FLambdaMin, 0, 4), FormatF(m->FLambdaMax, 0, 4)});
      if (w > 100)
        err << Fill(Say("; wavelengths are in micrometres ({} nm is {})", "; длины волн — в микрометрах ({} нм — это {})"),
                    {Printable(o.words[k]), FormatF(w / 1000, 0, 7)});
      err << Say("; --extrapolate computes it anyway\n", "; --extrapolate всё равно вычислит\n");
      return kExitUsage;
    }
  }
  for (double w : waves)
    if (!HasRealIndex(m, w))
      err << "zmxconv: " << Say("warning: ", "предупреждение: ") << NoIndexText(*m, w)
          << Say("; its index is null\n", "; показатель — null\n");
  out << GlassJson(*m, waves, false, AbsolutePath(where)).Dump() << "\n";
  return kExitOk;
}

}  // namespace zmx::cli
