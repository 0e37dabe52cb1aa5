/*
 * Measures catalog parsing plus index evaluation against a raw number scan of the same files. Both
 * benchmarks draw on one list held in memory, so disk reads stay out of the timed loops. Both rate
 * themselves over the same byte total, which makes their speeds directly comparable.
 */
#include "bench/BenchUtil.h"
#include "base/SpectralLines.h"
#include "zmxwrk/State.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx::bench {
namespace {

const std::vector<File>& Catalogs() {
  static const std::vector<File> files = LoadFiles("agf", "*.agf");
  return files;
}

constexpr std::array<double, 5> kWaves = kSpectralLines;

// Every catalog parsed from memory and every glass evaluated at five wavelengths.
void BM_LoadCatalogs(benchmark::State& state) {
  const auto& files = Catalogs();
  if (files.empty()) return state.SkipWithError("corpus not present");
  for (auto _ : state) {
    // Inside the timed loop, so each pass also pays for the reset.
    ResetProcessState();
    for (const File& f : files) ParseAgfCatalog(f.bytes, f.name, &CatalogMaterials);
    double sum = 0;
    for (const TMaterial* m = CatalogMaterials; m; m = m->FNext)
      for (double l : kWaves) sum += MaterialIndex(m, l);
    // Using the sum keeps the compiler from dropping the index evaluations.
    benchmark::DoNotOptimize(sum);
  }
  ResetProcessState();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes(files)));
}
BENCHMARK(BM_LoadCatalogs)->Unit(benchmark::kMillisecond);

void BM_RawScanCatalogs(benchmark::State& state) { RawScanBench(state, Catalogs()); }
BENCHMARK(BM_RawScanCatalogs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::bench

BENCHMARK_MAIN();
