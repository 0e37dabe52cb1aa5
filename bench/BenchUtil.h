// Corpus files in memory and the raw baseline: cut lines, convert every number.
#pragma once

#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

#include "base/SysServices.h"
#include "zmxwrk/Codec.h"

namespace zmx::bench {

struct File {
  std::string name, bytes;
};

inline std::string CorpusDir(const char* sub) { return std::string(ZMX_SHARED_DIR) + "/corpus/" + sub + "/"; }

inline std::vector<File> LoadFiles(const char* sub, const char* pattern) {
  std::vector<File> files;
  std::string dir = CorpusDir(sub);
  for (const DirEntry& e : Sys().FindFiles(dir, pattern)) {
    File f{e.name, {}};
    if (Sys().ReadWholeFile(dir + e.name, f.bytes) == ReadStatus::Ok) files.push_back(std::move(f));
  }
  return files;
}

// The least any reader must do: cut the text into lines and words and
// convert every word that is a number.
inline double RawScan(const std::string& text) {
  double sum = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    const char* w = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    double v;
    if (p > w && std::from_chars(w, p, v).ec == std::errc()) sum += v;
  }
  return sum;
}

inline std::vector<std::string> Decoded(const std::vector<File>& files) {
  std::vector<std::string> out;
  for (const File& f : files) {
    std::string t = f.bytes;
    DecodeToSingleByte(t);
    out.push_back(std::move(t));
  }
  return out;
}

inline size_t TotalBytes(const std::vector<File>& files) {
  size_t n = 0;
  for (const File& f : files) n += f.bytes.size();
  return n;
}

// The raw baseline as a benchmark body over decoded copies of files.
inline void RawScanBench(benchmark::State& state, const std::vector<File>& files) {
  if (files.empty()) return state.SkipWithError("corpus not present");
  const auto texts = Decoded(files);
  for (auto _ : state) {
    double sum = 0;
    for (const std::string& t : texts) sum += RawScan(t);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes(files)));
}

}  // namespace zmx::bench
