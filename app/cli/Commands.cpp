#include "app/cli/Commands.h"

#include <algorithm>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/sys/RunSettings.h"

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

  ResetRunSettings();
  if (settings->parsed()) {
    // The whole argument list goes through the scan, which ignores what is
    // no option, exactly as with a Windows command line.
    std::vector<std::string> all(rawArgs);
    all.erase(std::find(all.begin(), all.end(), "settings"));
    ApplySlashOptions(all);
    return CmdSettings(out);
  }
  ApplySlashOptions(slash);
  (void)kExitNothing;
  return kExitUsage;
}

}  // namespace zmx::cli
