#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/cli/Commands.h"
#include "base/FakeServices.h"
#include "base/Format.h"
#include "tests/TestUtil.h"
#include "tests/archives/ArchiveTestUtil.h"
#include "tests/WinePrefix.h"
#include "zmxwrk/archives/LensInput.h"
#include "zmxwrk/materials/CoefFile.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx::cli {
namespace {

// A ZEMAX of the developer's own Wine prefix must not change what the
// commands find without -g, nor the developer's locale the messages' language.
const bool kNoWinePrefix = setenv("WINEPREFIX", "/nonexistent/wine-prefix", 1) == 0;
// The constant exists for the side effect of its initialiser. Objects at namespace scope in one
// source file are initialised from top to bottom before main, so both variables are set before the
// first test runs. LC_ALL outranks LANG and the other LC_ variables, so setting it alone fixes the
// language. Tests that want Russian override it with a ScopedEnv.
const bool kEnglish = setenv("LC_ALL", "C", 1) == 0;

// What one run left behind. RunCli fills it by position as {code, out, err}, and the two strings
// have the same type, so changing their order would still compile and silently swap stdout and
// stderr in the tests.
struct Result {
  int code;
  std::string out, err;
};

// Parses each line as a JSON document of its own. A line that is not JSON, an empty one included,
// makes parse throw and so fails the calling test, which means that a stray message on stdout
// cannot go unnoticed. The newline after the last record gives no extra element, and empty text
// gives an empty vector.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// The arguments begin with the command or an option, without a program name in front. Run is
// called in this process and not in a new one, so environment variables set by a test are seen by
// it, and coefficients it loads are still loaded when it returns.
Result RunCli(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = Run(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(Cli, SettingsPrintsTheScannedOptions) {
  EXPECT_EQ(RunCli({"settings"}).out,
            "{\"RecalcCoefficients\":false,\"IgnoreNoMaterial\":false,\"AllowNoSequence\":false,\"AsphereTolerance\":null,\"Waves\":[],\"LeaveOut\":[]}\n");
  EXPECT_EQ(RunCli({"settings", "/WAVE=0.48,0.55;0.65", "/L=FE"}).out,
            "{\"RecalcCoefficients\":false,\"IgnoreNoMaterial\":false,\"AllowNoSequence\":false,\"AsphereTolerance\":null,\"Waves\":[0.4861327],\"LeaveOut\":[]}\n");
  EXPECT_EQ(RunCli({"settings", "/WAVE 0.55 0.65", "/r"}).out,
            "{\"RecalcCoefficients\":true,\"IgnoreNoMaterial\":false,\"AllowNoSequence\":false,\"AsphereTolerance\":null,\"Waves\":[0.55,0.65],\"LeaveOut\":[]}\n");
  // Slash options may stand before the command too.
  EXPECT_NE(RunCli({"/i", "settings"}).out.find("\"IgnoreNoMaterial\":true"), std::string::npos);
}

TEST(Cli, OptionSpellingsAndDroppedValues) {
  const struct {
    std::vector<std::string> args;
    const char* json;
    const char* warning;  // on stderr, or "" for none
  } cases[] = {
      {{"settings", "/IGNORE_NO_MATERIAL"}, "false,\"IgnoreNoMaterial\":true,\"AllowNoSequence\":false,\"AsphereTolerance\":null,\"Waves\":[]", ""},
      {{"settings", "--ignore-no-material", "--recalc-coefficients", "--allow-no-sequence"},
       "{\"RecalcCoefficients\":true,\"IgnoreNoMaterial\":true,\"AllowNoSequence\":true,", ""},
      {{"settings", "--wave", "0.48,0.55"}, "\"Waves\":[0.48,0.55],", ""},
      {{"settings", "--lines", "CF"}, "\"Waves\":[0.6562725,0.4861327],", ""},
      {{"settings", "/WAVE=0.5,2.5,0.6"}, "\"Waves\":[0.5],",
       "zmxconv: warning: /WAVE=0.5,2.5,0.6: 2.5 is no wavelength between 0.2 and 1.5 micrometres; it and those "
       "after it are ignored\n"},
      {{"settings", "--lines", "FC"}, "\"Waves\":[0.4861327],", "'C' is ignored"},
      {{"settings", "/ASPHERE_TOLERANCE=0.05"}, "\"AsphereTolerance\":0.05,", ""},
      {{"settings", "--asphere-tolerance", "0.1"}, "\"AsphereTolerance\":0.1,", ""},
      {{"settings", "/ASPH:-1"}, "\"AsphereTolerance\":null,", "a length in millimetres from 0 to 1000000;"},
      // Exponent notation, either letter case; the limits and their neighbours.
      {{"settings", "/ASPHERE_TOLERANCE=1e-3"}, "\"AsphereTolerance\":0.001,", ""},
      {{"settings", "/asphere_tolerance=1E-3"}, "\"AsphereTolerance\":0.001,", ""},
      {{"settings", "--asphere-tolerance", "2.5e-2"}, "\"AsphereTolerance\":0.025,", ""},
      {{"settings", "/ASPH=0"}, "\"AsphereTolerance\":0.0,", ""},
      {{"settings", "/ASPH=-0"}, "\"AsphereTolerance\":0.0,", ""},
      {{"settings", "/ASPH=-1e-9"}, "\"AsphereTolerance\":null,", "from 0 to 1000000;"},
      {{"settings", "/ASPH=1000000"}, "\"AsphereTolerance\":1000000.0,", ""},
      {{"settings", "/ASPH=1000000.5"}, "\"AsphereTolerance\":null,", "from 0 to 1000000;"},
      // The surface types a model may be written without, in any letter case, either spelling.
      {{"settings", "/LEAVE_OUT=PARAXIAL,jonesmat"}, "\"LeaveOut\":[\"PARAXIAL\",\"JONESMAT\"]}", ""},
      {{"settings", "/leave:JONESMAT"}, "\"LeaveOut\":[\"JONESMAT\"]}", ""},
      {{"settings", "--leave-out", "paraxial"}, "\"LeaveOut\":[\"PARAXIAL\"]}", ""},
      {{"settings", "/LEAVE_OUT=TOROIDAL,PARAXIAL"}, "\"LeaveOut\":[\"PARAXIAL\"]}",
       "zmxconv: warning: /LEAVE_OUT=TOROIDAL,PARAXIAL: TOROIDAL cannot be left out: only PARAXIAL (an ideal lens "
       "in air) and JONESMAT (a Jones matrix on a plane face) hold no body that a model would miss\n"},
      {{"settings", "/LEAVE_OUT="}, "\"LeaveOut\":[]}", "no surface type named"},
  };
  for (const auto& c : cases) {
    Result r = RunCli(c.args);
    EXPECT_EQ(r.code, 0) << c.args[1];
    EXPECT_NE(r.out.find(c.json), std::string::npos) << c.args[1] << ": " << r.out;
    if (*c.warning) {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.args[1] << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, "") << c.args[1];
    }
  }
  // The dash names reach the conversion too.
  test::TempDir out;
  Result r = RunCli({"info", "--json", "--wave", "0.55", "-g", test::DataPath("glass"), "--mmk",
                     test::FixtureCopy("golden/Builtin.MMK"), test::DataPath("Singlet.zmx")});
  EXPECT_EQ(nlohmann::json::parse(r.out)["systems"][0]["waves"].size(), 1u) << r.out;
}

// Code 2 is for a command line that cannot be understood, whether the unknown option stands before
// or after the command, the command is unknown, or there are no arguments at all. The name of the
// bad option has to appear on stderr.
TEST(Cli, UsageErrorsExitWithTwo) {
  Result r = RunCli({"--bogus"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--bogus"), std::string::npos);
  EXPECT_EQ(RunCli({"settings", "--bogus"}).code, 2);
  EXPECT_EQ(RunCli({}).code, 2);
  EXPECT_EQ(RunCli({"frobnicate"}).code, 2);
}

TEST(Cli, HelpAndVersion) {
  Result v = RunCli({"--version"});
  EXPECT_EQ(v.code, 0);
  // rfind with start position 0 can match at the very beginning only, so this tests for a prefix.
  // A plain find would also accept the name further on in the text. Other tests below use the same
  // form for the first line of a report.
  EXPECT_EQ(v.out.rfind("zmxconv ", 0), 0u);
  Result h = RunCli({"--help"});
  EXPECT_EQ(h.code, 0);
  EXPECT_NE(h.out.find("settings"), std::string::npos);
}


// The small catalog folder used by most conversions here. Its MINI.AGF holds three glasses, N-BK7,
// F2 and SK16, and the totals, fit counts and name suggestions expected below depend on exactly
// these. Adding a glass to the fixture would change many expected texts.
const std::string kGlass = test::DataPath("glass");

// Output that is lost must not count as success. The three runs are a listing, an inspection and a
// dry conversion; -n keeps the last one from writing models, so the report itself is the thing
// that can fail.
TEST(Cli, AReportThatCannotBeWrittenExitsWithOne) {
  test::TempDir dir;
  const std::vector<std::vector<std::string>> runs = {
      {"glass", "--all", "-g", kGlass},
      {"info", "-g", kGlass, "--mmk", test::FixtureCopy("golden/Builtin.MMK"), test::DataPath("Singlet.zmx")},
      {"convert", "-n", "-g", kGlass, "--mmk", test::FixtureCopy("golden/Builtin.MMK"), test::DataPath("Singlet.zmx")},
  };
  for (const auto& args : runs) {
    // A full disk: told with the system's reason, and no success.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_TRUE(full);
    std::ostringstream err;
    // On Linux /dev/full opens normally and refuses the bytes with the error for a full disk. With
    // a buffered stream that error may not show before the buffer is flushed, so RunToFile has to
    // look at the result of the final flush too, not just at the single writes.
    EXPECT_EQ(RunToFile(args, full, err), 1) << args[0];
    EXPECT_NE(err.str().find("zmxconv: write error on the standard output: No space left on device\n"),
              std::string::npos)
        << err.str();
    // A file that takes the report: the command's own code and bytes.
    std::FILE* file = std::fopen((dir / "out").c_str(), "w");
    ASSERT_TRUE(file);
    std::ostringstream err2;
    EXPECT_EQ(RunToFile(args, file, err2), 0) << args[0] << err2.str();
    // The stream is not closed in this test, yet the file is read back at once, so RunToFile must
    // have passed all bytes on to the system when it returns. Comparing with RunCli shows that a
    // file and a string stream receive the same report.
    EXPECT_EQ(test::ReadBytes(dir / "out"), RunCli(args).out) << args[0];
  }
}
// The built-in coefficient sets, so that model glasses match the goldens.
const std::string kBuiltin = test::FixtureCopy("golden/Builtin.MMK");

// Every line in one language: English by default, Russian under a Russian
// locale, the JSON the same bytes in both.
TEST(CliLanguage, OneLanguageALine) {
  test::TempDir empty, out;
  const std::string singlet = test::DataPath("Singlet.zmx");
  const std::vector<std::string> refused = {"convert", "-g", empty.path(), "--mmk", kBuiltin, "-o", out.path(), singlet};
  const std::vector<std::string> written = {"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), singlet};
  const std::vector<std::string> info = {"info", "-g", kGlass, "--mmk", kBuiltin, singlet};
  // English: the code's words in English, one line of totals, nothing Russian.
  for (const auto& args : {refused, written, info}) {
    Result r = RunCli(args);
    for (unsigned char c : r.out + r.err) EXPECT_LT(c, 0x80) << args[0] << ": " << r.out << r.err;
  }
  Result en = RunCli(refused);
  EXPECT_NE(en.err.find("refused: -9 no model body could be assembled\n"), std::string::npos) << en.err;
  EXPECT_EQ(en.out, "model coefficients: read from " + kBuiltin + "\n0 models written; 1 file refused\n");

  test::ScopedEnv russian("LC_ALL", "ru_RU.UTF-8");
  Result ru = RunCli(refused);
  EXPECT_EQ(ru.code, 1);
  EXPECT_EQ(ru.err,
            "zmxconv: Singlet.zmx: отвергнут: -9 Из удалось выделить ни одного модельного тела\n"
            "zmxconv: Singlet.zmx: Дизайн 1 «Singlet»: строка 13: GLAS N-BK7 0 0 1.5168 64.17 (-9 Из удалось "
            "выделить ни одного модельного тела)\n"
            "zmxconv: Singlet.zmx: стекла N-BK7 нет ни в одном из каталогов (их 0), загруженных из «" + empty.path() +
                "/» (стёкол 0); укажите папку его каталога: -g DIR, или преобразуйте с /IGNORE_NO_MATERIAL, чтобы "
                "взять nd и vd из его строки GLAS\n");
  EXPECT_EQ(ru.out, "коэффициенты модели: прочитаны из " + kBuiltin +
                        "\nНичего не преобразовано.\nотвергнуто файлов: 1\n");
  Result ok = RunCli(written);
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(ok.out, "Singlet.zmx: систем 1 -> " + out / "Singlet.LNZ" + "\nкоэффициенты модели: прочитаны из " +
                        kBuiltin + "\nПреобразовано и сохранено 1 моделей оптических систем\n");
  Result text = RunCli(info);
  EXPECT_NE(text.out.find("Singlet.zmx: систем 1\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("     В системе 1 модельных тел : диам: 25.0; длина 5.0\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("     стёкла: N-BK7 (MINI)\n"), std::string::npos) << text.out;
  Result glass = RunCli({"glass", "-g", kGlass, "NBK7"});
  EXPECT_EQ(glass.err, "zmxconv: стекла «NBK7» нет среди стёкол каталогов (их 3) в «" + kGlass +
                           "/»; может быть, N-BK7?\n");
}

// The reasons the core words itself (an even asphere, a value an option
// drops) come in the run's language too, never an English sentence inside
// a Russian line.
TEST(CliLanguage, TheCoresOwnReasonsSpeakTheRunsLanguage) {
  // One command draws out two kinds of reason at once: 2.5 in /WAVE is beyond the longest
  // wavelength taken, and the asphere is refused because no tolerance was given. The second
  // command gives a tolerance of 0.001, which is above the departure of 0.000855 mm, so the note
  // about the fitted conic appears instead.
  test::TempDir empty, out;
  const std::string asphere = test::DataPath("Asphere.zmx");
  const std::vector<std::string> refused = {"convert", "-g", empty.path(), "--mmk", kBuiltin, "-o", out.path(),
                                            "/WAVE=0.55,2.5", asphere};
  const std::vector<std::string> fitted = {"convert", "-g", empty.path(), "--mmk", kBuiltin, "-o", out.path(),
                                           "--asphere-tolerance", "0.001", asphere};
  Result en = RunCli(refused);
  EXPECT_NE(en.err.find("zmxconv: warning: /WAVE=0.55,2.5: 2.5 is no wavelength between 0.2 and 1.5 micrometres"),
            std::string::npos) << en.err;
  EXPECT_NE(en.err.find(": line 8: surface 1: even asphere departs from its base conic by 0.1 mm; the conic that "
                        "fits it best departs by 0.000855 mm: convert with --asphere-tolerance 0.00086"),
            std::string::npos) << en.err;
  EXPECT_NE(RunCli(fitted).err.find("surface 1: even asphere written as the conic that fits it best"),
            std::string::npos);

  test::ScopedEnv russian("LC_ALL", "ru_RU.UTF-8");
  Result ru = RunCli(refused);
  EXPECT_NE(ru.err.find("zmxconv: предупреждение: /WAVE=0.55,2.5: 2.5 - не длина волны от 0.2 до 1.5 мкм; она и "
                        "следующие за ней не учитываются\n"),
            std::string::npos) << ru.err;
  EXPECT_NE(ru.err.find(": строка 8: поверхность 1: чётная асферика отходит от своей базовой коники на 0.1 мм, "
                        "наилучшая коника - на 0.000855 мм: преобразуйте с --asphere-tolerance 0.00086 "
                        "(/ASPHERE_TOLERANCE=0.00086), чтобы записать её (-7 Встретилась"),
            std::string::npos) << ru.err;
  const Result ok = RunCli(fitted);
  EXPECT_NE(ok.err.find("поверхность 1: чётная асферика записана наилучшей коникой (радиус 49.5622 мм, коническая "
                        "постоянная "),
            std::string::npos) << ok.err;
  // The blank after "asphere" is needed. The Russian line quotes the option --asphere-tolerance,
  // where a hyphen follows the word, so the option's name does not match while an English phrase
  // such as "even asphere written" would. The search is case-sensitive too, which lets
  // /ASPHERE_TOLERANCE through.
  for (const char* english : {"surface", "asphere ", "warning", "ignored", "conic "})
    EXPECT_EQ((ru.err + ok.err).find(english), std::string::npos) << english << ": " << ru.err << ok.err;
}

TEST(CliLanguage, TheJsonIsTheSameBytesInEveryLocale) {
  test::TempDir empty, out;
  const std::string singlet = test::DataPath("Singlet.zmx");
  const std::vector<std::vector<std::string>> runs = {
      {"info", "--json", "-g", empty.path(), "--mmk", kBuiltin, singlet, test::DataPath("Mixed.zmx")},
      {"convert", "--json", "-n", "-g", empty.path(), "--mmk", kBuiltin, "-o", out.path(), singlet},
      {"convert", "--json", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), singlet},  // a folder in the way
      {"glass", "--list", "--json", "-g", empty.path()},  // a catalog that is empty
      {"glass", "--all", "--json", "-g", test::DataPath("records"), "0.5"},
      {"glass", "-g", kGlass, "F2"},
  };
  test::fs::create_directory(out / "Singlet.LNZ");
  test::WriteBytes(empty / "EMPTY.AGF", "");
  for (const auto& args : runs) {
    const std::string english = RunCli(args).out;
    test::ScopedEnv russian("LC_ALL", "ru_RU.UTF-8");
    EXPECT_EQ(RunCli(args).out, english) << args[0];
  }
  // Every reader's words in the JSON are English, a writer's reason too,
  // whatever the locale.
  EXPECT_NE(RunCli(runs[0]).out.find("\"codeText\":\"no model body could be assembled\""), std::string::npos);
  EXPECT_NE(RunCli(runs[2]).out.find("\"why\":\"it is a folder\""), std::string::npos) << RunCli(runs[2]).out;
}

TEST(CliGlass, WithoutGTheCatalogsOfAZemaxInAWinePrefix) {
  test::WinePrefixDir wine;
  std::string exe = wine.File('c', "Program Files/ZEMAX/ZEMAX.EXE");
  std::string glass = wine.Folder('c', "Program Files/ZEMAX/Glasscat");
  test::WriteBytes(glass + "/MINI.AGF", test::ReadBytes(test::DataPath("glass/MINI.AGF")));
  wine.System(R"([Software\\Classes\\.zmx] 1
@="Z.Doc"
[Software\\Classes\\Z.Doc\\Shell\\Open\\Command] 1
@="\"C:\\Program Files\\ZEMAX\\ZEMAX.EXE\" \"%1\""
)");
  EXPECT_EQ(RunCli({"glass", "--list"}).out, "MINI.AGF: 3 glasses\ntotal 3 glasses in 1 catalog\n");
  EXPECT_NE(RunCli({"glass", "--help"}).out.find("Wine prefix"), std::string::npos);
  EXPECT_NE(RunCli({"--help"}).out.find("Wine prefix"), std::string::npos);
  test::fs::remove(exe);  // no ZEMAX: the current folder, which holds no catalog
  EXPECT_EQ(RunCli({"glass", "--list"}).out, "total 0 glasses in 0 catalogs\n");
  const std::string told = RunCli({"glass", "--list", "-v"}).err;
  EXPECT_NE(told.find("zmxconv: no ZEMAX found in the Wine prefix '"), std::string::npos) << told;
  EXPECT_NE(told.find("(WINEPREFIX, else ~/.wine): catalogs from the current folder\n"), std::string::npos) << told;
  // The association still names the program that is gone.
  EXPECT_NE(told.find("zmxconv: looked for the program: the program that opens .zmx files (HKEY_CLASSES_ROOT\\.zmx): "
                      "'C:\\Program Files\\ZEMAX\\ZEMAX.EXE' ("),
            std::string::npos)
      << told;
}

// Without ZEMAX, -v says where the program was looked for, in the run's
// language, so that a user who has one sees why it was not taken.
TEST(CliStartUp, WithoutZemaxVerboseTellsWhereItLooked) {
#ifdef _WIN32
  GTEST_SKIP() << "the Wine prefix's registry is read on POSIX only";
#else
  test::TempDir prefix;
  test::ScopedEnv wine("WINEPREFIX", prefix.path().c_str());
  const std::vector<std::string> args = {"info", "-v", "--mmk", kBuiltin, test::DataPath("Singlet.zmx")};
  Result r = RunCli(args);
  EXPECT_NE(r.err.find("zmxconv: no ZEMAX found in the Wine prefix '" + prefix.path() +
                       "' (WINEPREFIX, else ~/.wine): catalogs from the current folder\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("zmxconv: looked for the program: the program that opens .zmx files (HKEY_CLASSES_ROOT\\.zmx): "
                       "none named\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("zmxconv: looked for the program: the usual place: 'C:\\ZEMAX\\ZEMAX.EXE' ('" + prefix.path() +
                       "/dosdevices/c:/ZEMAX/ZEMAX.EXE'): no such file\n"),
            std::string::npos)
      << r.err;
  test::ScopedEnv russian("LC_ALL", "ru_RU.UTF-8");
  EXPECT_NE(RunCli(args).err.find("zmxconv: искал программу: обычное место: 'C:\\ZEMAX\\ZEMAX.EXE'"), std::string::npos);
  // Without -v, nothing of it.
  EXPECT_EQ(RunCli({"info", "--mmk", kBuiltin, test::DataPath("Singlet.zmx")}).err.find("ZEMAX"), std::string::npos);
#endif
}

TEST(CliGlass, WithoutGTheCatalogsOfOpticStudioAndEveryPlaceLookedIn) {
  test::WinePrefixDir wine;
  wine.File('c', "Program Files/Zemax OpticStudio/OpticStudio.exe");
  std::string glass = wine.Folder('c', "users/me/Documents/Zemax/Glasscat");
  test::WriteBytes(glass + "/MINI.AGF", test::ReadBytes(test::DataPath("glass/MINI.AGF")));
  wine.System(R"([Software\\Classes\\.zmx] 1
@="Zemax.Doc"
[Software\\Classes\\Zemax.Doc\\Shell\\Open\\Command] 1
@="\"C:\\Program Files\\Zemax OpticStudio\\OpticStudio.exe\" \"%1\""
)");
  wine.User("[Software\\\\Zemax] 1\n\"ZemaxRoot\"=\"C:\\\\users\\\\me\\\\Documents\\\\Zemax\"\n");
  test::ScopedEnv profile("USERPROFILE", nullptr), user("USER", "other");
  Result r = RunCli({"glass", "--list", "-v"});
  EXPECT_EQ(r.out, "MINI.AGF: 3 glasses\ntotal 3 glasses in 1 catalog\n");
  const std::string program = wine.Path('c', "Program Files/Zemax OpticStudio/GlassCat/");
  EXPECT_NE(r.err.find("zmxconv: looked for catalogs in the program's folder: '" + program + "': no such folder\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("zmxconv: looked for catalogs in ZemaxRoot of HKEY_CURRENT_USER\\Software\\Zemax: '" + glass +
                       "/': 1 catalog\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("zmxconv: looked for catalogs in the user's Documents\\Zemax: '" +
                       wine.Path('c', "users/other/Documents/Zemax/GlassCat/") + "': no such folder\n"),
            std::string::npos)
      << r.err;
}

TEST(CliGlass, LooksUpAndLists) {
  Result r = RunCli({"glass", "-g", kGlass, "n-bk7", "0.5875618"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["name"], "N-BK7");
  EXPECT_EQ(j["catalog"], "MINI");
  EXPECT_EQ(j["formula"], 2);
  EXPECT_EQ(j["coef"].size(), 10u);
  EXPECT_EQ(j["lambdaMin"], 0.3);
  ASSERT_EQ(j["indices"].size(), 1u);
  EXPECT_NEAR(j["indices"][0]["index"].get<double>(), 1.5168, 5e-6);
  EXPECT_EQ(nlohmann::json::parse(RunCli({"glass", "-g", kGlass, "F2"}).out)["indices"].size(), 5u);
  Result unknown = RunCli({"glass", "-g", kGlass, "NOSUCH"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_NE(unknown.err.find("NOSUCH"), std::string::npos);
  EXPECT_EQ(RunCli({"glass", "-g", kGlass, "F2", "red"}).code, 2);
  EXPECT_EQ(RunCli({"glass", "-g", "/no/such/folder", "F2"}).code, 2);
  Result list = RunCli({"glass", "--list", "-g", kGlass});
  EXPECT_EQ(list.out, "MINI.AGF: 3 glasses\ntotal 3 glasses in 1 catalog\n");
  test::TempDir dir;
  test::WriteBytes(dir / "A.agf", test::ReadBytes(test::DataPath("glass/MINI.AGF")));
  test::WriteBytes(dir / "B.agf", "");
  Result failed = RunCli({"glass", "--list", "-g", dir.path()});
  EXPECT_EQ(failed.out, "A.agf: 3 glasses\nB.agf: not loaded: -2 the file is empty\ntotal 3 glasses in 2 catalogs, 1 not loaded\n");
  // One of each: the noun in the singular.
  test::TempDir one;
  test::WriteBytes(one / "C.agf", "NM N-BK7 2 517642 1.5168 64.17 0 1\r\nCD 1.03961212 0.00600069867 0.231792344 "
                                  "0.0200179144 1.01046945 103.560653\r\n");
  EXPECT_EQ(RunCli({"glass", "--list", "-g", one.path()}).out, "C.agf: 1 glass\ntotal 1 glass in 1 catalog\n");
  EXPECT_NE(RunCli({"info", "-v", "-g", one.path(), "--mmk", kBuiltin, test::DataPath("Singlet.zmx")})
                .err.find("zmxconv: catalog C.agf: 1 glass\nzmxconv: 1 glass from 1 catalog in '"),
            std::string::npos);
  auto json = JsonLines(RunCli({"glass", "--list", "--json", "-g", dir.path()}).out);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[1], nlohmann::json::parse(R"({"schema":1,"file":")" + dir / "B.agf" +
                                           R"(","result":-2,"text":"the file is empty"})"));
}

// Two catalogs whose records meet on purpose. IRG101 and DUP occur in both, DUP occurs twice
// within FLUIDS, and two records of FLUIDS hold no data. The tests below use them to show which
// record a name leads to and what becomes of duplicates.
const std::string kRecords = test::DataPath("records");

// The listing keeps duplicates and unusable records, in the order in which they were loaded: seven
// of FLUIDS, then two of IRGLASS. Nothing is sorted or merged, so an index into the lines stands
// for a fixed record.
TEST(CliGlass, EveryRecordInLoadOrderWithTheFieldsOfOneGlass) {
  Result all = RunCli({"glass", "--all", "--json", "-g", kRecords, "0.5"});
  ASSERT_EQ(all.code, 0) << all.err;
  EXPECT_EQ(all.err, "");  // the records without data are no records without a real index
  auto lines = JsonLines(all.out);
  const std::pair<const char*, const char*> order[] = {
      {"FLUIDS", "DIBROMOHEXANE-1,6"}, {"FLUIDS", "DICHLORODECANE-TE-1,10"}, {"FLUIDS", "VACUUM"},
      {"FLUIDS", "IRG101"},            {"FLUIDS", "DUP"},                    {"FLUIDS", "DUP"},
      {"FLUIDS", "IRG102"},            {"IRGLASS", "IRG101"},                {"IRGLASS", "DUP"}};
  ASSERT_EQ(lines.size(), std::size(order));
  for (size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k]["catalog"], order[k].first) << k;
    EXPECT_EQ(lines[k]["name"], order[k].second) << k;
    // Records 3 and 6 are IRG101 and IRG102 of FLUIDS. They are listed all the same, with an entry
    // for the wavelength asked, as the next check shows, so a reader of the JSON has to look at
    // "usable" and cannot rely on the length of the array.
    EXPECT_EQ(lines[k]["usable"], k != 3 && k != 6) << k;  // the all-zero records
    EXPECT_EQ(lines[k]["indices"].size(), 1u);
  }
  // The record glass prints for a name is the listing's record, less "usable".
  auto one = nlohmann::json::parse(RunCli({"glass", "-g", kRecords, "IRG101", "0.5"}).out);
  // Index 7 is IRG101 of IRGLASS. FLUIDS has a record of that name earlier, at index 3, but it
  // holds no data, so the lookup passes over it and takes the first usable one. The record is
  // copied here, so that removing "usable" leaves the list as it was.
  auto listed = lines[7];
  listed.erase("usable");
  EXPECT_EQ(one, listed);
  // Without wavelengths, the five spectral lines.
  EXPECT_EQ(JsonLines(RunCli({"glass", "--all", "--json", "-g", kRecords}).out)[0]["indices"].size(), 5u);
}

// The filter takes the catalog's name in either letter case, with or without .AGF. It also limits
// the lookup: IRG102 of FLUIDS exists but has no data, and that is reported as such and not as an
// unknown name. A search with --find that matches nothing ends with 1, as a failed lookup does.
TEST(CliGlass, CatalogFilterFindAndUnusableRecords) {
  auto dups = JsonLines(RunCli({"glass", "--find", "dup", "--json", "-g", kRecords, "0.5"}).out);
  ASSERT_EQ(dups.size(), 3u);  // both records of FLUIDS, then IRGLASS's
  EXPECT_EQ(dups[0]["indices"][0]["index"], 1.5);
  EXPECT_EQ(dups[1]["indices"][0]["index"], 1.6);
  EXPECT_EQ(dups[2]["catalog"], "IRGLASS");
  auto picked = nlohmann::json::parse(RunCli({"glass", "--catalog", "irglass", "-g", kRecords, "DUP", "0.5"}).out);
  EXPECT_EQ(picked["indices"][0]["index"], 2.0);
  auto only = JsonLines(RunCli({"glass", "--all", "--json", "--catalog", "IRGLASS.AGF", "-g", kRecords}).out);
  EXPECT_EQ(only.size(), 2u);
  Result noData = RunCli({"glass", "--catalog", "FLUIDS", "-g", kRecords, "IRG102"});
  EXPECT_EQ(noData.code, 1);
  EXPECT_NE(noData.err.find("no dispersion data"), std::string::npos) << noData.err;
  Result noCatalog = RunCli({"glass", "--catalog", "NOPE", "-g", kRecords, "DUP"});
  EXPECT_EQ(noCatalog.code, 1);
  EXPECT_NE(noCatalog.err.find("'NOPE'"), std::string::npos);
  EXPECT_EQ(RunCli({"glass", "--find", "NOSUCH", "-g", kRecords}).code, 1);
}

// A single wavelength beyond the glass's range is a usage error with nothing on stdout, so a
// script cannot take an extrapolated index for a measured one. With --extrapolate the index is
// given and marked.
TEST(CliGlass, WavelengthsOutsideTheDataAreErrorsUnlessExtrapolated) {
  // N-BK7 of MINI.AGF has data from 0.3 to 2.5 micrometres.
  Result nm = RunCli({"glass", "-g", kGlass, "N-BK7", "587.6"});
  EXPECT_EQ(nm.code, 2);
  EXPECT_EQ(nm.out, "");
  EXPECT_NE(nm.err.find("587.6 is outside the data of N-BK7 (MINI), 0.3000 to 2.5000 micrometres; wavelengths are in "
                        "micrometres (587.6 nm is 0.5876000)"),
            std::string::npos)
      << nm.err;
  Result uv = RunCli({"glass", "-g", kGlass, "N-BK7", "0.25"});
  EXPECT_EQ(uv.code, 2);
  // The hint about nanometres depends on the number. 587.6 divided by 1000 is 0.5876, which lies
  // within the glass's data, so the hint helps. 0.25 would become 0.00025, and the message must
  // not suggest that.
  EXPECT_EQ(uv.err.find("nm is"), std::string::npos);
  Result ex = RunCli({"glass", "--extrapolate", "-g", kGlass, "N-BK7", "0.25", "0.5"});
  ASSERT_EQ(ex.code, 0) << ex.err;
  auto j = nlohmann::json::parse(ex.out)["indices"];
  // The mark belongs to a single wavelength, not to the whole answer. 0.25 lies below the lower
  // limit of 0.3 and carries it; 0.5 lies within the data, and there the field is absent
  // altogether and not merely false.
  EXPECT_EQ(j[0]["extrapolated"], true);
  EXPECT_FALSE(j[1].contains("extrapolated"));
  EXPECT_GT(j[0]["index"].get<double>(), j[1]["index"].get<double>());  // normal dispersion carries on
}

// All cases run with --extrapolate, so the glass's own range of 0.3 to 2.5 plays no part and the
// outer limits show. In the last term of n^2 the factor is l^2 / (l^2 - 103.560653): at 10 it is
// 100 / -3.56, about -28, which makes n^2 negative, and at 10.5 it is 110.25 / 6.69, about +16,
// which makes it positive again.
TEST(CliGlass, WavelengthsAboveZeroAndIndicesThatAreReal) {
  // At or below 0 no wavelength; 0.18 to 100.1 micrometres is where the
  // formulas are evaluated; N-BK7's n^2 is negative just below its pole at
  // sqrt(103.560653) = 10.18 micrometres, so 10 has no real index.
  const struct {
    const char* word;
    int code;
    // True where the index has to be a number, false where it has to be null. For the cases that
    // end with code 2 it is not looked at, since these print no JSON.
    bool real;
    const char* warning;
  } cases[] = {
      {"-1", 2, false, "-1 is no wavelength: wavelengths are micrometres above 0\n"},
      {"0", 2, false, "0 is no wavelength"},
      {"-0", 2, false, "-0 is no wavelength"},
      {"0.1799", 0, false, "no index of N-BK7 (MINI) at 0.1799 micrometres: the formulas are evaluated from 0.18 to 100.1"},
      {"0.18", 0, true, ""},
      {"100.1", 0, true, ""},
      {"100.2", 0, false, "no index of N-BK7 (MINI) at 100.2 micrometres"},
      {"10", 0, false, "N-BK7 (MINI) has no real index at 10.0 micrometres: its formula gives none there; its index is null\n"},
      {"10.5", 0, true, ""},
  };
  for (const auto& c : cases) {
    Result r = RunCli({"glass", "--extrapolate", "-g", kGlass, "N-BK7", c.word});
    EXPECT_EQ(r.code, c.code) << c.word << ": " << r.err;
    if (*c.warning) {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.word << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, "") << c.word;
    }
    // A refused wavelength leaves nothing on stdout, and parsing empty text would throw. The rest
    // of the loop is therefore for the runs that end with 0, a group that includes those whose
    // index is null.
    if (c.code != 0) continue;
    auto index = nlohmann::json::parse(r.out)["indices"][0]["index"];
    EXPECT_EQ(index.is_null(), !c.real) << c.word << ": " << index;
    if (c.real) {
      EXPECT_GT(index.get<double>(), 1.0) << c.word;
    }
  }
  // Listings refuse such wavelengths too, and give null where a usable
  // record has no real index (n^2 = -1 everywhere), told once.
  EXPECT_EQ(RunCli({"glass", "--all", "-g", kGlass, "0.5", "0"}).code, 2);
  test::TempDir dir;
  // Two glasses of formula 1 with nothing but the constant term, so n^2 is the first number after
  // CD at every wavelength. NEG has -1 and no real root; ONE has 2.25 and the index 1.5. Their LD
  // lines give the range that the table prints.
  test::WriteBytes(dir / "NEG.AGF", "NM NEG 1 0 1.5 0\r\nCD -1\r\nLD 0.3 2.5\r\nNM ONE 1 0 1.5 0\r\nCD 2.25\r\nLD 0.3 2.5\r\n");
  Result all = RunCli({"glass", "--all", "--json", "-g", dir.path(), "0.5"});
  ASSERT_EQ(all.code, 0) << all.err;
  auto lines = JsonLines(all.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0]["indices"][0]["index"].is_null());
  EXPECT_EQ(lines[1]["indices"][0]["index"], 1.5);
  EXPECT_EQ(all.err, "zmxconv: warning: 1 record has no real index at some wavelength asked; its index is null\n");
  // NEG is marked usable although its nd is only a dash: "usable" speaks of the record having
  // data, not of a real index. ONE has an nd but no vd, since its index is the same at all
  // wavelengths and the difference that vd is divided by would be zero.
  EXPECT_EQ(RunCli({"glass", "--all", "-g", dir.path()}).out,
            "catalog  name  formula  nd        vd  range          usable\n"
            "NEG      NEG   1        -         -   0.3000-2.5000  yes\n"
            "NEG      ONE   1        1.500000  -   0.3000-2.5000  yes\n");
}

// One slip is enough for a suggestion even in a name of two letters, as F3 shows, while two slips
// need six letters. Exchanging neighbouring letters has to count as one slip: SK61 has four
// letters and still leads to SK16, which two separate changes would not allow.
TEST(CliGlass, NamesNoRecordHasGetTheNearest) {
  const struct {
    std::vector<std::string> args;
    std::string err;  // "" for a lookup that succeeds
  } cases[] = {
      {{"glass", "-g", kGlass, "NBK7"},
       "no glass named 'NBK7' in the 3 glasses of the catalogs in '" + kGlass + "/'; did you mean N-BK7?\n"},
      {{"glass", "-g", kGlass, "n-bk7"}, ""},  // letter case is no slip
      {{"glass", "-g", kGlass, "nbk7"}, "; did you mean N-BK7?\n"},
      {{"glass", "-g", kGlass, "NBK"}, "in '" + kGlass + "/'\n"},  // two slips in three letters: no guess
      {{"glass", "-g", kGlass, "NBK7X"}, "in '" + kGlass + "/'\n"},  // two in five: none
      {{"glass", "-g", kGlass, "N_BK7X"}, "; did you mean N-BK7?\n"},  // two in six: a slip
      {{"glass", "-g", kGlass, "SK61"}, "; did you mean SK16?\n"},
      {{"glass", "-g", kGlass, "SF16"}, "; did you mean SK16?\n"},
      {{"glass", "--find", "F3", "-g", kGlass}, "; did you mean F2?\n"},
      {{"glass", "--catalog", "MINJ", "-g", kGlass, "F2"}, "; did you mean MINI? ("},
      {{"glass", "--catalog", "mini.agf", "-g", kGlass, "F2"}, ""},
  };
  for (const auto& c : cases) {
    Result r = RunCli(c.args);
    if (c.err.empty()) {
      EXPECT_EQ(r.code, 0) << c.args.back() << ": " << r.err;
      continue;
    }
    EXPECT_EQ(r.code, 1) << c.args.back();
    // The text is searched for as a part of stderr, but the cases without a suggestion end in a
    // newline right after the folder. That newline is what proves that no "did you mean" follows,
    // so it must stay in the expected string.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// The columns are compared blank for blank, since the widths follow the longest entry: the same
// table is wider under "catalog" than under "name". For the first glass n^2 is 2.74, whose root is
// 1.655295, and for the second it is 4.
TEST(CliGlass, TableForPeople) {
  Result r = RunCli({"glass", "--all", "--catalog", "IRGLASS", "-g", kRecords});
  ASSERT_EQ(r.code, 0) << r.err;
  // nd = sqrt(2.74) and sqrt(4); vd has no meaning without dispersion.
  EXPECT_EQ(r.out,
            "catalog  name    formula  nd        vd  range          usable\n"
            "IRGLASS  IRG101  1        1.655295  -   0.3000-5.0000  yes\n"
            "IRGLASS  DUP     1        2.000000  -   0.3500-0.7500  yes\n");
  // Wavelengths asked are columns: '*' beyond the glass's data, '-' for a
  // record without data.
  EXPECT_EQ(RunCli({"glass", "--all", "--catalog", "IRGLASS", "-g", kRecords, "0.5", "0.75", "0.76"}).out,
            "catalog  name    formula  nd        vd  range          usable  n(0.5)    n(0.75)   n(0.76)\n"
            "IRGLASS  IRG101  1        1.655295  -   0.3000-5.0000  yes     1.655295  1.655295  1.655295\n"
            "IRGLASS  DUP     1        2.000000  -   0.3500-0.7500  yes     2.000000  2.000000  2.000000*\n");
  // A record without data gets a dash in the wavelength column. The six blanks after "no" fill the
  // eight places which the heading "usable" and its two blanks take up.
  EXPECT_NE(RunCli({"glass", "--find", "IRG101", "-g", kRecords, "0.5"}).out.find("no      -\n"), std::string::npos);
  Result fluids = RunCli({"glass", "--find", "IRG101", "-g", kRecords});
  EXPECT_NE(fluids.out.find("FLUIDS   IRG101  1        -         -   0.3000-5.0000  no\n"), std::string::npos)
      << fluids.out;
}

TEST(CliInfo, WorkedSingletAsJson) {
  Result r = RunCli({"info", "--json", "-g", kGlass, "--mmk", kBuiltin, test::DataPath("Singlet.zmx")});
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["schema"], 1);
  EXPECT_EQ(j["file"], test::DataPath("Singlet.zmx"));  // the full path of the input
  EXPECT_EQ(j["resultText"], "");
  EXPECT_EQ(j["result"], 1);
  EXPECT_TRUE(j["dropped"].empty());
  auto& s = j["systems"][0];
  EXPECT_EQ(s["name"], "Singlet");
  EXPECT_EQ(s["waves"][0], (nlohmann::json{{"name", "Red"}, {"value", 0.6562725}}));
  EXPECT_EQ(s["surfaces"].size(), 4u);
  EXPECT_EQ(s["surfaces"][3]["z"], 50.0);
  auto& b = s["bodies"][0];
  EXPECT_EQ(b["thickness"], 5.0);
  EXPECT_EQ(b["curv2"], -0.02);
  EXPECT_EQ(b["material"], "N-BK7");
  EXPECT_EQ(b["catalog"], "MINI");
  EXPECT_EQ(b["kind"], 0);
  EXPECT_EQ(b["indices"].size(), 3u);
  EXPECT_EQ(s["extents"]["count"], 1);
  EXPECT_EQ(s["extents"]["rmax"], 12.5);

  Result text = RunCli({"info", "-g", kGlass, "--mmk", kBuiltin, test::DataPath("Singlet.zmx")});
  EXPECT_NE(text.out.find("     1 model body: diameter 25.0; length 5.0\n"), std::string::npos) << text.out;
  // Without the catalog: the reason names the glass line; model glasses are "".
  Result missing = RunCli({"info", "--json", "--mmk", kBuiltin, test::DataPath("Singlet.zmx"), test::DataPath("Mixed.zmx")});
  EXPECT_EQ(missing.code, 0);
  std::istringstream lines(missing.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  auto dropped = nlohmann::json::parse(first)["dropped"];
  EXPECT_EQ(dropped, nlohmann::json::parse(
                         R"([{"code":-9,"codeText":"no model body could be assembled","line":13,
                              "text":"GLAS N-BK7 0 0 1.5168 64.17","design":1,"name":"Singlet",
                              "blockers":[{"code":-9,"codeText":"no model body could be assembled",
                                           "line":13,"text":"GLAS N-BK7 0 0 1.5168 64.17"}]}])"));
  auto mixed = nlohmann::json::parse(second)["systems"][0]["bodies"];
  EXPECT_EQ(mixed[0]["catalog"], "");
  EXPECT_TRUE(mixed[1]["material"].is_null());
}

// The models are compared byte by byte with the golden files, which makes number formats and line
// ends part of the test. The coefficients are fixed by kBuiltin because they enter the indices of
// model glasses; a set fitted over kGlass would give other numbers for Mixed.zmx.
TEST(CliConvert, WritesModelsAndReports) {
  test::TempDir out;
  Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), test::DataPath("Singlet.zmx"),
                     test::DataPath("Mixed.zmx")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadBytes(out / "Singlet.LNZ"), test::ReadBytes(test::DataPath("golden/Singlet.LNZ")));
  EXPECT_EQ(test::ReadBytes(out / "Mixed.LNZ"), test::ReadBytes(test::DataPath("golden/Mixed.LNZ")));
  EXPECT_NE(r.out.find("Singlet.zmx: 1 system -> " + (out / "Singlet.LNZ")), std::string::npos);
  EXPECT_NE(r.out.find("\n2 models written; 0 files refused\n"), std::string::npos) << r.out;

  Result vsg = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), "--format", "vsg", test::DataPath("Singlet.zmx")});
  EXPECT_EQ(vsg.code, 0);
  EXPECT_EQ(test::ReadBytes(out / "Singlet.VSG"), test::ReadBytes(test::DataPath("golden/Singlet.VSG")));
}

// Without -o the models go beside their lens files. Extensions match in either letter case, and
// notes.txt is passed over. The .zmf is two lens texts one after the other, so it yields two
// models, each with its number and design name after the file's name, while a file of one design
// keeps the plain name.
TEST(CliConvert, FoldersBesideTheInputAndNothingConverted) {
  test::TempDir in;
  test::WriteBytes(in / "A.ZMX", test::ReadBytes(test::DataPath("Singlet.zmx")));
  test::WriteBytes(in / "b.zmf", test::ReadBytes(test::DataPath("Singlet.zmx")) + test::ReadBytes(test::DataPath("Mixed.zmx")));
  test::WriteBytes(in / "notes.txt", "x");
  Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, in.path()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(test::fs::exists(in / "A.LNZ"));
  EXPECT_TRUE(test::fs::exists(in / "b~1~Singlet.LNZ"));
  EXPECT_TRUE(test::fs::exists(in / "b~2~Mixed.LNZ"));
  EXPECT_LT(r.out.find("A.ZMX"), r.out.find("b.zmf"));

  // The catalog folder lacks N-BK7: nothing is converted, exit 1, reasons
  // on stderr, the counts on stdout.
  test::TempDir empty;
  Result none = RunCli({"convert", "-g", empty.path(), "--mmk", kBuiltin, "-o", empty.path(), test::DataPath("Singlet.zmx")});
  EXPECT_EQ(none.code, 1);
  // Three messages for one cause, each at its own level: the file and its code, the design with
  // the line of the lens file that stopped it, and the missing glass with the ways out. The order
  // and the whole of stderr are fixed here.
  EXPECT_EQ(none.err,
            "zmxconv: Singlet.zmx: refused: -9 no model body could be assembled\n"
            "zmxconv: Singlet.zmx: design 1 'Singlet': line 13: GLAS N-BK7 0 0 1.5168 64.17 (-9 no model body "
            "could be assembled)\n"
            "zmxconv: Singlet.zmx: glass N-BK7 is in none of the 0 catalogs loaded from '" + empty.path() +
                "/' (0 glasses); give the folder of its catalog with -g DIR, or convert with /IGNORE_NO_MATERIAL to "
                "use the nd and vd of its GLAS line\n");
  EXPECT_EQ(none.out, "model coefficients: read from " + kBuiltin +
                          "\n0 models written; 1 file refused\n");
}

// A design's model is numbered by the design's place in the file, whatever
// became of the others: a failed write beside a working one, and a re-run
// that keeps what is there.
TEST(CliConvert, ADesignKeepsItsNumberWhateverBecameOfTheOthers) {
  test::TempDir out;
  std::string zmf = out / "b.zmf";
  // Three designs, the second of an even asphere, which the reader drops:
  // the third is the second kept.
  test::WriteBytes(zmf, test::ReadBytes(test::DataPath("Singlet.zmx")) +
                            "VERS 1\r\nNAME Aspheric condenser\r\nSURF 0\r\nSURF 1\r\nTYPE USERSURF\r\n" +
                            test::ReadBytes(test::DataPath("Mixed.zmx")));
  test::fs::create_directory(out / "b~1~Singlet.LNZ");  // the first target is a folder
  test::WriteBytes(out / "b~2~Mixed.LNZ", "the second design's old model");
  Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, zmf});
  EXPECT_EQ(r.code, 3);  // some written, some not
  EXPECT_NE(test::ReadBytes(out / "b~2~Mixed.LNZ").find("(\"Zmx_b~2~Mixed_N1_"), std::string::npos);
  EXPECT_FALSE(test::fs::exists(out / "b~1~Mixed.LNZ"));
  EXPECT_NE(r.err.find("not written: " + (out / "b~1~Singlet.LNZ")), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("1 model written; 0 files refused; 1 design dropped; 1 model not written\n"), std::string::npos)
      << r.out;

  // Twice with --no-clobber: the second run finds every model there, writes
  // nothing and has nothing to do.
  test::fs::remove(out / "b~1~Singlet.LNZ");
  Result first = RunCli({"convert", "--no-clobber", "-g", kGlass, "--mmk", kBuiltin, zmf});
  EXPECT_EQ(first.code, 3) << first.err;  // the dropped design
  EXPECT_NE(first.out.find("1 model written; 0 files refused; 1 design dropped; 1 existing file kept\n"),
            std::string::npos)
      << first.out;
  std::string plain = out / "c.zmf";
  test::WriteBytes(plain, test::ReadBytes(test::DataPath("Singlet.zmx")) + test::ReadBytes(test::DataPath("Mixed.zmx")));
  ASSERT_EQ(RunCli({"convert", "--no-clobber", "-g", kGlass, "--mmk", kBuiltin, plain}).code, 0);
  Result again = RunCli({"convert", "--no-clobber", "-g", kGlass, "--mmk", kBuiltin, plain});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("\nnothing to do: 2 models already there\n"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("models written"), std::string::npos) << again.out;
  EXPECT_EQ(std::distance(test::fs::directory_iterator(out.path()), test::fs::directory_iterator()), 6);
}

// Lens files whose names fill the file system's 255 bytes still give every
// model, each under a name of its own.
TEST(CliConvert, LongLensFileNamesAreCutToFit) {
  test::TempDir in, out;
  const std::string two = test::ReadBytes(test::DataPath("Singlet.zmx")) + test::ReadBytes(test::DataPath("Mixed.zmx"));
  test::WriteBytes(in / (std::string(250, 'a') + ".zmf"), two);
  test::WriteBytes(in / (std::string(251, 'b') + ".zmf"), two);
  test::WriteBytes(in / std::string(255, 'c'), test::ReadBytes(test::DataPath("Singlet.zmx")));  // no extension
  Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in / (std::string(250, 'a') + ".zmf"),
                     in / (std::string(251, 'b') + ".zmf"), in / std::string(255, 'c')});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("5 models written; 0 files refused\n"), std::string::npos) << r.out;
  for (const std::string& name : {std::string(249, 'a') + "~1.LNZ", std::string(249, 'a') + "~2.LNZ",
                                  std::string(249, 'b') + "~1.LNZ", std::string(249, 'b') + "~2.LNZ",
                                  std::string(251, 'c') + ".LNZ"})
    EXPECT_TRUE(test::fs::is_regular_file(out / name)) << name.size();
}

TEST(CliStartUp, VerboseTellsCatalogsAndTheCoefficientDecision) {
  test::TempDir dir;
  test::WriteBytes(dir / "EMPTY.agf", "");
  test::WriteBytes(dir / "MINI.AGF", test::ReadBytes(test::DataPath("glass/MINI.AGF")));
  const std::string singlet = test::DataPath("Singlet.zmx");
  Result read = RunCli({"info", "-v", "-g", dir.path(), "--mmk", kBuiltin, singlet});
  EXPECT_NE(read.err.find("catalog EMPTY.agf: not loaded: -2 the file is empty\n"), std::string::npos) << read.err;
  EXPECT_NE(read.err.find("catalog MINI.AGF: 3 glasses\n"), std::string::npos) << read.err;
  EXPECT_NE(read.err.find("model coefficients: read from '" + kBuiltin + "'"), std::string::npos) << read.err;
  // An inspection fits but never writes the coefficient file; a conversion writes it.
  Result inspected = RunCli({"info", "-v", "--json", "-g", dir.path(), "--mmk", dir / "new.MMK", singlet});
  EXPECT_NE(inspected.err.find("fitted over 3 glasses, not written"), std::string::npos) << inspected.err;
  EXPECT_FALSE(test::fs::exists(dir / "new.MMK"));
  EXPECT_EQ(nlohmann::json::parse(inspected.out)["coefficients"], "fitted now over 3 glasses");
  test::TempDir out;
  Result fitted = RunCli({"convert", "-v", "-g", dir.path(), "--mmk", dir / "new.MMK", "-o", out.path(), singlet});
  // A first run makes the file, and says so: it refuses nothing.
  EXPECT_NE(fitted.err.find("fitted over 3 glasses and written to '" + dir / "new.MMK" + "', a new file"),
            std::string::npos)
      << fitted.err;
  EXPECT_EQ(fitted.err.find("refused"), std::string::npos) << fitted.err;
  EXPECT_NE(fitted.out.find("model coefficients: fitted now over 3 glasses, written to the new file " + dir / "new.MMK" +
                            "\n"),
            std::string::npos)
      << fitted.out;
  EXPECT_TRUE(test::fs::exists(dir / "new.MMK"));
  // One that is there but damaged is refused, fitted again and replaced: no new file.
  test::WriteBytes(dir / "new.MMK", "Model: Inversion Range 4\r\n");
  Result again = RunCli({"convert", "-v", "-g", dir.path(), "--mmk", dir / "new.MMK", "-o", out.path(), singlet});
  EXPECT_NE(again.err.find("the coefficient file '" + dir / "new.MMK" + "' is refused: "), std::string::npos) << again.err;
  EXPECT_NE(again.out.find("model coefficients: fitted now over 3 glasses, written to " + dir / "new.MMK" + "\n"),
            std::string::npos)
      << again.out;
  // A coefficient file that cannot be written is told without -v too.
  Result failed = RunCli({"convert", "-g", dir.path(), "--mmk", dir.path(), "-o", out.path(), singlet});
  EXPECT_NE(failed.err.find("could not be written"), std::string::npos) << failed.err;
  EXPECT_EQ(RunCli({"info", "-g", dir.path(), "--mmk", kBuiltin, singlet}).err, "");
}

// Reports are read line by line, so a newline in a name is printed as a backslash and the letter
// n. The file on the disk keeps its real name, which the last check looks for with a true newline.
TEST(CliConvert, ANewlineInAFileNameCannotSplitTheReport) {
  test::TempDir in, out;
  const std::string odd = in / "two\nlines.zmx";
  test::WriteBytes(odd, test::ReadBytes(test::DataPath("Singlet.zmx")));
  Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), odd});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("two\\nlines.zmx: 1 system -> " + out.path() + "/two\\nlines.LNZ\n", 0), 0u) << r.out;
  EXPECT_TRUE(test::fs::exists(out / "two\nlines.LNZ"));
}

TEST(CliConvert, StaleTemporariesAreRemovedAndWriteFailuresSayWhy) {
  test::TempDir out;
  const std::string stale = out / ".zmxtmp-1073741823-0";
  test::WriteBytes(stale, "left by a killed run");
  test::fs::last_write_time(stale, test::fs::file_time_type::clock::now() - std::chrono::minutes(5));
  // A folder where the model should go: written nowhere, and said why.
  test::fs::create_directory(out / "Singlet.LNZ");
  Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), test::DataPath("Singlet.zmx")});
  EXPECT_FALSE(test::fs::exists(stale));
  EXPECT_NE(r.err.find("not written: " + out.path() + "/Singlet.LNZ (it is a folder)"), std::string::npos) << r.err;
}

// Puts four bytes together, the highest first. Each byte has to pass through uint8_t, because a
// plain char may be signed and a value above 0x7F would then spread its sign over the higher bits.
// For a width of 300 the bytes are 0, 0, 1 and 0x2C, and 256 + 44 gives 300. The caller makes sure
// that at + 3 lies within the text.
uint32_t BigEndian32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint8_t(b[at + 3]);
}

TEST(CliProfile, DrawsAPngOfTheViewAlone) {
  test::TempDir dir;
  const std::string glass = test::SamplesPath("glass");
  Result r = RunCli({"profile", "-g", glass, "-o", dir / "t.png", "--size", "300x200", test::SamplesPath("CookeTriplet.zmx")});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string png = test::ReadBytes(dir / "t.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(BigEndian32(png, 16), 300u);  // IHDR width and height
  EXPECT_EQ(BigEndian32(png, 20), 200u);
  // Without -o the picture goes into the current folder, never beside the
  // lens file; the default view is 254 x 336.
  test::fs::create_directories(dir / "lenses");
  test::fs::create_directories(dir / "here");
  test::WriteBytes(dir / "lenses/Singlet.zmx", test::ReadBytes(test::SamplesPath("Singlet.zmx")));
  const auto cwd = test::fs::current_path();
  test::fs::current_path(dir / "here");
  const Result here = RunCli({"profile", "-g", glass, dir / "lenses/Singlet.zmx"});
  test::fs::current_path(cwd);
  ASSERT_EQ(here.code, 0) << here.err;
  EXPECT_EQ(here.out, "Singlet.png\n");
  EXPECT_FALSE(test::fs::exists(dir / "lenses/Singlet.png"));
  png = test::ReadBytes(dir / "here/Singlet.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(BigEndian32(png, 16), 254u);
  EXPECT_EQ(BigEndian32(png, 20), 336u);
}

// The pieces are listed from the last lens to the first, which the larger left edge of the first
// line confirms. A system number beyond the file's systems and a lens file that is not there end
// with 1, while a --size without a height or with a width of 0 is a usage error and ends with 2.
TEST(CliProfile, DrawingListAsJsonAndRefusals) {
  const std::string glass = test::SamplesPath("glass");
  Result j = RunCli({"profile", "--json", "-g", glass, test::SamplesPath("CookeTriplet.zmx")});
  ASSERT_EQ(j.code, 0) << j.err;
  auto lines = JsonLines(j.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 14u);  // schema, file, system and the eleven fields of the record
  EXPECT_EQ(lines[0]["FFill"], 1);  // the last lens first: fills 1, 2, 1 in chain order
  EXPECT_EQ(lines[1]["FFill"], 2);
  EXPECT_GT(lines[0]["FLeftX"].get<int>(), lines[2]["FLeftX"].get<int>());
  Result beyond = RunCli({"profile", "--system", "2", "-g", glass, test::SamplesPath("Singlet.zmx")});
  EXPECT_EQ(beyond.code, 1);
  EXPECT_NE(beyond.err.find("holds 1 system;"), std::string::npos) << beyond.err;
  Result missing = RunCli({"profile", "-g", glass, "no-such-lens.zmx"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("no system to draw"), std::string::npos) << missing.err;
  EXPECT_EQ(RunCli({"profile", "--size", "300", "-g", glass, test::SamplesPath("Singlet.zmx")}).code, 2);
  EXPECT_EQ(RunCli({"profile", "--size", "0x10", "-g", glass, test::SamplesPath("Singlet.zmx")}).code, 2);
}

// Names are given out within a run, so a later model can never overwrite one written moments
// before. The first Lens gets the plain name; the next two, the repeated file among them, get ~1~
// and ~2~ with the design's name. The count of three files shows that none was lost.
TEST(CliConvert, OutputsOfOneRunNeverReplaceEachOther) {
  test::TempDir a, b, out;
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  test::WriteBytes(a / "Lens.zmx", singlet);
  test::WriteBytes(b / "Lens.zmx", singlet);
  // Two files of one name, and the same file twice: three models, three files.
  Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), a / "Lens.zmx", b / "Lens.zmx",
                     a / "Lens.zmx"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(test::fs::exists(out / "Lens.LNZ"));
  EXPECT_TRUE(test::fs::exists(out / "Lens~1~Singlet.LNZ"));
  EXPECT_TRUE(test::fs::exists(out / "Lens~2~Singlet.LNZ"));
  EXPECT_EQ(std::distance(test::fs::directory_iterator(out.path()), test::fs::directory_iterator()), 3);
  EXPECT_NE(r.out.find("Lens~1~Singlet.LNZ (" + out / "Lens.LNZ" + " is an earlier model's name in this run)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("3 models written; 0 files refused\n"), std::string::npos) << r.out;
  // A later run replaces its own models by default; --no-clobber keeps them,
  // each name still meaning the same model.
  test::WriteBytes(out / "Lens.LNZ", "an older model");
  // Old files and names already given out in this run are different things. Lens.LNZ is kept
  // because it exists, yet the name still counts as taken, so the second and third inputs meet the
  // same ~1~ and ~2~ names as before. Otherwise a second run would add new copies.
  Result keep = RunCli({"convert", "--no-clobber", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), a / "Lens.zmx",
                        b / "Lens.zmx", a / "Lens.zmx"});
  EXPECT_EQ(keep.code, 0);
  EXPECT_EQ(test::ReadBytes(out / "Lens.LNZ"), "an older model");
  EXPECT_NE(keep.err.find("kept " + out / "Lens.LNZ" + ": it exists (--no-clobber)"), std::string::npos) << keep.err;
  EXPECT_NE(keep.err.find("kept " + out / "Lens~2~Singlet.LNZ" + ": it exists"), std::string::npos) << keep.err;
  EXPECT_NE(keep.out.find("nothing to do: 3 models already there\n"), std::string::npos) << keep.out;
  EXPECT_EQ(std::distance(test::fs::directory_iterator(out.path()), test::fs::directory_iterator()), 3);
  ASSERT_EQ(RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), a / "Lens.zmx"}).code, 0);
  EXPECT_NE(test::ReadBytes(out / "Lens.LNZ"), "an older model");

  // A name that failed is not given again: the next model of that name is
  // renamed as if it had been written.
  test::TempDir failed;
  // The first model cannot replace the folder and fails. Had its name become free again, the
  // second input would have been tried at the same place and failed as well; under ~1~ it
  // succeeds, and the run ends with 3.
  test::fs::create_directory(failed / "Lens.LNZ");
  Result f = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", failed.path(), a / "Lens.zmx", b / "Lens.zmx"});
  EXPECT_EQ(f.code, 3);
  EXPECT_TRUE(test::fs::is_directory(failed / "Lens.LNZ"));
  EXPECT_TRUE(test::fs::is_regular_file(failed / "Lens~1~Singlet.LNZ"));
}

// Names that a case-insensitive file system takes for one, and one folder
// spelled two ways: each model still gets a file of its own, in one process
// or in several.
TEST(CliConvert, NamesThatMeanOneFileAreNamesOfOneFile) {
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  for (const char* jobs : {"1", "2"}) {
    test::TempDir in, out;
    test::fs::create_directories(in / "a");
    test::fs::create_directories(in / "b");
    test::WriteBytes(in / "a/Линза.zmx", singlet);
    test::WriteBytes(in / "b/ЛИНЗА.zmx", singlet);
    test::WriteBytes(in / "a/ödem.zmx", singlet);
    test::WriteBytes(in / "b/Ödem.zmx", singlet);
    Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-j", jobs, "-o", out.path(), in / "a/Линза.zmx",
                       in / "b/ЛИНЗА.zmx", in / "a/ödem.zmx", in / "b/Ödem.zmx"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("4 models written"), std::string::npos) << r.out;
    EXPECT_EQ(std::distance(test::fs::directory_iterator(out.path()), test::fs::directory_iterator()), 4) << jobs;
    EXPECT_TRUE(test::fs::exists(out / "ЛИНЗА~1~Singlet.LNZ")) << jobs;
    EXPECT_TRUE(test::fs::exists(out / "Ödem~1~Singlet.LNZ")) << jobs;

    // Beside the lens files, in a folder named two ways.
    test::WriteBytes(in / "a/Lens.zmx", singlet);
    test::WriteBytes(in / "a/Lens.zmf", singlet);
    Result two = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-j", jobs, in / "a/Lens.zmx", in / "./a//Lens.zmf"});
    EXPECT_EQ(two.code, 0) << two.err;
    EXPECT_TRUE(test::fs::exists(in / "a/Lens.LNZ")) << jobs;
    EXPECT_TRUE(test::fs::exists(in / "a/Lens~1~Singlet.LNZ")) << two.out;
  }
}

TEST(CliConvert, PartialRunsExitWithThreeAndNameWhatWasRefused) {
  test::TempDir in, out;
  test::WriteBytes(in / "good.zmx", test::ReadBytes(test::DataPath("Singlet.zmx")));
  // A catalog of two designs, the second of an even asphere.
  test::WriteBytes(in / "two.zmf", test::ReadBytes(test::DataPath("Singlet.zmx")) +
                                       "VERS 1\r\nNAME Aspheric condenser\r\nSURF 0\r\nSURF 1\r\nTYPE USERSURF\r\n");
  Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in / "good.zmx", in / "two.zmf",
                     in / "missing.zmx"});
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_NE(r.err.find("zmxconv: no such file or folder: '" + in / "missing.zmx" + "'\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zmxconv: two.zmf: design 2 'Aspheric condenser': line 25: TYPE USERSURF"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("2 models written; 1 file refused; 1 design dropped\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("USERSURF"), std::string::npos);  // stdout carries what was written
  // Every input missing is a usage error.
  EXPECT_EQ(RunCli({"convert", "-g", kGlass, in / "none.zmx"}).code, 2);
}

// The departure of 0.1 mm comes from the r^4 term at the edge: 10^4 times 1e-5. The tolerance that
// the message suggests is rounded up, from 0.000855188 to 0.00086, so that giving exactly this
// value is enough. The 0.000855 shown beside it would fall just short.
TEST(CliConvert, EvenAspheresAreWrittenAsTheirBestConicUnderATolerance) {
  // tests/data/Asphere.zmx: a sphere of curvature 0.02 with r^4 1e-5 within
  // the semi-diameter 10, which its best conic fits within 0.000855188 mm
  // (tests/tools/asphere_fit_reference.py: radius 49.56225, conic 7.20872).
  test::TempDir out;
  const std::string lens = test::DataPath("Asphere.zmx");
  Result refused = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), lens});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("zmxconv: Asphere.zmx: design 1 'Aspheric singlet': line 8: surface 1: even asphere departs "
                             "from its base conic by 0.1 mm; the conic that fits it best departs by 0.000855 mm: convert "
                             "with --asphere-tolerance 0.00086 (/ASPHERE_TOLERANCE=0.00086) to write that conic (-7 "),
            std::string::npos)
      << refused.err;
  for (const char* option : {"--asphere-tolerance", "/ASPHERE_TOLERANCE=0.00086"}) {
    std::vector<std::string> args = {"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), option, lens};
    // The slash form carries its value after the equals sign, while the dash form takes it from
    // the next argument. The value therefore goes in before the last element, between the option
    // and the lens; appended at the end it would follow the lens file.
    if (option[0] == '-') args.insert(args.end() - 1, "0.00086");
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 0) << option << r.err;
    EXPECT_EQ(r.err,
              "zmxconv: Asphere.zmx: design 1 'Aspheric singlet': surface 1: even asphere written as the conic that fits "
              "it best (radius 49.5622 mm, conic 7.20872), which departs from it by 0.000855 mm\n")
        << option;
    EXPECT_NE(test::ReadBytes(out / "Asphere.LNZ").find("    nil\r\n    49.56224822"), std::string::npos);
  }
  // Below its departure the run refuses it again; the line tells nothing written.
  Result below = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), "--asphere-tolerance", "0.00085", lens});
  EXPECT_EQ(below.code, 1);
  EXPECT_EQ(below.err.find("written as the conic"), std::string::npos) << below.err;

  // info --json: beside the departure from the base conic, the best conic,
  // on the surface when accepted and on the dropped design when not.
  auto surface = nlohmann::json::parse(
      RunCli({"info", "--json", "-g", kGlass, "--mmk", kBuiltin, "--asphere-tolerance", "0.001", lens}).out)["systems"][0]["surfaces"][1];
  EXPECT_NEAR(surface["asphereDeparture"].get<double>(), 0.1, 1e-9);
  EXPECT_NEAR(surface["bestConic"]["curvature"].get<double>(), 0.0201766472626, 1e-11);
  EXPECT_NEAR(surface["bestConic"]["conic"].get<double>(), 7.20872002674, 1e-8);
  EXPECT_NEAR(surface["bestConic"]["departure"].get<double>(), 0.000855188236, 1e-9);
  // Once the conic is accepted, the surface itself carries its curvature, about 0.020177 in place
  // of the 0.02 in the lens file. The departure of 0.1 from the base conic is still reported
  // beside it, so the change can be seen.
  EXPECT_EQ(surface["curvature"], surface["bestConic"]["curvature"]);  // the surface as written
  auto dropped = nlohmann::json::parse(RunCli({"info", "--json", "-g", kGlass, "--mmk", kBuiltin, lens}).out)["dropped"][0];
  EXPECT_NEAR(dropped["asphereDeparture"].get<double>(), 0.1, 1e-9);
  EXPECT_NEAR(dropped["bestConic"]["departure"].get<double>(), 0.000855188236, 1e-9);
  EXPECT_NEAR(dropped["bestConic"]["curvature"].get<double>(), 0.0201766472626, 1e-11);
}

TEST(CliConvert, WhatBecameOfSurfacesRicherThanTheirTermsIsToldOnEveryModel) {
  // tests/data/Plainer.zmx: an odd asphere front face (1e-4 h + 2e-6 h^3 on
  // a sphere of curvature 0.02, best conic 0.0000921 mm off, after
  // tests/tools/asphere_fit_reference.py), a grating of 0 lines as the back
  // face, a paraxial lens of 30 mm in air behind them.
  test::TempDir out;
  const std::string lens = test::DataPath("Plainer.zmx");
  Result refused = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), lens});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("zmxconv: Plainer.zmx: design 1 'Odd singlet': line 23: surface 3 is a paraxial ideal lens "
                             "(TYPE PARAXIAL), which a model cannot hold: convert with --leave-out PARAXIAL "
                             "(/LEAVE_OUT=PARAXIAL) to write the model without it (-7 "),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("odd asphere"), std::string::npos) << refused.err;  // the reason alone
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--asphere-tolerance", "0.0001", "--leave-out", "PARAXIAL"},
        std::vector<std::string>{"/ASPHERE_TOLERANCE=0.0001", "/LEAVE_OUT=paraxial", "--json"}}) {
    std::vector<std::string> args = {"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(lens);
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string design = "zmxconv: Plainer.zmx: design 1 'Odd singlet': ";
    EXPECT_EQ(r.err, design + "warning: surface 2: diffraction grating (TYPE DGRATING) of 0 lines per micrometre "
                              "written as its base surface\n" +
                         design + "warning: surface 3: paraxial ideal lens (TYPE PARAXIAL, focal length 30 mm) left out "
                                  "(--leave-out PARAXIAL): the model holds no lens in its place\n" +
                         design + "surface 1: odd asphere written as the conic that fits it best (radius 49.8452 mm, "
                                  "conic -0.028013), which departs from it by 0.0000921 mm\n");
    if (options.back() != "--json") continue;
    auto model = JsonLines(r.out)[0]["models"][0];
    ASSERT_EQ(model["warnings"].size(), 2u) << r.out;
    ASSERT_EQ(model["fitted"].size(), 1u) << r.out;
    EXPECT_EQ(model["fitted"][0].get<std::string>().substr(0, 37), "surface 1: odd asphere written as the");
  }
  // info gives every blocker of the refused design, its reason first; and
  // of the design converted, the types, the fit and what was told.
  auto dropped = nlohmann::json::parse(RunCli({"info", "--json", "-g", kGlass, "--mmk", kBuiltin, lens}).out)["dropped"][0];
  ASSERT_EQ(dropped["blockers"].size(), 2u) << dropped;
  EXPECT_EQ(dropped["blockers"][0]["line"], 23);
  EXPECT_EQ(dropped["blockers"][0]["text"], dropped["text"]);
  EXPECT_EQ(dropped["blockers"][1]["line"], 8);
  EXPECT_NEAR(dropped["blockers"][1]["bestConic"]["departure"].get<double>(), 0.000092080249, 1e-11);
  EXPECT_FALSE(dropped.contains("bestConic"));  // the reason is the paraxial lens
  Result text = RunCli({"info", "-g", kGlass, "--mmk", kBuiltin, lens});
  EXPECT_NE(text.out.find("\n    also: line 8: surface 1: odd asphere departs from its base conic by 0.003 mm; "),
            std::string::npos)
      << text.out;
  auto system = nlohmann::json::parse(RunCli({"info", "--json", "-g", kGlass, "--mmk", kBuiltin, "/LEAVE_OUT=PARAXIAL",
                                              "/ASPH=1", lens})
                                          .out)["systems"][0];
  EXPECT_EQ(system["surfaces"][1]["type"], "ODDASPHE");
  EXPECT_EQ(system["surfaces"][2]["type"], "DGRATING");
  EXPECT_EQ(system["surfaces"][3]["type"], "PARAXIAL");
  EXPECT_FALSE(system["surfaces"][0].contains("type"));
  EXPECT_NEAR(system["surfaces"][1]["asphereDeparture"].get<double>(), 0.003, 1e-15);
  EXPECT_EQ(system["surfaces"][3]["curvature"], 0.0);
  EXPECT_EQ(system["warnings"].size(), 2u);
  // The trace does not follow an odd asphere: it says so, and tells no figures.
  Result traced = RunCli({"trace", "-g", kGlass, "--mmk", kBuiltin, "/LEAVE_OUT=PARAXIAL", "/ASPH=1", lens});
  EXPECT_EQ(traced.out, "Plainer.zmx: design 1 'Odd singlet'\n  not traced: surface 1 is an odd asphere, which the "
                        "trace does not follow\n");
}

TEST(CliConvert, FacesWithoutSemiDiametersAreComputedAndTold) {
  // tests/data/SingletNoDiam.zmx: the samples' singlet without DIAM lines;
  // its faces' semi-diameters after tests/tools/semi_diameter_reference.py.
  test::TempDir out;
  const std::string lens = test::DataPath("SingletNoDiam.zmx");
  Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), lens});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "zmxconv: SingletNoDiam.zmx: design 1 'Singlet': warning: surfaces 1 and 2 have no semi-diameter in "
                   "the file (no DIAM line): computed as ZEMAX computes its automatic ones, each the height that passes "
                   "every real ray of the aperture (ENPD 10) at every field and wavelength: 5.0221 and 5.1255 mm\n");
  auto surfaces = nlohmann::json::parse(RunCli({"info", "--json", "-g", kGlass, "--mmk", kBuiltin, lens}).out)["systems"][0]["surfaces"];
  EXPECT_NEAR(surfaces[1]["semiDiameter"].get<double>(), 5.022122074204, 1e-9);
  EXPECT_NEAR(surfaces[2]["semiDiameter"].get<double>(), 5.125454471077, 1e-9);
  EXPECT_EQ(surfaces[1]["semiDiameterComputed"], true);
  EXPECT_FALSE(surfaces[0].contains("semiDiameterComputed"));
  EXPECT_FALSE(surfaces[3].contains("semiDiameterComputed"));
  // The model's faces carry them.
  EXPECT_NE(test::ReadBytes(out / "SingletNoDiam.LNZ").find(FormatG18(2 * surfaces[1]["semiDiameter"].get<double>())),
            std::string::npos);
}

TEST(CliConvert, NumbersThatOverflowInTheModelAreRefusedInBothFormats) {
  // DIAM 1e308 reads as a number and doubles into a diameter beyond the
  // range; two breaks of 1e308 put the lens after them at 2e308.
  test::TempDir in, out;
  const std::string lens = "VERS 1\r\nSURF 0\r\nDISZ 10\r\nSURF 1\r\nDISZ 5\r\nGLAS MODEL 1 0 1.5 50\r\nDIAM 1e308\r\n"
                           "SURF 2\r\nDISZ 40\r\nDIAM 10\r\nSURF 3\r\nDIAM 1\r\n";
  test::WriteBytes(in / "Wide.zmx", lens);
  std::string breaks = "VERS 1\r\nSURF 0\r\nDISZ 10\r\n";
  for (int k = 1; k <= 2; ++k) breaks += "SURF " + std::to_string(k) + "\r\nTYPE COORDBRK\r\nPARM 1 1e308\r\nPARM 2 1e308\r\n";
  breaks += "SURF 3\r\nDISZ 5\r\nGLAS MODEL 1 0 1.5 50\r\nDIAM 10\r\nSURF 4\r\nDISZ 40\r\nDIAM 10\r\nSURF 5\r\nDIAM 1\r\n";
  test::WriteBytes(in / "Far.zmx", breaks);
  // A finite thickness that is written as 1.79769313486232E+308, read back as no number.
  test::WriteBytes(in / "Edge.zmx", "VERS 1\r\nSURF 0\r\nDISZ 10\r\nSURF 1\r\nDISZ 1.7976931348623157e308\r\n"
                                    "GLAS MODEL 1 0 1.5 50\r\nDIAM 10\r\nSURF 2\r\nDISZ 40\r\nDIAM 10\r\nSURF 3\r\nDIAM 1\r\n");
  for (const char* format : {"lnz", "vsg"}) {
    Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "--format", format, "-o", out.path(), in.path()});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("zmxconv: Wide.zmx: design 1: line 4: surface 1: the front diameter of its body is beyond the "
                         "range of numbers (-10 "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("zmxconv: Far.zmx: design 1: line 12: surface 3: the position of its body is beyond the range "
                         "of numbers (the coordinate breaks before it move it so far) (-10 "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("zmxconv: Edge.zmx: design 1: line 4: surface 1: the length of its body is beyond the range "
                         "of numbers (-10 "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("0 models written; 3 files refused"), std::string::npos) << r.out;
    EXPECT_TRUE(test::fs::is_empty(out.path()));
  }
}

// A glass without a real index at a wavelength of the design refuses it,
// with the glass, the wavelength and the range; a wavelength outside a
// glass's range is told on stderr and in the JSON of convert and info.
TEST(CliConvert, AGlassWithoutARealIndexRefusesItsDesignAndOneOutsideItsRangeIsTold) {
  test::TempDir in, out;
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  std::string ir = singlet, uv = singlet;
  ir.replace(ir.find("GLAS N-BK7"), 10, "GLAS AGGASE2-E");
  uv.replace(uv.find("WAVL 0.4861327"), 14, "WAVL 0.25");
  test::WriteBytes(in / "ir.zmx", ir);
  test::WriteBytes(in / "uv.zmx", uv);
  const std::string ircat = test::DataPath("ir");
  Result r = RunCli({"convert", "-g", ircat, "--mmk", kBuiltin, "-o", out.path(), in / "ir.zmx", in / "uv.zmx"});
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_NE(r.err.find("zmxconv: ir.zmx: design 1 'Singlet': line 13: surface 1: glass AGGASE2-E (IR) has no real index "
                       "at 0.4861327 micrometres (its catalog gives it for 0.73 - 13.5 micrometres); choose wavelengths "
                       "in that range or another glass (-10 "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("zmxconv: uv.zmx: design 1 'Singlet': warning: surface 1: 0.25 micrometres is outside the range of "
                       "glass N-BK7 (IR) (0.3 - 2.5 micrometres): its index there is extrapolated\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(test::fs::exists(out / "uv.LNZ"));
  EXPECT_FALSE(test::fs::exists(out / "ir.LNZ"));
  const auto lines = JsonLines(RunCli({"convert", "--json", "-g", ircat, "--mmk", kBuiltin, "-o", out.path(), in / "uv.zmx"}).out);
  EXPECT_EQ(lines.at(0)["models"][0]["warnings"].size(), 1u);
  const auto info = JsonLines(RunCli({"info", "--json", "-g", ircat, "--mmk", kBuiltin, in / "uv.zmx"}).out);
  EXPECT_EQ(info.at(0)["systems"][0]["warnings"][0].get<std::string>().rfind("surface 1: 0.25 micrometres", 0), 0u);
  // Within the range: no warning.
  const auto plain =
      JsonLines(RunCli({"info", "--json", "-g", ircat, "--mmk", kBuiltin, test::DataPath("Singlet.zmx")}).out);
  EXPECT_TRUE(plain.at(0)["systems"][0]["warnings"].empty());
}

// A conversion may rewrite the file given with --mmk, so a slip in the arguments could cost the
// user a lens. Both commands that write coefficients have to refuse with code 2 and leave its
// bytes as they were. What decides is the content of the file, not its extension.
TEST(CliConvert, ALensFileGivenAsCoefficientFileIsNeverReplaced) {
  test::TempDir dir, out;
  const std::string lens = dir / "Lens.zmx";
  test::WriteBytes(lens, test::ReadBytes(test::DataPath("Singlet.zmx")));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", "-g", kGlass, "--mmk", lens, "-o", out.path(), lens},
        std::vector<std::string>{"fit", "-g", kGlass, "--mmk", lens}}) {
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 2) << args[0];
    EXPECT_NE(r.err.find("is not a coefficient file; it is left alone"), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadBytes(lens), test::ReadBytes(test::DataPath("Singlet.zmx"))) << args[0];
  }
  // A damaged coefficient file is one still: it is refitted and replaced.
  test::WriteBytes(dir / "old.MMK", "Model: Inversion Range 4\r\nUse Polynom Range 2\r\nMdK_A: 1 2\r\n");
  EXPECT_EQ(RunCli({"convert", "-g", kGlass, "--mmk", dir / "old.MMK", "-o", out.path(), lens}).code, 0);
  EXPECT_NE(test::ReadBytes(dir / "old.MMK").find("MdK_C:"), std::string::npos);
}

TEST(CliConvert, MessagesGiveTheRealCause) {
  test::TempDir in, out;
  test::WriteBytes(in / "locked.zmx", test::ReadBytes(test::DataPath("Singlet.zmx")));
  test::fs::create_directory(in / "folder.zmx");
  Result folder = RunCli({"info", "-g", kGlass, "--mmk", kBuiltin, in / "folder.zmx"});
  EXPECT_NE(folder.out.find("folder.zmx: -1 "), std::string::npos) << folder.out;
  EXPECT_NE(folder.out.find(": it is a folder\n"), std::string::npos) << folder.out;
  // The root user can read a file whatever its permission bits say, so the check would fail for
  // reasons that have nothing to do with the program. It is left out when the tests run as root.
  if (geteuid() != 0) {
    chmod((in / "locked.zmx").c_str(), 0);
    Result denied = RunCli({"info", "-g", kGlass, "--mmk", kBuiltin, in / "locked.zmx"});
    EXPECT_NE(denied.out.find(": Permission denied\n"), std::string::npos) << denied.out;
  }
  Result missing = RunCli({"info", "-g", kGlass, "--mmk", kBuiltin, in / "gone.zmx"});
  EXPECT_NE(missing.out.find(": no such file\n"), std::string::npos) << missing.out;
  Result gFile = RunCli({"convert", "-g", in / "locked.zmx", in / "locked.zmx"});
  EXPECT_NE(gFile.err.find("is a file, not a folder"), std::string::npos) << gFile.err;
  // The file may be locked at this point, with no permissions at all, and the message still has to
  // say that it is a file. So the kind of thing that -o names is found out without opening it, and
  // before any conversion.
  Result oFile = RunCli({"convert", "-g", kGlass, "-o", in / "locked.zmx", in / "locked.zmx"});
  EXPECT_NE(oFile.err.find("-o '" + in / "locked.zmx" + "' is a file, not a folder"), std::string::npos) << oFile.err;
}

TEST(CliInfo, CatalogsAndGlassesAreVisible) {
  test::TempDir dir;
  const std::string lens = dir / "g.zmx";
  // NOSUCH named again, and in the other letter case: told once.
  test::WriteBytes(lens, "VERS 1\r\nGCAT NOSUCH MINI\r\nGCAT nosuch NOSUCH\r\nSURF 0\r\nSURF 1\r\nCURV 0.02\r\nDISZ 5\r\n"
                         "GLAS N-BK7\r\nDIAM 10\r\nSURF 2\r\nDISZ 5\r\nGLAS SF99\r\nDIAM 10\r\nSURF 3\r\nDIAM 1\r\n");
  const std::string told = "g.zmx: warning: the file names the catalog NOSUCH, which '" + kGlass + "/' lacks";
  for (const char* command : {"info", "convert"}) {
    test::TempDir out;
    Result r = RunCli({command, "-n", "-o", out.path(), "-g", kGlass, "--mmk", kBuiltin, lens});
    if (std::string(command) == "info") r = RunCli({command, "-g", kGlass, "--mmk", kBuiltin, lens});
    const size_t at = r.err.find(told);
    EXPECT_NE(at, std::string::npos) << command << r.err;
    EXPECT_EQ(r.err.find("the catalog NOSUCH", at + told.size()), std::string::npos) << command << r.err;
    EXPECT_EQ(r.err.find("the catalog nosuch"), std::string::npos) << command << r.err;
  }
  Result r = RunCli({"info", "-g", kGlass, "--mmk", kBuiltin, lens, test::DataPath("Singlet.zmx")});
  EXPECT_EQ(r.err.find("catalog MINI,"), std::string::npos);  // the folder has that one
  EXPECT_NE(r.err.find("g.zmx: glass SF99 is in none of the 1 catalog loaded from '" + kGlass +
                       "/' (3 glasses); give the folder of its catalog with -g DIR, or convert with "
                       "/IGNORE_NO_MATERIAL"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("     glasses: N-BK7 (MINI)\n"), std::string::npos) << r.out;
  Result mixed = RunCli({"info", "-g", kGlass, "--mmk", kBuiltin, test::DataPath("Mixed.zmx")});
  EXPECT_NE(mixed.out.find(" (model glass)"), std::string::npos) << mixed.out;
}

// Every file of a folder, with its bytes, and the report with the output
// folder's path taken out, so that two runs into two folders compare.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : test::fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[e.path().string().substr(root.size())] = test::ReadBytes(e.path().string());
  return files;
}
// Starts the search again from the beginning after each replacement and ends when the path no
// longer occurs. The path must not be empty or a part of "OUT", or the loop would find it again in
// its own result and never end.
std::string Without(std::string text, const std::string& path) {
  for (size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "OUT");
  return text;
}

// Converted in four processes, a batch gives the report, the totals, the
// JSON lines, the exit code and the models of one process converting in
// input order, names decided alike where models of different inputs meet.
TEST(CliConvert, AParallelRunReportsAsTheSerialOne) {
  test::TempDir in;
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx")),
                    two = singlet + test::ReadBytes(test::DataPath("Mixed.zmx"));
  test::fs::create_directories(in / "sub");
  for (const char* name : {"A.zmx", "B.zmx", "C.zmx", "D.zmx", "E.zmx", "F.zmx", "Lens.zmx", "Lens~1~Singlet.zmx",
                           "Lens~2.zmx", "sub/Lens.zmx"})
    test::WriteBytes(in / name, singlet);
  // Names that meet only through the ~N~ scheme, blanks made '_' and letter case.
  for (const char* name : {"Lens.zmf", "lens 1.zmf", "LENS_1.zmf", "sub/LENS.ZMF"}) test::WriteBytes(in / name, two);
  test::WriteBytes(in / "Bad.zmx", "VERS 100\nMODE NSC\nSURF 0\n");
  test::WriteBytes(in / "Drop.zmf", singlet + "VERS 1\r\nNAME Asphere\r\nSURF 0\r\nSURF 1\r\nTYPE USERSURF\r\n");
  for (bool json : {false, true}) {
    test::TempDir serial, parallel;
    std::vector<std::string> args = {"convert", "-r", "-g", kGlass, "--mmk", kBuiltin, in.path(), in / "A.zmx"};
    if (json) args.push_back("--json");
    auto run = [&](const test::TempDir& out, const char* jobs) {
      std::vector<std::string> a = args;
      a.insert(a.end(), {"-o", out.path(), "-j", jobs});
      return RunCli(a);
    };
    Result one = run(serial, "1"), four = run(parallel, "4");
    EXPECT_EQ(one.code, 3) << one.err;
    EXPECT_EQ(four.code, one.code);
    EXPECT_EQ(Without(four.out, parallel.path()), Without(one.out, serial.path()));
    EXPECT_EQ(Without(four.err, parallel.path()), Without(one.err, serial.path()));
    EXPECT_EQ(Tree(parallel.path()), Tree(serial.path()));
    if (!json) {
      // The serial run is right: the meetings were there to decide.
      EXPECT_NE(one.out.find("(" + serial / "Lens~1~Singlet.LNZ" + " is an earlier model's name in this run)"),
                std::string::npos)
          << one.out;
      EXPECT_NE(one.out.find("(" + serial / "lens_1~1~Singlet.LNZ" + " is an earlier model's name in this run)"),
                std::string::npos)
          << one.out;
      EXPECT_NE(one.out.find("(" + serial / "A.LNZ" + " is an earlier model's name in this run)"), std::string::npos);
      // Renamed from its own place on: the second design of "lens 1" is ~3~, ~2~ being taken.
      EXPECT_TRUE(test::fs::exists(serial / "lens_1~3~Mixed.LNZ"));
      EXPECT_NE(one.out.find("20 models written; 1 file refused; 1 design dropped\n"), std::string::npos) << one.out;
    }
  }
}

// Under a file-size limit, a model too large fails as on a full disk, told
// with its name, and the run goes on, in one process or in several.
TEST(CliConvert, AFileSizeLimitFailsOneModelAndTheRunGoesOn) {
#ifdef _WIN32
  GTEST_SKIP() << "no file-size limit on Windows";
#else
  for (const char* jobs : {"1", "2"}) {
    test::TempDir out;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The limit is set in a child process because a lowered hard limit cannot be raised again
    // without privileges, and the remaining tests have to write larger files. 1500 lies between
    // the sizes of the two models, so the first fits and the second does not.
    if (child == 0) {
      struct rlimit limit {1500, 1500};  // Singlet.LNZ has 1007 bytes, Mixed.LNZ 2129
      setrlimit(RLIMIT_FSIZE, &limit);
      Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), "-j", jobs,
                         test::DataPath("Singlet.zmx"), test::DataPath("Mixed.zmx")});
      // The memory of the child is gone when it ends, so its messages go back to the parent
      // through a file. That file is under the same limit and has to stay below 1500 bytes.
      test::WriteBytes(out / "err", r.err);
      // _exit ends the child at once. A return or exit would go on into the test runner or its
      // cleanup a second time, with buffers copied from the parent.
      _exit(r.code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Writing beyond the limit sends SIGXFSZ, which by default ends the process. A normal exit
    // therefore proves that the signal was dealt with and the write came back as an error, which
    // is what lets the run go on and report the model's name.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(test::ReadBytes(out / "Singlet.LNZ"), test::ReadBytes(test::DataPath("golden/Singlet.LNZ")));
    EXPECT_FALSE(test::fs::exists(out / "Mixed.LNZ"));
    EXPECT_NE(test::ReadBytes(out / "err").find("Mixed.zmx: not written: " + out / "Mixed.LNZ (File too large)"),
              std::string::npos)
        << test::ReadBytes(out / "err");
  }
#endif
}

// A worker killed between the renames of its group: the report tells what
// is on the disk (the model renamed into place written, the other not, its
// temporary removed), never "not converted"; the other worker's input is
// reported as usual, and the run exits with 3.
TEST(CliConvert, AKilledWorkersInputIsReportedAsTheDiskHasIt) {
#ifdef _WIN32
  GTEST_SKIP() << "no worker processes on Windows";
#else
  test::TempDir in, out;
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  test::WriteBytes(in / "a.zmf", singlet + test::ReadBytes(test::DataPath("Mixed.zmx")));
  test::WriteBytes(in / "b.zmx", singlet);
  for (bool json : {false, true}) {
    for (const auto& e : test::fs::directory_iterator(out.path())) test::fs::remove(e.path());
    // An earlier run's model under the name of the one not renamed: there, but not written by this run.
    test::WriteBytes(out / "a~2~Mixed.LNZ", "an older model");
    // The worker dies as it renames a.zmf's second model, whichever worker
    // that is (one may take both inputs: b.zmx comes first, so it is in place then).
    FakeServices fake;
    fake.killingCall["RenameFile"] = 1;
    fake.injectOn = "a~2~";
    Result r;
    {
      ScopedServices use(fake);
      std::vector<std::string> args = {"convert", "-g", kGlass, "--mmk", kBuiltin, "-j", "2", "-o", out.path(),
                                       in / "b.zmx", in / "a.zmf"};
      if (json) args.push_back("--json");
      r = RunCli(args);
    }
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_TRUE(test::fs::exists(out / "a~1~Singlet.LNZ"));
    EXPECT_EQ(test::ReadBytes(out / "a~2~Mixed.LNZ"), "an older model");
    EXPECT_TRUE(test::fs::exists(out / "b.LNZ"));
    for (const auto& e : test::fs::directory_iterator(out.path()))
      EXPECT_NE(e.path().filename().string().rfind(".zmxtmp-", 0), 0u) << e.path();
    if (!json) {
      EXPECT_NE(r.err.find("zmxconv: a.zmf: the worker converting it ended (killed by signal 9) before it reported; on "
                           "the disk: written: " + out / "a~1~Singlet.LNZ" + "; not written: " + out / "a~2~Mixed.LNZ" + "\n"),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.out.find("2 models written; 0 files refused; 1 model not written"), std::string::npos) << r.out;
      // b.zmx is reported as converted, or, when the worker that died had
      // taken it too, as the disk has it: written.
      EXPECT_TRUE(r.out.find("b.zmx: 1 system -> " + out / "b.LNZ") != std::string::npos ||
                  r.err.find("zmxconv: b.zmx: the worker converting it ended (killed by signal 9) before it reported; "
                             "on the disk: written: " + out / "b.LNZ\n") != std::string::npos)
          << r.out << r.err;
    } else {
      const auto lines = JsonLines(r.out);
      ASSERT_EQ(lines.size(), 3u);
      const bool bLost = lines[0].contains("lost");
      if (bLost) {
        EXPECT_EQ(lines[0]["models"][0]["written"], true);
      }
      EXPECT_EQ(lines[1]["lost"], "killed by signal 9");
      EXPECT_EQ(lines[1]["models"][0]["written"], true);
      EXPECT_EQ(lines[1]["models"][1]["written"], false);
      EXPECT_EQ(lines[2]["totals"]["lost"], bLost ? 2 : 1);
      EXPECT_EQ(lines[2]["totals"]["written"], 2);
    }
  }
#endif
}

// Each way a worker can end, as the report tells it: killed while it read
// an input, ended by a failure, or never made (the run is then serial and
// reports as -j 1 does). The other input is reported as the disk has it:
// written when the other worker converted it, or, when the worker that died
// had taken it too (its model still waiting for the group's commit), not
// converted, with how that worker ended.
TEST(CliConvert, EachWayAWorkerEndsIsTold) {
#ifdef _WIN32
  GTEST_SKIP() << "no worker processes on Windows";
#else
  test::TempDir in;
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  test::WriteBytes(in / "a.zmf", singlet + test::ReadBytes(test::DataPath("Mixed.zmx")));
  test::WriteBytes(in / "b.zmx", singlet);
  const struct {
    const char* what;
    std::function<void(FakeServices&)> set;
    std::string how;  // how the worker that read a.zmf ended; empty: no worker ended
  } cases[] = {
      {"killed while reading", [&](FakeServices& f) { f.killingCall["ReadWholeFile"] = 1, f.injectOn = "a.zmf"; },
       "killed by signal 9"},
      {"ended by a failure", [&](FakeServices& f) { f.throwingCall["ReadWholeFile"] = 1, f.injectOn = "a.zmf"; },
       "exited with 70"},
      {"never made", [](FakeServices& f) { f.noWorkers = true; }, ""},
  };
  for (const auto& c : cases) {
    test::TempDir out;
    FakeServices fake;
    c.set(fake);
    Result r;
    {
      ScopedServices use(fake);
      r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-j", "2", "-o", out.path(), in / "b.zmx", in / "a.zmf"});
    }
    for (const auto& e : test::fs::directory_iterator(out.path()))
      EXPECT_NE(e.path().filename().string().rfind(".zmxtmp-", 0), 0u) << c.what << " " << e.path();
    if (c.how.empty()) {
      EXPECT_EQ(r.code, 0) << c.what << r.err;
      EXPECT_EQ(r.err, "") << c.what;
      test::TempDir serial;
      Result one = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-j", "1", "-o", serial.path(), in / "b.zmx",
                           in / "a.zmf"});
      EXPECT_EQ(Without(r.out, out.path()), Without(one.out, serial.path())) << c.what;
      continue;
    }
    // Some model written and an input refused, or nothing written at all.
    EXPECT_EQ(r.code, test::fs::exists(out / "b.LNZ") ? 3 : 1) << c.what << r.err;
    EXPECT_NE(r.err.find("zmxconv: a.zmf: not converted: the worker converting it ended (" + c.how + ")\n"),
              std::string::npos)
        << c.what << "\n" << r.err;
    if (test::fs::exists(out / "b.LNZ")) {
      EXPECT_NE(r.out.find("b.zmx: 1 system -> " + out / "b.LNZ\n"), std::string::npos) << c.what << r.out;
      EXPECT_NE(r.out.find("1 model written; 1 file refused\n"), std::string::npos) << c.what << r.out;
    } else {
      // Its model waited for the group the worker never committed.
      EXPECT_NE(r.err.find("zmxconv: b.zmx: not converted: the worker converting it ended (" + c.how + ")\n"),
                std::string::npos)
          << c.what << r.err;
    }
  }
#endif
}

// Each failure of a model's write and of its group's flush, in the words
// the user reads, with the exit code it gives; a sync the system refuses
// whole is made folder by folder and says nothing.
TEST(CliConvert, EachFailureOfAWriteOrAFlushIsTold) {
  const struct {
    std::set<std::string> failing;
    int code;
    std::string told;  // after "zmxconv: Singlet.zmx: ", the target standing for OUT
  } cases[] = {
      {{"WriteNewFile"}, 1, "not written: OUT (injected failure)"},
      {{"FlushFile"}, 1, "not written: OUT (Input/output error)"},
      {{"RenameFile"}, 1, "not written: OUT (it cannot be replaced: injected failure)"},
      {{"SyncFileSystems"}, 0, ""},
      {{"SyncFolder"}, 0, ""},
      {{"SyncFileSystems", "SyncFolder"}, 3,
       "written, but not safe yet: OUT (its folder could not be synced to the disk, so the new file may not outlast a "
       "power cut); run sync, or convert it again"},
  };
  for (const auto& c : cases) {
    test::TempDir out;
    FakeServices fake;
    fake.failing = c.failing;
    Result r;
    {
      ScopedServices use(fake);
      r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), test::DataPath("Singlet.zmx")});
    }
    const std::string what = *c.failing.begin() + (c.failing.size() > 1 ? "+" : "");
    EXPECT_EQ(r.code, c.code) << what << r.err;
    std::string told = c.told;
    if (!told.empty()) told.replace(told.find("OUT"), 3, out / "Singlet.LNZ");
    EXPECT_EQ(r.err, told.empty() ? "" : "zmxconv: Singlet.zmx: " + told + "\n") << what;
    EXPECT_EQ(test::fs::exists(out / "Singlet.LNZ"), c.code != 1) << what;
  }
}

// The folder cannot be synced after the renames: each model is told
// written but not yet safe, and the run exits with 3.
TEST(CliConvert, AFolderThatCannotBeSyncedIsTold) {
  test::TempDir out;
  FakeServices fake;
  fake.failing = {"SyncFileSystems", "SyncFolder"};
  Result r;
  {
    ScopedServices use(fake);
    r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), test::DataPath("Singlet.zmx")});
  }
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_TRUE(test::fs::exists(out / "Singlet.LNZ"));
  EXPECT_NE(r.err.find("zmxconv: Singlet.zmx: written, but not safe yet: " + out / "Singlet.LNZ" +
                       " (its folder could not be synced to the disk, so the new file may not outlast a power cut); "
                       "run sync, or convert it again\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("1 model written; 0 files refused; 1 model not yet safe on the disk"), std::string::npos) << r.out;
  // Synced: no word of it.
  Result fine = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), test::DataPath("Singlet.zmx")});
  EXPECT_EQ(fine.code, 0);
  EXPECT_EQ(fine.err.find("not safe"), std::string::npos);
}

// "-" reads standard input: its design converts as a file's does, named
// "(standard input)" in the report, its model "stdin" in the output folder
// or, without -o, in the current folder; an empty standard input is told.
TEST(CliConvert, ADashReadsStandardInput) {
  test::TempDir out, here;
  FakeServices fake;
  fake.standardInput = test::ReadBytes(test::DataPath("Singlet.zmx"));
  ScopedServices use(fake);
  Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), "-"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "(standard input): 1 system -> " + out / "stdin.LNZ");
  EXPECT_NE(test::ReadBytes(out / "stdin.LNZ").find("Zmx_stdin_N1_N-BK7"), std::string::npos);
  const auto cwd = test::fs::current_path();
  test::fs::current_path(here.path());
  Result beside = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-"});
  const Result info = RunCli({"info", "-g", kGlass, "--mmk", kBuiltin, "-"});
  test::fs::current_path(cwd);
  EXPECT_EQ(beside.code, 0) << beside.err;
  EXPECT_TRUE(test::fs::exists(here / "stdin.LNZ"));
  EXPECT_EQ(info.out.substr(0, info.out.find('\n')), "(standard input): 1 system");
  fake.standardInput = "";
  Result empty = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), "-"});
  EXPECT_EQ(empty.code, 2);
  EXPECT_EQ(empty.err, "zmxconv: standard input is empty: no lens file to read\n");
}

// The output folder renamed away and replaced by a link in the middle of a
// run: every model still goes into the folder the run began with, none
// through the link.
TEST(CliConvert, ARunWritesIntoTheFolderItBeganWith) {
#ifdef _WIN32
  GTEST_SKIP() << "a held folder cannot be renamed on Windows";
#else
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  for (const char* jobs : {"1", "2"}) {
    test::TempDir in, dir;
    test::WriteBytes(in / "a.zmx", singlet);
    test::WriteBytes(in / "b.zmx", singlet);
    test::fs::create_directories(dir / "out");
    test::fs::create_directories(dir / "elsewhere");
    FakeServices fake;
    bool swapped = false;
    fake.onCall = [&](const std::string& op, const std::string& arg) {
      if (swapped || op != "ReadWholeFile" || arg != in / "b.zmx") return;
      swapped = true;
      test::fs::rename(dir / "out", dir / "moved");
      test::fs::create_directory_symlink(dir / "elsewhere", dir / "out");
    };
    Result r;
    {
      ScopedServices use(fake);
      r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-j", jobs, "-o", dir / "out", in / "a.zmx", in / "b.zmx"});
    }
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(test::fs::exists(dir / "moved/a.LNZ")) << jobs;
    EXPECT_TRUE(test::fs::exists(dir / "moved/b.LNZ")) << jobs;
    EXPECT_TRUE(test::fs::is_empty(dir / "elsewhere")) << jobs;
  }
#endif
}

// One input that runs out of memory is refused with words, the inputs after
// it convert, and one process or several give one report and exit code.
TEST(CliConvert, AnInputThatRunsOutOfMemoryIsRefusedAlike) {
  test::TempDir in;
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  test::WriteBytes(in / "huge.zmf", singlet);
  test::WriteBytes(in / "next.zmx", singlet);
  std::string first;
  for (const char* jobs : {"1", "2"}) {
    test::TempDir out;
    FakeServices fake;
    fake.outOfMemory.insert("ReadWholeFile");
    fake.outOfMemoryOn = "huge";
    Result r;
    {
      ScopedServices use(fake);
      r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-j", jobs, "-o", out.path(), in / "huge.zmf",
                  in / "next.zmx"});
    }
    EXPECT_EQ(r.code, 3) << jobs << r.err;
    EXPECT_NE(r.err.find("zmxconv: huge.zmf: refused: -3 no memory to load the file: not enough memory to read it\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(test::fs::exists(out / "next.LNZ")) << jobs;
    EXPECT_NE(r.out.find("1 model written; 1 file refused"), std::string::npos) << r.out;
    if (first.empty()) first = Without(r.out + r.err, out.path());
    else EXPECT_EQ(Without(r.out + r.err, out.path()), first);
  }
}

// A file name that is no UTF-8 (another code page's): escaped in the text
// report as control characters are, and kept in the JSON as its bytes.
TEST(CliConvert, NamesThatAreNoUtf8AreEscapedAndRecoverable) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16";
#else
  test::TempDir in, out;
  const std::string name = "caf\xE9.zmx";
  test::WriteBytes(in / name, test::ReadBytes(test::DataPath("Singlet.zmx")));
  Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in / name});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("caf\\xe9.zmx: 1 system -> " + out / "caf\\xe9.LNZ\n"), std::string::npos) << r.out;
  EXPECT_TRUE(test::fs::exists(out / "caf\xE9.LNZ"));
  Result j = RunCli({"convert", "--json", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in / name});
  const auto lines = JsonLines(j.out);
  auto bytes = [](const std::string& hex) {
    std::string b;
    for (size_t k = 0; k + 1 < hex.size(); k += 2) b += char(std::stoi(hex.substr(k, 2), nullptr, 16));
    return b;
  };
  EXPECT_EQ(bytes(lines.at(0)["fileBytes"].get<std::string>()), in / name);
  EXPECT_EQ(bytes(lines.at(0)["models"][0]["targetBytes"].get<std::string>()), out / "caf\xE9.LNZ");
  EXPECT_FALSE(lines.at(0).contains("renamedFromBytes"));  // empty is UTF-8
  // A name of UTF-8 has no bytes member.
  const auto plain = JsonLines(RunCli({"convert", "--json", "-n", "-g", kGlass, "--mmk", kBuiltin, test::DataPath("Singlet.zmx")}).out);
  EXPECT_FALSE(plain.at(0).contains("fileBytes"));
#endif
}

// More processes than processors or units of work help nobody: -v says how many run.
TEST(CliConvert, JobsAreCappedAtTheProcessorsAndTheUnits) {
  test::TempDir out;
  Result r = RunCli({"convert", "-v", "-j", "64", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(),
                     test::DataPath("Singlet.zmx"), test::DataPath("Mixed.zmx")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("zmxconv: -j 64: 2 processes, one for each group of inputs whose models' names may meet\n"),
            std::string::npos)
      << r.err;
  Result one = RunCli({"convert", "-v", "-j", "2", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(),
                       test::DataPath("Singlet.zmx"), test::DataPath("Mixed.zmx")});
  EXPECT_EQ(one.err.find("-j 2:"), std::string::npos) << one.err;
  // Without -j: one a processor would be asked, and the same cap is told without a -j.
  FakeServices fake;
  fake.processors = 8;
  ScopedServices use(fake);
  Result unasked = RunCli({"convert", "-v", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), test::DataPath("Singlet.zmx")});
  EXPECT_NE(unasked.err.find("zmxconv: 1 process, one for each group of inputs whose models' names may meet (of 8 "
                             "processors)\n"),
            std::string::npos)
      << unasked.err;
}

TEST(CliConvert, RecursiveDryRunAndQuiet) {
  test::TempDir in, out;
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  test::fs::create_directories(in / "vendor/achromats");
  test::WriteBytes(in / "top.zmx", singlet);
  test::WriteBytes(in / "vendor/achromats/AC.zmx", singlet);
  ASSERT_EQ(symlink(in.path().c_str(), (in / "vendor/loop").c_str()), 0);  // a circle of folders ends
  // A dry run says what would be written where, and writes nothing, not
  // even the coefficient file.
  Result dry = RunCli({"convert", "-r", "-n", "-g", kGlass, "--mmk", in / "c.MMK", "-o", out.path(), in.path()});
  EXPECT_EQ(dry.code, 0) << dry.err;
  EXPECT_NE(dry.out.find("AC.zmx: 1 system would be written to " + out / "vendor/achromats/AC.LNZ"), std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("2 models would be written; 0 files refused"), std::string::npos) << dry.out;
  EXPECT_EQ(std::distance(test::fs::directory_iterator(out.path()), test::fs::directory_iterator()), 0);
  EXPECT_FALSE(test::fs::exists(in / "c.MMK"));
  // Then for real, quietly: the relative folders are kept under -o.
  Result quiet = RunCli({"convert", "-r", "-q", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in.path()});
  EXPECT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_TRUE(test::fs::exists(out / "top.LNZ"));
  EXPECT_TRUE(test::fs::exists(out / "vendor/achromats/AC.LNZ"));
  // Nothing but errors: no line of what was written, no totals; a refusal still told.
  EXPECT_EQ(quiet.out, "") << quiet.out;
  EXPECT_EQ(quiet.err, "") << quiet.err;
  test::TempDir odd, oddOut;
  test::WriteBytes(odd / "bad.zmx", "VERS 1\r\nMODE NSC\r\nSURF 0\r\n");
  test::WriteBytes(odd / "warned.zmx", "VERS 1\r\nGCAT NOSUCH\r\n" + singlet.substr(singlet.find("SURF 0")));
  Result refused = RunCli({"convert", "-q", "-g", kGlass, "--mmk", kBuiltin, "-o", oddOut.path(), odd / "bad.zmx",
                           odd / "warned.zmx"});
  EXPECT_EQ(refused.code, 3);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("zmxconv: bad.zmx: refused: "), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("warning"), std::string::npos) << refused.err;
  EXPECT_NE(RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", oddOut.path(), odd / "warned.zmx"})
                .err.find("warning: the file names the catalog NOSUCH"),
            std::string::npos);
  // Without -r a folder gives its own lens files only.
  Result flat = RunCli({"convert", "-n", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in.path()});
  EXPECT_NE(flat.out.find("1 model would be written"), std::string::npos) << flat.out;
}

TEST(Cli, HelpAndDidYouMean) {
  Result help = RunCli({"help", "convert"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--no-clobber"), std::string::npos);
  EXPECT_NE(RunCli({"--help"}).out.find("Examples:"), std::string::npos);
  EXPECT_NE(RunCli({"--help"}).out.find("Exit codes: 0 every input converted fully"), std::string::npos);
  Result slip = RunCli({"conver", "x.zmx"});
  EXPECT_EQ(slip.code, 2);
  EXPECT_NE(slip.err.find("did you mean 'convert'?"), std::string::npos) << slip.err;
  Result opt = RunCli({"convert", "--no-clober", "x.zmx"});
  EXPECT_EQ(opt.code, 2);
  EXPECT_NE(opt.err.find("did you mean '--no-clobber'?"), std::string::npos) << opt.err;
  EXPECT_EQ(RunCli({"help", "nothing-like-it"}).code, 2);
}

// The list has to be extended when a command is added, since it is written out here and not asked
// from the program. Comparing the two ways to a command's help in full keeps them from drifting
// apart.
TEST(Cli, HelpOfEveryCommand) {
  // Each command's help by "help NAME" equals its --help, and its usage line
  // names the program.
  for (const std::string name : {"convert", "unpack", "info", "glass", "profile", "fit", "settings", "help"}) {
    Result r = RunCli({"help", name});
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
    EXPECT_NE(r.out.find("Usage: zmxconv " + name + " [OPTIONS]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out, RunCli({name, "--help"}).out) << name;
  }
  // "help" alone is the program's help, not help's own.
  EXPECT_EQ(RunCli({"help"}).out, RunCli({"--help"}).out);
  EXPECT_NE(RunCli({"help"}).out.find("Usage: zmxconv [OPTIONS] SUBCOMMAND"), std::string::npos);
  Result slip = RunCli({"help", "unpak"});
  EXPECT_EQ(slip.code, 2);
  EXPECT_NE(slip.err.find("no command 'unpak'; did you mean 'unpack'?"), std::string::npos) << slip.err;
  // Two slips are still a command's name; three are none.
  EXPECT_NE(RunCli({"onvet"}).err.find("did you mean 'convert'?"), std::string::npos);
  // "onve" lacks three letters of "convert" and gets no suggestion, while "onvet" lacks two and
  // does. The rule for commands is more generous than the one for glasses, where two slips in five
  // letters are already too many.
  EXPECT_EQ(RunCli({"onve"}).err.find("did you mean"), std::string::npos);
  Result none = RunCli({});
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.err, "zmxconv: no command given\nRun 'zmxconv help' for the commands and their options.\n");
  // Archives are among the inputs wherever lens files are.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"help", "convert"}, {"help", "info"}})
    EXPECT_NE(RunCli(args).out.find("*.zar"), std::string::npos) << args.back();
}

// The fields docs/json.md lists, by section ("info", "glass --list", ...).
std::map<std::string, std::set<std::string>> DocumentedFields() {
  std::map<std::string, std::set<std::string>> fields;
  std::istringstream doc(test::ReadBytes(std::string(ZMX_SAMPLES_DIR) + "/../docs/json.md"));
  std::string section;
  for (std::string line; std::getline(doc, line);) {
    if (line.rfind("## ", 0) == 0) section = line.substr(3);
    if (line.rfind("| `", 0) != 0 || section.empty()) continue;
    size_t end = line.find('`', 3);
    fields[section].insert(line.substr(3, end - 3));
  }
  return fields;
}

// Collects the path of each field in the spelling of the document. An object adds a dot and the
// key, an array adds [] without an index, so {"systems":[{"name":"x"}]} gives systems and
// systems[].name. The elements of an array fall together in the set. An empty array gives its own
// name but nothing of what it could contain.
void CollectFields(const nlohmann::json& v, const std::string& path, std::set<std::string>& out) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      std::string p = path.empty() ? it.key() : path + "." + it.key();
      out.insert(p);
      CollectFields(it.value(), p, out);
    }
  } else if (v.is_array()) {
    for (const auto& e : v) CollectFields(e, path + "[]", out);
  }
}

TEST(CliInfo, AFoldedSystemInGlobalCoordinates) {
  Result r = RunCli({"info", "--json", "-g", kGlass, "--mmk", kBuiltin, test::DataPath("Fold.zmx")});
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out)["systems"][0];
  EXPECT_EQ(j["folded"], true);
  ASSERT_EQ(j["bodies"].size(), 3u);
  // After the fold the light travels along +y, from (0, 30, 25).
  EXPECT_EQ(j["bodies"][2]["direction"], nlohmann::json::parse("[0.0, 1.0, 0.0]"));
  EXPECT_NEAR(j["bodies"][2]["position"][1].get<double>(), 30, 1e-9);
  EXPECT_NEAR(j["bodies"][2]["position"][2].get<double>(), 25, 1e-9);
  EXPECT_EQ(j["surfaces"].back()["axis"], nlohmann::json::parse("[0.0, -1.0, 0.0]"));
  // The profile draws the outlines turned into the meridional plane, and the axis.
  Result p = RunCli({"profile", "--json", "-g", kGlass, test::DataPath("Fold.zmx")});
  auto lines = JsonLines(p.out);
  // Three outlines and the axis make four lines. The axis comes last and is told from the lenses
  // by a fill of -1.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.back()["FFill"], -1);
  EXPECT_EQ(lines[0]["outline"].size(), 15u);
}

TEST(CliJson, EveryFieldIsDocumented) {
  auto documented = DocumentedFields();
  test::TempDir empty, out;
  const std::string singlet = test::DataPath("Singlet.zmx"), mixed = test::DataPath("Mixed.zmx");
  const struct {
    const char* section;
    std::vector<std::string> args;
  } runs[] = {
      {"info", {"info", "--json", "-g", kGlass, "--mmk", kBuiltin, singlet, mixed}},
      {"info", {"info", "--json", "-g", empty.path(), "--mmk", kBuiltin, singlet}},  // with a dropped design
      {"info", {"info", "--json", "-g", kGlass, "--mmk", kBuiltin, test::DataPath("Asphere.zmx")}},
      {"info", {"info", "--json", "-g", kGlass, "--mmk", kBuiltin, "/ASPHERE_TOLERANCE=1", test::DataPath("Asphere.zmx")}},
      // Blockers beside the reason, one of them the aspheres'; and types, fits and what was told.
      {"info", {"info", "--json", "-g", kGlass, "--mmk", kBuiltin, test::DataPath("Plainer.zmx")}},
      {"info", {"info", "--json", "-g", kGlass, "--mmk", kBuiltin, "/ASPH=1", "/LEAVE_OUT=PARAXIAL", test::DataPath("Plainer.zmx")}},
      {"convert", {"convert", "--json", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), "/ASPH=1", "/LEAVE_OUT=PARAXIAL",
                   test::DataPath("Plainer.zmx")}},
      {"info", {"info", "--json", "-g", kGlass, "--mmk", kBuiltin, test::DataPath("SingletNoDiam.zmx")}},
      {"convert", {"convert", "--json", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), singlet, singlet, mixed}},
      {"convert", {"convert", "--json", "-g", empty.path(), "--mmk", kBuiltin, "-o", out.path(), singlet}},
      {"glass", {"glass", "-g", kGlass, "--extrapolate", "N-BK7", "0.25"}},
      {"glass", {"glass", "--all", "--json", "-g", kRecords}},
      {"glass", {"glass", "--find", "DUP", "--json", "-g", kRecords}},
      {"glass --list", {"glass", "--list", "--json", "-g", kRecords}},
      {"profile", {"profile", "--json", "-g", test::SamplesPath("glass"), test::SamplesPath("CookeTriplet.zmx")}},
      {"profile", {"profile", "--json", "-g", kGlass, test::DataPath("Fold.zmx")}},
      {"trace", {"trace", "--json", "-g", test::SamplesPath("glass"), "--mmk", kBuiltin, test::SamplesPath("CookeTriplet.zmx"),
                 test::SamplesPath("Asphere.zmx"), test::DataPath("no such file.zmx")}},
      {"convert", {"convert", "--json", "--max-spot-change", "0.01", "--asphere-tolerance", "0.001", "-g",
                   test::SamplesPath("glass"), "--mmk", kBuiltin, "-o", out.path(), test::SamplesPath("Asphere.zmx"),
                   test::SamplesPath("Singlet.zmx"), test::DataPath("Fold.zmx")}},
  };
  for (const auto& run : runs) {
    Result r = RunCli(run.args);
    ASSERT_FALSE(r.out.empty()) << run.section << ": " << r.err;
    const std::set<std::string>& known = documented[run.section];
    ASSERT_FALSE(known.empty()) << "no section '" << run.section << "' in docs/json.md";
    for (const auto& line : JsonLines(r.out)) {
      EXPECT_EQ(line.value("schema", 0), 1) << run.section;
      std::set<std::string> fields;
      CollectFields(line, "", fields);
      for (const std::string& f : fields) EXPECT_TRUE(known.count(f)) << run.section << ": " << f << " is not in docs/json.md";
    }
  }
}

// The archive is converted with an empty -g folder, so the glass can come only from the catalog
// inside the archive. Equal bytes with the model made from the separate lens file show that both
// ways lead to the same indices.
TEST(CliVendor, ArchivesConvertWithTheirOwnCatalogs) {
  if (!test::HaveShared("corpus/zar")) GTEST_SKIP() << "corpus not present";
  test::TempDir empty, out, ref;
  // With an empty catalog folder the archive's bundled SCHOTT.AGF serves,
  // and the model equals the one from the separate lens file and the real catalogs.
  Result zar = RunCli({"convert", "-g", empty.path(), "--mmk", kBuiltin, "-o", out.path(),
                       test::SharedPath("corpus/zar/LA1024-Zemax.zar")});
  ASSERT_EQ(zar.code, 0) << zar.err;
  ASSERT_EQ(RunCli({"convert", "-g", test::SharedPath("corpus/agf"), "--mmk", kBuiltin, "-o", ref.path(),
                    test::SharedPath("corpus/zmx/LA1024-Zemax.zmx")})
                .code,
            0);
  EXPECT_EQ(test::ReadBytes(out / "LA1024-Zemax.LNZ"), test::ReadBytes(ref / "LA1024-Zemax.LNZ"));
  // Every real archive's design converts or is refused with its reason.
  Result all = RunCli({"convert", "-g", empty.path(), "--mmk", kBuiltin, "-o", out.path(), test::SharedPath("corpus/zar")});
  EXPECT_NE(all.out.find("7 models written; 1 file refused"), std::string::npos) << all.out << all.err;
  EXPECT_NE(all.err.find("352240-1064-Zemax.zar: design 1"), std::string::npos) << all.err;
}

TEST(CliVendor, BinaryCatalogsConvertEveryLens) {
  test::TempDir dir, out;
  TCatalogLens a, b;
  a.name = "LA-1";
  a.efl = 100;
  a.enpd = 25;
  a.text = test::ReadBytes(test::DataPath("Singlet.zmx"));  // names itself "Singlet"
  b.name = "MX-2";
  b.efl = -40;
  b.enpd = 10;
  b.text = test::ReadBytes(test::DataPath("Mixed.zmx"));
  b.text.erase(b.text.find("NAME "), b.text.find('\n', b.text.find("NAME ")) + 1 - b.text.find("NAME "));  // no NAME: the record's
  test::WriteBytes(dir / "Cat.zmf", test::WriteLensCatalog({a, b}));
  Result r = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), dir / "Cat.zmf"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(test::fs::exists(out / "Cat~1~Singlet.LNZ"));
  EXPECT_TRUE(test::fs::exists(out / "Cat~2~MX-2.LNZ"));
  // The same lens texts, unpacked.
  Result u = RunCli({"unpack", "-o", out.path(), dir / "Cat.zmf"});
  ASSERT_EQ(u.code, 0) << u.err;
  EXPECT_EQ(test::ReadBytes(out / "LA-1.zmx"), a.text);
  // Two lenses of one name: refused whole, nothing written.
  test::TempDir none;
  test::WriteBytes(dir / "Dup.zmf", test::WriteLensCatalog({a, a}));
  Result dup = RunCli({"unpack", "-o", none.path(), dir / "Dup.zmf"});
  EXPECT_EQ(dup.code, 1);
  // The second record, after the version and the first.
  EXPECT_NE(dup.err.find("lens catalog: -7 two members have one name (at byte " + std::to_string(4 + 0x90 + a.text.size()) +
                         "); nothing was written"),
            std::string::npos)
      << dup.err;
  // A .zar that is no archive (an HTML page under that name) is refused, not read as a lens file.
  test::WriteBytes(dir / "page.zar", "<!DOCTYPE html><html>VERS 1</html>");
  Result html = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), dir / "page.zar"});
  EXPECT_EQ(html.code, 1);
  EXPECT_NE(html.err.find("archive: -2 not a ZEMAX archive or lens catalog of a known version (at byte 0)\n"),
            std::string::npos)
      << html.err;
  EXPECT_EQ(RunCli({"unpack", "-o", none.path(), dir / "page.zar"}).code, 1);
  EXPECT_EQ(std::distance(test::fs::directory_iterator(none.path()), test::fs::directory_iterator()), 0);
}

// Each call is wrong in one respect while the rest is in order: an output folder that is not
// there, an unknown format, an input that does not exist, an unknown option and no input. All of
// them give code 2, which keeps them apart from a lens that is refused with 1.
TEST(CliConvert, UsageErrors) {
  test::TempDir out;
  const std::string singlet = test::DataPath("Singlet.zmx");
  EXPECT_EQ(RunCli({"convert", "-g", kGlass, "-o", out / "missing", singlet}).code, 2);
  EXPECT_EQ(RunCli({"convert", "-g", kGlass, "--format", "dwg", singlet}).code, 2);
  EXPECT_EQ(RunCli({"convert", "-g", kGlass, out / "none.zmx"}).code, 2);
  EXPECT_EQ(RunCli({"convert", "-g", kGlass, "--frob", singlet}).code, 2);
  EXPECT_EQ(RunCli({"convert", "-g", kGlass}).code, 2);
  Result bad = RunCli({"convert", "-g", kGlass, "-o", out / "missing", singlet});
  EXPECT_NE(bad.err.find("does not exist"), std::string::npos);
}

TEST(CliConvert, AMissingOutputFolderIsNamedOrMadeWithMkdir) {
  test::TempDir out;
  const std::string singlet = test::DataPath("Singlet.zmx");
  Result one = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out / "a", singlet});
  EXPECT_EQ(one.code, 2);
  EXPECT_EQ(one.err, "zmxconv: output folder '" + out / "a" + "' does not exist; --mkdir makes it, or choose "
                     "another with -o\n");
  // Deeper: the first folder that is missing is named too.
  Result deep = RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out / "a/b/c", singlet});
  EXPECT_EQ(deep.code, 2);
  // Only "a" is named as missing, although b and c are too, because it is the first place where
  // the path breaks off. For a folder that lacks just its last part, as above, this addition would
  // repeat the same name and is left out.
  EXPECT_NE(deep.err.find("'" + out / "a/b/c" + "' does not exist ('" + out / "a" + "' is missing)"),
            std::string::npos)
      << deep.err;
  // A dry run makes nothing, not even with --mkdir.
  EXPECT_EQ(RunCli({"convert", "-n", "--mkdir", "-g", kGlass, "--mmk", kBuiltin, "-o", out / "a/b", singlet}).code, 0);
  EXPECT_FALSE(test::fs::exists(out / "a"));
  Result made = RunCli({"convert", "--mkdir", "-g", kGlass, "--mmk", kBuiltin, "-o", out / "a/b", singlet});
  EXPECT_EQ(made.code, 0) << made.err;
  EXPECT_TRUE(test::fs::is_regular_file(out / "a/b/Singlet.LNZ"));
  // A folder that cannot be made: said why, nothing written.
  test::WriteBytes(out / "file", "x");
  // The parent of the wanted folder is a file, so the system refuses to make it. The command line
  // is well formed, which is why this ends with 1 and not with the 2 of a missing folder without
  // --mkdir.
  Result cannot = RunCli({"convert", "--mkdir", "-g", kGlass, "--mmk", kBuiltin, "-o", out / "file/sub", singlet});
  EXPECT_EQ(cannot.code, 1);
  EXPECT_NE(cannot.err.find("cannot make the output folder '" + out / "file/sub" + "': "), std::string::npos)
      << cannot.err;
}

TEST(CliConvert, FilesFoundInFoldersAreNamedBelowTheFolderGiven) {
  test::TempDir in, out;
  const std::string singlet = test::ReadBytes(test::DataPath("Singlet.zmx"));
  test::fs::create_directories(in / "a");
  test::fs::create_directories(in / "b/c");
  test::WriteBytes(in / "a/Lens.zmx", singlet);
  test::WriteBytes(in / "b/c/Lens.zmx", singlet);
  test::WriteBytes(in / "Top.zmx", singlet);
  Result r = RunCli({"convert", "-r", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in.path()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The newline is part of the string after the slash, so it ends up at the end of the joined
  // path. That is intended: it shows that nothing follows the target on this line. Position 0
  // makes Top.zmx the first file reported.
  EXPECT_EQ(r.out.rfind("Top.zmx: 1 system -> " + out / "Top.LNZ\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("a/Lens.zmx: 1 system -> " + out / "a/Lens.LNZ\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nb/c/Lens.zmx: 1 system -> " + out / "b/c/Lens.LNZ\n"), std::string::npos) << r.out;
  // A file given itself is named by its own name; so is one of a folder without -r.
  Result given = RunCli({"convert", "-n", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in / "b/c/Lens.zmx"});
  EXPECT_EQ(given.out.rfind("Lens.zmx: 1 system would be written", 0), 0u) << given.out;
  Result flat = RunCli({"convert", "-n", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), in / "a"});
  EXPECT_EQ(flat.out.rfind("Lens.zmx: 1 system would be written", 0), 0u) << flat.out;
}

TEST(CliUnpack, MakesItsFolderAndReplacesNothingWithoutForce) {
  test::TempDir dir;
  TCatalogLens a, b;
  a.name = "LA-1";
  a.text = test::ReadBytes(test::DataPath("Singlet.zmx"));
  b.name = "MX-2";
  b.text = test::ReadBytes(test::DataPath("Mixed.zmx"));
  test::WriteBytes(dir / "Cat.zmf", test::WriteLensCatalog({a, b}));
  const std::string out = dir / "new/sub";
  Result first = RunCli({"unpack", "-o", out, dir / "Cat.zmf"});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.out, out + "/LA-1.zmx (" + std::to_string(a.text.size()) + " bytes)\n" + out + "/MX-2.zmx (" +
                           std::to_string(b.text.size()) + " bytes)\n");
  // Again: the same bytes are there already, which is no failure.
  Result again = RunCli({"unpack", "-o", out, dir / "Cat.zmf"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, out + "/LA-1.zmx is there already\n" + out + "/MX-2.zmx is there already\n");
  // Another file under a member's name is kept, told, and counted.
  test::WriteBytes(out + "/MX-2.zmx", "the user's own");
  Result kept = RunCli({"unpack", "-o", out, dir / "Cat.zmf"});
  EXPECT_EQ(kept.code, 3);  // one there already, one kept
  EXPECT_EQ(kept.err, "zmxconv: " + out + "/MX-2.zmx: kept: a file of that name is there (--force replaces it)\n");
  EXPECT_EQ(test::ReadBytes(out + "/MX-2.zmx"), "the user's own");
  test::fs::remove(out + "/LA-1.zmx");
  test::WriteBytes(out + "/LA-1.zmx", "another");
  EXPECT_EQ(RunCli({"unpack", "-o", out, dir / "Cat.zmf"}).code, 1);  // both kept: none in place
  Result forced = RunCli({"unpack", "--force", "-o", out, dir / "Cat.zmf"});
  EXPECT_EQ(forced.code, 0) << forced.err;
  EXPECT_EQ(test::ReadBytes(out + "/MX-2.zmx"), b.text);
  // A folder under a member's name is never replaced, even with --force.
  test::fs::remove(out + "/MX-2.zmx");
  test::fs::create_directory(out + "/MX-2.zmx");
  for (bool force : {true, false}) {
    std::vector<std::string> args = {"unpack", "-o", out, dir / "Cat.zmf"};
    if (force) args.insert(args.begin() + 1, "--force");
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 3) << force;
    EXPECT_NE(r.err.find(out + "/MX-2.zmx: not written ("), std::string::npos) << r.err;
    EXPECT_TRUE(test::fs::is_directory(out + "/MX-2.zmx"));
  }
  // -o naming a file is a usage error.
  Result file = RunCli({"unpack", "-o", dir / "Cat.zmf", dir / "Cat.zmf"});
  EXPECT_EQ(file.code, 2);
  EXPECT_NE(file.err.find("is a file, not a folder"), std::string::npos) << file.err;
}

TEST(CliUnpack, NeverWritesAMemberWhoseNameBeginsWithADot) {
  test::TempDir dir, out;
  TCatalogLens a, hidden, temporary;
  a.name = "LA-1";
  a.text = hidden.text = temporary.text = test::ReadBytes(test::DataPath("Singlet.zmx"));
  hidden.name = ".profile";
  temporary.name = ".zmxtmp-1-0";  // a run converting here would take it for its own and remove it
  test::WriteBytes(dir / "Cat.zmf", test::WriteLensCatalog({hidden, a, temporary}));
  Result r = RunCli({"unpack", "-o", out.path(), dir / "Cat.zmf"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, out / "LA-1.zmx (" + std::to_string(a.text.size()) + " bytes)\n");
  EXPECT_NE(r.err.find(out / ".profile.zmx: not written: a name that begins with a dot"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(out / ".zmxtmp-1-0.zmx: not written"), std::string::npos) << r.err;
  EXPECT_EQ(std::distance(test::fs::directory_iterator(out.path()), test::fs::directory_iterator()), 1);
}


// A catalog of n made glasses (n^2 = c0 + c2 / l^2, vd from 53 to 65) that
// the fit counts, every one.
std::string MadeCatalog(int n) {
  std::string agf;
  for (int k = 0; k < n; ++k)
    agf += "NM G" + std::to_string(k) + " 1 0 1.5 60\r\nCD " + std::to_string(2.2 + 0.01 * k) + " 0 " +
           std::to_string(0.012 + 0.0002 * k) + "\r\nLD 0.3 2.5\r\n";
  return agf;
}

// Tests both sides of the limit: 49 glasses give the warning, 50 give an empty stderr. The warning
// does not change the exit code, and the count in the report shows that no made glass was left
// out, without which the limit would not be hit exactly.
TEST(CliFit, FewerThanFiftyGlassesAreASmallSet) {
  test::TempDir dir;
  for (int n : {49, 50}) {
    test::WriteBytes(dir / "MADE.AGF", MadeCatalog(n));
    Result r = RunCli({"fit", "-g", dir.path(), "-o", dir / "x.MMK"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("glasses counted: " + std::to_string(n) + " of " + std::to_string(n) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, n < 50 ? "zmxconv: warning: only 49 glasses took part in the fit; a set of fewer than 50 fits "
                              "model glasses poorly, so give the folder of the full catalogs with -g DIR\n"
                            : "")
        << n;
  }
}

TEST(CliStartUp, TheCoefficientFileFollowsTheCatalogs) {
  test::TempDir dir, out;
  const std::string mmk = dir / "c.MMK", singlet = test::DataPath("Singlet.zmx");
  // Written over the samples' catalog, with its record.
  ASSERT_EQ(RunCli({"convert", "-g", test::SamplesPath("glass"), "--mmk", mmk, "-o", out.path(), singlet}).code, 0);
  const std::string samples = test::ReadBytes(mmk);
  EXPECT_NE(samples.find("\r\n# catalogs "), std::string::npos);
  EXPECT_NE(samples.find(": 4 glasses of SAMPLE\r\n"), std::string::npos);
  // Other catalogs: an inspection fits for itself, says so, and leaves the file.
  Result info = RunCli({"info", "--json", "-g", kGlass, "--mmk", mmk, singlet});
  EXPECT_EQ(info.err, "zmxconv: the coefficient file '" + mmk + "' was fitted over other catalogs than those "
                      "loaded; the model coefficients are fitted again over 3 glasses for this run (this command "
                      "never writes the coefficient file)\n");
  EXPECT_EQ(nlohmann::json::parse(info.out)["coefficients"], "fitted now over 3 glasses");
  EXPECT_EQ(test::ReadBytes(mmk), samples);
  // A conversion fits and writes it; the next run reads it without a word.
  Result conv = RunCli({"convert", "-g", kGlass, "--mmk", mmk, "-o", out.path(), singlet});
  EXPECT_NE(conv.err.find("was fitted over other catalogs than those loaded; the model coefficients are fitted "
                          "again over 3 glasses and written to it\n"),
            std::string::npos)
      << conv.err;
  EXPECT_NE(test::ReadBytes(mmk).find(": 3 glasses of MINI\r\n"), std::string::npos);
  Result again = RunCli({"convert", "-g", kGlass, "--mmk", mmk, "-o", out.path(), singlet});
  EXPECT_EQ(again.err, "");
  EXPECT_NE(again.out.find("model coefficients: read from " + mmk + "\n"), std::string::npos) << again.out;
  // A file named with --mmk that records nothing is taken as it is.
  EXPECT_EQ(RunCli({"convert", "-g", kGlass, "--mmk", kBuiltin, "-o", out.path(), singlet}).err, "");
  // Finite numbers that give impossible indices are refused and fitted anew.
  test::WriteBytes(mmk, "Use Polynom\r\nMdK_A: 1e308 1e308 1e308 1e308\r\nMdK_B: 1e308 1e308 1e308 1e308\r\n"
                        "MdK_C: 1e308 1e308 1e308 1e308\r\n");
  Result absurd = RunCli({"convert", "-g", kGlass, "--mmk", mmk, "-o", out.path(), test::DataPath("Mixed.zmx")});
  EXPECT_EQ(absurd.code, 0) << absurd.err;
  EXPECT_NE(absurd.err.find("'" + mmk + "' is refused: -10 the coefficients give model glasses indices no glass "
                            "has; the model coefficients are fitted again over 3 glasses and written to it"),
            std::string::npos)
      << absurd.err;
  EXPECT_EQ(test::ReadBytes(mmk).find("1e308"), std::string::npos);
  EXPECT_EQ(ReadModelCoefficients(mmk).status, 0);
  SetBuiltinModelCoefficients();
}

TEST(CliFit, WritesAFileThatReadsBack) {
  test::TempDir dir;
  Result r = RunCli({"fit", "-g", test::SamplesPath("glass"), "-o", dir / "x.MMK"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("glasses counted: 4 of 4\n"), std::string::npos);
  EXPECT_NE(r.out.find("MdK_A:"), std::string::npos);
  EXPECT_NE(r.out.find("RMS "), std::string::npos);
  EXPECT_NE(r.out.find("written: " + (dir / "x.MMK")), std::string::npos);
  EXPECT_EQ(ReadModelCoefficients(dir / "x.MMK").status, 0);
  SetBuiltinModelCoefficients();
  // The fitted file then serves conversions: model glasses follow it.
  Result info = RunCli({"info", "--json", "--mmk", dir / "x.MMK", "-g", test::SamplesPath("glass"), test::DataPath("Mixed.zmx")});
  Result builtin = RunCli({"info", "--json", "--mmk", kBuiltin, "-g", test::SamplesPath("glass"), test::DataPath("Mixed.zmx")});
  EXPECT_NE(info.out, builtin.out);
  test::TempDir empty;
  EXPECT_EQ(RunCli({"fit", "-g", empty.path(), "-o", dir / "y.MMK"}).code, 1);
  EXPECT_FALSE(test::fs::exists(dir / "y.MMK"));
}

// The trace of each design: its figures in words, one JSON object a design,
// and why a design is not traced. The Cooke triplet's figures are those of
// tests/tools/trace_reference.py.
TEST(CliTrace, EachDesignsFiguresAndWhyOneIsNotTraced) {
  const std::string glass = test::SamplesPath("glass");
  Result r = RunCli({"trace", "-g", glass, "--mmk", kBuiltin, test::SamplesPath("CookeTriplet.zmx"),
                     test::SamplesPath("Asphere.zmx")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("CookeTriplet.zmx: design 1 'Cooke triplet'\n"
                        "  at 0.55 µm: effective focal length 50 mm, back focal distance 42.4151 mm\n"
                        "  paraxial image 42.4151 mm after the last face; the image surface at 42.2077 mm\n"
                        "  entrance pupil: diameter 10 mm, 11.5122 mm after surface 1\n"
                        "  field 1 (0°, 0°): 217 rays, RMS spot 4.25 µm\n"
                        "  field 2 (0°, 14°): 217 rays, RMS spot 16.261 µm\n"
                        "  field 3 (0°, 20°): 217 rays, RMS spot 11.848 µm\n"
                        "Asphere.zmx: design 1 'Aspheric condenser'\n"
                        "  not traced: not read: line 22: surface 2: even asphere departs",
                        0),
            0u)
      << r.out;
  Result json = RunCli({"trace", "--json", "-g", glass, "--mmk", kBuiltin, test::SamplesPath("CookeTriplet.zmx"),
                        test::SamplesPath("Asphere.zmx")});
  const auto lines = JsonLines(json.out);
  ASSERT_EQ(lines.size(), 2u);
  const auto& t = lines[0]["trace"];
  EXPECT_EQ(lines[0]["design"], 1);
  EXPECT_EQ(t["traced"], true);
  EXPECT_NEAR(t["efl"].get<double>(), 49.9999817309, 1e-8);
  EXPECT_NEAR(t["bfl"].get<double>(), 42.4150629660, 1e-8);
  ASSERT_EQ(t["fields"].size(), 3u);
  EXPECT_NEAR(t["fields"][1]["rmsSpot"].get<double>(), 16.261393008, 1e-8);
  EXPECT_EQ(t["fields"][1]["y"], 14.0);
  EXPECT_EQ(t["fields"][1]["unit"], "deg");
  EXPECT_EQ(lines[1]["trace"]["traced"], false);
  EXPECT_EQ(lines[1]["trace"]["why"].get<std::string>().rfind("surface 2: even asphere", 0), 0u);
  // A design whose aperture is none is told why; a file that cannot be read, on stderr.
  test::TempDir dir;
  test::WriteBytes(dir / "Zero.zmx", "VERS 1\nWAVL 0.5875618\nENPD 0\nSURF 0\n DISZ INFINITY\nSURF 1\n CURV 0.02\n DISZ 5\n"
                                     " GLAS MODEL 1 0 1.5 50\n DIAM 10\nSURF 2\n CURV -0.02\n DISZ 40\n DIAM 10\nSURF 3\n DIAM 1\n");
  Result zero = RunCli({"trace", "-g", glass, "--mmk", kBuiltin, dir / "Zero.zmx", dir / "Missing.zmx"});
  EXPECT_EQ(zero.code, 1);  // nothing traced
  EXPECT_NE(zero.out.find("  not traced: no aperture: the file gives ENPD 0\n"), std::string::npos) << zero.out;
  // The lensmaker's formula, n 1.5 at the d line: 50.8475 mm.
  EXPECT_NE(zero.out.find("  at 0.587562 µm: effective focal length 50.8475 mm"), std::string::npos) << zero.out;
  EXPECT_NE(zero.err.find("zmxconv: Missing.zmx: -1 "), std::string::npos) << zero.err;
  test::ScopedEnv russian("LC_ALL", "ru_RU.UTF-8");
  Result ru = RunCli({"trace", "-g", glass, "--mmk", kBuiltin, dir / "Zero.zmx"});
  EXPECT_NE(ru.out.find("  на 0.587562 мкм: фокусное расстояние 50.8475 мм"), std::string::npos) << ru.out;
  EXPECT_NE(ru.out.find("  не трассируется: нет апертуры: файл задаёт ENPD 0\n"), std::string::npos) << ru.out;
}

// convert --verify: each model's figures beside its design's; with
// --max-spot-change a model whose spot grows more is refused and not written.
TEST(CliVerify, TheModelsFiguresAndARefusalThatWritesNothing) {
  const std::string glass = test::SamplesPath("glass");
  test::TempDir out;
  Result plain = RunCli({"convert", "--verify", "-g", glass, "--mmk", kBuiltin, "-o", out.path(),
                         test::SamplesPath("Singlet.zmx")});
  EXPECT_EQ(plain.code, 0) << plain.err;
  EXPECT_NE(plain.out.find("Singlet.zmx: 1 system -> " + out / "Singlet.LNZ" + "\n" + out / "Singlet.LNZ" +
                           ": design 1 'Singlet'\n  verified: focal length 49.213 mm, in the model 49.213 mm (change 0); "
                           "RMS spot 150.41/120.691 µm, in the model 150.41/120.691 µm (growth 0 µm); rays moved up to 0 µm\n"),
            std::string::npos)
      << plain.out;
  const std::vector<std::string> asphere = {"convert", "--asphere-tolerance", "0.001", "-g", glass, "--mmk", kBuiltin,
                                            "-o", out.path(), test::SamplesPath("Asphere.zmx")};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = asphere;
    a.insert(a.begin() + 1, extra.begin(), extra.end());
    return RunCli(a);
  };
  Result json = with({"--json", "--verify"});
  ASSERT_EQ(json.code, 0) << json.err;
  const auto v = JsonLines(json.out)[0]["models"][0]["verify"];
  const double growth = v["spotChange"].get<double>();
  EXPECT_GT(growth, 0.3);  // µm: the fitted conic's
  EXPECT_EQ(v["design"]["fitted"], nlohmann::json::parse("[2]"));
  EXPECT_NEAR(v["eflChange"].get<double>(),
              (v["model"]["efl"].get<double>() - v["design"]["efl"].get<double>()) / v["design"]["efl"].get<double>(), 1e-15);
  test::fs::remove(out / "Asphere.LNZ");
  // Below the growth: refused, nothing written, the design and its figures told.
  Result refused = with({"--max-spot-change", "0.3"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_FALSE(test::fs::exists(out / "Asphere.LNZ"));
  EXPECT_NE(refused.err.find("zmxconv: Asphere.zmx: design 1 'Aspheric condenser': not written: " + out / "Asphere.LNZ" +
                             ": its RMS spot grows by "),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("written as fitted conics: surface 2)"), std::string::npos) << refused.err;
  EXPECT_NE(refused.out.find("0 models written; 0 files refused; 1 model not written"), std::string::npos) << refused.out;
  // At the growth itself it is written.
  Result at = with({"--max-spot-change", TrimmedText(growth + 1e-7, 9)});
  EXPECT_EQ(at.code, 0) << at.err;
  EXPECT_TRUE(test::fs::exists(out / "Asphere.LNZ"));
  // The limit is micrometres, 0 or more, in C notation.
  for (const char* bad : {"-1", "abc", "1,5", "", "1e999"}) {
    Result u = with({"--max-spot-change", bad});
    EXPECT_EQ(u.code, 2) << bad;
    EXPECT_NE(u.err.find("--max-spot-change takes micrometres, 0 or more"), std::string::npos) << bad << u.err;
  }
  EXPECT_EQ(with({"--max-spot-change", "5e-1"}).code, 0);
  // The same report from workers as from one process.
  const std::vector<std::string> many = {"convert", "--verify", "-g", glass, "--mmk", kBuiltin, "-o", out.path(),
                                         "--asphere-tolerance", "0.001", test::SamplesPath("")};
  std::vector<std::string> one = many, four = many;
  one.insert(one.begin() + 1, {"-j", "1"});
  four.insert(four.begin() + 1, {"-j", "4"});
  EXPECT_EQ(RunCli(one).out, RunCli(four).out);
}

}  // namespace
}  // namespace zmx::cli
