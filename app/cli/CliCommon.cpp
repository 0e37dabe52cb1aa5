#include "app/cli/CliCommon.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/Startup.h"
#include "zmxwrk/materials/CoefFile.h"
#include "zmxwrk/archives/LensInput.h"

namespace zmx::cli {

std::string FolderArg(std::string dir) {
  if (dir.empty() || dir == ".") return "";
  if (!IsPathSeparator(dir.back())) dir += kNativeSeparator;
  return dir;
}

bool IsFolder(const std::string& dir) {
  auto a = Sys().FileAttributes(dir.empty() ? "." : dir);
  return a && (*a & kAttrFolder);
}

bool LoadCatalogs(const CatalogOptions& o, std::string& dir, std::ostream& err, std::vector<CatalogLoad>* loads) {
  // Without -g: the catalogs of an installed ZEMAX, as the window finds them.
  dir = o.glassDir.empty() ? DefaultGlassFolder() : FolderArg(o.glassDir);
  if (!IsFolder(dir)) {
    if (FileExists(o.glassDir))
      err << "zmxconv: -g '" << Printable(o.glassDir) << "' is a file, not a folder; give the folder of the *.agf "
          << "catalogs with -g DIR\n";
    else if (!o.glassDir.empty() && Sys().FileAttributes(o.glassDir))
      err << "zmxconv: -g '" << Printable(o.glassDir) << "' is not a folder (" << Sys().ReadErrorCause(o.glassDir)
          << "); give the folder of the *.agf catalogs with -g DIR\n";
    else
      err << "zmxconv: catalog folder '" << Printable(o.glassDir) << "' does not exist; give one with -g DIR\n";
    return false;
  }
  std::string unreadable;
  std::vector<CatalogLoad> l = LoadCatalogFolder(dir, &unreadable);
  if (!unreadable.empty()) {
    err << "zmxconv: catalog folder '" << Printable(dir.empty() ? "." : dir) << "' cannot be read (" << unreadable
        << "); give a readable one with -g DIR\n";
    return false;
  }
  if (o.verbose) {
    for (const CatalogLoad& c : l) {
      err << "zmxconv: catalog " << c.file << ": ";
      if (c.result >= 0) err << c.result << " glasses\n";
      else err << "not loaded: " << c.result << " " << Describe(ResultSource::GlassCatalog, c.result) << "\n";
    }
    err << "zmxconv: " << CountMaterials(CatalogMaterials) << " glasses from " << l.size() << " catalogs in '"
        << (dir.empty() ? "." : dir) << "'\n";
  }
  if (loads) *loads = std::move(l);
  return true;
}

bool MmkIsUsable(const std::string& mmk, std::ostream& err) {
  if (mmk.empty()) return true;
  auto attr = Sys().FileAttributes(mmk);
  if (attr && (*attr & kAttrNotFile) && !(*attr & kAttrFolder)) {
    // A FIFO or a device: neither read (it could wait for good) nor replaced.
    err << "zmxconv: --mmk '" << Printable(mmk) << "' is not a file (" << Sys().ReadErrorCause(mmk)
        << "); name a new file or an earlier coefficient file.\n";
    return false;
  }
  std::string bytes;
  if (!attr || Sys().ReadWholeFile(mmk, bytes) != ReadStatus::Ok ||
      LooksLikeCoefficientFile(bytes))
    return true;
  err << "zmxconv: --mmk '" << Printable(mmk) << "' is not a coefficient file; it is left alone. Name a new file "
      << "or an earlier coefficient file.\n";
  return false;
}

std::string CoefficientPathOf(const std::string& mmk) {
  return mmk.empty() ? DefaultCoefficientPath(UserDataFolder()) : mmk;
}

bool StartUp(const CatalogOptions& o, std::string& dir, std::ostream& err, bool write, std::string* sourceText) {
  const std::string path = CoefficientPathOf(o.mmk);
  if (!MmkIsUsable(o.mmk, err)) return false;
  if (!LoadCatalogs(o, dir, err)) return false;
  const TCoefficientStart start = StartModelCoefficients({path, write, !o.mmk.empty()});
  const CoefficientSource source = start.source;
  const int counted = start.counted;
  if (sourceText) {
    switch (source) {
      case CoefficientSource::BuiltIn: *sourceText = "built-in"; break;
      case CoefficientSource::File: *sourceText = "read from " + path; break;
      case CoefficientSource::Fitted: *sourceText = "fitted now over " + std::to_string(counted) + " glasses"; break;
      case CoefficientSource::FittedAndWritten:
        *sourceText = "fitted now over " + std::to_string(counted) + " glasses, written to " + path;
        break;
      case CoefficientSource::FittedNotWritten:
        *sourceText = "fitted now over " + std::to_string(counted) + " glasses";
        break;
    }
  }
  // A file that was there and is fitted anew: why, whatever -v says.
  std::string why;
  if (start.fit == CoefficientFit::OtherCatalogs)
    why = "was fitted over other catalogs than those loaded";
  else if (start.fit == CoefficientFit::Unrecorded)
    why = "does not say which catalogs it was fitted over";
  else if (start.fit == CoefficientFit::Unreadable && Sys().FileAttributes(path))
    why = "is refused: " + zmx::ResultText(TResult(ResultSource::Coefficients, start.readResult));
  if (!why.empty()) {
    err << "zmxconv: the coefficient file '" << Printable(path) << "' " << why
        << "; the model coefficients are fitted again over " << counted << " glasses";
    if (source == CoefficientSource::FittedAndWritten) err << " and written to it";
    if (!write) err << " for this run (this command never writes the coefficient file)";
    err << "\n";
  }
  if (source == CoefficientSource::FittedNotWritten) {
    err << "zmxconv: warning: the model coefficients were fitted over " << counted
        << " glasses but the coefficient file '" << path << "' could not be written; the next run fits again\n";
  }
  if (!o.verbose) return true;
  err << "zmxconv: model coefficients: ";
  switch (source) {
    case CoefficientSource::BuiltIn: err << "built-in (no catalog glass and no readable coefficient file)\n"; break;
    case CoefficientSource::File: err << "read from '" << path << "'\n"; break;
    case CoefficientSource::Fitted:
      err << "fitted over " << counted << " glasses, "
          << (write ? "no coefficient file path" : "not written (this command never writes the coefficient file)")
          << "\n";
      break;
    case CoefficientSource::FittedAndWritten:
      err << "fitted over " << counted << " glasses and written to '" << path << "'\n";
      break;
    case CoefficientSource::FittedNotWritten: err << "fitted over " << counted << " glasses, not written\n"; break;
  }
  return true;
}

Json BestConicJson(const TConicFit& f) {
  return {{"curvature", f.curvature}, {"conic", f.conic}, {"departure", f.departure}};
}

Json DroppedJson(const std::vector<TDropReason>& dropped) {
  Json a = Json::Array();
  for (const TDropReason& d : dropped) {
    Json entry = {{"code", d.code},
                  {"codeText", ResultMeaning(d.code)},
                  {"line", d.line},
                  {"text", Cp1251ToUtf8(d.text)},
                  {"design", d.design},
                  {"name", Cp1251ToUtf8(d.name)}};
    if (d.bestConic.departure >= 0)
      entry.Set("asphereDeparture", d.asphereDeparture).Set("bestConic", BestConicJson(d.bestConic));
    a.Push(std::move(entry));
  }
  return a;
}

Json JsonHead(const std::string& input) {
  Json j = {{"schema", kJsonSchema}};
  if (!input.empty()) j.Set("file", AbsolutePath(input));
  return j;
}

std::string ResultMeaning(int lensCode) {
  const char* msg = ReaderMessage(lensCode);
  return msg ? msg : "";
}

std::string ResultMeaning(const TResult& r) {
  if (r.source == ResultSource::Lens) return ResultMeaning(r.status);
  return r.Failed() ? r.Describe() : "";
}

int JsonResultCode(const TResult& r) {
  const bool container = r.source == ResultSource::Archive || r.source == ResultSource::LensCatalog;
  return container && r.Failed() ? -100 + r.status : r.status;
}

std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    // A backslash is escaped so that the escapes stay unambiguous, except
    // where it is the separator (Windows names hold no control characters).
    else if (c == '\\' && kNativeSeparator != '\\') out += "\\\\";
    else if (c < 0x20 || c == 0x7F) out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    else out += char(c);
  }
  return out;
}

std::string ResultText(int result, const std::string& file) {
  return ResultText(TResult{ResultSource::Lens, result}, file);
}

std::string ResultText(const TResult& r, const std::string& file) {
  const std::string meaning = ResultMeaning(r);
  std::string text = std::to_string(JsonResultCode(r)) + (meaning.empty() ? std::string() : " " + meaning);
  if (r.source == ResultSource::Lens && r.status == int(ZmxResult::CannotOpen) && !file.empty())
    text += ": " + Sys().ReadErrorCause(file);
  if (!r.detail.empty()) text += ": " + Printable(r.detail);  // which limit an archive broke
  return text;
}

std::string WhyNotWritten(const TResult& saved) { return saved.detail.empty() ? saved.Describe() : saved.detail; }

CatalogResolver CatalogWatch::Resolver(const std::string& folder) {
  CatalogResolver inner = FolderCatalogs(folder);
  return [this, inner](TMatTabList** list, const std::string& name) {
    TMatTabList** tail = list;
    while (*tail) tail = &(*tail)->FNext;
    inner(tail, name);
    if (*tail) return;
    for (const std::string& m : missing)
      if (EqualsNoCase(m, name)) return;
    missing.push_back(name);
  };
}

void TellMissingCatalogsAndGlasses(const std::string& name, const std::string& folder,
                                   const std::vector<std::string>& missingCatalogs,
                                   const std::vector<TDropReason>& dropped, std::ostream& err) {
  const std::string where = folder.empty() ? "." : folder;
  for (const std::string& c : missingCatalogs)
    err << "zmxconv: " << name << ": warning: the file names the catalog " << Printable(Cp1251ToUtf8(c))
        << ", which '" << Printable(where) << "' lacks; its glasses are looked for in the catalogs loaded\n";
  for (const TDropReason& d : dropped) {
    if (d.code != int(ZmxResult::NoBody) || !StartsWithNoCase(d.text, "GLAS ")) continue;
    std::string_view t(d.text);
    size_t p = SkipSet(t, 5, " \t");
    std::string glass(t.substr(p, FindSet(t, p, " \t") - p));
    std::vector<std::string> catalogs;
    for (const TMaterial* m = CatalogMaterials; m; m = m->FNext)
      if (std::find(catalogs.begin(), catalogs.end(), m->FCatalog) == catalogs.end()) catalogs.push_back(m->FCatalog);
    err << "zmxconv: " << name << ": glass " << Printable(Cp1251ToUtf8(glass)) << " is in none of the "
        << catalogs.size() << (catalogs.size() == 1 ? " catalog" : " catalogs") << " loaded from '"
        << Printable(where) << "' (" << CountMaterials(CatalogMaterials)
        << " glasses); give the folder of its catalog with -g DIR, or convert with /IGNORE_NO_MATERIAL to use the nd "
        << "and vd of its GLAS line\n";
  }
}

size_t EditDistanceNoCase(std::string_view a, std::string_view b) {
  // Insertions, deletions, substitutions and swaps of two neighbours (SK61
  // for SK16), each one edit; rows i - 2, i - 1 and i of the table.
  std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
  auto same = [&](size_t i, size_t j) { return AsciiUpper(a[i]) == AsciiUpper(b[j]); };
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same(i - 1, j - 1) ? 0 : 1)});
      if (i > 1 && j > 1 && same(i - 1, j - 2) && same(i - 2, j - 1)) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    before.swap(last);
    last.swap(row);
  }
  return last[b.size()];
}

std::vector<std::string> NearestNames(std::string_view word, const std::vector<std::string>& names, size_t limit,
                                      size_t most) {
  size_t best = limit;
  std::vector<std::string> near;
  for (const std::string& n : names) {
    size_t d = EditDistanceNoCase(word, n);
    if (d > best) continue;
    if (d < best) best = d, near.clear();
    bool seen = false;
    for (const std::string& m : near) seen = seen || EqualsNoCase(m, n);
    if (!seen && near.size() < most) near.push_back(n);
  }
  return near;
}

std::string DesignText(int design, const std::string& name) {
  return "design " + std::to_string(design) + (name.empty() ? "" : " '" + Printable(Cp1251ToUtf8(name)) + "'");
}

std::string DesignReasonText(const TDropReason& d) { return DesignText(d.design, d.name) + ": " + ReasonText(d); }

std::string ReasonText(const TDropReason& d) {
  return "line " + std::to_string(d.line) + ": " + Printable(Cp1251ToUtf8(d.text)) + " (" + ResultText(d.code) + ")";
}


}  // namespace zmx::cli
