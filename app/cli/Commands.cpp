// The command line of zmxconv: subcommands and their options. Each
// subcommand's work lives in its own file, so that this one alone pulls in
// the option parser.
#include "app/cli/Commands.h"

#include <algorithm>

#include <CLI/CLI.hpp>

#include "app/cli/CliCommon.h"
#include "base/CText.h"
#include "base/RunSettings.h"
#include "base/SysServices.h"
#include "zmxwrk/State.h"

namespace zmx::cli {

namespace {

// Scans the slash options as one Windows command line; a value the scan
// drops is told, not ignored.
void ApplySlashOptions(const std::vector<std::string>& options, std::ostream& err) {
  std::string line = JoinArguments(options);
  std::vector<std::string> ignored;
  ScanCommandLine(line.c_str(), RunSettings, &ignored);
  for (const std::string& i : ignored) err << "zmxconv: warning: " << i << "\n";
}

// The run settings under their dash names, on every subcommand.
struct RunOptions {
  bool recalc = false, ignore = false, allow = false;
  std::string wave, lines, asphere;
  // As the slash options they stand for.
  std::vector<std::string> Tokens() const {
    std::vector<std::string> t;
    if (recalc) t.push_back("/RECALC_COEFFICIENTS");
    if (ignore) t.push_back("/IGNORE_NO_MATHERIAL");
    if (allow) t.push_back("/ALLOW_NO_SEQUENCE");
    if (!wave.empty()) t.push_back("/WAVE=" + wave);
    if (!lines.empty()) t.push_back("/L:" + lines);
    if (!asphere.empty()) t.push_back("/ASPHERE_TOLERANCE=" + asphere);
    return t;
  }
};

void AddRunOptions(CLI::App* cmd, RunOptions& o) {
  cmd->add_flag("--recalc-coefficients", o.recalc, "/RECALC_COEFFICIENTS: fit the model coefficients anew");
  cmd->add_flag("--ignore-no-material", o.ignore, "/IGNORE_NO_MATERIAL: unknown glasses from their nd and vd, else 1.52");
  cmd->add_flag("--allow-no-sequence", o.allow, "/ALLOW_NO_SEQUENCE: read non-sequential designs too");
  cmd->add_option("--wave", o.wave, "/WAVE=LIST: the wavelengths of every design, micrometres (0.48,0.55,0.65)");
  cmd->add_option("--lines", o.lines, "/L:LETTERS: spectral lines C, D, E, F, G in that order");
  cmd->add_option("--asphere-tolerance", o.asphere,
                  "/ASPHERE_TOLERANCE=MM: write even aspheres that depart from their base conic by less than MM as it");
}

// -g, --mmk and -v as every subcommand that reads catalogs names them.
void AddCatalogOptions(CLI::App* cmd, CatalogOptions& o, bool gcat, bool mmk) {
  cmd->add_option("-g,--glass-dir", o.glassDir,
                  gcat ? "folder of the *.agf catalogs, also for GCAT (default: the glass catalog folder of a "
                         "ZEMAX found through the registry or a Wine prefix, else the current folder)"
                       : "folder of the *.agf catalogs (default: the glass catalog folder of a ZEMAX found "
                         "through the registry or a Wine prefix, else the current folder)");
  if (mmk) cmd->add_option("--mmk", o.mmk, "model coefficient file (default: beside the executable when its folder may be written, else "
                                      "~/.local/share/zmx2vestra/)");
  cmd->add_flag("-v,--verbose", o.verbose, "tell each catalog's load and where the model coefficients came from");
}

// Edit distance, for "did you mean".
size_t Distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (AsciiUpper(a[i - 1]) == AsciiUpper(b[j - 1]) ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The nearest of names to word, when it is near enough to be a slip.
std::string Nearest(std::string_view word, const std::vector<std::string>& names) {
  std::string best;
  size_t bestDistance = 3;
  for (const std::string& n : names) {
    size_t d = Distance(word, n);
    if (d < bestDistance) bestDistance = d, best = n;
  }
  return best;
}

std::vector<std::string> LongOptionsOf(const CLI::App* cmd) {
  std::vector<std::string> names;
  for (const CLI::Option* opt : cmd->get_options())
    for (const std::string& n : opt->get_lnames()) names.push_back("--" + n);
  return names;
}

const char kExamples[] =
    "Examples:\n"
    "  zmxconv convert -g ~/.wine/drive_c/ZEMAX/Glasscat -o models lenses/\n"
    "  zmxconv convert -r -n -o models vendor/          what would be written where\n"
    "  zmxconv info -v Lens.zmx                         systems, bodies, glasses and their catalogs\n"
    "  zmxconv glass -g GlassCat N-BK7 0.5876           a glass's record and indices\n"
    "  zmxconv profile -g GlassCat -o lens.png Lens.zmx the side view as the window draws it\n"
    "  zmxconv help convert                             the options of one command\n";

}  // namespace

int CmdSettings(std::ostream& out) {
  ordered_json j;
  j["RecalcCoefficients"] = RunSettings.RecalcCoefficients;
  j["IgnoreNoMaterial"] = RunSettings.IgnoreNoMaterial;
  j["AllowNoSequence"] = RunSettings.AllowNoSequence;
  j["AsphereTolerance"] = RunSettings.AsphereTolerance >= 0 ? ordered_json(RunSettings.AsphereTolerance) : ordered_json(nullptr);
  ordered_json waves = ordered_json::array();
  for (int k = 0; k < RunSettings.WaveCount; ++k) waves.push_back(RunSettings.Waves[size_t(k)]);
  j["Waves"] = waves;
  out << Dump(j) << "\n";
  return kExitOk;
}

void SplitSlashOptions(const std::vector<std::string>& in, std::vector<std::string>& options,
                       std::vector<std::string>& rest) {
  // An existing path is an input even where it reads like an option ("/a").
  for (const auto& a : in) (IsSlashOption(a) && !Sys().FileAttributes(a) ? options : rest).push_back(a);
}

int Run(const std::vector<std::string>& rawArgs, std::ostream& out, std::ostream& err) {
  // Slash options may stand anywhere; they are scanned as one Windows
  // command line and kept away from the option parser.
  std::vector<std::string> slash, args;
  SplitSlashOptions(rawArgs, slash, args);

  CLI::App app{"zmxconv converts ZEMAX lens files (*.zmx, *.zmf) into VESTRA models (.LNZ, .VSG).\n"
               "Slash options anywhere on the line: /RECALC_COEFFICIENTS, /IGNORE_NO_MATHERIAL,\n"
               "/ALLOW_NO_SEQUENCE, /WAVE=w1,w2,... (micrometres), /L:CDEFG (spectral lines),\n"
               "/ASPHERE_TOLERANCE=MM.\n"
               "Glass catalogs: -g DIR, else the GlassCat folder of a ZEMAX found through the\n"
               "registry (on Linux, the Wine prefix's: $WINEPREFIX or ~/.wine), else the\n"
               "current folder.\n"
               "Exit codes: 0 every input converted fully, 1 nothing written, 2 usage error,\n"
               "3 some models written and some inputs, designs or models refused.",
               "zmxconv"};
  app.set_version_flag("--version", std::string("zmxconv ") + ZMX_VERSION);
  app.require_subcommand(1);
  app.footer(kExamples);

  RunOptions run;
  std::vector<std::string> tokens;
  auto* settings = app.add_subcommand("settings", "print the run settings that the slash options give, as JSON");
  AddRunOptions(settings, run);
  settings->add_option("TOKEN", tokens, "further command-line tokens");

  if (!args.empty() && args[0].size() > 1 && args[0][0] == '-' && args[0] != "-h" && args[0] != "--help" &&
      args[0] != "--help-all" && args[0] != "--version") {
    err << "zmxconv: unknown option '" << args[0] << "'\nRun 'zmxconv --help' for the commands and their options.\n";
    return kExitUsage;
  }

  GlassOptions g;
  auto* glass = app.add_subcommand("glass", "look a glass up in the catalogs and print its indices as JSON");
  AddCatalogOptions(glass, g.cat, false, false);
  AddRunOptions(glass, run);
  glass->add_flag("--list", g.list, "list each catalog file with the number of glasses it gave");
  glass->add_flag("--all", g.all, "every record of the catalogs, in load order (a table, or JSON with --json)");
  glass->add_option("--find", g.find, "every record of every catalog that holds this glass name");
  glass->add_option("--catalog", g.catalogs, "only this catalog (repeatable): picks among glasses of one name")
      ->allow_extra_args(false);
  glass->add_flag("--json", g.json, "listings as one JSON object per record");
  glass->add_flag("--extrapolate", g.extrapolate, "compute indices outside the glass's data too (flagged)");
  glass->add_option("NAME", g.words, "glass name (not with --all or --find), then wavelengths in micrometres");

  InfoOptions io;
  auto* info = app.add_subcommand("info", "read lens files and print their systems, bodies and why designs were dropped");
  AddCatalogOptions(info, io.cat, true, true);
  AddRunOptions(info, run);
  info->add_flag("--json", io.json, "print one JSON object per file");
  info->add_option("FILE", io.files, "lens files (*.zmx, *.zmf)")->required();

  ConvertOptions co;
  auto* convert = app.add_subcommand("convert", "convert lens files or folders of them into VESTRA models");
  AddCatalogOptions(convert, co.cat, true, true);
  AddRunOptions(convert, run);
  convert->add_option("-o,--output", co.output, "folder for the models (default: beside each lens file)");
  convert->add_option("--format", co.format, "lnz (models, the default) or vsg (groups)");
  convert->add_flag("--no-clobber", co.noClobber, "keep every existing file: such a model is skipped");
  convert->add_flag("-r,--recursive", co.recursive, "folders with their subfolders; models keep the relative folder under -o");
  convert->add_flag("-n,--dry-run", co.dryRun, "write nothing: tell what would be written where");
  convert->add_flag("-q,--quiet", co.quiet, "only refusals and the totals");
  convert->add_flag("--json", co.json, "one JSON object per file, then one of the totals (docs/json.md)");
  convert->add_option("INPUT", co.inputs, "lens files (*.zmx, *.zmf) or folders")->required();

  FitOptions fo;
  auto* fit = app.add_subcommand("fit", "fit the model-glass coefficients over the catalogs and write the coefficient file");
  AddCatalogOptions(fit, fo.cat, false, true);
  AddRunOptions(fit, run);
  fit->add_option("-o,--output", fo.cat.mmk, "the same as --mmk: the coefficient file to write");

  ProfileOptions po;
  auto* profile = app.add_subcommand("profile", "draw a system of a lens file as the window does, into a PNG");
  AddCatalogOptions(profile, po.cat, true, false);
  AddRunOptions(profile, run);
  profile->add_option("--system", po.system, "which system of the file, counted from 1 (default 1)");
  profile->add_option("--size", po.size, "the view in pixels, WIDTHxHEIGHT (default 254x336)");
  profile->add_option("-o,--output", po.output, "the PNG to write (default: the lens file's name with .png)");
  profile->add_flag("--json", po.json, "print the drawing list instead, one object per body in list order");
  profile->add_option("LENSFILE", po.file, "lens file (*.zmx, *.zmf)")->required();

  // "help [COMMAND]" and slips of a command's name.
  const std::vector<std::string> commands = {"settings", "glass", "info", "convert", "fit", "profile", "unpack", "help"};
  if (!args.empty() && args[0] == "help") {
    if (args.size() == 1) {
      out << app.help();
      return kExitOk;
    }
    for (CLI::App* sub : app.get_subcommands({}))
      if (sub->get_name() == args[1]) {
        out << sub->help();
        return kExitOk;
      }
    std::string near = Nearest(args[1], commands);
    err << "zmxconv: no command '" << args[1] << "'" << (near.empty() ? "" : "; did you mean '" + near + "'?") << "\n";
    return kExitUsage;
  }
  if (!args.empty() && !args[0].empty() && args[0][0] != '-' && std::find(commands.begin(), commands.end(), args[0]) == commands.end()) {
    std::string near = Nearest(args[0], commands);
    err << "zmxconv: no command '" << args[0] << "'" << (near.empty() ? "" : "; did you mean '" + near + "'?")
        << "\nRun 'zmxconv --help' for the commands and their options.\n";
    return kExitUsage;
  }

  UnpackOptions uo;
  auto* unpack = app.add_subcommand("unpack", "write the members of a ZEMAX archive, or the lenses of a binary .zmf catalog");
  unpack->add_option("-o,--output", uo.output, "the folder to write them into")->required();
  unpack->add_option("FILE", uo.file, "a .zar archive or a binary .zmf lens catalog")->required();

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
    err << "zmxconv: " << e.what() << "\n";
    // A slip in an option's name: the nearest option of that command.
    for (CLI::App* sub : app.get_subcommands({})) {
      if (!sub->parsed() && (args.empty() || sub->get_name() != args[0])) continue;
      for (const std::string& a : args)
        if (a.rfind("--", 0) == 0 && a.size() > 2) {
          std::string word = a.substr(0, a.find('='));
          std::vector<std::string> names = LongOptionsOf(sub);
          if (std::find(names.begin(), names.end(), word) != names.end()) continue;
          std::string near = Nearest(word, names);
          if (!near.empty()) err << "zmxconv: did you mean '" << near << "'?\n";
        }
    }
    err << "Run 'zmxconv help " << (args.empty() ? "" : args[0]) << "' for the options.\n";
    return kExitUsage;
  }

  ResetProcessState();
  if (settings->parsed()) {
    // The whole argument list goes through the scan, which ignores what is
    // no option, exactly as with a Windows command line.
    std::vector<std::string> all(rawArgs);
    all.erase(std::find(all.begin(), all.end(), "settings"));
    for (const std::string& t : run.Tokens()) all.push_back(t);
    ApplySlashOptions(all, err);
    return CmdSettings(out);
  }
  for (const std::string& t : run.Tokens()) slash.push_back(t);
  ApplySlashOptions(slash, err);
  struct Cleanup {
    ~Cleanup() { FreeProcessChains(); }
  } cleanup;
  if (glass->parsed()) return CmdGlass(g, out, err);
  if (info->parsed()) return CmdInfo(io, out, err);
  if (convert->parsed()) return CmdConvert(co, out, err);
  if (fit->parsed()) return CmdFit(fo, out, err);
  if (profile->parsed()) return CmdProfile(po, out, err);
  if (unpack->parsed()) return CmdUnpack(uo, out, err);
  return kExitUsage;
}

}  // namespace zmx::cli
