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
#include "zmxwrk/lens/SemiDiameters.h"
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
  // Its TYPE: the surfaces a model holds as they are, or as a conic, or
  // passes (a break), and the two a model may leave out (PARAXIAL, JONESMAT).
  enum Kind {
    kStandard,
    kEvenAsphere,
    kCoordinateBreak,
    kOddAsphere,
    kExtendedAsphere,
    kQType,
    kToroid,
    kZernikeSag,
    kZernikePhase,
    kGrating,
    kParaxial,
    kJones,
  };
  std::string comment;
  double disz = 0, curv = 0, coni = 0, diam = 0;
  std::string glass;
  int glassLine = 0;  // where its GLAS line stood, for the reasons of a drop
  std::string glassText;
  Kind kind = kStandard;  // as its last TYPE line says
  std::string type;       // that line's word, upper case; empty for a standard surface
  int typeLine = 0;
  int surfLine = 0;  // its SURF line
  bool diamGiven = false;
  std::array<double, 9> parm{};  // PARM 0 to 8, read as its type reads them at the block's end
  std::vector<double> xdat;      // XDAT n at [n]: a type's extra data
  // Read from them at the block's end:
  TAsphereTerms asphere;        // an even asphere's terms
  TCoordinateBreak breakParms;  // a coordinate break's parameters
  TAsphere form;                // an asphere of any form, in millimetres
  TSurfaceShape shape = TSurfaceShape::EvenAsphere;
  double departure = -1;  // an asphere's from its base conic: 0 without terms; fitted at the design's end
  bool fits = false;      // an asphere with terms, fitted with the design's others at its end
  bool flat = false;      // made a plane (a paraxial lens or Jones matrix left out)
  std::vector<TWords> notices;  // what the user is told of it when it is made
  bool infinite = false;        // DISZ INFINITY
  bool stop = false;            // a STOP line
};

// ZEMAX takes a thickness of 1e10 lens units or more for infinity.
constexpr double kInfiniteThickness = 1e10;

// "XDAT 5 is 0.001" as the Russian words put it: "XDAT 5 = 0.001".
std::string AsEquation(std::string term) {
  const size_t is = term.find(" is ");
  if (is != std::string::npos) term.replace(is, 4, " = ");
  return term;
}

// The most extra data one surface gives (a Zernike surface of 231 terms
// reaches XDAT 233); further XDAT lines are no data of any type a model holds.
constexpr size_t kMaxXdat = 1024;

// The line reader: keywords, the pending surface, wavelengths and GCAT. The
// frame walk places the surfaces, body assembly makes the bodies.
class ZmxParser {
 public:
  ZmxParser(const CatalogResolver& catalogs, std::vector<TDropReason>* dropped, bool everyBlocker)
      : catalogs_(catalogs), dropped_(dropped), everyBlocker_(everyBlocker) {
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
    if (Is("XDAT")) return Xdat();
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
    unsized_.clear();
    leftOutMissing_ = leftOutZero_ = false;
    leftOutTypes_.clear();
    refusal_ = TAsphereRefusal();
    pendingFits_.clear();
    blockers_.clear();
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

  // A reason the design cannot be converted. The first is the reason it is
  // dropped for, at once; when every blocker is asked for, the design is
  // read on to its end, and each further one it meets joins the first.
  void Block(int code, int line, TWords words) { Block(code, line, std::move(words.english), std::move(words.russian)); }
  void Block(int code, int line, std::string text, std::string textRu = {}) {  // by value: it may live in the system
    if (!sys_) return;
    blockers_.push_back({code, line, std::move(text), std::move(textRu)});
    if (!everyBlocker_) EndRefused();
  }

  // The design goes, for the blockers it met.
  void EndRefused() {
    if (!sys_ || blockers_.empty()) return;
    // The reason first; the others in the order of their lines (the
    // aspheres' stand where their first one does, though fitted at the end).
    std::stable_sort(blockers_.begin() + 1, blockers_.end(),
                     [](const TBlocker& a, const TBlocker& b) { return a.line < b.line; });
    const TBlocker& first = blockers_.front();
    if (dropped_) {
      TDropReason d;
      d.code = first.code, d.line = first.line, d.text = first.text, d.textRu = first.textRu;
      d.design = designs_, d.name = sys_->FName;
      d.asphereDeparture = first.asphereDeparture;
      d.bestConic = first.bestConic;
      d.blockers = std::move(blockers_);
      dropped_->push_back(std::move(d));
    }
    status_ = first.code;
    blockers_.clear();
    if (ZmxSystems == sys_) ZmxSystems = nullptr;
    delete sys_;
    sys_ = nullptr;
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
    if (!w.empty() && !IsPrefixOfNoCase(w, "SEQ")) Block(int(ZmxResult::NotSequential), lineNo_, DropText(line_));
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
    d.type = q.kind == TPendingSurface::kCoordinateBreak ? TDesignSurface::kCoordinateBreak : TDesignSurface::kStandard;
    d.thickness = q.disz * unit_;
    d.infinite = q.infinite || std::fabs(q.disz) >= kInfiniteThickness;
    d.curvature = q.flat ? 0 : q.curv / unit_;
    d.conic = q.flat ? 0 : q.coni;
    // The trace follows the terms of an even asphere, and of an extended one
    // of no more than r^16; another form with terms it cannot follow.
    if (q.fits || q.departure == 0) {
      const TAsphere& a = q.form;
      const bool extended = a.form == TAsphereForm::Extended && a.terms.size() <= d.terms.size();
      if (a.form == TAsphereForm::Even || extended) {
        d.type = TDesignSurface::kEvenAsphere;
        double scale = 1;
        for (size_t i = 0; i < a.terms.size() && i < d.terms.size(); ++i) {
          if (extended) scale /= a.norm * a.norm;
          d.terms[i] = a.terms[i] * (extended ? scale : 1.0);
        }
      } else if (q.fits) {
        d.untraced = true;
      }
    }
    // Left out of the model, a paraxial lens is still the design's.
    d.shape = q.shape;
    if (q.flat && q.kind == TPendingSurface::kParaxial) d.untraced = true, d.shape = TSurfaceShape::ParaxialLens;
    d.semiDiameter = q.diam * unit_;
    d.glass = q.glass;
    d.breakParms = q.breakParms;
    d.breakParms.decentreX *= unit_;
    d.breakParms.decentreY *= unit_;
    d.stop = q.stop;
    d.made = made;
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
    auto* s = new TZmxSurf(tail, int(surfNo_), q.comment, q.disz * unit_, q.flat ? 0 : q.curv / unit_,
                           q.flat ? 0 : q.coni, q.diam * unit_, q.glass);
    s->FLine = q.surfLine;
    s->FGlassLine = q.glassLine;
    s->FGlassText = q.glassText;
    s->FType = q.type;
    s->FShape = q.shape;
    s->FAsphereDeparture = q.departure;
    s->FVertex = walk_.Frame().origin;
    s->FAxes = walk_.Frame().axes;
    if (!sys_->FSurfaces) sys_->FSurfaces = s;
    lastCreated_ = s;
    // Fitted at the design's end, made as its best conic then.
    if (q.fits) pendingFits_.push_back({s, q.form, q.shape, surfNo_, q.typeLine, sys_->FOptics.surfaces.size() - 1});
    for (const TWords& n : q.notices) sys_->FWarnings.push_back(n);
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

  // The pending surface's block ends: it is made, passed (a break) or left
  // out (no semi-diameter), or it refuses the design; the trace's record
  // of it is kept whatever becomes of it. last: the design's last surface,
  // made whatever its DIAM.
  void EndPending(bool last) {
    const bool fits = SurfaceFits(last);
    if (!sys_) return;  // it refused the design
    // One that refused the design while the design is read on for its other
    // blockers stands as a standard surface, so that they are found where they are.
    if (!fits && pending_.kind != TPendingSurface::kCoordinateBreak) {
      pending_.kind = TPendingSurface::kStandard;
      pending_.fits = false;
      pending_.notices.clear();
    }
    if (pending_.kind == TPendingSurface::kCoordinateBreak) {
      RecordPending(false);
      if (fits) PassCoordinateBreak();
    } else if (last || ClearlyAbove(pending_.diam, 0) || surfNo_ == 0) {
      RecordPending(true);
      CreatePending();
    } else if (NoteWithoutSemiDiameter()) {
      RecordPending(true);
      CreatePending();
      lastCreated_->FSemiDiameter = 0;  // not its predecessor's: computed at the design's end
      unsized_.push_back(lastCreated_);
    } else {
      RecordPending(false);
      // A surface left out keeps its room: the surfaces after it stay in place.
      if (lastCreated_) lastCreated_->FThickness += pending_.disz * unit_;
      walk_.PassSurface(pending_.disz * unit_, pending_.glass);
    }
  }

  void Surf() {
    if (surfNo_ >= 0) EndPending(false);
    if (status_ == int(ZmxResult::NoSurfaces)) status_ = 0;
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
    using K = TPendingSurface::Kind;
    // The types a model holds, as they are, as a conic or as their base
    // surface, or passes (a break), each checked at the block's end once its
    // parameters are known; and the two a model can only leave out.
    static const std::pair<const char*, K> kTypes[] = {
        {"COORDBRK", K::kCoordinateBreak}, {"EVENASPH", K::kEvenAsphere}, {"ODDASPHE", K::kOddAsphere},
        {"ODDASPH", K::kOddAsphere},       {"XASPHERE", K::kExtendedAsphere}, {"EXTASPH", K::kExtendedAsphere},
        {"QED_TYPE", K::kQType},           {"TOROIDAL", K::kToroid},      {"SZERNSAG", K::kZernikeSag},
        {"SZERNPHA", K::kZernikePhase},    {"DGRATING", K::kGrating},     {"PARAXIAL", K::kParaxial},
        {"JONESMAT", K::kJones},
    };
    std::string_view w = FirstWord(Arg());
    if (w.empty()) return;
    for (const auto& [word, kind] : kTypes)
      if (EqualsNoCase(w, word)) {
        pending_.kind = kind;
        pending_.type = word;
        pending_.typeLine = lineNo_;
        return;
      }
    if (IsPrefixOfNoCase(w, "STANDARD")) {
      pending_.kind = K::kStandard;
      pending_.type.clear();
      return;
    }
    Block(int(ZmxResult::NonStandardSurface), lineNo_, DropText(line_));
  }

  // PARM n (0 to 8): a parameter of the surface's type, read as its type
  // reads it at the block's end (an even asphere's term, a break's decentre,
  // tilt or order, a toroid's radius of rotation, a grating's lines).
  void Parm() {
    std::string_view a = Arg();
    long n;
    size_t p = ReadInt(a, 0, n);
    double v = 0;
    if (p == 0 || n < 0 || n > 8 || ReadDouble(a, p, v) == p) return;
    pending_.parm[size_t(n)] = v;
    if (n >= 1) NoteIfNotFinite(v);
  }

  // XDAT n: the type's extra data (terms of extended, Q-type and Zernike surfaces).
  void Xdat() {
    std::string_view a = Arg();
    long n;
    size_t p = ReadInt(a, 0, n);
    double v = 0;
    if (p == 0 || n < 1 || n >= long(kMaxXdat) || ReadDouble(a, p, v) == p) return;
    std::vector<double>& x = pending_.xdat;
    if (x.size() <= size_t(n)) x.resize(size_t(n) + 1, 0.0);
    x[size_t(n)] = v;
  }

  double Xdat(size_t n) const { return n < pending_.xdat.size() ? pending_.xdat[n] : 0; }

  // A coordinate break inside glass, a surface whose data no conic can stand
  // for, or one a model would have to leave out and may not, refuses its
  // design, naming the surface and why; true when the surface may be made
  // (a standard surface, one of the forms of aspheres, fitted at the
  // design's end, one written as its base surface or left out) or passed (a
  // break). last: the design's last surface.
  bool SurfaceFits(bool last) {
    TPendingSurface& q = pending_;
    using K = TPendingSurface::Kind;
    switch (q.kind) {
      case K::kStandard: return true;
      case K::kCoordinateBreak:
        for (long n = 1; n <= 6; ++n) q.breakParms.Set(n, q.parm[size_t(n)]);
        if (walk_.Holds(q.breakParms)) return true;
        Block(int(ZmxResult::NonStandardSurface), q.typeLine, BreakInGlassWords(surfNo_, walk_.Medium()));
        return false;
      case K::kParaxial:
      case K::kJones: return LeftOut();
      case K::kGrating: return PlainGrating();
      case K::kZernikePhase: return PlainPhase();
      default: return AsphereFits(last);
    }
  }

  // The first non-zero Zernike term of XDAT 3 on (the count in XDAT 1), as
  // "XDAT 5 is 0.001"; empty when every one is zero.
  std::string ZernikeTerm() const {
    const double count = Xdat(1);
    for (size_t n = 3; n < pending_.xdat.size(); ++n)
      if (double(n - 2) <= count && pending_.xdat[n] != 0)
        return "XDAT " + std::to_string(n) + " is " + FormatShort(pending_.xdat[n]);
    return "";
  }

  // An asphere of any form: its base conic when it has no terms, else
  // fitted with the design's others at its end. Its data must be ZEMAX's:
  // a normalization radius where terms need one, as many terms as ZEMAX
  // gives the form, no Zernike terms.
  bool AsphereFits(bool last) {
    TPendingSurface& q = pending_;
    using K = TPendingSurface::Kind;
    // The semi-diameter the surface is made with: the last one of DIAM 0
    // takes its predecessor's, which a mirror or BLACK face then has.
    double semi = q.diam * unit_;
    std::string_view w = GlassWord(q.glass);
    if (semi == 0 && last && lastCreated_ && (EqualsNoCase(w, "MIRROR") || EqualsNoCase(w, "BLACK")))
      semi = lastCreated_->FSemiDiameter;
    TAsphere& a = q.form;
    std::string why, whyRu;
    auto count = [&](double v, size_t most, const char* where) {
      // A count of terms: a whole number from 0 to most.
      if (v >= 0 && v <= double(most) && v == std::floor(v)) return size_t(v);
      why = "gives " + FormatShort(v) + " terms in " + where + ", where ZEMAX takes 0 to " + std::to_string(most);
      whyRu = "задаёт " + FormatShort(v) + " членов в " + where + ", а ZEMAX допускает от 0 до " + std::to_string(most);
      return size_t(0);
    };
    switch (q.kind) {
      case K::kEvenAsphere:
      case K::kZernikeSag: {
        for (long n = 1; n <= 8; ++n) q.asphere.Set(n, q.parm[size_t(n)]);
        a = TAsphere::Of(TEvenAsphere::FromFile(q.curv, q.coni, q.asphere, semi, unit_));
        q.shape = q.kind == K::kZernikeSag ? TSurfaceShape::ZernikeSag : TSurfaceShape::EvenAsphere;
        const std::string term = q.kind == K::kZernikeSag ? ZernikeTerm() : "";
        if (!term.empty()) {
          why = "has Zernike terms (" + term + "), which no model surface holds";
          whyRu = "имеет члены Цернике (" + AsEquation(term) + "), которых не содержит ни одна поверхность модели";
        }
        break;
      }
      case K::kOddAsphere: {
        // b_i h^i is a length: b_i scales by unit^(1 - i).
        a.form = TAsphereForm::Odd;
        double scale = 1;
        for (size_t i = 1; i <= 8; ++i, scale /= unit_) a.terms.push_back(q.parm[i] * scale);
        q.shape = TSurfaceShape::OddAsphere;
        break;
      }
      case K::kExtendedAsphere: {
        a.form = TAsphereForm::Extended;
        const size_t n = count(Xdat(1), kMaxExtendedTerms, "XDAT 1");
        for (size_t i = 1; i <= n; ++i) a.terms.push_back(Xdat(2 + i) * unit_);
        a.norm = Xdat(2) * unit_;
        q.shape = TSurfaceShape::ExtendedAsphere;
        break;
      }
      case K::kQType: {
        const double type = Xdat(1);
        a.form = type == 1 ? TAsphereForm::Qcon : TAsphereForm::Qbfs;
        q.shape = type == 1 ? TSurfaceShape::QconAsphere : TSurfaceShape::QbfsAsphere;
        const size_t n = count(Xdat(2), kMaxQTerms, "XDAT 2");
        for (size_t i = 0; i < n; ++i) a.terms.push_back(Xdat(4 + i) * unit_);
        a.norm = Xdat(3) * unit_;
        if (type != 0 && type != 1) {
          why = "is of type " + FormatShort(type) + " (XDAT 1), where ZEMAX's are 0 (Qbfs) and 1 (Qcon)";
          whyRu = "имеет тип " + FormatShort(type) + " (XDAT 1), а у ZEMAX типы 0 (Qbfs) и 1 (Qcon)";
        }
        break;
      }
      case K::kToroid: {
        // PARM 1 the radius of rotation, PARM 2 to 8 the terms of y^2 to y^14.
        a.form = TAsphereForm::Toroid;
        a.curvature = q.curv / unit_;
        a.conic = q.coni;
        a.rotation = q.parm[1] * unit_;
        double scale = 1 / unit_;
        for (size_t i = 2; i <= 8; ++i, scale /= unit_ * unit_) a.terms.push_back(q.parm[i] * scale);
        q.shape = TSurfaceShape::Toroid;
        const std::string term = ZernikeTerm();
        if (!term.empty()) {
          why = "has Zernike terms (" + term + "), which no model surface holds";
          whyRu = "имеет члены Цернике (" + AsEquation(term) + "), которых не содержит ни одна поверхность модели";
        }
        break;
      }
      default: break;
    }
    if (q.kind != K::kEvenAsphere && q.kind != K::kZernikeSag && q.kind != K::kToroid) {
      a.curvature = q.curv / unit_;
      a.conic = q.coni;
    }
    a.semi = std::fabs(semi);
    const bool normed = a.form == TAsphereForm::Extended || a.form == TAsphereForm::Qcon || a.form == TAsphereForm::Qbfs;
    if (why.empty() && normed && !a.Plain() && !(std::fabs(a.norm) > 0)) {
      why = std::string("has a normalization radius of 0 (XDAT ") + (a.form == TAsphereForm::Extended ? "2" : "3") +
            "), which its terms need";
      whyRu = std::string("имеет нормирующий радиус 0 (XDAT ") + (a.form == TAsphereForm::Extended ? "2" : "3") +
              "), а он нужен её членам";
    }
    if (normed) a.norm = std::fabs(a.norm);
    if (!why.empty()) {
      Block(int(ZmxResult::NonStandardSurface), q.typeLine, UnheldSurfaceWords(surfNo_, q.type, why, whyRu));
      return false;
    }
    q.departure = 0;
    if (a.Plain()) {
      if (q.kind != K::kEvenAsphere) q.notices.push_back(PlainSurfaceWords(surfNo_, q.shape));
      return true;
    }
    q.fits = true;
    return true;
  }

  // A diffraction grating of no lines, or used in order 0, is its base
  // surface; any other is refused.
  bool PlainGrating() {
    TPendingSurface& q = pending_;
    const double lines = q.parm[1], order = q.parm[2];
    if (lines != 0 && order != 0) {
      Block(int(ZmxResult::NonStandardSurface), q.typeLine,
            UnheldSurfaceWords(surfNo_, q.type,
                               "is a diffraction grating of " + FormatShort(lines) + " lines per micrometre in order " +
                                   FormatShort(order) + ", which no model surface holds",
                               "- дифракционная решётка из " + FormatShort(lines) + " штрихов на микрометр в порядке " +
                                   FormatShort(order) + ", которой не содержит ни одна поверхность модели"));
      return false;
    }
    q.shape = TSurfaceShape::Grating;
    q.notices.push_back(PlainSurfaceWords(surfNo_, q.shape, lines != 0));
    return true;
  }

  // A Zernike phase surface of no terms is a plain face of its conic.
  bool PlainPhase() {
    TPendingSurface& q = pending_;
    std::string term = ZernikeTerm();
    for (size_t n = 1; n <= 8 && term.empty(); ++n)
      if (q.parm[n] != 0) term = "PARM " + std::to_string(n) + " is " + FormatShort(q.parm[n]);
    if (!term.empty()) {
      Block(int(ZmxResult::NonStandardSurface), q.typeLine,
            UnheldSurfaceWords(surfNo_, q.type, "has terms (" + term + "), which no model surface holds",
                               "имеет члены (" + AsEquation(term) + "), которых не содержит ни одна поверхность модели"));
      return false;
    }
    q.shape = TSurfaceShape::ZernikePhase;
    q.notices.push_back(PlainSurfaceWords(surfNo_, q.shape));
    return true;
  }

  // A paraxial ideal lens in air outside every body, or a Jones matrix on a
  // plane face, is left out when the run asks for it (--leave-out): the
  // lens a plane in air, the matrix its plane face. Without that, or where
  // a body would change, it refuses the design.
  bool LeftOut() {
    TPendingSurface& q = pending_;
    const bool paraxial = q.kind == TPendingSurface::kParaxial;
    const unsigned flag = paraxial ? kLeaveOutParaxial : kLeaveOutJones;
    if (!(RunSettings.LeaveOut & flag)) {
      Block(int(ZmxResult::NonStandardSurface), q.typeLine, NotLeftOutWords(surfNo_, q.type, true));
      return false;
    }
    std::string why, whyRu;
    if (paraxial) {
      std::string_view after = GlassWord(q.glass);
      const std::string& before = walk_.Medium();
      if (!before.empty()) {
        why = "inside glass " + before;
        whyRu = "внутри стекла " + before;
      } else if (!after.empty() && !EqualsNoCase(after, "AIR")) {
        why = "on a face of glass " + std::string(after);
        whyRu = "на грани стекла " + std::string(after);
      }
    } else if (q.curv != 0) {
      why = "on a curved face (CURV " + FormatShort(q.curv) + ")";
      whyRu = "на кривой грани (CURV " + FormatShort(q.curv) + ")";
    }
    if (!why.empty()) {
      Block(int(ZmxResult::NonStandardSurface), q.typeLine, NotLeftOutWords(surfNo_, q.type, false, why, whyRu));
      return false;
    }
    q.flat = true;
    sys_->FWarnings.push_back(LeftOutWords(surfNo_, q.type, paraxial ? q.parm[1] * unit_ : 0));
    leftOutTypes_.push_back(surfNo_);
    if (leftOutTypesLine_ == 0 || leftOutTypes_.size() == 1) leftOutTypesLine_ = q.typeLine;
    return true;
  }

  // The aspheres of a design that no conic within the tolerance fits:
  // the first, with the number and the worst departure of those after it.
  struct TAsphereRefusal {
    long surface = 0;
    int line = 0;  // of the first's TYPE line; 0: none
    double departure = -1;
    TConicFit best;
    TSurfaceShape shape = TSurfaceShape::EvenAsphere;
    int more = 0;
    double worst = 0;
    TSurfaceShape others = TSurfaceShape::EvenAsphere;  // of those after the first
    bool mixed = false;                                   // those after it are of several shapes
    int unfitted = 0;  // after the most fits of one reading
  };

  // An asphere made with its base conic, to be fitted at the design's end.
  struct TPendingFit {
    TZmxSurf* surface;
    TAsphere form;
    TSurfaceShape shape;
    long number;
    int typeLine;
    size_t record;  // its place in the design's optics (FOptics.surfaces)
  };

  // Each asphere of the design fitted, once the design is read and no other
  // line refuses it first: the refusal named with its tolerance needs every
  // fit, a design refused already (when no other blocker is asked for)
  // none. Made as its best conic, whether the design is kept or refused.
  void FitAspheres() {
    for (const TPendingFit& p : pendingFits_) {
      // A fit takes milliseconds: a file of thousands of aspheres would take
      // minutes, so fitting stops at a number no real file reaches (the fits
      // of this reading, kept ones too, so that the outcome never depends
      // on what the run read before).
      if (fits_ == kMaxFits) {
        if (refusal_.line > 0) {  // refused already: only the tolerance it names is uncertain
          ++refusal_.unfitted;
          continue;
        }
        Block(int(ZmxResult::NonStandardSurface), p.typeLine, TooManyAspheresWords(p.number, kMaxFits, p.shape));
        if (!sys_) return;
        continue;
      }
      ++fits_;
      const TAsphereFit f = FitAsphere(p.form);
      TZmxSurf* s = p.surface;
      s->FAsphereDeparture = f.base;
      s->FBestConic = f.best;
      if (!std::isfinite(f.base) || !std::isfinite(f.best.departure)) {
        Block(int(ZmxResult::NotFinite), p.typeLine, AsphereBeyondRangeWords(p.number, p.shape));
        if (!sys_) return;
        continue;
      }
      s->FCurvature = f.best.curvature;
      s->FConic = f.best.conic;
      sys_->FOptics.surfaces[p.record].fitted = true;
      if (RunSettings.AsphereTolerance >= 0 && f.best.departure <= RunSettings.AsphereTolerance) continue;
      // Refused at the design's end, so that the tolerance it names is one
      // that writes every asphere of the design.
      TAsphereRefusal& r = refusal_;
      if (r.line == 0) {
        r.surface = p.number, r.line = p.typeLine, r.departure = f.base, r.best = f.best, r.shape = p.shape;
      } else {
        if (r.more > 0 && p.shape != r.others) r.mixed = true;
        r.others = p.shape;
        ++r.more;
        r.worst = std::max(r.worst, f.best.departure);
      }
    }
    pendingFits_.clear();
  }

  void BlockForAspheres() {
    const TAsphereRefusal& r = refusal_;
    Block(int(ZmxResult::NonStandardSurface), r.line,
          AsphereRefusalWords(r.surface, r.shape, r.departure, r.best, r.more, r.worst, r.unfitted, r.others, r.mixed));
    if (sys_) {  // read on for the other blockers: it is one of them
      blockers_.back().asphereDeparture = r.departure;
      blockers_.back().bestConic = r.best;
    } else if (dropped_) {  // dropped at once: it is the reason
      TDropReason& d = dropped_->back();
      d.asphereDeparture = d.blockers.front().asphereDeparture = r.departure;
      d.bestConic = d.blockers.front().bestConic = r.best;
    }
  }

  // A surface without a semi-diameter that is a face of a body (glass
  // after it, or before it) is made, its semi-diameter computed by the
  // trace at the design's end (or the design refused, naming these faces);
  // any other such surface, in air, is left out (the object is always made).
  bool NoteWithoutSemiDiameter() {
    std::string_view w = GlassWord(pending_.glass);
    const bool face = (!w.empty() && !EqualsNoCase(w, "AIR")) || !walk_.Medium().empty();
    if (!face) return false;
    if (leftOut_.empty()) leftOutLine_ = pending_.surfLine;
    leftOut_.push_back(surfNo_);
    (pending_.diamGiven ? leftOutZero_ : leftOutMissing_) = true;
    return true;
  }

  // A design without a body because its surfaces have no semi-diameters
  // says so; one whose surfaces left out (--leave-out) were all it had, too.
  void DropForNoBody() {
    if (!leftOut_.empty())
      return Block(int(ZmxResult::NoBody), leftOutLine_, NoSemiDiameterWords(leftOut_, leftOutMissing_, leftOutZero_));
    if (!leftOutTypes_.empty()) return Block(int(ZmxResult::NoBody), leftOutTypesLine_, NothingLeftWords(leftOutTypes_));
    // After another blocker, a design without a body says nothing more.
    if (blockers_.empty()) Block(int(ZmxResult::NoBody), versLine_, versText_);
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
          Block(int(ZmxResult::NotFinite), g->FGlassLine > 0 ? g->FGlassLine : g->FLine,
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

  // A model needs finite numbers: every number it takes from a body, and
  // the system's extents. The reason names the line of the number when the
  // file wrote one, the glass line when an index came out infinite, else
  // the surface whose body overflowed, or the design's VERS line.
  void CheckFiniteNumbers() {
    for (const TZmxTelo* b = sys_->FBodies; b; b = b->FNext) {
      const std::string what = NotFiniteInModel(*b);
      if (what.empty()) continue;
      const TZmxSurf* g = b->FFirstSurf;
      if (infiniteLine_ > 0) return Block(int(ZmxResult::NotFinite), infiniteLine_, infiniteText_);
      if (what.rfind("index", 0) == 0 && g && g->FGlassLine > 0)
        return Block(int(ZmxResult::NotFinite), g->FGlassLine, g->FGlassText);
      if (!g) return Block(int(ZmxResult::NotFinite), versLine_, versText_);
      return Block(int(ZmxResult::NotFinite), g->FLine,
                   BodyBeyondRangeWords(g->FIndex, what, sys_->FFolded && what == "position"));
    }
  }

  // The aperture as the file gives it, for the words: "ENPD 10", or the
  // stop's own semi-diameter.
  TWords ApertureWords() const {
    const TDesignOptics& o = sys_->FOptics;
    const std::string v = TrimmedText(o.apertureValue, 6);
    switch (o.aperture) {
      case TApertureType::kEntrancePupilDiameter: return {"ENPD " + v, ""};
      case TApertureType::kImageSpaceFNumber: return {"FNUM " + v, ""};
      case TApertureType::kWorkingFNumber: return {"FNUM " + v + " 1", ""};
      case TApertureType::kObjectSpaceNA: return {"OBNA " + v, ""};
      case TApertureType::kObjectConeAngle: return {"OBNA " + v + " 1", ""};
      default: return {"the stop's semi-diameter", "полудиаметр апертурной диафрагмы"};
    }
  }

  // ZEMAX's automatic semi-diameters for the faces the file gives none,
  // by the trace of the design as read (SemiDiameters.h); told on the
  // model. When they cannot be computed, the design is refused naming them
  // and why.
  void ComputeSemiDiameters() {
    std::vector<int32_t> numbers;
    for (const TZmxSurf* s : unsized_) numbers.push_back(s->FIndex);
    std::vector<double> semis;
    TWords why;
    if (!AutomaticSemiDiameters(*sys_, numbers, semis, why)) {
      Block(int(ZmxResult::NoBody), leftOutLine_, NoSemiDiameterWords(leftOut_, leftOutMissing_, leftOutZero_, &why));
      return;
    }
    for (size_t i = 0; i < unsized_.size(); ++i) {
      unsized_[i]->FSemiDiameter = semis[i];
      unsized_[i]->FSemiComputed = true;
      for (TPendingFit& f : pendingFits_)
        if (f.surface == unsized_[i]) f.form.semi = semis[i];
    }
    // The last surface, made whatever its DIAM, has its predecessor's
    // semi-diameter when it gives none (a mirror or BLACK face that ends the
    // system), the one computed too.
    TZmxSurf* last = lastCreated_;
    if (last && last->FPrev && last->FSemiDiameter == 0 && last->FPrev->FSemiComputed)
      last->FSemiDiameter = last->FPrev->FSemiDiameter;
    sys_->FWarnings.push_back(ComputedSemiDiametersWords(leftOut_, semis, leftOutZero_ && !leftOutMissing_, ApertureWords()));
    leftOut_.clear();  // none is left out
  }

  void Complete() {
    if (!sys_) return;
    if (surfNo_ >= 0) EndPending(true);
    if (!sys_) return;  // the last surface refused the design
    if (!sys_->FWaves) DefaultWaves();
    RecordFileWaves();
    sys_->FOptics.unit = unit_;
    if (!unsized_.empty()) ComputeSemiDiameters();
    if (!sys_) return;
    FitAspheres();
    if (!sys_) return;
    if (refusal_.line > 0) BlockForAspheres();
    if (!sys_) return;
    if (CountSurfaces(*sys_) < 3) {
      if (!leftOut_.empty()) DropForNoBody();
      else if (blockers_.empty()) Block(int(ZmxResult::NoSurfaces), versLine_, versText_);
      return EndRefused();
    }
    // Asked for every blocker, the assembly goes on past each glass no
    // catalog holds, so that every one is named.
    std::vector<const TZmxSurf*> unknown;
    const TAssembly bodies = AssembleBodies(*sys_, &modelTail_, everyBlocker_ ? &unknown : nullptr);
    if (bodies.unresolved) unknown.insert(unknown.begin(), bodies.glassSurface);
    for (const TZmxSurf* g : unknown) {
      if (g && g->FGlassLine > 0) Block(int(ZmxResult::NoBody), g->FGlassLine, g->FGlassText);
      else Block(int(ZmxResult::NoBody), versLine_, versText_);
      if (!sys_) return;
    }
    if (!sys_->FBodies) {
      if (unknown.empty()) DropForNoBody();  // else the unknown glasses are why
      return EndRefused();
    }
    CheckFiniteNumbers();
    if (!sys_) return;
    if (!GlassIndicesAreReal() && !sys_) return;
    double zmin, zmax, rmax;
    GetExtents(*sys_, zmin, zmax, rmax);
    if (!std::isfinite(zmax - zmin) || !std::isfinite(2 * rmax))
      Block(int(ZmxResult::NotFinite), versLine_, ExtentBeyondRangeWords(!std::isfinite(2 * rmax)));
    if (!sys_) return;
    if (!blockers_.empty()) return EndRefused();
    status_ += bodies.kept;
    ++kept_;
    lastSystem_ = sys_;
    sys_ = nullptr;
  }

  const CatalogResolver& catalogs_;
  std::vector<TDropReason>* dropped_;
  const bool everyBlocker_;  // read a refused design to its end, for every blocker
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
  std::vector<TPendingFit> pendingFits_;
  std::vector<TBlocker> blockers_;  // of the design being read
  int fits_ = 0;  // aspheres fitted in this reading
  bool implicit_ = false;  // the design began without a VERS line
  int firstLine_ = 0;      // the file's first line, where such a design begins
  std::string firstText_;
  std::vector<long> leftOut_;  // faces without a semi-diameter in the file
  std::vector<TZmxSurf*> unsized_;  // those faces, made with semi-diameters to compute
  int leftOutLine_ = 0;        // the first one's SURF line
  bool leftOutMissing_ = false, leftOutZero_ = false;
  std::vector<long> leftOutTypes_;  // surfaces left out as --leave-out asked
  int leftOutTypesLine_ = 0;        // the first one's TYPE line
};

}  // namespace


TResult ParseZmx(std::string bytes, const CatalogResolver& catalogs, std::vector<TDropReason>* dropped,
                 bool everyBlocker) {
  const CodePage page =
      DecodeToSingleByte(bytes) == TextEncoding::Bytes ? GuessCodePage(bytes) : CodePage::Windows1251;
  TZmxSystem* last = ZmxSystems;
  while (last && last->FNext) last = last->FNext;
  // The reasons are kept to tell where reading stopped, given or not.
  std::vector<TDropReason> own;
  std::vector<TDropReason>* reasons = dropped ? dropped : &own;
  const size_t before = reasons->size();
  ZmxParser parser(catalogs, reasons, everyBlocker);
  ForEachLine(bytes, [&](std::string_view line, int number) {
    parser.Line(line, number);
    return true;
  });
  TResult r{ResultSource::Lens, parser.Finish()};
  if (r.status < 0 && reasons->size() > before) r.line = reasons->back().line;
  for (TZmxSystem* s = last ? last->FNext : ZmxSystems; s; s = s->FNext) s->FCodePage = page;
  return r;
}

int ReadZmxFile(const std::string& path, const CatalogResolver& catalogs, std::vector<TDropReason>* dropped,
                bool everyBlocker) {
  std::string bytes;
  ReadStatus st = Sys().ReadWholeFile(path, bytes);
  if (st != ReadStatus::Ok) return int(st);
  return ParseZmx(std::move(bytes), catalogs, dropped, everyBlocker).status;
}

int ReadZmxFile(const std::string& path, const std::string& catalogFolder, std::vector<TDropReason>* dropped) {
  return ReadZmxFile(path, FolderCatalogs(catalogFolder), dropped);
}

}  // namespace zmx
