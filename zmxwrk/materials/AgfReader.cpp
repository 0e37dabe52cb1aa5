/*
 * Turns AGF catalog text into a chain of TMaterial records, one line at a time. An NM line sets a
 * pending name and formula, and the first coefficients after it make the record; an LD line sets
 * the range of the pending glass, or of the record just made when it follows the CD line.
 * AgfParser carries this state between lines, so they must reach it in file order.
 * LoadCatalogFolder gives each file a parser and a chain of its own, and links the chains into
 * CatalogMaterials once all the threads are done.
 */
#include "zmxwrk/materials/AgfReader.h"

#include <algorithm>
#include <cstring>

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/Result.h"

namespace zmx {

namespace {

constexpr size_t kPendingNameMax = 37;
constexpr std::string_view kNumberGaps = " \t,;/|";

// The third character must be a gap or absent: "nm BK7 2" is an NM line, "NMX" is not.
bool IsKeyword(std::string_view line, const char (&kw)[3]) {
  return line.size() >= 2 && AsciiUpper(line[0]) == kw[0] && AsciiUpper(line[1]) == kw[1] &&
         (line.size() == 2 || IsOneOf(line[2], " \t\r\n"));
}

// A line that begins with a number continues the keyword line before it.
bool IsContinuation(std::string_view line) {
  // A sign counts only with a number right behind it: "-1.2" and "+.5" continue a line, a lone "-"
  // does not. The number must stand in the first column.
  size_t p = (!line.empty() && (line[0] == '+' || line[0] == '-')) ? 1 : 0;
  if (p >= line.size()) return false;
  return IsDigit(line[p]) || (line[p] == '.' && p + 1 < line.size() && IsDigit(line[p + 1]));
}

// Reads up to max numbers from pos on; a value that does not convert stops
// the reading and is not counted.
size_t ReadNumbers(std::string_view line, size_t pos, double* out, size_t max) {
  // out must have room for max values.
  size_t n = 0;
  pos = SkipSet(line, pos, " \t");
  while (n < max && pos < line.size()) {
    double v;
    size_t q = ReadDouble(line, pos, v);
    if (q == pos) break;
    out[n++] = v;
    pos = SkipSet(line, q, kNumberGaps);
  }
  return n;
}

class AgfParser {
 public:
  AgfParser(std::string_view catalog, TMaterial** chain) : catalog_(CutTo(catalog, kCatalogNameMax)), chain_(chain) {}

  void Line(std::string_view line) {
    if (IsContinuation(line)) {
      Continue(line);
      return;
    }
    // A line that is no continuation ends the wrapping, so numbers that follow an unrelated line
    // are not taken for coefficients or limits.
    cont_ = Cont::None;
    size_t args = std::min<size_t>(3, line.size());
    if (IsKeyword(line, "NM")) {
      Name(line, args);
    } else if (Pending()) {
      if (IsKeyword(line, "LD")) Range(line, args, true);
      else if (IsKeyword(line, "CD")) Coefficients(line, args);
    } else if (IsKeyword(line, "LD")) {
      Range(line, args, false);
    }
  }

  int count() const { return count_; }

 private:
  enum class Cont { None, CD, LD };

  // A glass without a name, or with a formula outside 1 to kMaxFormula, is never pending, so its
  // CD lines make no record.
  bool Pending() const { return formula_ > 0 && !name_.empty(); }

  void Forget() {
    name_.clear();
    formula_ = 0;
    lo_ = kDefaultLambdaMin;
    hi_ = kDefaultLambdaMax;
  }

  void Name(std::string_view line, size_t p) {
    p = SkipSet(line, p, " \t");
    Forget();
    // Without this, the LD line of a glass that gets no record would overwrite the range of the
    // glass before it.
    last_ = nullptr;
    // Names may hold commas ("DIBROMOHEXANE-1,6"): only a blank or a tab ends one.
    size_t end = FindSet(line, p, " \t");
    // A name that ends the line has no formula behind it, so nothing becomes pending.
    if (end == p || end >= line.size()) return;
    name_ = CutTo(line.substr(p, end - p), kPendingNameMax);
    size_t q = SkipSet(line, end, " \t,;");
    if (q >= line.size()) q = end;
    long f;
    if (ReadInt(line, q, f) != q && f >= 1 && f <= kMaxFormula) formula_ = int(f);
  }

  void SetRange(double a, double b, bool toPending) {
    // The limits may stand in either order: 2.3 and 0.4 give 0.4 to 2.3.
    double lo = std::min(a, b), hi = std::max(a, b);
    if (toPending) {
      lo_ = lo;
      hi_ = hi;
    } else if (last_) {
      last_->FLambdaMin = lo;
      last_->FLambdaMax = hi;
    }
  }

  void Range(std::string_view line, size_t p, bool toPending) {
    ldCount_ = ReadNumbers(line, p, ld_, 2);
    ldToPending_ = toPending;
    cont_ = Cont::LD;
    // With fewer than two limits a pending glass falls back to the default range until a wrapped
    // line completes the pair; a record already made keeps the range it has.
    if (ldCount_ == 2) SetRange(ld_[0], ld_[1], toPending);
    else if (toPending) lo_ = kDefaultLambdaMin, hi_ = kDefaultLambdaMax;
  }

  void Create(const double* coef, size_t n) {
    TMaterial* m = TMaterial::AppendFast(*chain_, tail_, name_, formula_, coef, n, lo_, hi_);
    // This must follow AppendFast, which is given the name, formula and range cleared here. It
    // stands before the null test so that a second CD line cannot try the same glass again,
    // whether or not a record was made.
    Forget();
    if (!m) return;
    m->FCatalog = catalog_;
    ++count_;
    last_ = m;
    cdTarget_ = m;
    // Wrapped numbers go in behind these: after a CD line of four, the next one lands in FCoef[4].
    cdCount_ = n;
  }

  void Coefficients(std::string_view line, size_t p) {
    double c[kCoefCount] = {};
    size_t n = ReadNumbers(line, p, c, kCoefCount);
    cont_ = Cont::CD;
    cdTarget_ = nullptr;  // a CD line without numbers waits for its wrapped ones
    cdCount_ = 0;
    if (n > 0) Create(c, n);
  }

  void Continue(std::string_view line) {
    if (cont_ == Cont::CD) {
      if (!cdTarget_) {
        if (!Pending()) return;
        double c[kCoefCount] = {};
        size_t n = ReadNumbers(line, 0, c, kCoefCount);
        if (n > 0) Create(c, n);
        return;
      }
      // Coefficients beyond kCoefCount are dropped.
      if (cdCount_ >= kCoefCount) return;
      cdCount_ += ReadNumbers(line, 0, cdTarget_->FCoef.data() + cdCount_, kCoefCount - cdCount_);
    } else if (cont_ == Cont::LD && ldCount_ < 2) {
      ldCount_ += ReadNumbers(line, 0, ld_ + ldCount_, 2 - ldCount_);
      if (ldCount_ == 2) SetRange(ld_[0], ld_[1], ldToPending_ && Pending());
    }
  }

  std::string catalog_;
  TMaterial** chain_;
  TMaterial* tail_ = nullptr;
  std::string name_;
  int formula_ = 0;
  double lo_ = kDefaultLambdaMin, hi_ = kDefaultLambdaMax;
  // The record that a late LD line applies to; null from an NM line until its glass is made.
  TMaterial* last_ = nullptr;
  int count_ = 0;
  Cont cont_ = Cont::None;
  // Where wrapped coefficients go; null while the current CD line has given none.
  TMaterial* cdTarget_ = nullptr;
  size_t cdCount_ = 0;
  double ld_[2] = {};
  size_t ldCount_ = 0;
  bool ldToPending_ = false;
};

}  // namespace

int ParseAgfCatalog(std::string text, std::string_view catalog, TMaterial** chain) {
  if (!chain) chain = &CatalogMaterials;
  DecodeToSingleByte(text);
  AgfParser parser(catalog, chain);
  ForEachLine(text, [&](std::string_view line, int) {
    parser.Line(line);
    return true;
  });
  return parser.count();
}

TResult LoadAgfCatalog(const std::string& path, TMaterial** chain) {
  std::string text;
  ReadStatus st = Sys().ReadWholeFile(path, text);
  // The status goes out as its plain number, which callers read as an AgfResult, so the two
  // enumerations must keep matching values.
  if (st != ReadStatus::Ok) return {ResultSource::GlassCatalog, int(st)};
  return {ResultSource::GlassCatalog, ParseAgfCatalog(std::move(text), SplitPath(FileNameOf(path)).name, chain)};
}

std::vector<CatalogLoad> LoadCatalogFolder(const std::string& folder, std::string* error, bool keep, int threads) {
  std::vector<std::string> names;
  for (const DirEntry& e : Sys().FindFiles(folder, "*.agf", error)) {
    if (e.name.empty() || e.name[0] == '.' || (e.attributes & kAttrFolder)) continue;
    names.push_back(e.name);
  }
  // Each file into a chain of its own, on several threads at once (a reading
  // shares nothing), then the chains joined in the folder's order.
  struct File {
    int result = 0;
    TMaterial* records = nullptr;
    TMaterial* kept = nullptr;
  };
  // Sized before the threads start, so that each writes to its own element and none of them moves.
  std::vector<File> files(names.size());
  try {
    RunInThreads(names.size(), threads, [&](size_t k) {
      // The chain pointer is not null even though the chain is empty, so the parser does not fall
      // back to CatalogMaterials, which the threads would then share.
      files[k].result = LoadAgfCatalog(folder + names[k], &files[k].records).status;
      if (keep && files[k].records) CopyCatalogRecords(files[k].records, &files[k].kept);
    });
  } catch (...) {
    // Nothing has been joined to the global chains yet, so these heads are the only hold on the
    // records.
    for (File& f : files) delete f.records, delete f.kept;
    throw;
  }
  std::vector<CatalogLoad> loads;
  TMaterial* tail = CatalogMaterials;
  while (tail && tail->FNext) tail = tail->FNext;
  // The link that takes the next table: CatalogFiles itself while that list is empty, else the
  // last FNext.
  TMatTabList** kept = &CatalogFiles;
  while (*kept) kept = &(*kept)->FNext;
  for (size_t k = 0; k < names.size(); ++k) {
    loads.push_back({names[k], files[k].result});
    if (TMaterial* head = files[k].records) {
      if (!CatalogMaterials) {
        CatalogMaterials = head;
      } else {
        // FHead names the head of a record's chain, so records joined behind others must be given
        // the global head.
        for (TMaterial* m = head; m; m = m->FNext) m->FHead = CatalogMaterials;
        tail->FNext = head;
        head->FPrev = tail;
      }
      for (tail = head; tail->FNext;) tail = tail->FNext;
    }
    if (files[k].kept) {
      *kept = new TMatTabList;
      (*kept)->FName = folder + names[k];
      (*kept)->FMaterials = files[k].kept;
      kept = &(*kept)->FNext;
    }
  }
  return loads;
}

}  // namespace zmx
