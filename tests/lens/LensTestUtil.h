// Helpers of the lens tests: reading inline lens text and building surfaces.
#pragma once

#include <string>
#include <vector>

#include "tests/TestUtil.h"
#include "zmxwrk/State.h"
#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/materials/AgfReader.h"

namespace zmx::test {

// Releases the previous file's systems and reads text as a lens file; GCAT
// names reach the catalog folder only when a test gives one, so that the
// reader's tests do not touch the disk.
inline int ReadText(const std::string& text, std::vector<TDropReason>* dropped = nullptr,
                    const std::string& folder = "") {
  ReleaseSystems();
  return (folder.empty() ? ParseZmx(text, CatalogResolver{}, dropped) : ParseZmx(text, folder, dropped)).status;
}

inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// A four-surface design of one model-glass lens; extra lines go behind the
// header and into the first lens surface.
inline std::string Design(const std::string& header = "", const std::string& s1 = "") {
  return "VERS 1\r\n" + header +
         Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "CURV 0.02", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10"}) + s1 +
         Crlf({"SURF 2", "CURV -0.02", "DISZ 40", "DIAM 10", "SURF 3", "DIAM 1"});
}

inline std::vector<double> WaveValues(const TZmxSystem* s) {
  std::vector<double> v;
  if (s && s->FWaves)
    for (const auto& e : s->FWaves->entries) v.push_back(e.Value);
  return v;
}

inline std::vector<std::string> WaveNames(const TZmxSystem* s) {
  std::vector<std::string> v;
  if (s && s->FWaves)
    for (const auto& e : s->FWaves->entries) v.push_back(e.Name);
  return v;
}

inline std::vector<const TZmxSurf*> Surfaces(const TZmxSystem* s) {
  std::vector<const TZmxSurf*> v;
  for (const TZmxSurf* p = s->FSurfaces; p; p = p->FNext) v.push_back(p);
  return v;
}

// A body appended to s field by field, as assembly would leave it.
struct BodyFields {
  double z, thickness, semi1, semi2, curv1 = 0, curv2 = 0;
  int dir = 1;
  std::string material = "";
};
inline TZmxTelo* AddBody(TZmxSystem& s, const BodyFields& f) {
  auto* b = new TZmxTelo(nullptr, s.FBodies, nullptr, nullptr);
  if (!s.FBodies) s.FBodies = b;
  b->FZ = f.z;
  b->FThickness = f.thickness;
  b->FSemi1 = f.semi1;
  b->FSemi2 = f.semi2;
  b->FCurv1 = f.curv1;
  b->FCurv2 = f.curv2;
  b->FDir = f.dir;
  b->FMaterialName = f.material;
  return b;
}

inline std::vector<const TZmxTelo*> Bodies(const TZmxSystem* s) {
  std::vector<const TZmxTelo*> v;
  for (const TZmxTelo* b = s->FBodies; b; b = b->FNext) v.push_back(b);
  return v;
}

}  // namespace zmx::test
