#include "app/cli/Commands.h"

#include <algorithm>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/sys/CText.h"
#include "app/sys/PathUtil.h"
#include "app/sys/RunSettings.h"
#include "app/sys/SysServices.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/State.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/Dispersion.h"
#include "zmxwrk/materials/Material.h"

namespace zmx::cli {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr int kExitOk = 0;
constexpr int kExitNothing = 1;
constexpr int kExitUsage = 2;

std::string Dump(const ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ApplySlashOptions(const std::vector<std::string>& options) {
  std::string line = JoinArguments(options);
  ScanCommandLine(line.c_str());
}

int CmdSettings(std::ostream& out) {
  ordered_json j;
  j["RecalcCoefficients"] = RunSettings.RecalcCoefficients;
  j["IgnoreNoMaterial"] = RunSettings.IgnoreNoMaterial;
  j["AllowNoSequence"] = RunSettings.AllowNoSequence;
  ordered_json waves = ordered_json::array();
  for (int k = 0; k < RunSettings.WaveCount; ++k) waves.push_back(RunSettings.Waves[size_t(k)]);
  j["Waves"] = waves;
  out << Dump(j) << "\n";
  return kExitOk;
}

// The five wavelengths a lens file without its own gets, longest first.
const std::vector<double> kDefaultWaves = {0.6562725, 0.5875618, 0.546074, 0.4861327, 0.4358343};

// A folder argument as the core expects it: empty for the current folder,
// otherwise ending in a separator.
std::string FolderArg(std::string dir) {
  if (dir.empty() || dir == ".") return "";
  if (!IsPathSeparator(dir.back())) dir += kNativeSeparator;
  return dir;
}

bool IsFolder(const std::string& dir) {
  auto a = Sys().FileAttributes(dir.empty() ? "." : dir);
  return a && (*a & kAttrFolder);
}

int CmdGlass(const std::string& dirArg, bool list, const std::vector<std::string>& words, std::ostream& out,
             std::ostream& err) {
  std::string dir = FolderArg(dirArg);
  if (!IsFolder(dir)) {
    err << "zmxconv: catalog folder '" << dirArg << "' does not exist; give one with -g DIR\n";
    return kExitUsage;
  }
  std::vector<CatalogLoad> loads = LoadCatalogFolder(dir);
  if (list) {
    size_t total = 0;
    for (const CatalogLoad& l : loads) {
      out << l.file << " " << l.result << "\n";
      if (l.result > 0) total += size_t(l.result);
    }
    out << "total " << total << " glasses in " << loads.size() << " catalogs\n";
    return kExitOk;
  }
  if (words.empty()) {
    err << "zmxconv: glass needs a glass NAME (or --list)\n";
    return kExitUsage;
  }
  std::vector<double> waves;
  for (size_t k = 1; k < words.size(); ++k) {
    double v;
    if (ReadDouble(words[k], 0, v) != words[k].size() || words[k].empty()) {
      err << "zmxconv: '" << words[k] << "' is no wavelength in micrometres\n";
      return kExitUsage;
    }
    waves.push_back(v);
  }
  if (waves.empty()) waves = kDefaultWaves;
  std::string name = Utf8ToCp1251(words[0], '?');
  TMaterial* m = CatalogMaterials ? FindMaterial(CatalogMaterials, name) : nullptr;
  if (!m) {
    err << "zmxconv: no glass named '" << words[0] << "' in the " << CountMaterials(CatalogMaterials)
        << " glasses of the catalogs in '" << (dir.empty() ? "." : dir) << "'\n";
    return kExitNothing;
  }
  ordered_json j;
  j["name"] = Cp1251ToUtf8(m->FName);
  j["catalog"] = Cp1251ToUtf8(m->FCatalog);
  j["formula"] = m->FFormula;
  j["coef"] = m->FCoef;
  j["lambdaMin"] = m->FLambdaMin;
  j["lambdaMax"] = m->FLambdaMax;
  ordered_json idx = ordered_json::array();
  for (double w : waves) idx.push_back({{"wavelength", w}, {"index", MaterialIndex(m, w)}});
  j["indices"] = idx;
  out << Dump(j) << "\n";
  return kExitOk;
}

}  // namespace

void SplitSlashOptions(const std::vector<std::string>& in, std::vector<std::string>& options,
                       std::vector<std::string>& rest) {
  for (const auto& a : in) (IsSlashOption(a) ? options : rest).push_back(a);
}

int Run(const std::vector<std::string>& rawArgs, std::ostream& out, std::ostream& err) {
  // Slash options may stand anywhere; they are scanned as one Windows
  // command line and kept away from the option parser.
  std::vector<std::string> slash, args;
  SplitSlashOptions(rawArgs, slash, args);

  CLI::App app{"zmxconv converts ZEMAX lens files (*.zmx, *.zmf) into VESTRA models (.LNZ, .VSG).\n"
               "Slash options anywhere on the line: /RECALC_COEFFICIENTS, /IGNORE_NO_MATHERIAL,\n"
               "/ALLOW_NO_SEQUENCE, /WAVE=w1,w2,... (micrometres), /L:CDEFG (spectral lines).",
               "zmxconv"};
  app.set_version_flag("--version", std::string("zmxconv ") + ZMX_VERSION);
  app.require_subcommand(1);

  std::vector<std::string> tokens;
  auto* settings = app.add_subcommand("settings", "print the run settings that the slash options give, as JSON");
  settings->add_option("TOKEN", tokens, "further command-line tokens");

  if (!args.empty() && args[0].size() > 1 && args[0][0] == '-' && args[0] != "-h" && args[0] != "--help" &&
      args[0] != "--help-all" && args[0] != "--version") {
    err << "zmxconv: unknown option '" << args[0] << "'\nRun 'zmxconv --help' for the commands and their options.\n";
    return kExitUsage;
  }

  std::string glassDir;
  bool glassList = false;
  std::vector<std::string> glassWords;
  auto* glass = app.add_subcommand("glass", "look a glass up in the catalogs and print its indices as JSON");
  glass->add_option("-g,--glass-dir", glassDir, "folder of the *.agf catalogs (default: the current folder)");
  glass->add_flag("--list", glassList, "list each catalog file with the number of glasses it gave");
  glass->add_option("NAME", glassWords, "glass name, then wavelengths in micrometres");

  std::vector<std::string> argv;
  argv.reserve(args.size());
  for (auto it = args.rbegin(); it != args.rend(); ++it) argv.push_back(*it);
  try {
    app.parse(argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return kExitOk;
  } catch (const CLI::CallForVersion&) {
    out << "zmxconv " << ZMX_VERSION << "\n";
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    err << "zmxconv: " << e.what() << "\nRun 'zmxconv --help' for the commands and their options.\n";
    return kExitUsage;
  }

  ResetProcessState();
  if (settings->parsed()) {
    // The whole argument list goes through the scan, which ignores what is
    // no option, exactly as with a Windows command line.
    std::vector<std::string> all(rawArgs);
    all.erase(std::find(all.begin(), all.end(), "settings"));
    ApplySlashOptions(all);
    return CmdSettings(out);
  }
  ApplySlashOptions(slash);
  struct Cleanup {
    ~Cleanup() { FreeProcessChains(); }
  } cleanup;
  if (glass->parsed()) return CmdGlass(glassDir, glassList, glassWords, out, err);
  return kExitUsage;
}

}  // namespace zmx::cli
