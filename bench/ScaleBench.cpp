// Reading must stay linear in the file's size: generated lens catalogs of
// 1k, 10k and 100k designs, and designs with 10k, 100k and 1M GCAT lines
// (a catalog that exists, and as many that do not), and a conversion of a
// design whose GCAT names 10k and 160k distinct catalogs the folder lacks
// (each told once). Compare the bytes per
// second across sizes within one run: equal rates mean linear time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zmxwrk/State.h"
#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/output/Convert.h"

namespace zmx::bench {
namespace {

const char kDesign[] =
    "VERS 1\r\nNAME d\r\nSURF 0\r\nSURF 1\r\nCURV 0.02\r\nDISZ 5\r\nGLAS MODEL 1 0 1.5 50\r\nDIAM 10\r\n"
    "SURF 2\r\nCURV -0.02\r\nDISZ 40\r\nDIAM 10\r\nSURF 3\r\nDIAM 1\r\n";

std::string Designs(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += kDesign;
  return s;
}

std::string GcatLines(int n, bool missing) {
  std::string s = "VERS 1\r\n";
  for (int k = 0; k < n; ++k) s += missing ? "GCAT NOSUCH" + std::to_string(k) + "\r\n" : std::string("GCAT SCALE\r\n");
  return s + (kDesign + 8);
}

// A catalog folder of one catalog and a hundred other files.
const std::string& Folder() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() / "zmxscale-bench";
    std::filesystem::create_directories(d);
    std::ofstream(d / "SCALE.AGF") << "NM G 2 0 1.5 50\r\nCD 1.2 0.01\r\n";
    for (int k = 0; k < 100; ++k) std::ofstream(d / ("other" + std::to_string(k) + ".txt")) << "x";
    return d.string() + "/";
  }();
  return dir;
}

void Read(benchmark::State& state, const std::string& text) {
  const CatalogResolver catalogs = FolderCatalogs(Folder());
  for (auto _ : state) {
    ReleaseSystems();
    benchmark::DoNotOptimize(ParseZmx(text, catalogs).status);
    FreeProcessChains();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Designs(benchmark::State& state) { Read(state, Designs(int(state.range(0)))); }
BENCHMARK(BM_Designs)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GcatRepeated(benchmark::State& state) { Read(state, GcatLines(int(state.range(0)), false)); }
BENCHMARK(BM_GcatRepeated)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_GcatMissing(benchmark::State& state) { Read(state, GcatLines(int(state.range(0)), true)); }
BENCHMARK(BM_GcatMissing)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One GCAT line of n distinct names, converted as a batch converts it (-n):
// the names the folder lacks are gathered for the report, each once.
void BM_GcatDistinctConverted(benchmark::State& state) {
  std::string names;
  for (int k = 0; k < state.range(0); ++k) names += " C" + std::to_string(k);
  const std::string text = "VERS 1\r\nGCAT" + names + "\r\n" + (kDesign + 8);
  const std::string path = Folder() + "distinct.zmx";
  std::ofstream(path, std::ios::binary) << text;
  TConvertOptions o;
  o.dryRun = true;
  size_t missing = 0;
  for (auto _ : state) {
    o.catalogs = FolderCatalogs(Folder());  // a run's first file: each name looked for
    ConvertLensFile(path, o, [&](const TConvertEvent& e) { missing = e.missingCatalogs.size(); });
    FreeProcessChains();
  }
  if (missing != size_t(state.range(0))) state.SkipWithError("the missing catalogs were not gathered");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_GcatDistinctConverted)->Arg(10000)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::bench

BENCHMARK_MAIN();
