#include "zmxwrk/lens/ZmxReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "base/CText.h"
#include "base/Format.h"
#include "base/PathUtil.h"
#include "base/RunSettings.h"
#include "base/SysServices.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/lens/Asphere.h"
#include "zmxwrk/lens/Extents.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx {

namespace {

constexpr std::string_view kWordEnds = " \t;\r\n";
constexpr size_t kGlassFieldMax = 255;
constexpr size_t kNoteRoom = 2044;
constexpr size_t kGcatWordMax = 258;
constexpr size_t kWavmSlots = 24;
constexpr int kMaxFits = 1000;  // even aspheres fitted in one reading
constexpr int kMaxFields = 100;  // fields a design may give

struct Unit {
  const char* name;
  double factor;
};
const Unit kUnits[] = {{"MM", 1},       {"CM", 10},     {"IN", 25.4},      {"DM", 100},
                       {"METERS", 1000}, {"MCM", 0.001}, {"MICRONS", 0.001}, {"FT", 304.8}};

// Longest first; values within NearlyEqual keep their order. Insertion sort:
// the comparison is not transitive, which std::sort must not be given.
void SortWavelengths(std::vector<double>& w) {
  auto before = [](double a, double b) { return !NearlyEqual(a, b) && a > b; };
  for (size_t i = 1; i < w.size(); ++i)
    for (size_t j = i; j > 0 && before(w[j], w[j - 1]); --j) std::swap(w[j], w[j - 1]);
}

WaveTablePtr WaveTableOf(std::vector<double> values) {
  SortWavelengths(values);
  WaveTablePtr t = MakeWaveTable(int(values.size()));
  if (t)
    for (size_t k = 0; k < values.size(); ++k) t->entries[k].Value = values[k];
  return t;
}

std::string DropText(std::string_view line) {
  std::string t = CutTo(line, kDropTextMax);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  return t;
}

// What the file says of the surface whose SURF block is being read, in the
// file's units; made into a TZmxSurf (or passed, for a break) at its end.
struct TPendingSurface {
  enum Kind { kStandard, kEvenAsphere, kCoordinateBreak };
  std::string comment;
  double disz = 0, curv = 0, coni = 0, diam = 0;
  std::string glass;
  int glassLine = 0;  // where its GLAS line stood, for the reasons of a drop
  std::string glassText;
  Kind kind = kStandard;  // as its last TYPE line says
  int typeLine = 0;
  int surfLine = 0;  // its SURF line
  bool diamGiven = false;
  TAsphereTerms asphere;        // PARM lines of an even asphere
  TCoordinateBreak breakParms;  // PARM lines of a coordinate break
  double departure = -1;        // an even asphere's from its base conic, once it is known
  TConicFit best;               // an even asphere's best conic, once it is known
  bool fitted = false;          // written as that conic
  bool infinite = false;        // DISZ INFINITY
  bool stop = false;            // a STOP line
};

// ZEMAX takes a thickness of 1e10 lens units or more for infinity.
constexpr double kInfiniteThickness = 1e10;

// The line reader: keywords, the pending surface, wavelengths and GCAT. The
// frame walk places the surfaces, body assembly makes the bodies.
class ZmxParser {
 public:
  ZmxParser(const CatalogResolver& catalogs, std::vector<TDropReason>* dropped)
      : catalogs_(catalogs), dropped_(dropped) {
    // New systems join behind the last one in constant time.
    for (lastSystem_ = ZmxSystems; lastSystem_ && lastSystem_->FNext;) lastSystem_ = lastSystem_->FNext;
  }

  void Line(std::string_view line, int lineNo) {
    lineNo_ = lineNo;
    line_ = line;
    if (firstLine_ == 0) firstLine_ = lineNo, firstText_ = DropText(line);
    if (Is("VERS")) {
      // Header lines before the first VERS line make no design of their own.
      if (implicit_ && surfNo_ < 0) Discard();
      Complete();
      Start();
      return;
    }
    // A file written by another program may have no VERS line: it is one
    // design, from its first line on.
    if (!sys_ && designs_ == 0 && IsDesignKeyword()) {
      Start();
      implicit_ = true;
      versLine_ = firstLine_;
      versText_ = firstText_;
    }
    if (!sys_) return;
    if (Is("NAME") && sys_->FName.empty() && line.size() < 256) return Name();
    if (Is("NOTE")) return Note();
    if (Is("GCAT")) return Gcat();
    if (Is("MODE") && !RunSettings.AllowNoSequence) return Mode();
    if (Is("UNIT")) return SetUnit();
    if (Is("WAVL") && !sys_->FWaves) return Wavl();
    if (Is("WAVM")) return Wavm();
    if (Is("FTYP")) return Ftyp();
    if (Is("ENPD") || Is("FNUM") || Is("OBNA") || Is("FLOA")) return Aperture();
    if (Is("XFLN") || Is("YFLN") || Is("VDXN") || Is("VDYN") || Is("VCXN") || Is("VCYN") || Is("VANN"))
      return FieldLine();
    if (Is("PWAV")) return Pwav();
    if (Is("SURF")) return Surf();
    if (surfNo_ < 0) return;
    if (Is("TYPE")) return Type();
    if (Is("CURV")) return Value(pending_.curv);
    if (Is("DISZ")) return Disz();
    if (Is("STOP")) {
      pending_.stop = true;
      return;
    }
    if (Is("CONI")) return Value(pending_.coni);
    if (Is("DIAM")) {
      pending_.diamGiven = true;
      return Value(pending_.diam);
    }
    if (Is("GLAS")) return Glas();
    if (Is("PARM")) return Parm();
  }

  int Finish() {
    Complete();
    return kept_ >= 1 ? kept_ : status_;
  }

 private:
  // The line carries keyword k: four letters, then a blank, tab or the end.
  bool Is(const char* k) const {
    return line_.size() >= 4 && StartsWithNoCase(line_, k) && (line_.size() == 4 || IsOneOf(line_[4], " \t\r\n"));
  }
  std::string_view Arg() const {
    if (line_.size() <= 5) return {};
    return line_.substr(SkipSet(line_, 5, " \t"));
  }
  std::string_view FirstWord(std::string_view a) const { return a.substr(0, FindSet(a, 0, kWordEnds)); }
  // The keywords a design is read from, up to its first SURF line.
  bool IsDesignKeyword() const {
    for (const char* k : {"NAME", "NOTE", "GCAT", "MODE", "UNIT", "WAVL", "WAVM", "FTYP", "SURF"})
      if (Is(k)) return true;
    return false;
  }

  void Start() {
    status_ = int(ZmxResult::NoSurfaces);
    unit_ = 1.0;
    surfNo_ = -1;
    pending_ = TPendingSurface();
    lastCreated_ = nullptr;
    walk_ = TFrameWalk();
    sawWavl_ = false;
    wavl_.clear();
    wavm_.fill(0);
    wavmGiven_.fill(false);
    ftypWaves_ = 0;
    infiniteLine_ = 0;
    infiniteText_.clear();
    leftOut_.clear();
    leftOutMissing_ = leftOutZero_ = false;
    refusal_ = TAsphereRefusal();
    implicit_ = false;
    versLine_ = lineNo_;
    versText_ = DropText(line_);
    ++designs_;
    sys_ = new TZmxSystem(lastSystem_);
    sys_->FDesign = designs_;
    catalogTail_ = &sys_->FCatalogs;
    if (!ZmxSystems) ZmxSystems = sys_;
    if (RunSettings.WaveCount >= 1 && RunSettings.WaveCount <= kMaxUsedWaves) {
      std::vector<double> w;
      for (int k = 0; k < RunSettings.WaveCount && ClearlyAbove(RunSettings.Waves[size_t(k)], 0); ++k)
        w.push_back(RunSettings.Waves[size_t(k)]);
      if (!w.empty()) {
        sys_->FWaves = WaveTableOf(w);
        fromCommandLine_ = true;
        return;
      }
    }
    fromCommandLine_ = false;
  }

  void Drop(int code, int line, TWords words) { Drop(code, line, std::move(words.english), std::move(words.russian)); }
  void Drop(int code, int line, std::string text, std::string textRu = {}) {  // by value: it may live in the system
    if (dropped_)
      dropped_->push_back({code, line, std::move(text), std::move(textRu), designs_, sys_ ? sys_->FName : std::string()});
    if (ZmxSystems == sys_) ZmxSystems = nullptr;
    delete sys_;
    sys_ = nullptr;
    status_ = code;
  }

  // The design begun by header lines before a VERS line goes without a trace.
  void Discard() {
    if (ZmxSystems == sys_) ZmxSystems = nullptr;
    delete sys_;
    sys_ = nullptr;
    designs_ = 0;
    status_ = int(ZmxResult::NoSurfaces);
  }

  void Name() {
    std::string_view a = Arg();
    if (a.empty()) return;
    size_t end = a.size();
    while (end > 0 && IsOneOf(a[end - 1], kLineBlanks)) --end;
    sys_->FName = CutTo(a.substr(0, end), kSystemNameMax);
  }

  void Note() {
    std::string_view a = Arg();
    size_t had = sys_->FNotes.size();
    if (a.empty() || had >= kNoteRoom) return;
    sys_->FNotes += "\r\n";
    sys_->FNotes += a.substr(0, kNoteRoom - had);
  }

  void Gcat() {
    std::string_view a = Arg();
    constexpr std::string_view kSeps = " \t\r\n;,+";
    size_t p = 0;
    for (;;) {
      size_t end = FindSet(a, p, kSeps);
      if (end == p) break;
      std::string_view word = a.substr(p, end - p);
      p = SkipSet(a, end, kSeps);
      // A lens file may only name catalogs inside the catalog folder.
      bool pathLike = word.find_first_of("/\\:") != std::string_view::npos || word == "." || word == "..";
      if (word.size() > kGcatWordMax || pathLike) continue;
      if (!catalogs_) continue;
      catalogs_(catalogTail_, std::string(word));  // appended behind the last, in constant time
      while (*catalogTail_) catalogTail_ = &(*catalogTail_)->FNext;
    }
  }

  void Mode() {
    std::string_view w = FirstWord(Arg());
    if (!w.empty() && !IsPrefixOfNoCase(w, "SEQ")) Drop(int(ZmxResult::NotSequential), lineNo_, DropText(line_));
  }

  void SetUnit() {
    std::string_view a = Arg();
    std::string_view w = FirstWord(a);
    if (w.empty()) return;
    for (const Unit& u : kUnits)
      if (IsPrefixOfNoCase(w, u.name)) {
        unit_ = u.factor;
        return;
      }
    double v;
    unit_ = (ReadDouble(a, 0, v) != 0 && v >= 0.00099) ? v : 1.0;
  }

  // The file's wavelengths in its own order, which PWAV counts in: the
  // WAVL line's, else the WAVM slots up to the FTYP count.
  void RecordFileWaves() {
    std::vector<double>& w = sys_->FOptics.fileWaves;
    w = wavl_;
    if (!w.empty() || ftypWaves_ < 1) return;
    for (long k = 0; k < ftypWaves_ && k < long(kWavmSlots) && wavmGiven_[size_t(k)]; ++k) w.push_back(wavm_[size_t(k)]);
  }

  void Wavl() {
    sawWavl_ = true;
    std::string_view a = Arg();
    std::vector<double> w;
    size_t p = 0;
    while (w.size() < 31 && p < a.size()) {
      double v;
      size_t q = ReadDouble(a, p, v);
      if (q == p) break;
      w.push_back(v);
      p = SkipSet(a, q, " \t,;/|");
    }
    if (!w.empty() && w.size() <= size_t(kMaxUsedWaves)) {
      wavl_ = w;
      sys_->FWaves = WaveTableOf(w);
    }
  }

  void Wavm() {
    std::string_view a = Arg();
    long slot;
    size_t p = ReadInt(a, 0, slot);
    double v;
    if (p == 0 || slot < 1 || slot > long(kWavmSlots) || ReadDouble(a, p, v) == p) return;
    wavm_[size_t(slot - 1)] = v;
    wavmGiven_[size_t(slot - 1)] = true;
  }

  void Ftyp() {
    std::string_view a = Arg();
    size_t p = 0;
    long v = 0;
    for (int k = 0; k < 4; ++k) {
      size_t q = ReadInt(a, p, v);
      if (q == p) return;
      p = q;
      if (k == 0) sys_->FOptics.fieldType = int32_t(std::clamp(v, -1L, 100L));
      if (k == 2) sys_->FOptics.fieldCount = int32_t(std::clamp(v, 0L, long(kMaxFields)));
    }
    ftypWaves_ = v;
  }

  // The system aperture: ENPD diameter, FNUM F-number (then 1 for the
  // working F-number), OBNA aperture (then 1 for a cone angle), FLOA.
  void Aperture() {
    TDesignOptics& o = sys_->FOptics;
    if (Is("FLOA")) {
      o.aperture = TApertureType::kFloatByStopSize;
      o.apertureValue = 0;
      return;
    }
    std::string_view a = Arg();
    double v = 0;
    size_t p = ReadDouble(a, 0, v);
    if (p == 0) return;
    long flag = 0;
    ReadInt(a, SkipSet(a, p, " \t"), flag);
    if (Is("ENPD")) o.aperture = TApertureType::kEntrancePupilDiameter;
    else if (Is("FNUM")) o.aperture = flag == 1 ? TApertureType::kWorkingFNumber : TApertureType::kImageSpaceFNumber;
    else o.aperture = flag == 1 ? TApertureType::kObjectConeAngle : TApertureType::kObjectSpaceNA;
    o.apertureValue = v;
  }

  // XFLN, YFLN and the vignetting factors: one number a field, in order.
  void FieldLine() {
    std::vector<TDesignField>& f = sys_->FOptics.fields;
    std::string_view a = Arg();
    size_t p = 0;
    for (size_t k = 0; k < size_t(kMaxFields) && p < a.size(); ++k) {
      double v;
      size_t q = ReadDouble(a, p, v);
      if (q == p) break;
      p = SkipSet(a, q, " \t");
      if (f.size() <= k) f.resize(k + 1);
      TDesignField& d = f[k];
      if (Is("XFLN")) d.x = v;
      else if (Is("YFLN")) d.y = v;
      else if (Is("VDXN")) d.vdx = v;
      else if (Is("VDYN")) d.vdy = v;
      else if (Is("VCXN")) d.vcx = v;
      else if (Is("VCYN")) d.vcy = v;
      else d.van = v;
    }
  }

  void Pwav() {
    long n = 0;
    if (ReadInt(Arg(), 0, n) != 0 && n >= 1 && n <= long(kWavmSlots)) sys_->FOptics.primaryWave = int32_t(n);
  }

  void Disz() {
    std::string_view w = FirstWord(Arg());
    if (w.size() >= 3 && StartsWithNoCase(w, "INF")) {
      pending_.infinite = true;
      return;
    }
    Value(pending_.disz);
  }

  // What the trace reads of the surface whose block ends: all of it, made
  // into a TZmxSurf or not.
  void RecordPending(bool made) {
    const TPendingSurface& q = pending_;
    TDesignSurface d;
    d.number = int32_t(surfNo_);
    d.type = q.kind == TPendingSurface::kEvenAsphere    ? TDesignSurface::kEvenAsphere
             : q.kind == TPendingSurface::kCoordinateBreak ? TDesignSurface::kCoordinateBreak
                                                           : TDesignSurface::kStandard;
    d.thickness = q.disz * unit_;
    d.infinite = q.infinite || std::fabs(q.disz) >= kInfiniteThickness;
    d.curvature = q.curv / unit_;
    d.conic = q.coni;
    if (d.type == TDesignSurface::kEvenAsphere) {
      const TEvenAsphere e = TEvenAsphere::FromFile(q.curv, q.coni, q.asphere, 0, unit_);
      d.terms = e.terms;
    }
    d.semiDiameter = q.diam * unit_;
    d.glass = q.glass;
    d.breakParms = q.breakParms;
    d.breakParms.decentreX *= unit_;
    d.breakParms.decentreY *= unit_;
    d.stop = q.stop;
    d.made = made;
    d.fitted = q.fitted;
    sys_->FOptics.surfaces.push_back(std::move(d));
  }

  // The wavelengths of a design that gives none on a WAVL line or the
  // command line: its WAVM slots up to the FTYP count, else the defaults.
  void DefaultWaves() {
    std::vector<double> w;
    if (!sawWavl_ && !fromCommandLine_ && ftypWaves_ >= 1 && ftypWaves_ <= kMaxUsedWaves &&
        ftypWaves_ <= long(kWavmSlots)) {
      for (long k = 0; k < ftypWaves_ && wavmGiven_[size_t(k)]; ++k) w.push_back(wavm_[size_t(k)]);
      if (w.size() != size_t(ftypWaves_)) w.clear();
    }
    if (!w.empty()) {
      sys_->FWaves = WaveTableOf(w);
    } else if ((sys_->FWaves = MakeWaveTable(5))) {
      for (size_t k = 0; k < 5; ++k) sys_->FWaves->entries[k].Value = kDefaultWavelengths[k];
    }
  }

  void CreatePending() {
    const TPendingSurface& q = pending_;
    // Joined behind the last surface made, so long files stay linear.
    TZmxSurf* tail = lastCreated_ ? lastCreated_ : sys_->FSurfaces;
    auto* s = new TZmxSurf(tail, int(surfNo_), q.comment, q.disz * unit_, q.fitted ? q.best.curvature : q.curv / unit_,
                           q.fitted ? q.best.conic : q.coni, q.diam * unit_, q.glass);
    s->FLine = q.surfLine;
    s->FGlassLine = q.glassLine;
    s->FGlassText = q.glassText;
    if (q.kind == TPendingSurface::kEvenAsphere) {
      s->FAsphereDeparture = q.departure;
      s->FBestConic = q.best;
    }
    s->FVertex = walk_.Frame().origin;
    s->FAxes = walk_.Frame().axes;
    if (!sys_->FSurfaces) sys_->FSurfaces = s;
    lastCreated_ = s;
    walk_.PassSurface(q.disz * unit_, q.glass);
  }

  // A coordinate break makes no surface: it turns and moves the frame of
  // the surfaces after it, and its thickness runs along the new z axis.
  void PassCoordinateBreak() {
    const double thickness = pending_.disz * unit_;
    if (walk_.PassBreak(pending_.breakParms, unit_, thickness)) sys_->FFolded = true;
    // The unfolded axial positions keep the break's room, as a surface left out.
    if (lastCreated_) lastCreated_->FThickness += thickness;
  }

  void Surf() {
    const bool pending = surfNo_ >= 0 && status_ >= 0;
    if (pending && !SurfaceFits(false)) {
      // The surface refused the design, whether it would have been made or not.
    } else if (pending && pending_.kind == TPendingSurface::kCoordinateBreak) {
      RecordPending(false);
      PassCoordinateBreak();
      if (status_ == int(ZmxResult::NoSurfaces)) status_ = 0;
    } else if (pending && (ClearlyAbove(pending_.diam, 0) || surfNo_ == 0)) {
      RecordPending(true);
      CreatePending();
    } else {
      if (pending) RecordPending(false);
      if (pending) NoteLeftOut();
      // A surface left out keeps its room: the surfaces after it stay in place.
      if (pending && lastCreated_) lastCreated_->FThickness += pending_.disz * unit_;
      if (pending) walk_.PassSurface(pending_.disz * unit_, pending_.glass);
      if (status_ == int(ZmxResult::NoSurfaces)) status_ = 0;
    }
    pending_ = TPendingSurface();
    pending_.surfLine = lineNo_;
    std::string_view a = Arg();
    long n;
    size_t p = ReadInt(a, 0, n);
    if (p != 0 && n > surfNo_) {
      surfNo_ = n > INT32_MAX ? INT32_MAX : n;
      p = SkipSet(a, p, " \t,;");
      pending_.comment = CutTo(a.substr(p, FindSet(a, p, " \t\r\n,;") - p), kCommentMax + 1);
    } else {
      ++surfNo_;
    }
  }

  void Type() {
    std::string_view w = FirstWord(Arg());
    if (!w.empty() && EqualsNoCase(w, "COORDBRK")) {
      // A break of all-zero parameters changes nothing; any other is refused
      // at the surface's end, once its parameters are known.
      pending_.kind = TPendingSurface::kCoordinateBreak;
      pending_.typeLine = lineNo_;
      return;
    }
    if (!w.empty() && EqualsNoCase(w, "EVENASPH")) {
      // Its base conic when its terms vanish, else the conic that fits it
      // best when that is within the tolerance; refused otherwise.
      pending_.kind = TPendingSurface::kEvenAsphere;
      pending_.typeLine = lineNo_;
      return;
    }
    if (!w.empty() && !IsPrefixOfNoCase(w, "STANDARD"))
      Drop(int(ZmxResult::NonStandardSurface), lineNo_, DropText(line_));
  }

  // PARM n: a parameter of the surface's type, read as its TYPE line named
  // it: an even asphere's term (1 to 8) or a coordinate break's decentre,
  // tilt or order (1 to 6); a standard surface has none.
  void Parm() {
    std::string_view a = Arg();
    long n;
    size_t p = ReadInt(a, 0, n);
    double v = 0;
    if (p == 0 || n < 1 || n > 8 || ReadDouble(a, p, v) == p) return;
    if (pending_.kind == TPendingSurface::kEvenAsphere) pending_.asphere.Set(n, v);
    if (pending_.kind == TPendingSurface::kCoordinateBreak) pending_.breakParms.Set(n, v);
    NoteIfNotFinite(v);
  }

  // A coordinate break inside glass, or an even asphere that no conic
  // within the tolerance fits, refuses its design, naming the surface and
  // why; true when the surface may be made (a standard surface, an asphere
  // as its best conic), or passed (a break). last: the design's last
  // surface, made whatever its DIAM.
  bool SurfaceFits(bool last) {
    TPendingSurface& q = pending_;
    if (q.kind == TPendingSurface::kCoordinateBreak) {
      if (walk_.Holds(q.breakParms)) return true;
      Drop(int(ZmxResult::NonStandardSurface), q.typeLine, BreakInGlassWords(surfNo_, walk_.Medium()));
      return false;
    }
    if (q.kind != TPendingSurface::kEvenAsphere) return true;
    q.departure = 0;
    if (!q.asphere.Any()) return true;
    // The semi-diameter the surface is made with: the last one of DIAM 0
    // takes its predecessor's, which a mirror or BLACK face then has.
    double semi = q.diam * unit_;
    std::string_view w = GlassWord(q.glass);
    if (semi == 0 && last && lastCreated_ && (EqualsNoCase(w, "MIRROR") || EqualsNoCase(w, "BLACK")))
      semi = lastCreated_->FSemiDiameter;
    // A fit takes milliseconds: a file of thousands of aspheres would take
    // minutes, so fitting stops at a number no real file reaches.
    if (fits_ == kMaxFits) {
      if (refusal_.line > 0) {  // refused already: only the tolerance it names is uncertain
        ++refusal_.unfitted;
        return true;
      }
      Drop(int(ZmxResult::NonStandardSurface), q.typeLine, TooManyAspheresWords(surfNo_, kMaxFits));
      return false;
    }
    ++fits_;
    const TEvenAsphere a = TEvenAsphere::FromFile(q.curv, q.coni, q.asphere, semi, unit_);
    q.departure = BaseConicDeparture(a);
    q.best = BestConic(a);
    if (!std::isfinite(q.departure) || !std::isfinite(q.best.departure)) {
      Drop(int(ZmxResult::NotFinite), q.typeLine, AsphereBeyondRangeWords(surfNo_));
      return false;
    }
    q.fitted = true;  // made as its best conic, whether the design is kept or refused
    if (RunSettings.AsphereTolerance >= 0 && q.best.departure <= RunSettings.AsphereTolerance) return true;
    // Refused at the design's end, so that the tolerance it names is one
    // that writes every asphere of the design.
    if (refusal_.line == 0) {
      refusal_ = {surfNo_, q.typeLine, q.departure, q.best};
    } else {
      ++refusal_.more;
      refusal_.worst = std::max(refusal_.worst, q.best.departure);
    }
    return true;
  }

  // The even aspheres of a design that no conic within the tolerance fits:
  // the first, with the number and the worst departure of those after it.
  struct TAsphereRefusal {
    long surface = 0;
    int line = 0;  // of the first's TYPE line; 0: none
    double departure = -1;
    TConicFit best;
    int more = 0;
    double worst = 0;
    int unfitted = 0;  // after the most fits of one reading
  };

  void DropForAspheres() {
    const TAsphereRefusal& r = refusal_;
    Drop(int(ZmxResult::NonStandardSurface), r.line,
         AsphereRefusalWords(r.surface, r.departure, r.best, r.more, r.worst, r.unfitted));
    if (dropped_) {
      dropped_->back().asphereDeparture = r.departure;
      dropped_->back().bestConic = r.best;
    }
  }

  // A surface other than the object is left out when it has no
  // semi-diameter (the object is always made); a design without a body
  // names those that were faces of a body (glass after them, or before them).
  void NoteLeftOut() {
    std::string_view w = GlassWord(pending_.glass);
    const bool face = (!w.empty() && !EqualsNoCase(w, "AIR")) || !walk_.Medium().empty();
    if (!face) return;
    if (leftOut_.empty()) leftOutLine_ = pending_.surfLine;
    leftOut_.push_back(surfNo_);
    (pending_.diamGiven ? leftOutZero_ : leftOutMissing_) = true;
  }

  // A design without a body because its surfaces have no semi-diameters says so.
  void DropForNoBody() {
    if (leftOut_.empty()) return Drop(int(ZmxResult::NoBody), versLine_, versText_);
    Drop(int(ZmxResult::NoBody), leftOutLine_, NoSemiDiameterWords(leftOut_, leftOutMissing_, leftOutZero_));
  }

  void Value(double& v) {
    ReadDouble(Arg(), 0, v);
    NoteIfNotFinite(v);
  }

  // The first line of the design whose number is not finite.
  void NoteIfNotFinite(double v) {
    if (!std::isfinite(v) && infiniteLine_ == 0) {
      infiniteLine_ = lineNo_;
      infiniteText_ = DropText(line_);
    }
  }

  void Glas() {
    std::string_view a = Arg();
    size_t nameEnd = FindSet(a, 0, " \t\r\n,;");
    if (nameEnd == 0) return;
    std::string glass = CutTo(a.substr(0, nameEnd), kGlassFieldMax);
    size_t p = SkipSet(a, nameEnd, " \t\r\n,;");
    if (p >= a.size()) p = nameEnd;
    long code = 0;
    ReadInt(a, p, code);
    if (code == 1) glass = "MODEL";
    if (IsModelGlassName(glass) || RunSettings.IgnoreNoMaterial || code == 1) {
      glass = CutTo(glass, kGlassMax);
      std::string_view rest = a.substr(p);
      glass += ' ';
      glass += rest.substr(0, kGlassMax > glass.size() ? kGlassMax - glass.size() : 0);
      glass = CutTo(glass, kGlassMax);
    }
    pending_.glass = glass;
    pending_.glassLine = lineNo_;
    pending_.glassText = DropText(line_);
  }

  // A catalog glass whose formula gives no real index at a wavelength of the
  // design would be written with index 1 there: the design is refused,
  // naming the glass, the wavelength and the glass's range. A wavelength
  // outside that range with a real index is told once a glass.
  bool GlassIndicesAreReal() {
    std::vector<std::pair<const TMaterial*, double>> told;
    for (const TZmxTelo* b = sys_->FBodies; b; b = b->FNext) {
      const TMaterial* m = b->FMaterial;
      if (!m || m->FFormula < 1 || !b->FFirstSurf || !b->FIndices) continue;
      const TZmxSurf* g = b->FFirstSurf;
      const TGlassRange range{m->FName, m->FCatalog, m->FLambdaMin, m->FLambdaMax};
      for (const TWaveEntry& w : sys_->FWaves->entries) {
        if (!HasRealIndex(m, w.Value)) {
          Drop(int(ZmxResult::NotFinite), g->FGlassLine > 0 ? g->FGlassLine : g->FLine,
               NoRealIndexWords(g->FIndex, range, w.Value));
          return false;
        }
        if (w.Value >= m->FLambdaMin && w.Value <= m->FLambdaMax) continue;
        if (std::find(told.begin(), told.end(), std::make_pair(m, w.Value)) != told.end()) continue;
        told.push_back({m, w.Value});
        sys_->FWarnings.push_back(OutsideGlassRangeWords(g->FIndex, range, w.Value));
      }
    }
    return true;
  }

  void Complete() {
    if (!sys_) return;
    if (surfNo_ >= 0 && status_ >= 0 && SurfaceFits(true)) {
      RecordPending(pending_.kind != TPendingSurface::kCoordinateBreak);
      if (pending_.kind == TPendingSurface::kCoordinateBreak) PassCoordinateBreak();
      else CreatePending();
    }
    if (!sys_) return;  // the last surface refused the design
    if (refusal_.line > 0) return DropForAspheres();
    if (CountSurfaces(*sys_) < 3) {
      if (!leftOut_.empty()) return DropForNoBody();
      return Drop(int(ZmxResult::NoSurfaces), versLine_, versText_);
    }
    if (!sys_->FWaves) DefaultWaves();
    RecordFileWaves();
    sys_->FOptics.unit = unit_;
    const TAssembly bodies = AssembleBodies(*sys_, &modelTail_);
    status_ += bodies.kept;
    if (bodies.unresolved) {
      const TZmxSurf* g = bodies.glassSurface;
      if (g && g->FGlassLine > 0) return Drop(int(ZmxResult::NoBody), g->FGlassLine, g->FGlassText);
      return Drop(int(ZmxResult::NoBody), versLine_, versText_);
    }
    if (!sys_->FBodies) return DropForNoBody();
    // A model needs finite numbers: every number it takes from a body, and
    // the system's extents. The reason names the line of the number when the
    // file wrote one, the glass line when an index came out infinite, else
    // the surface whose body overflowed, or the design's VERS line.
    for (const TZmxTelo* b = sys_->FBodies; b; b = b->FNext) {
      const std::string what = NotFiniteInModel(*b);
      if (what.empty()) continue;
      const TZmxSurf* g = b->FFirstSurf;
      if (infiniteLine_ > 0) return Drop(int(ZmxResult::NotFinite), infiniteLine_, infiniteText_);
      if (what.rfind("index", 0) == 0 && g && g->FGlassLine > 0)
        return Drop(int(ZmxResult::NotFinite), g->FGlassLine, g->FGlassText);
      if (!g) return Drop(int(ZmxResult::NotFinite), versLine_, versText_);
      return Drop(int(ZmxResult::NotFinite), g->FLine,
                  BodyBeyondRangeWords(g->FIndex, what, sys_->FFolded && what == "position"));
    }
    if (!GlassIndicesAreReal()) return;
    double zmin, zmax, rmax;
    GetExtents(*sys_, zmin, zmax, rmax);
    if (!std::isfinite(zmax - zmin) || !std::isfinite(2 * rmax))
      return Drop(int(ZmxResult::NotFinite), versLine_, ExtentBeyondRangeWords(!std::isfinite(2 * rmax)));
    ++kept_;
    lastSystem_ = sys_;
    sys_ = nullptr;
  }

  const CatalogResolver& catalogs_;
  std::vector<TDropReason>* dropped_;
  std::string_view line_;
  int lineNo_ = 0;

  TZmxSystem* sys_ = nullptr;
  TZmxSystem* lastSystem_ = nullptr;
  TMatTabList** catalogTail_ = nullptr;
  int status_ = int(ZmxResult::NoSurfaces);
  int kept_ = 0;
  int designs_ = 0;
  double unit_ = 1.0;
  long surfNo_ = -1;  // the pending surface's number; -1 before the first SURF line
  TPendingSurface pending_;
  TZmxSurf* lastCreated_ = nullptr;
  TFrameWalk walk_;  // where the pending surface's vertex stands, and the medium before it
  TMaterial* modelTail_ = nullptr;
  bool sawWavl_ = false, fromCommandLine_ = false;
  std::vector<double> wavl_;  // the WAVL line's wavelengths in the file's order
  std::array<double, kWavmSlots> wavm_{};
  std::array<bool, kWavmSlots> wavmGiven_{};
  long ftypWaves_ = 0;
  int versLine_ = 0;
  std::string versText_;
  int infiniteLine_ = 0;
  std::string infiniteText_;
  TAsphereRefusal refusal_;
  int fits_ = 0;  // even aspheres fitted in this reading
  bool implicit_ = false;  // the design began without a VERS line
  int firstLine_ = 0;      // the file's first line, where such a design begins
  std::string firstText_;
  std::vector<long> leftOut_;  // faces left out for want of a semi-diameter
  int leftOutLine_ = 0;        // the first one's SURF line
  bool leftOutMissing_ = false, leftOutZero_ = false;
};

}  // namespace


int ParseZmx(std::string bytes, const CatalogResolver& catalogs, std::vector<TDropReason>* dropped) {
  const CodePage page =
      DecodeToSingleByte(bytes) == TextEncoding::Bytes ? GuessCodePage(bytes) : CodePage::Windows1251;
  TZmxSystem* before = ZmxSystems;
  while (before && before->FNext) before = before->FNext;
  ZmxParser parser(catalogs, dropped);
  ForEachLine(bytes, [&](std::string_view line, int number) {
    parser.Line(line, number);
    return true;
  });
  const int result = parser.Finish();
  for (TZmxSystem* s = before ? before->FNext : ZmxSystems; s; s = s->FNext) s->FCodePage = page;
  return result;
}

int ReadZmxFile(const std::string& path, const CatalogResolver& catalogs, std::vector<TDropReason>* dropped) {
  std::string bytes;
  ReadStatus st = Sys().ReadWholeFile(path, bytes);
  if (st != ReadStatus::Ok) return int(st);
  return ParseZmx(std::move(bytes), catalogs, dropped);
}

int ReadZmxFile(const std::string& path, const std::string& catalogFolder, std::vector<TDropReason>* dropped) {
  return ReadZmxFile(path, FolderCatalogs(catalogFolder), dropped);
}

}  // namespace zmx
