// What proving the models costs beside converting them: every corpus lens
// file read and each of its models built (what a batch does but the disk),
// then the same with each model read back and traced against its design.
#include "bench/BenchUtil.h"
#include "base/RunSettings.h"
#include "zmxwrk/State.h"
#include "zmxwrk/lens/Trace.h"
#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/output/LnzWriter.h"
#include "zmxwrk/output/Verify.h"

namespace zmx::bench {
namespace {

const std::vector<File>& Lenses() {
  static const std::vector<File> files = LoadFiles("zmx", "*.zm?");
  return files;
}

void LoadCatalogsOnce() {
  static bool done = false;
  if (!done) LoadCatalogFolder(CorpusDir("agf"));
  RunSettings.AsphereTolerance = 0.01;  // the aspheres converted as their conics, and proven
  done = true;
}

// range(0): 0 builds the models; 1 also verifies each; 2 traces the designs alone.
void BM_Models(benchmark::State& state) {
  const auto& files = Lenses();
  if (files.empty()) return state.SkipWithError("corpus not present");
  LoadCatalogsOnce();
  const CatalogResolver catalogs = FolderCatalogs(CorpusDir("agf"));
  const int mode = int(state.range(0));
  size_t models = 0;
  for (auto _ : state) {
    double sum = 0;
    for (const File& f : files) {
      ReleaseSystems();
      ParseZmx(f.bytes, catalogs);
      for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
        if (mode == 2) {
          sum += TraceDesign(*s).paraxial.efl;
          continue;
        }
        const std::string bytes = BuildLnz(*s, "M", nullptr);
        if (mode == 1) sum += VerifyModel(*s, bytes).eflChange;
        sum += double(bytes.size());
        ++models;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["models"] = double(models) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
}
BENCHMARK(BM_Models)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::bench

BENCHMARK_MAIN();
