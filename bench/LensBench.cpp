/*
 * Times work on the corpus lens files with Google Benchmark: a raw scan, a parse from memory, a
 * plain read from disk and a full conversion. The file list and the catalogs are loaded once per
 * process, ahead of the timed loops, and shared by the benchmarks that need them. The parse
 * reports bytes per second, the two disk runs files per second.
 */
#include <unistd.h>

#include <filesystem>

#include "bench/BenchUtil.h"
#include "zmxwrk/State.h"
#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/output/Convert.h"

namespace zmx::bench {
namespace {

const std::vector<File>& Lenses() {
  static const std::vector<File> files = LoadFiles("zmx", "*.zm?");
  return files;
}

// The catalogs stay loaded across iterations, as in a run of the converter.
void LoadCatalogsOnce() {
  static bool done = false;
  if (!done) LoadCatalogFolder(CorpusDir("agf"));
  done = true;
}

// Every lens file read and assembled from memory.
void BM_ReadLensFiles(benchmark::State& state) {
  const auto& files = Lenses();
  // Returning before the loop reports an error in place of a rate over no files.
  if (files.empty()) return state.SkipWithError("corpus not present");
  LoadCatalogsOnce();
  const CatalogResolver catalogs = FolderCatalogs(CorpusDir("agf"));
  for (auto _ : state) {
    int kept = 0;
    for (const File& f : files) {
      // Parsed systems hang on a process-wide list, so each file starts by releasing those of the
      // one before; that cost is part of the time measured.
      ReleaseSystems();
      kept += ParseZmx(f.bytes, catalogs).status;
    }
    benchmark::DoNotOptimize(kept);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes(files)));
}
BENCHMARK(BM_ReadLensFiles)->Unit(benchmark::kMillisecond);

void BM_RawScanLensFiles(benchmark::State& state) { RawScanBench(state, Lenses()); }
BENCHMARK(BM_RawScanLensFiles)->Unit(benchmark::kMillisecond);

// Whole conversions: read the file from disk, assemble, write every model.
void BM_ConvertLensFiles(benchmark::State& state) {
  const auto& files = Lenses();
  if (files.empty()) return state.SkipWithError("corpus not present");
  LoadCatalogsOnce();
  const std::string agf = CorpusDir("agf"), zmx = CorpusDir("zmx");
  // The process id keeps runs at the same time apart, so that the remove_all at the end of one
  // cannot delete the models of another.
  std::string out = (std::filesystem::temp_directory_path() / ("zmxbench-" + std::to_string(getpid()))).string() + "/";
  std::filesystem::create_directories(out);
  TConvertOptions options;
  options.catalogs = FolderCatalogs(agf);
  options.outFolder = out;
  for (auto _ : state) {
    int written = 0;
    for (const File& f : files) written += ConvertLensFile(zmx + f.name, options).written;
    benchmark::DoNotOptimize(written);
  }
  // Items are input files, not models written: 3 iterations over 200 files count as 600.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
  std::filesystem::remove_all(out);
}
BENCHMARK(BM_ConvertLensFiles)->Unit(benchmark::kMillisecond);

// The baseline of a conversion: reading the same files from disk.
void BM_ReadRawLensFiles(benchmark::State& state) {
  const auto& files = Lenses();
  if (files.empty()) return state.SkipWithError("corpus not present");
  const std::string zmx = CorpusDir("zmx");
  for (auto _ : state) {
    size_t n = 0;
    // Declared outside the file loop so that one string serves every read of the pass.
    std::string bytes;
    for (const File& f : files)
      if (Sys().ReadWholeFile(zmx + f.name, bytes) == ReadStatus::Ok) n += bytes.size();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
}
BENCHMARK(BM_ReadRawLensFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::bench

BENCHMARK_MAIN();
