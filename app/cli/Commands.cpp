// The command line of zmxconv: subcommands and their options. Each
// subcommand's work lives in its own file, so that this one alone pulls in
// the option parser.
#include "app/cli/Commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <streambuf>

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
  // Joined into one line because ScanCommandLine reads a whole command line, not a list. What it
  // accepts goes into the global RunSettings, so this has to run before the command that reads
  // them. Dropped values come back in ignored and become warnings; they do not touch the exit
  // code.
  std::string line = JoinArguments(options);
  std::vector<TWords> ignored;
  ScanCommandLine(line.c_str(), RunSettings, &ignored);
  for (const TWords& i : ignored)
    err << "zmxconv: " << Say("warning: ", "предупреждение: ") << i.In(MessageLanguage()) << "\n";
}

// The run settings under their dash names, on every subcommand.
struct RunOptions {
  // A flag left false and a string left empty both mean "not given", so --wave "" adds no token.
  // The strings are kept as typed; no value is checked here.
  bool recalc = false, ignore = false, allow = false;
  std::string wave, lines, asphere, leaveOut;
  // As the slash options they stand for.
  std::vector<std::string> Tokens() const {
    // The order is that of this list, not of the command line: --lines CD --recalc-coefficients
    // gives "/RECALC_COEFFICIENTS", then "/L:CD". Values are pasted in as text, so one scan judges
    // both spellings and a dropped value draws the same warning either way.
    std::vector<std::string> t;
    if (recalc) t.push_back("/RECALC_COEFFICIENTS");
    if (ignore) t.push_back("/IGNORE_NO_MATHERIAL");
    if (allow) t.push_back("/ALLOW_NO_SEQUENCE");
    if (!wave.empty()) t.push_back("/WAVE=" + wave);
    if (!lines.empty()) t.push_back("/L:" + lines);
    if (!asphere.empty()) t.push_back("/ASPHERE_TOLERANCE=" + asphere);
    if (!leaveOut.empty()) t.push_back("/LEAVE_OUT=" + leaveOut);
    return t;
  }
};

// The parser keeps references to the fields of o and writes to them during the parse, so o must
// stay in place until then. Run binds the same RunOptions to several subcommands, which works
// because one call chooses only one of them.
void AddRunOptions(CLI::App* cmd, RunOptions& o) {
  cmd->add_flag("--recalc-coefficients", o.recalc, "/RECALC_COEFFICIENTS: fit the model coefficients anew");
  cmd->add_flag("--ignore-no-material", o.ignore, "/IGNORE_NO_MATERIAL: unknown glasses from their nd and vd, else 1.52");
  cmd->add_flag("--allow-no-sequence", o.allow, "/ALLOW_NO_SEQUENCE: read non-sequential designs too");
  cmd->add_option("--wave", o.wave, "/WAVE=LIST: the wavelengths of every design, micrometres (0.48,0.55,0.65)");
  cmd->add_option("--lines", o.lines, "/L:LETTERS: spectral lines C, D, E, F, G in that order");
  cmd->add_option("--asphere-tolerance", o.asphere,
                  "/ASPHERE_TOLERANCE=MM: write each asphere (even, odd, extended, Q-type) and toroid as the conic that "
                  "fits it best when that departs from it by at most MM");
  cmd->add_option("--leave-out", o.leaveOut,
                  "/LEAVE_OUT=TYPE,...: write models without these surfaces, told on each: PARAXIAL (an ideal lens in "
                  "air outside every body), JONESMAT (a Jones matrix on a plane face)");
}

// -g, --mmk and -v as every subcommand that reads catalogs names them.
void AddCatalogOptions(CLI::App* cmd, CatalogOptions& o, bool gcat, bool mmk) {
  // gcat changes nothing but the help text; with either wording the value lands in o.glassDir.
  cmd->add_option("-g,--glass-dir", o.glassDir,
                  gcat ? "folder of the *.agf catalogs, also for GCAT (default: the glass catalog folder of a "
                         "ZEMAX found through the registry or a Wine prefix, else the current folder)"
                       : "folder of the *.agf catalogs (default: the glass catalog folder of a ZEMAX found "
                         "through the registry or a Wine prefix, else the current folder)");
  // Without mmk the option is not registered at all, so the parser refuses --mmk for glass and
  // profile.
  if (mmk) cmd->add_option("--mmk", o.mmk, "model coefficient file (default: beside the executable when its folder may be written, else "
                                      "~/.local/share/zmx2vestra/)");
  cmd->add_flag("-v,--verbose", o.verbose, "tell each catalog's load and where the model coefficients came from");
}

// The nearest of names to word, when it is near enough to be a slip.
std::string Nearest(std::string_view word, const std::vector<std::string>& names) {
  // An empty result tells the caller that there is nothing to suggest.
  std::vector<std::string> near = NearestNames(word, names, 2, 1);
  return near.empty() ? "" : near[0];
}

// The parser gives long names without their dashes; they are put back so that the result can be
// compared with arguments as typed. Short names such as -o are left out, so no suggestion is made
// from them.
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
    "  zmxconv trace -g GlassCat Lens.zmx               focal length and RMS spots of each design\n"
    "  zmxconv glass -g GlassCat N-BK7 0.5876           a glass's record and indices\n"
    "  zmxconv profile -g GlassCat -o lens.png Lens.zmx the side view as the window draws it\n"
    "  zmxconv help convert                             the options of one command\n";

// What the subcommands' options fill.
struct Options {
  RunOptions run;
  // Bound so that the parser accepts extra words after settings. RunSettingsCommand takes them
  // from the raw arguments, not from here.
  std::vector<std::string> tokens;  // settings
  std::string topic;                // help
  GlassOptions glass;
  InfoOptions info;
  TraceOptions trace;
  ConvertOptions convert;
  FitOptions fit;
  ProfileOptions profile;
  UnpackOptions unpack;
};

// What a subcommand's run sees.
struct Context {
  // Nothing here is owned: the members refer to parameters and locals of Run, so a Context must
  // not outlive that call. rawArgs still holds the slash options, which the parser never sees.
  const CLI::App& app;
  const std::vector<std::string>& rawArgs;
  const Options& o;
  std::ostream& out;
  std::ostream& err;
};

// One row of the command table. Plain function pointers are enough because the lambdas capture
// nothing: the parser's results go through Options, and a run gets what it needs through Context.
struct Subcommand {
  const char* name;
  const char* help;
  void (*options)(CLI::App& cmd, Options& o);
  int (*run)(const Context& c);
  // The slash options and the run settings' dash names apply before the
  // run, and the process chains are released after it.
  bool work = true;
};

// Declared ahead to break a circle: the table names RunHelp, RunHelp calls NoCommandText, and that
// needs the names in the table.
std::vector<std::string> CommandNames();

// The "did you mean" part falls away when no command is near. The text ends after its own line,
// and callers add the advice on where to find the commands.
std::string NoCommandText(const std::string& word) {
  std::string near = Nearest(word, CommandNames());
  return "zmxconv: " + Fill(Say("no command '{}'", "нет команды «{}»"), {Printable(word)}) +
         (near.empty() ? "" : Fill(Say("; did you mean '{}'?", "; может быть, «{}»?"), {near})) + "\n";
}

int RunHelp(const Context& c) {
  if (c.o.topic.empty()) {
    // The formatter itself: the app's help would give the chosen
    // subcommand's, help's own.
    c.out << c.app.get_formatter()->make_help(&c.app, "zmxconv", CLI::AppFormatMode::Normal);
    return kExitOk;
  }
  // The empty filter asks for every registered subcommand. Without an argument the call would give
  // only the parsed ones, here help itself.
  for (const CLI::App* sub : c.app.get_subcommands({}))
    if (sub->get_name() == c.o.topic) {
      // The prefix makes the usage line read "zmxconv convert", not the bare name of the
      // subcommand.
      c.out << sub->help("zmxconv");
      return kExitOk;
    }
  c.err << NoCommandText(c.o.topic) << Say("Run 'zmxconv help' for the commands.\n", "Команды: 'zmxconv help'.\n");
  return kExitUsage;
}

// The whole argument list goes through the scan, which ignores what is no
// option, exactly as with a Windows command line.
int RunSettingsCommand(const Context& c) {
  // The command's own name is taken out of a copy; Run has matched it already, so find does not
  // come back with end(). Dash options are still in the list but mean nothing to the scan, hence
  // their slash forms are appended: settings --lines CD is scanned as --lines, CD, /L:CD.
  std::vector<std::string> all(c.rawArgs);
  all.erase(std::find(all.begin(), all.end(), "settings"));
  for (const std::string& t : c.o.run.Tokens()) all.push_back(t);
  // Run skips this step for a row whose work is false, so it is done here, before CmdSettings
  // reads RunSettings.
  ApplySlashOptions(all, c.err);
  return CmdSettings(c.out);
}

// Every subcommand once, in the order of the help: registration, help NAME,
// suggestions and dispatch each go through this table.
const Subcommand kSubcommands[] = {
    {"convert", "convert lens files or folders of them into VESTRA models",
     [](CLI::App& cmd, Options& o) {
       ConvertOptions& co = o.convert;
       AddCatalogOptions(&cmd, co.cat, true, true);
       AddRunOptions(&cmd, o.run);
       cmd.add_option("-o,--output", co.output, "folder for the models (default: beside each lens file)");
       cmd.add_flag("--mkdir", co.mkdir, "make the -o folder, and the folders above it, when missing");
       cmd.add_option("--format", co.format, "lnz (models, the default) or vsg (groups)");
       cmd.add_flag("--no-clobber", co.noClobber, "keep every existing file: such a model is skipped");
       cmd.add_flag("-r,--recursive", co.recursive,
                    "folders with their subfolders; models keep the relative folder under -o");
       cmd.add_flag("-n,--dry-run", co.dryRun, "write nothing: tell what would be written where");
       cmd.add_flag("-q,--quiet", co.quiet, "print nothing but errors (refusals and models not written)");
       cmd.add_flag("--json", co.json, "one JSON object per file, then one of the totals (docs/json.md)");
       cmd.add_flag("--verify", co.verify,
                    "read each model back and trace it against its design: focal lengths, RMS spots, rays moved");
       // Taken as text and read by CmdConvert, which refuses "5um" or a negative value in its own
       // words. Leaving the option out also stays distinct from giving 0.
       cmd.add_option("--max-spot-change", co.maxSpotChange,
                      "refuse (do not write) a model whose RMS spot grows by more than UM micrometres, that loses rays "
                      "its design images, or that cannot be proven (implies --verify)")
           ->type_name("UM");
       cmd.add_option("-j,--jobs", co.jobs, "convert in N processes at once (default: one a processor; 1: in order, in one)")
           ->type_name("N");
       cmd.add_option("INPUT", co.inputs, "lens files (*.zmx, *.zmf, *.zar) or folders; - reads standard input")->required();
     },
     [](const Context& c) { return CmdConvert(c.o.convert, c.out, c.err); }},
    {"unpack", "write the members of a ZEMAX archive, or the lenses of a binary .zmf catalog",
     [](CLI::App& cmd, Options& o) {
       cmd.add_option("-o,--output", o.unpack.output, "the folder to write them into, made when missing")->required();
       cmd.add_flag("--force", o.unpack.force, "replace files of the members' names (else each is kept, and told)");
       cmd.add_option("FILE", o.unpack.file, "a .zar archive or a binary .zmf lens catalog")->required();
     },
     [](const Context& c) { return CmdUnpack(c.o.unpack, c.out, c.err); }},
    {"info", "read lens files and print their systems, bodies and why designs were dropped",
     [](CLI::App& cmd, Options& o) {
       AddCatalogOptions(&cmd, o.info.cat, true, true);
       AddRunOptions(&cmd, o.run);
       cmd.add_flag("--json", o.info.json, "print one JSON object per file");
       cmd.add_option("FILE", o.info.files, "lens files (*.zmx, *.zmf, *.zar); - reads standard input")->required();
     },
     [](const Context& c) { return CmdInfo(c.o.info, c.out, c.err); }},
    {"trace", "trace the designs of lens files: paraxial focal lengths and the RMS spot of each field",
     [](CLI::App& cmd, Options& o) {
       AddCatalogOptions(&cmd, o.trace.cat, true, true);
       AddRunOptions(&cmd, o.run);
       cmd.add_flag("--json", o.trace.json, "print one JSON object per design (docs/json.md)");
       cmd.add_option("LENSFILE", o.trace.files, "lens files (*.zmx, *.zmf, *.zar)")->required();
     },
     [](const Context& c) { return CmdTrace(c.o.trace, c.out, c.err); }},
    {"glass", "look a glass up in the catalogs and print its indices as JSON",
     [](CLI::App& cmd, Options& o) {
       GlassOptions& g = o.glass;
       AddCatalogOptions(&cmd, g.cat, false, false);
       AddRunOptions(&cmd, o.run);
       cmd.add_flag("--list", g.list, "list each catalog file with the number of glasses it gave");
       cmd.add_flag("--all", g.all, "every record of the catalogs, in load order (a table, or JSON with --json)");
       cmd.add_option("--find", g.find, "every record of every catalog that holds this glass name");
       // By default a list option would swallow the words after it. With one value for each use,
       // --catalog A N-BK7 leaves N-BK7 to NAME.
       cmd.add_option("--catalog", g.catalogs, "only this catalog (repeatable): picks among glasses of one name")
           ->allow_extra_args(false);
       cmd.add_flag("--json", g.json, "listings as one JSON object per record");
       cmd.add_flag("--extrapolate", g.extrapolate, "compute indices outside the glass's data too (flagged)");
       // Not marked as required, since --all and --find go without a name. Name and wavelengths
       // land in one list in the order given: N-BK7 0.5876 makes two words.
       cmd.add_option("NAME", g.words, "glass name (not with --all or --find), then wavelengths in micrometres");
     },
     [](const Context& c) { return CmdGlass(c.o.glass, c.out, c.err); }},
    {"profile", "draw a system of a lens file as the window does, into a PNG",
     [](CLI::App& cmd, Options& o) {
       ProfileOptions& po = o.profile;
       AddCatalogOptions(&cmd, po.cat, true, false);
       AddRunOptions(&cmd, o.run);
       cmd.add_option("--system", po.system, "which system of the file, counted from 1 (default 1)");
       cmd.add_option("--size", po.size, "the view in pixels, WIDTHxHEIGHT (default 254x336)");
       cmd.add_option("-o,--output", po.output, "the PNG to write (default: the lens file's name with .png, in the current folder)");
       cmd.add_flag("--json", po.json, "print the drawing list instead, one object per body in list order");
       cmd.add_flag("--rays", po.rays, "draw a fan of the design's traced rays of each field over the bodies");
       cmd.add_option("LENSFILE", po.file, "lens file (*.zmx, *.zmf, *.zar)")->required();
     },
     [](const Context& c) { return CmdProfile(c.o.profile, c.out, c.err); }},
    {"fit", "fit the model-glass coefficients over the catalogs and write the coefficient file",
     [](CLI::App& cmd, Options& o) {
       AddCatalogOptions(&cmd, o.fit.cat, false, true);
       AddRunOptions(&cmd, o.run);
       // A second name for the field that AddCatalogOptions has bound to --mmk, because the
       // coefficient file is this command's output.
       cmd.add_option("-o,--output", o.fit.cat.mmk, "the same as --mmk: the coefficient file to write");
     },
     [](const Context& c) { return CmdFit(c.o.fit, c.out, c.err); }},
    {"settings", "print the run settings that the slash options give, as JSON",
     [](CLI::App& cmd, Options& o) {
       AddRunOptions(&cmd, o.run);
       cmd.add_option("TOKEN", o.tokens, "further command-line tokens");
     },
     RunSettingsCommand, false},
    {"help", "the commands, or the options of one command",
     [](CLI::App& cmd, Options& o) { cmd.add_option("COMMAND", o.topic, "the command whose options to print"); },
     RunHelp, false},
};

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const Subcommand& s : kSubcommands) names.push_back(s.name);
  return names;
}

// An output stream onto a C file that remembers why its first write failed.
class FileOutput : public std::streambuf {
 public:
  // The file is closed by Close, not by a destructor, so whoever makes the buffer must call it.
  // With a null f, writes give 0 and Close closes nothing.
  explicit FileOutput(std::FILE* f) : f_(f) {}
  // Flushes and closes the file; false when a write, the flush or the close failed.
  bool Close() {
    // A second call repeats the first one's verdict without touching the file, as f_ is null by
    // then.
    if (!f_) return error_ == 0;
    // errno is cleared before each C call because Fail reads it; a value left by an earlier call
    // would otherwise be told as the cause.
    errno = 0;
    if (std::fflush(f_) != 0 || std::ferror(f_)) Fail();
    errno = 0;
    // Called even after a failed flush, so that the file is released. It can also fail by itself,
    // when the system reports a write error only on closing.
    if (std::fclose(f_) != 0) Fail();
    f_ = nullptr;
    return error_ == 0;
  }
  // An error_ of -1 marks a failure that set no errno; strerror has no words for it, hence the
  // fixed sentence.
  std::string Cause() const { return error_ > 0 ? std::strerror(error_) : "the output could not be written"; }

 protected:
  int_type overflow(int_type c) override {
    // No put area is ever set, so single characters arrive here one at a time and go on to xsputn,
    // while the C file does the buffering. An eof argument carries no character; not_eof answers
    // it with a value that counts as success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // A count below n turns the ostream bad, and it then drops later output by itself. The run
    // still goes on to its end, and RunToFile tells the failure after Close.
    if (!f_ || n <= 0) return 0;
    errno = 0;
    size_t done = std::fwrite(s, 1, size_t(n), f_);
    if (done != size_t(n)) Fail();
    return std::streamsize(done);
  }
  int sync() override {
    errno = 0;
    if (f_ && std::fflush(f_) != 0) {
      Fail();
      return -1;
    }
    return 0;
  }

 private:
  void Fail() {
    // The first failure is kept, as later ones are often its consequences: a full disk met while
    // writing stays the cause even if fclose then fails with another error.
    if (!failed_) error_ = errno ? errno : -1;
    failed_ = true;
  }
  std::FILE* f_;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace

int RunToFile(const std::vector<std::string>& args, std::FILE* out, std::ostream& err) {
  FileOutput buffer(out);
  int code;
  {
    // The inner block ends the stream before the buffer it points to closes its file.
    std::ostream stream(&buffer);
    code = Run(args, stream, err);
  }
  // Buffered text may reach the file only now, so the run's code counts only once the close has
  // succeeded. A run that returned 0 onto a full disk ends with kExitNothing.
  if (buffer.Close()) return code;
  err << "zmxconv: " << Say("write error on the standard output: ", "ошибка записи в стандартный вывод: ")
      << SystemWords(buffer.Cause()) << "\n";
  return kExitNothing;
}

int CmdSettings(std::ostream& out) {
  Json waves = Json::Array();
  // Only the first WaveCount entries of Waves are in use; with none, the array is printed empty.
  for (int k = 0; k < RunSettings.WaveCount; ++k) waves.Push(RunSettings.Waves[size_t(k)]);
  // A negative AsphereTolerance means that none is set and is printed as null, while 0 is a value
  // of its own.
  Json j = {{"RecalcCoefficients", RunSettings.RecalcCoefficients},
            {"IgnoreNoMaterial", RunSettings.IgnoreNoMaterial},
            {"AllowNoSequence", RunSettings.AllowNoSequence},
            {"AsphereTolerance", RunSettings.AsphereTolerance >= 0 ? Json(RunSettings.AsphereTolerance) : Json()},
            {"Waves", waves}};
  Json leaveOut = Json::Array();
  // LeaveOut is a set of bits, so both names can appear together. They are spelled as /LEAVE_OUT=
  // takes them.
  if (RunSettings.LeaveOut & kLeaveOutParaxial) leaveOut.Push("PARAXIAL");
  if (RunSettings.LeaveOut & kLeaveOutJones) leaveOut.Push("JONESMAT");
  j.Set("LeaveOut", leaveOut);
  out << j.Dump() << "\n";
  return kExitOk;
}

// An argument goes to exactly one list, and both keep the order of in. The disk is asked only
// about arguments that already read as options. The lists are appended to, not cleared.
void SplitSlashOptions(const std::vector<std::string>& in, std::vector<std::string>& options,
                       std::vector<std::string>& rest) {
  // An existing path is an input even where it reads like an option ("/a").
  for (const auto& a : in) (IsSlashOption(a) && !Sys().FileAttributes(a) ? options : rest).push_back(a);
}

// The order matters: message language first, since every text depends on it, then slash options
// split off, parser built from the table, first word checked, parse, settings applied, command
// run. A usage error thus ends the call before any run setting is changed.
int Run(const std::vector<std::string>& rawArgs, std::ostream& out, std::ostream& err) {
  SetMessageLanguage(UserLocaleIsRussian() ? Language::Russian : Language::English);
  // Slash options may stand anywhere; they are scanned as one Windows
  // command line and kept away from the option parser.
  std::vector<std::string> slash, args;
  SplitSlashOptions(rawArgs, slash, args);

  CLI::App app{"zmxconv converts ZEMAX lens files (*.zmx, *.zmf) and archives (*.zar) into VESTRA models\n"
               "(.LNZ, .VSG).\n"
               "Slash options anywhere on the line: /RECALC_COEFFICIENTS, /IGNORE_NO_MATHERIAL,\n"
               "/ALLOW_NO_SEQUENCE, /WAVE=w1,w2,... (micrometres), /L:CDEFG (spectral lines),\n"
               "/ASPHERE_TOLERANCE=MM, /LEAVE_OUT=PARAXIAL,JONESMAT.\n"
               "Glass catalogs: -g DIR, else the GlassCat folder of a ZEMAX found through the\n"
               "registry (on Linux, the Wine prefix's: $WINEPREFIX or ~/.wine), else the\n"
               "current folder.\n"
               "Exit codes: 0 every input converted fully, 1 nothing written, 2 usage error,\n"
               "3 some models written and some inputs, designs or models refused.",
               "zmxconv"};
  app.set_version_flag("--version", std::string("zmxconv ") + ZMX_VERSION);
  // Exactly one. In "help convert" the maximum is reached with help, so convert is read as help's
  // argument and not as a second command.
  app.require_subcommand(1);
  app.footer(kExamples);

  Options o;
  std::vector<CLI::App*> subs;
  // subs is filled in table order, and the dispatch at the end relies on subs[k] belonging to
  // kSubcommands[k].
  for (const Subcommand& s : kSubcommands) {
    subs.push_back(app.add_subcommand(s.name, s.help));
    s.options(*subs.back(), o);
  }

  // Also reached when the line holds nothing but slash options, such as /L:CD, because they have
  // been moved to slash. It must come before args[0] is read.
  if (args.empty()) {
    err << Say("zmxconv: no command given\nRun 'zmxconv help' for the commands and their options.\n",
               "zmxconv: не задана команда\nКоманды и их параметры: 'zmxconv help'.\n");
    return kExitUsage;
  }
  const std::string& first = args[0];
  // The command has to stand first, so "-v convert x.zmx" ends here. The four names let through
  // are left to the parser.
  if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" && first != "--help-all" &&
      first != "--version") {
    err << "zmxconv: " << Fill(Say("unknown option '{}'", "неизвестный параметр «{}»"), {Printable(first)}) << "\n"
        << Say("Run 'zmxconv --help' for the commands and their options.\n",
               "Команды и их параметры: 'zmxconv --help'.\n");
    return kExitUsage;
  }
  const std::vector<std::string> names = CommandNames();
  // Past this check first is a command's name or begins with a dash; the messages after a failed
  // parse use it as the command. An empty argument is refused like an unknown name.
  if (first.empty() || (first[0] != '-' && std::find(names.begin(), names.end(), first) == names.end())) {
    err << NoCommandText(first)
        << Say("Run 'zmxconv --help' for the commands and their options.\n",
               "Команды и их параметры: 'zmxconv --help'.\n");
    return kExitUsage;
  }

  // The parser's vector overload takes its arguments last first, hence the reversed copy: convert
  // -r a.zmx goes in as a.zmx, -r, convert.
  std::vector<std::string> argv;
  argv.reserve(args.size());
  for (auto it = args.rbegin(); it != args.rend(); ++it) argv.push_back(*it);
  try {
    // Help and version requests come back as exceptions derived from ParseError, so their handlers
    // must stand before the one for ParseError.
    app.parse(argv);
  } catch (const CLI::CallForHelp&) {
    // When a subcommand was chosen this gives that subcommand's help, so "convert --help" needs no
    // case of its own.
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
    for (const CLI::App* sub : subs) {
      if (sub->get_name() != first) continue;
      const std::vector<std::string> options = LongOptionsOf(sub);
      for (const std::string& a : args) {
        // Plain words, short options and a bare "--" are passed over.
        if (a.rfind("--", 0) != 0 || a.size() <= 2) continue;
        // Cut at the value: "--fromat=vsg" is looked up as "--fromat". Without '=' find gives npos
        // and the whole word stays.
        std::string word = a.substr(0, a.find('='));
        // The parse may have failed over a value or a missing argument, so names spelled right
        // draw no suggestion.
        if (std::find(options.begin(), options.end(), word) != options.end()) continue;
        std::string near = Nearest(word, options);
        if (!near.empty()) err << "zmxconv: " << Fill(Say("did you mean '{}'?", "может быть, «{}»?"), {near}) << "\n";
      }
    }
    err << Fill(Say("Run 'zmxconv help {}' for the options.\n", "Параметры команды: 'zmxconv help {}'.\n"), {first});
    return kExitUsage;
  }

  // Run can be called repeatedly in one process, as tests do, so the reset comes before this
  // call's settings are applied.
  ResetProcessState();
  const Context c{app, rawArgs, o, out, err};
  for (size_t k = 0; k < subs.size(); ++k) {
    if (!subs[k]->parsed()) continue;
    const Subcommand& s = kSubcommands[k];
    // settings and help leave here: the first scans the options itself, and the second needs none.
    if (!s.work) return s.run(c);
    // Dash names follow the slash options into a single scan: /L:CD convert --wave 0.5 a.zmx is
    // scanned as /L:CD, /WAVE=0.5.
    for (const std::string& t : o.run.Tokens()) slash.push_back(t);
    ApplySlashOptions(slash, err);
    // A destructor does the release, so that it happens after s.run has returned its code and also
    // when s.run throws.
    struct Cleanup {
      ~Cleanup() { FreeProcessChains(); }
    } cleanup;
    return s.run(c);
  }
  // Only a fallback, as the parse throws unless a subcommand was given.
  return kExitUsage;
}

}  // namespace zmx::cli
