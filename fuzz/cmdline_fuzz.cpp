// Any bytes as a Windows command line and as separate arguments: the scan
// must stay within its limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/RunSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zmx;
  std::string line(reinterpret_cast<const char*>(data), size);
  ResetRunSettings();
  ScanCommandLine(line.c_str());
  if (RunSettings.WaveCount < 0 || RunSettings.WaveCount > kMaxWaves) std::abort();
  for (int k = 0; k < RunSettings.WaveCount; ++k)
    if (!(RunSettings.Waves[size_t(k)] > 0)) std::abort();
  // Token by token, as zmxconv separates slash options from file names.
  std::vector<std::string> args;
  for (size_t p = 0; p <= line.size();) {
    size_t e = line.find('\n', p);
    if (e == std::string::npos) e = line.size();
    args.push_back(line.substr(p, e - p));
    p = e + 1;
  }
  for (const std::string& a : args) IsSlashOption(a);
  ResetRunSettings();
  ScanCommandLine(JoinArguments(args).c_str());
  if (RunSettings.WaveCount < 0 || RunSettings.WaveCount > kMaxWaves) std::abort();
  return 0;
}
