// Any bytes as any lens input (text, archive or binary catalog, under each
// kind of name), and every system kept taken as far as the converter takes
// it: its output names, its drawing list and its traced rays painted onto the
// window's view, and both model files, each of which must be well formed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/profile/Profile.h"
#include "app/profile/RasterCanvas.h"
#include "base/PathUtil.h"
#include "fuzz/FuzzCatalog.h"
#include "tests/output/ModelCheck.h"
#include "zmxwrk/State.h"
#include "zmxwrk/archives/LensInput.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/output/GroupWriter.h"
#include "zmxwrk/output/LnzWriter.h"
#include "zmxwrk/output/OutputName.h"
#include "zmxwrk/SafeFile.h"

namespace {

[[noreturn]] void Fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

// A name of the output folder's own: one component, within the file
// systems' limit, with the extension it was given.
void CheckName(const std::string& folder, const std::string& name, const std::string& ext) {
  if (name.compare(0, folder.size(), folder) != 0) Fault("output name outside its folder", name);
  const std::string file = name.substr(folder.size());
  if (file.empty() || std::string(zmx::FileNameOf(name)) != file) Fault("output name holds a separator", name);
  if (file.size() > zmx::kFileNameBytesMax) Fault("output name longer than 255 bytes", name);
  if (file.size() < ext.size() || file.compare(file.size() - ext.size(), ext.size(), ext) != 0)
    Fault("output name lost its extension", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zmx;
  if (size == 0) return 0;
  // The last byte chooses the name, which decides whether the bytes must be
  // an archive; the bytes stay whole, so that real files seed it as they are.
  static const char* const kNames[] = {"Lens.zmx", "Lens.zmf", "Lens.zar", "LENS.ZAR"};
  const std::string path = std::string("/in/") + kNames[data[size - 1] % 4];
  fuzz::LoadMiniCatalog();
  const TResult read =
      ParseLensInput(path, std::string(reinterpret_cast<const char*>(data), size), fuzz::MemoryCatalogs(), nullptr);
  if (read.source != ResultSource::Lens && (read.status >= 0 || ZmxSystems))
    Fault("a refused container gave systems", std::to_string(read.status));
  const bool several = ZmxSystems && ZmxSystems->FNext;
  int place = 0;
  for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext, ++place) {
    for (const char* ext : {".LNZ", ".VSG"}) CheckName("/out/", OutputName("/out/", path, *s, several, place, ext), ext);
    const std::string proposed = DefaultModelName("Lens", *s, several);
    if (proposed.empty() || std::string(FileNameOf(proposed)) != proposed) Fault("proposed name", proposed);
    const TViewRect view{0, 0, 254, 336};
    TDrawList list;
    BuildDrawList(list.Head(), s, view);
    TRasterCanvas canvas(view.FViewWidth, view.FViewHeight);
    PaintDrawList(canvas, list.Head(), view);
    PaintRayPaths(canvas, BuildRayPaths(s, view), view);
    if (!s->FBodies) continue;
    const int waves = s->FWaves ? s->FWaves->Count : 0, bodies = int(CountBodies(*s));
    for (bool group : {false, true}) {
      const std::string text = group ? BuildGroup(*s, "F") : BuildLnz(*s, "F");
      const std::string fault = test::CheckModelText(text, group, waves, bodies);
      if (!fault.empty()) Fault(group ? "malformed .VSG" : "malformed .LNZ", fault);
    }
  }
  ResetProcessState();
  return 0;
}
