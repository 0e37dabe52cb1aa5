/*
 * Produces the pieces of LISP text that make up a model's body entries and glass rows, and runs a
 * builder's bytes through checks to the target file. Numbers that would not print as finite are
 * still written, but the first one is named in a string that ends up in a TModelFault. BuildModel
 * then discards the whole text, so SaveModel reaches the disk only with a model that has bodies
 * and no noted fault.
 */
#include "zmxwrk/output/ModelText.h"

#include <cmath>
#include <set>

#include "base/CText.h"
#include "base/Format.h"
#include "base/PathUtil.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx {

constexpr size_t kBaseNameMax = 263;

std::string BaseName(std::string_view path) {
  std::string name = SplitPath(FileNameOf(path)).name;
  // Blanks and dashes end the name too: "Tele-50 f2" gives "Tele". A name that begins with such a
  // character gives an empty base, and the bodies are then called Zmx__N1_ and so on.
  name = name.substr(0, FindSet(name, 0, " \t\r\n|/*?@[](){}<>,;\\/.%:!#$^&+=-"));
  if (IsValidUtf8(name)) name = Utf8ToCp1251(name, '_');
  // The cut comes after the conversion, when a character takes one byte, so it cannot split a
  // UTF-8 sequence.
  return CutTo(name, kBaseNameMax);
}

std::string Quoted(std::string_view name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + '"';
}

namespace {
// A number of a template, noting in *notFinite (when given and still empty)
// what it was when what is written is not finite.
std::string Number(double v, const char* what, std::string* notFinite) {
  // Only the first such number is kept, as later ones find the string filled. The text is written
  // all the same; discarding it is left to the caller.
  if (notFinite && notFinite->empty() && !PrintsFinite(v)) *notFinite = what;
  return FormatG18(v);
}
}  // namespace

std::string SurfaceLines(double c, double k, bool front, const EntryStyle& st, std::string* notFinite) {
  const std::string& I = st.indent;
  // The side the face bulges to, as the radius is written without sign. For c = 0.02 a front face
  // gives 1 and a back face -1, both with radius 50.
  int s = front ? (c > 0 ? 1 : -1) : (c > 0 ? -1 : 1);
  const char* radius = front ? "front radius" : "back radius";
  const std::string plane = I + "0.0\r\n" + I + "nil\r\n" + I + "0.0\r\n" + I + "nil\r\n";
  bool flat = NearlyEqual(c, 0);
  // The order of these cases keeps 1 / |c| from dividing by 0: once this line is passed, a conic
  // constant near 0 means the face is not flat.
  if (NearlyEqual(k, 0) && flat) return plane;
  if (NearlyEqual(k, 0))
    return I + Number(1 / std::abs(c), radius, notFinite) + "\r\n" + I + "nil\r\n" + I + std::to_string(s) + "\r\n" + I +
           "nil\r\n";
  if (NearlyEqual(k, -1) && !flat)
    return I + Number(1 / std::abs(c), radius, notFinite) + "\r\n" + I + Number(0.5 / std::abs(c), radius, notFinite) +
           "\r\n" + I + std::to_string(s) + "\r\n" + I + "nil\r\n";
  // A flat face is a plane whatever its conic constant, and this return protects the division
  // below.
  if (flat) return plane;
  // For c = 0.04 and k = -0.5 the second line is 25 at scale 1 and 12.5 at scale 0.5, and the last
  // is 0.5. The paraboloid above has half the radius there in both styles.
  return I + "nil\r\n" + I + Number(st.conicRadiusScale / std::abs(c), radius, notFinite) + "\r\n" + I +
         std::to_string(s) + "\r\n" + I + Number(1 + k, front ? "front conic constant" : "back conic constant", notFinite) +
         "\r\n";
}

namespace {
std::string Finishes(int kind, const std::string& I) {
  const char* front = "TRANSPARENT";
  const char* back = "TRANSPARENT";
  // Kinds not listed keep both faces TRANSPARENT.
  switch (kind) {
    case kLensMirrorBack: back = "MIRROR"; break;
    case kLensBlackBack: back = "BLACK"; break;
    case kMirror: front = "MIRROR", back = "BLACK"; break;
    case kBlack: front = "BLACK", back = "BLACK"; break;
    default: break;
  }
  return I + "\"" + front + "\"\r\n" + I + "\"" + back + "\"\r\n";
}
}  // namespace

// Writes exactly 35 items, which ModelReader's Body takes by their position; an item added,
// dropped or moved here makes it refuse the entry.
std::string BodyEntryLines(const TZmxTelo& b, const EntryStyle& st, bool folded, std::string* notFinite) {
  const std::string& I = st.indent;
  std::string e;
  auto num = [&](double v, const char* what) { return Number(v, what, notFinite); };
  if (!folded) {
    e += I + "(" + num(b.FZ, "position") + " 0.0 0.0)\r\n";
    e += I + "(" + std::to_string(b.FDir) + ".0 0.0 0.0)\r\n";
  } else {
    // The model's axes: VESTRA X along ZEMAX z, Y along x, Z along y.
    const TVec3& p = b.FPosition;
    const TVec3& d = b.FDirection;
    auto component = [&](double v) { return v == 0 ? std::string("0.0") : num(v, "position"); };
    // A position of (1, 2, 30) in ZEMAX's axes is written as (30 1 2). FromModelAxes turns it
    // back.
    e += I + "(" + num(p[2], "position") + " " + component(p[0]) + " " + component(p[1]) + ")\r\n";
    // A direction exactly along z gets the same short form as in a system that is not folded.
    if (d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == -1))
      e += I + "(" + std::to_string(int(d[2])) + ".0 0.0 0.0)\r\n";
    else
      e += I + "(" + num(d[2], "direction") + " " + num(d[0], "direction") + " " + num(d[1], "direction") + ")\r\n";
  }
  e += I + (NearlyEqual(b.FSemi1, b.FSemi2) ? "\"CYLINDR\"\r\n" : "\"CONE\"\r\n");
  e += I + "\"CENTER\"\r\n";
  e += I + num(2 * b.FSemi1, "front diameter") + "\r\n";
  e += I + num(2 * b.FSemi2, "back diameter") + "\r\n";
  e += I + num(b.FThickness, "length") + "\r\n";
  e += I + "nil\r\n" + I + "nil\r\n";
  for (int k = 0; k < 4; ++k) e += I + "0.0\r\n";
  // The fifth of the nine zeros has its own number format; the reader compares the value and not
  // the text.
  e += I + FormatG18(0) + "\r\n";
  for (int k = 0; k < 4; ++k) e += I + "0.0\r\n";
  e += SurfaceLines(b.FCurv1, b.FConic1, true, st, notFinite);
  e += SurfaceLines(b.FCurv2, b.FConic2, false, st, notFinite);
  e += I + "(";
  // Without indices the list is written empty, which the reader accepts only in a model without
  // colours.
  if (b.FIndices)
    for (const TWaveEntry& x : b.FIndices->entries) {
      if (notFinite && notFinite->empty() && !PrintsFinite(x.Value)) *notFinite = "index at " + x.Name;
      e += FormatG18(x.Value) + " ";
    }
  e += ")\r\n";
  e += Finishes(b.FKind, I);
  for (int k = 0; k < 6; ++k) e += I + "\"BLACK\"\r\n";
  return e;
}

void TModelFault::Note(int k, const TZmxTelo& b, const std::string& notFinite) {
  // The first faulty body wins. k must count from 1, because a body of 0 means that no fault was
  // found.
  if (body || notFinite.empty()) return;
  body = k;
  surface = b.FFirstSurf ? b.FFirstSurf->FIndex : -1;
  what = notFinite;
}

std::string TModelFault::Text() const {
  return "body " + std::to_string(body) + (surface >= 0 ? " (surface " + std::to_string(surface) + ")" : "") + ": its " +
         what + " is not a finite number";
}

std::string BodyName(const std::string& base, int k, const TZmxTelo& b) {
  return Quoted("Zmx_" + base + "_N" + std::to_string(k) + "_" + b.FMaterialName);
}

int WaveCount(const TZmxSystem& s) { return s.FWaves ? s.FWaves->Count : 0; }

std::string ColourList(const TZmxSystem& s) {
  std::string l;
  if (s.FWaves)
    for (const TWaveEntry& e : s.FWaves->entries) l += Quoted(e.Name) + " ";
  return l;
}

std::string Repeat(std::string_view v, int n) {
  std::string r;
  for (int k = 0; k < n; ++k) (r += ' ') += v;
  return r;
}

// The rows close a parenthesis they do not open, so both prefixes must bring the opening one. The
// same holds for GlassRows.
std::string FixedGlassRows(int n, std::string_view airPrefix, std::string_view prefix) {
  std::string p(prefix);
  return std::string(airPrefix) + "\"AIR\"" + Repeat("1.0", n) + ")\r\n" + p + "\"BLACK\"" + Repeat("0.0", n) +
         ")\r\n" + p + "\"MIRROR\"" + Repeat("-1.0", n) + ")\r\n";
}

std::string GlassRows(const TZmxSystem& s, std::string_view prefix) {
  // Names that get no row here, compared without case. AIR, BLACK and MIRROR already have theirs
  // from FixedGlassRows.
  static const char* const kNoRow[] = {"MIRROR", "BLACK", "MOD", "MODEL", "___BLANK", "AIR", ""};
  std::set<std::string> written;  // compared case-sensitively
  std::string rows;
  for (const TZmxTelo* b = s.FBodies; b; b = b->FNext) {
    if (b->FMaterialName.empty() || !b->FMaterial || !b->FIndices) continue;
    const std::string& name = b->FMaterial->FName;
    bool reserved = false;
    for (const char* r : kNoRow) reserved = reserved || EqualsNoCase(name, r);
    // A glass used by several bodies gets one row, with the indices of the first. Case counts
    // here, so BK7 and bk7 would get a row each.
    if (reserved || !written.insert(name).second) continue;
    rows += std::string(prefix) + Quoted(name);
    for (const TWaveEntry& x : b->FIndices->entries) rows += " " + FormatG18(x.Value);
    rows += ")\r\n";
  }
  return rows;
}

int SaveResultCode(const TResult& r, std::string* why) {
  // A result without bodies carries no detail, so its text comes from Describe.
  if (why) *why = r.status == int(SaveResult::NoBodies) ? r.Describe() : r.detail;
  return r.status;
}

TResult BuildModel(const TZmxSystem& s, const std::string& path, ModelBuilder build, std::string& bytes) {
  bytes.clear();
  // Starts as NoBodies, so the return below needs no further setting and the builder is not
  // called.
  TResult r{ResultSource::Model, int(SaveResult::NoBodies), 0, -1, {}};
  if (!s.FBodies) return r;
  TModelFault fault;
  bytes = build(s, BaseName(path), &fault);
  if (fault.body) {
    // Leaves no bytes behind that a caller could write in spite of the fault.
    bytes.clear();
    r.status = int(SaveResult::NotFinite);
    r.detail = fault.Text();
    return r;
  }
  r.status = int(CountBodies(s));
  return r;
}

TResult SaveModel(const TZmxSystem& s, const std::string& path, ModelBuilder build) {
  std::string bytes;
  TResult r = BuildModel(s, path, build, bytes);
  // Codes below 1 are failures; returning here leaves a file already at path untouched.
  if (r.status <= 0) return r;
  const TResult replaced = ReplaceTarget(path, bytes);
  if (replaced.Failed()) r.status = int(SaveResult::CannotWrite), r.detail = replaced.detail;
  return r;
}

}  // namespace zmx
