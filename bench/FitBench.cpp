#include "bench/BenchUtil.h"
#include "zmxwrk/State.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/ModelFit.h"

namespace zmx::bench {
namespace {

// Loading the corpus catalogs from disk, as the start-up does.
void BM_LoadCatalogFolder(benchmark::State& state) {
  if (LoadFiles("agf", "*.agf").empty()) return state.SkipWithError("corpus not present");
  for (auto _ : state) {
    ResetProcessState();
    benchmark::DoNotOptimize(LoadCatalogFolder(CorpusDir("agf")).size());
  }
  ResetProcessState();
}
BENCHMARK(BM_LoadCatalogFolder)->Unit(benchmark::kMillisecond);

// The model-glass regression over the same catalogs.
void BM_FitModelDispersion(benchmark::State& state) {
  if (LoadFiles("agf", "*.agf").empty()) return state.SkipWithError("corpus not present");
  ResetProcessState();
  LoadCatalogFolder(CorpusDir("agf"));
  for (auto _ : state) benchmark::DoNotOptimize(FitModelDispersion());
  ResetProcessState();
}
BENCHMARK(BM_FitModelDispersion)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::bench

BENCHMARK_MAIN();
