// Finding ZEMAX: the registry of a Wine prefix made by each test, the
// command line's program, the fallbacks, and the folders derived from it.
#include <gtest/gtest.h>

#include "base/SysServices.h"
#include "base/WineRegistry.h"
#include "tests/TestUtil.h"
#include "tests/WinePrefix.h"
#include "zmxwrk/Startup.h"

namespace zmx {
namespace {

using test::WinePrefixDir;

// In a raw string the doubled backslashes are the registry file's own escapes, so the key is
// Software\Classes\.zmx. The text ends in an empty line, so another section can be appended
// directly, as kZmxClass + kClassCommand does.
const char* kZmxClass = R"([Software\\Classes\\.zmx] 1
@="ZEMAX.Document"

)";
// Two levels of quoting: once the registry text's escapes are undone, the value is "C:\Program
// Files\ZEMAX\ZEMAX.EXE" "%1" with its quotes, and ZemaxPathFromCommand must still take the path
// out of it.
const char* kClassCommand = R"([Software\\Classes\\ZEMAX.Document\\Shell\\Open\\Command] 1
@="\"C:\\Program Files\\ZEMAX\\ZEMAX.EXE\" \"%1\""

)";

// Leading blanks, tabs, commas, semicolons and equals signs are skipped. A path that opens with a
// quote runs to the closing one, or to the end of the text if there is none, and a line break
// before the closing quote does not get into it. An unquoted path ends at the first blank,
// parenthesis, apostrophe or bar, so C:\Program Files\... gives only C:\Program.
TEST(ZemaxPathFromCommand, TakesTheQuotedPathOrTheFirstWord) {
  struct Case {
    const char* command;
    const char* path;
  } cases[] = {
      {"\"C:\\Program Files\\ZEMAX\\ZEMAX.EXE\" \"%1\"", "C:\\Program Files\\ZEMAX\\ZEMAX.EXE"},
      {"C:\\Program Files\\ZEMAX\\ZEMAX.EXE \"%1\"", "C:\\Program"},
      {" \t,;=C:\\Z\\Z.EXE", "C:\\Z\\Z.EXE"},
      {"\"C:\\A B\\Z.EXE\r\n\" x", "C:\\A B\\Z.EXE"},
      {"C:\\Z\\Z.EXE(1)", "C:\\Z\\Z.EXE"},
      {"C:\\Z\\Z'x", "C:\\Z\\Z"},
      {"C:\\Z\\Z.EXE|x", "C:\\Z\\Z.EXE"},
      {"\"C:\\unclosed", "C:\\unclosed"},
      {" ,;= ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ZemaxPathFromCommand(c.command), c.path) << c.command;
  // A path that is too long is cut to kMaxPathChars, not refused: 300 characters in, exactly the
  // limit out.
  EXPECT_EQ(ZemaxPathFromCommand(std::string(300, 'x')).size(), kMaxPathChars);
}

TEST(WineRegistryText, UndoesEscapesAndKnowsKeysThroughTheirSubkeys) {
  // A raw string, so that the escapes reach the parser as Wine writes them. The Hex value goes on
  // over a line that ends in a backslash, and Software\B has no section of its own, only one for a
  // key two levels below it.
  const std::string text = R"(WINE REGISTRY Version 2
[Software\\A] 1
@="x\"y\\z\x430\x44f"
"Exp"=str(2):"%ProgramFiles%\\Z"
"Sz"=str:"plain"
"Pair"="\xd83d\xde00 \xd83d"
"Num"=dword:00000001
"Multi"=str(7):"a\0b\0"
"Hex"=hex(2):43,00,3a,00,5c,00,\
  5a,00,00,00

[Software\\B\\Deep\\Key] 1
"v"="1"
)";
  TRegLookup a = LookUpRegText(text, "software\\a", "");
  EXPECT_TRUE(a.keyFound);
  EXPECT_EQ(a.value.value_or("?"), "x\"y\\z\xD0\xB0\xD1\x8F");  // U+0430 U+044F in UTF-8
  EXPECT_EQ(LookUpRegText(text, "Software\\A", "exp").value.value_or("?"), "%ProgramFiles%\\Z");
  EXPECT_EQ(LookUpRegText(text, "Software\\A", "Sz").value.value_or("?"), "plain");
  // A surrogate pair is one character; a lone surrogate becomes U+FFFD.
  EXPECT_EQ(LookUpRegText(text, "Software\\A", "Pair").value.value_or("?"), "\xF0\x9F\x98\x80 \xEF\xBF\xBD");
  EXPECT_EQ(LookUpRegText(text, "Software\\A", "Hex").value.value_or("?"), "C:\\Z");
  EXPECT_FALSE(LookUpRegText(text, "Software\\A", "Num").value);
  EXPECT_FALSE(LookUpRegText(text, "Software\\A", "Multi").value);
  EXPECT_FALSE(LookUpRegText(text, "Software\\A", "missing").value);
  EXPECT_TRUE(LookUpRegText(text, "Software\\B", "").keyFound);  // only through its subkeys
  EXPECT_FALSE(LookUpRegText(text, "Software\\B", "").value);
  EXPECT_FALSE(LookUpRegText(text, "Software\\Dee", "").keyFound);
  EXPECT_FALSE(LookUpRegText(text, "Software\\B\\Dee", "").keyFound);
  // Each escape beside its neighbours: a tab, an octal of three digits then a
  // digit, \x of four hex digits then a fifth, \x with no digit, a lone low surrogate.
  const std::string escapes = "WINE REGISTRY Version 2\n[E] 1\n\"t\"=\"a\\tb\"\n\"o\"=\"\\1017\"\n"
                              "\"x\"=\"\\x00417\"\n\"bare\"=\"\\xg\"\n\"low\"=\"\\xdc00z\"\n";
  EXPECT_EQ(LookUpRegText(escapes, "E", "t").value.value_or("?"), "a\tb");
  EXPECT_EQ(LookUpRegText(escapes, "E", "o").value.value_or("?"), "A7");    // \101 is 'A'
  EXPECT_EQ(LookUpRegText(escapes, "E", "x").value.value_or("?"), "A7");    // \x0041 is 'A'
  EXPECT_EQ(LookUpRegText(escapes, "E", "bare").value.value_or("?"), "xg");  // no digit: the letter itself
  EXPECT_EQ(LookUpRegText(escapes, "E", "low").value.value_or("?"), "\xEF\xBF\xBDz");
}

TEST(WineRegistryText, DamagedTextIsNotFound) {
  // The string built with length 20 needs that count because it holds a NUL. It ends right at the
  // NUL, 16 characters for the key's line and 4 for @=" and the NUL, so its quote stays open.
  const std::string damaged[] = {
      "[Software\\\\A", "[Software\\\\A] 1\n@=\"unclosed", "[Software\\\\A] 1\n@=hex(2):4", "[Software\\\\A] 1\n@=\\",
      std::string("[Software\\\\A] 1\n@=\"\0\xff\"\n", 20), "\xff\xfe[\x00", "[\\x\\", "[Software\\\\A] 1\n@",
  };
  for (const std::string& t : damaged) {
    TRegLookup r = LookUpRegText(t, "Software\\A", "");
    // Either no value or a scrap of under four bytes is accepted, since the point is that the
    // parser stops at the end of the text. The bound still has teeth: the unclosed string holds 8
    // characters, so returning it whole would fail.
    EXPECT_TRUE(!r.value || r.value->size() < 4) << t;
  }
}

// The limit counts the terminating NUL: 261 characters make 262 bytes and fit, 262 make 263 and
// don't. A value over the limit reads as empty and is not cut, while a NUL inside a value ends it,
// so \0x reads as empty and ab\0c as ab.
TEST(ReadRegistryString, AcceptsOneToLimitBytesWithTheNul) {
  WinePrefixDir wine;
  wine.System("[Software\\\\K] 1\n\"Fits\"=\"" + std::string(261, 'a') + "\"\n\"Long\"=\"" + std::string(262, 'a') +
              "\"\n\"Nul\"=\"\\0x\"\n\"Cut\"=\"ab\\0c\"\n");
  EXPECT_EQ(ReadRegistryString("HKEY_LOCAL_MACHINE", "Software\\K", "Fits", kRegNameLimit).size(), 261u);
  EXPECT_EQ(ReadRegistryString("HKEY_LOCAL_MACHINE", "Software\\K", "Long", kRegNameLimit), "");
  EXPECT_EQ(ReadRegistryString("HKEY_LOCAL_MACHINE", "Software\\K", "Nul", kRegNameLimit), "");
  EXPECT_EQ(ReadRegistryString("HKEY_LOCAL_MACHINE", "Software\\K", "Cut", kRegNameLimit), "ab");
}

// The order of precedence is the extension's own command, then the command of its class, then that
// of a class named by the first one. Each call of System or User replaces the text of the call
// before, which is why the user's text is emptied before the third step.
TEST(FindZemaxProgram, TheClassCommandUnlessTheExtensionHasItsOwn) {
  WinePrefixDir wine;
  std::string exe = wine.File('c', "Program Files/ZEMAX/ZEMAX.EXE");
  wine.System(std::string(kZmxClass) + kClassCommand);
  EXPECT_EQ(FindZemaxProgram(), "C:\\Program Files\\ZEMAX\\ZEMAX.EXE");

  // The extension's own command wins, even over an existing class command.
  wine.User(R"([Software\\Classes\\.zmx\\Shell\\Open\\Command] 1
@="D:\\Other\\Z.EXE %1"
)");
  // Neither drive D nor this file was made: a path from the registry is returned as it stands,
  // without a look at the disk.
  EXPECT_EQ(FindZemaxProgram(), "D:\\Other\\Z.EXE");

  // A class without its own command names a second class that has one.
  wine.User("");
  // The chain is .zmx to First to Second: First has no command, so its default value is taken as
  // the name of another class, whose command gives the path.
  wine.System(R"([Software\\Classes\\.zmx] 1
@="First"
[Software\\Classes\\First] 1
@="Second"
[Software\\Classes\\Second\\Shell\\Open\\Command] 1
@="\"C:\\Z2\\ZEMAX.EXE\""
)");
  EXPECT_EQ(FindZemaxProgram(), "C:\\Z2\\ZEMAX.EXE");
}

// Both fallback programs exist on the disk, so the test would see it if one were tried. A command
// in the registry settles the answer even when its path leads nowhere; only FindStartFolders then
// finds out that the program is missing.
TEST(FindZemaxProgram, AnUnquotedPathWithABlankIsMissingAndNoFallbackIsTried) {
  WinePrefixDir wine;
  wine.File('c', "Program Files/ZEMAX/ZEMAX.EXE");
  wine.File('c', "ZEMAX/ZEMAX.EXE");
  wine.System(std::string(kZmxClass) + R"([Software\\Classes\\ZEMAX.Document\\Shell\\Open\\Command] 1
@="C:\\Program Files\\ZEMAX\\ZEMAX.EXE \"%1\""
)");
  EXPECT_EQ(FindZemaxProgram(), "C:\\Program");
  TStartFolders f = FindStartFolders("/start/here/");
  EXPECT_FALSE(f.zemaxFound);
  // Without a program both folders come from the start folder. glassCatDir keeps the closing slash
  // because file names are appended to it, browseDir drops it. The root is the exception below:
  // without its slash nothing would be left of it.
  EXPECT_EQ(f.glassCatDir, "/start/here/");
  EXPECT_EQ(f.browseDir, "/start/here");
  EXPECT_EQ(FindStartFolders("/").browseDir, "/");
}

// No .zmx class is registered at first, so only the fallbacks can answer. The path under the
// Program Files folder is taken when the file exists there; C:\ZEMAX\ZEMAX.EXE comes last and is
// returned unchecked, as this test does not make that file.
TEST(FindZemaxProgram, FallsBackToProgramFilesThenToCZemax) {
  WinePrefixDir wine;
  wine.AddDrive('d');
  wine.System(R"([Software\\Microsoft\\Windows\\CurrentVersion] 1
"ProgramFilesDir"="D:\\Apps"
)");
  EXPECT_EQ(FindZemaxProgram(), "C:\\ZEMAX\\ZEMAX.EXE");  // D:\Apps\ZEMAX\ZEMAX.EXE is missing
  wine.File('d', "Apps/ZEMAX/ZEMAX.EXE");
  EXPECT_EQ(FindZemaxProgram(), "D:\\Apps\\ZEMAX\\ZEMAX.EXE");

  // ProgramFilesPath when ProgramFilesDir is empty; a class name too long is no class.
  wine.System(R"([Software\\Microsoft\\Windows\\CurrentVersion] 1
"ProgramFilesDir"=""
"ProgramFilesPath"="D:\\Apps\\"
[Software\\Classes\\.zmx] 1
@=")" + std::string(262, 'a') + "\"\n");
  EXPECT_EQ(FindZemaxProgram(), "D:\\Apps\\ZEMAX\\ZEMAX.EXE");

  // Without the CurrentVersion key: C:\Program Files\ZEMAX\ZEMAX.EXE.
  wine.System("");
  wine.File('c', "Program Files/ZEMAX/ZEMAX.EXE");
  EXPECT_EQ(FindZemaxProgram(), "C:\\Program Files\\ZEMAX\\ZEMAX.EXE");
}

// The registry spells the path ZEMAX\ZEMAX.EXE while the disk has Zemax/zemax.exe, as Windows
// would allow. The folders returned are host paths in the spelling of the disk, so they can be
// opened on a file system that heeds letter case.
TEST(FindStartFolders, GlassCatAndSamplesBesideZemaxInAnyLetterCase) {
  WinePrefixDir wine;
  wine.File('c', "Program Files/Zemax/zemax.exe");
  std::string glass = wine.Folder('c', "Program Files/Zemax/Glasscat");
  std::string samples = wine.Folder('c', "Program Files/Zemax/SAMPLES");
  wine.System(std::string(kZmxClass) + kClassCommand);
  TStartFolders f = FindStartFolders("/start/");
  EXPECT_TRUE(f.zemaxFound);
  EXPECT_EQ(f.glassCatDir, glass + "/");
  EXPECT_EQ(f.browseDir, samples);
  EXPECT_EQ(DefaultGlassFolder(), glass + "/");
}

TEST(FindZemaxProgram, ARegistryFileThatIsAFifoIsPassedOver) {
  // Opening a FIFO for reading waits for a writer, and none comes here. The guard has to stand
  // before the first lookup, since that is where a reader that doesn't check the file type would
  // hang.
  test::HangGuard guard;
  WinePrefixDir wine;
  wine.File('c', "Program Files/ZEMAX/ZEMAX.EXE");
  // The user's file, read first, is a FIFO: the machine's still speaks.
  test::MakeFifo(wine.path() + "/user.reg");
  wine.System(std::string(kZmxClass) + kClassCommand);
  EXPECT_EQ(FindZemaxProgram(), "C:\\Program Files\\ZEMAX\\ZEMAX.EXE");
  // Both: no key at all, as without registry files.
  test::fs::remove(wine.path() + "/system.reg");
  test::MakeFifo(wine.path() + "/system.reg");
  EXPECT_FALSE(Sys().RegistryKeyExists("HKEY_CLASSES_ROOT", ".zmx"));
}

// OpticStudio's layout: the program under Program Files, its data under the
// user's Documents, recorded as ZemaxRoot of HKEY_CURRENT_USER\Software\Zemax.
const char* kOpticStudio = R"([Software\\Classes\\.zmx] 1
@="Zemax.Doc"
[Software\\Classes\\Zemax.Doc\\Shell\\Open\\Command] 1
@="\"C:\\Program Files\\Zemax OpticStudio\\OpticStudio.exe\" \"%1\""
)";

TEST(FindStartFolders, OpticStudioKeepsItsCatalogsUnderZemaxRootOfTheUser) {
  WinePrefixDir wine;
  wine.File('c', "Program Files/Zemax OpticStudio/OpticStudio.exe");
  const std::string glass = wine.Folder('c', "users/me/Documents/Zemax/Glasscat");
  const std::string samples = wine.Folder('c', "users/me/Documents/Zemax/Samples");
  test::WriteBytes(glass + "/SCHOTT.AGF", "x");
  wine.System(kOpticStudio);
  // Each case pairs a user's registry text with one for the machine. Only ZemaxRoot in the user's
  // text may lead to the data folder; letter case and a closing backslash make no difference to
  // the path that comes back.
  struct Case {
    const char* what;
    std::string user, system;
    bool found;  // the data folder under ZemaxRoot is found
  } cases[] = {
      {"as OpticStudio writes it", "[Software\\\\Zemax] 1\n\"ZemaxRoot\"=\"C:\\\\users\\\\me\\\\Documents\\\\Zemax\"\n", "", true},
      {"in another letter case", "[SOFTWARE\\\\ZEMAX] 1\n\"zemaxroot\"=\"c:\\\\USERS\\\\me\\\\documents\\\\zemax\\\\\"\n", "", true},
      {"for the machine, not the user", "", "[Software\\\\Zemax] 1\n\"ZemaxRoot\"=\"C:\\\\users\\\\me\\\\Documents\\\\Zemax\"\n", false},
      {"another value", "[Software\\\\Zemax] 1\n\"ZemaxData\"=\"C:\\\\users\\\\me\\\\Documents\\\\Zemax\"\n", "", false},
  };
  // With USERPROFILE unset and the user named nobody, the Documents fallback points away from
  // users/me. Otherwise it could find the same data folder and hide a ZemaxRoot that was not read.
  test::ScopedEnv noProfile("USERPROFILE", nullptr), user("USER", "nobody");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wine.User(c.user);
    wine.System(std::string(kOpticStudio) + c.system);
    TStartFolders f = FindStartFolders("/start/");
    EXPECT_TRUE(f.zemaxFound);
    ASSERT_EQ(f.glassPlaces.size(), c.found ? 3u : 3u);
    // When no place exists, the first one is still reported, although its folder is missing.
    // DefaultGlassFolder differs: it answers with an empty string then.
    EXPECT_EQ(f.glassCatDir, c.found ? glass + "/" : f.glassPlaces[0].path);
    // The 9 characters cut off are GlassCat and the slash after it, which leaves the program
    // folder with its own closing slash for Samples to follow.
    EXPECT_EQ(f.browseDir, c.found ? samples : f.glassPlaces[0].path.substr(0, f.glassPlaces[0].path.size() - 9) + "Samples");
    EXPECT_FALSE(f.glassPlaces[0].folder);  // the program folder has no GlassCat
    EXPECT_EQ(f.glassPlaces[1].folder, c.found);
    EXPECT_EQ(f.glassPlaces[1].catalogs, c.found ? 1 : 0);
    EXPECT_EQ(DefaultGlassFolder(), c.found ? glass + "/" : "");
  }
}

// The places are tried in the order program folder, ZemaxRoot, the user's Documents. A place with
// at least one catalog beats an earlier one that has none; only when no place has a catalog does
// the first existing folder win.
TEST(FindStartFolders, TheFirstPlaceWithACatalogWinsThenTheFirstFolder) {
  WinePrefixDir wine;
  wine.File('c', "Program Files/Zemax OpticStudio/OpticStudio.exe");
  const std::string program = wine.Folder('c', "Program Files/Zemax OpticStudio/GlassCat");
  const std::string root = wine.Folder('c', "Data/Zemax/Glasscat");
  const std::string documents = wine.Folder('c', "users/me/Documents/Zemax/Glasscat");
  wine.System(kOpticStudio);
  wine.User("[Software\\\\Zemax] 1\n\"ZemaxRoot\"=\"C:\\\\Data\\\\Zemax\"\n"
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
            "\"Personal\"=\"C:\\\\users\\\\me\\\\Documents\"\n");
  struct Case {
    std::vector<std::string> withCatalog;
    std::string chosen;
  } cases[] = {
      {{}, program},                      // no catalog anywhere: the first folder
      {{documents}, documents},           // the last place, the only one with a catalog
      {{root, documents}, root},          // the second before the third
      {{program, root, documents}, program},
  };
  for (const Case& c : cases) {
    // Catalogs of the case before would decide this one, so all three are removed first; removing
    // a file that isn't there is no error.
    for (const std::string& g : {program, root, documents}) test::fs::remove(g + "/A.agf");
    for (const std::string& g : c.withCatalog) test::WriteBytes(g + "/A.agf", "x");
    // The hidden file lies in the first place on purpose: if it were counted as a catalog, the
    // program folder would win every case, also those that expect root or documents.
    test::WriteBytes(program + "/.hidden.agf", "x");  // names beginning with a point are no catalogs
    TStartFolders f = FindStartFolders("/start/");
    EXPECT_EQ(f.glassCatDir, c.chosen + "/") << c.withCatalog.size();
    ASSERT_EQ(f.glassPlaces.size(), 3u);
    EXPECT_EQ(f.glassPlaces[2].path, documents + "/");
  }
  // ZemaxRoot is the user's Documents\Zemax, as OpticStudio has it: that folder is looked at once.
  wine.User("[Software\\\\Zemax] 1\n\"ZemaxRoot\"=\"C:\\\\users\\\\me\\\\Documents\\\\Zemax\"\n"
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
            "\"Personal\"=\"C:\\\\users\\\\me\\\\Documents\"\n");
  EXPECT_EQ(FindStartFolders("/start/").glassPlaces.size(), 2u);
  wine.User("[Software\\\\Zemax] 1\n\"ZemaxRoot\"=\"C:\\\\Data\\\\Zemax\"\n");
  // Without the program folder's GlassCat and without Documents: ZemaxRoot's, existing but empty.
  test::fs::remove_all(program);
  test::fs::remove_all(documents);
  EXPECT_EQ(FindStartFolders("/start/").glassCatDir, root + "/");
}

TEST(DocumentsFolder, TheShellFolderElseTheProfileElseWinesUser) {
  WinePrefixDir wine;
  test::ScopedEnv profile("USERPROFILE", nullptr), user("USER", "engineer"), name("USERNAME", nullptr);
  EXPECT_EQ(DocumentsFolder(), "C:\\users\\engineer\\Documents");
  {
    // The inner braces matter: the profile is unset again at their end, and the last check needs
    // that to get down to the user's name.
    test::ScopedEnv p("USERPROFILE", "D:\\Home\\Eng");
    EXPECT_EQ(DocumentsFolder(), "D:\\Home\\Eng\\Documents");
  }
  wine.User("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
            "\"Personal\"=\"E:\\\\Docs\"\n");
  EXPECT_EQ(DocumentsFolder(), "E:\\Docs");
  wine.User("");
  test::ScopedEnv odd("USER", "a\\b");
  EXPECT_EQ(DocumentsFolder(), "");  // no folder is named after such a user
}

TEST(FindStartFolders, ZemaxRootWithinTheRegistryLimit) {
  WinePrefixDir wine;
  wine.File('c', "Program Files/Zemax OpticStudio/OpticStudio.exe");
  wine.System(kOpticStudio);
  test::ScopedEnv profile("USERPROFILE", nullptr), user("USER", "nobody");
  // C:\ + 200 + \ + the rest: 261 characters fit with the NUL, 262 do not.
  for (size_t length : {261u, 262u}) {
    const std::string a(200, 'a'), b(length - 204, 'b');
    const std::string glass = wine.Folder('c', a + "/" + b + "/Glasscat");
    test::WriteBytes(glass + "/A.agf", "x");
    wine.User("[Software\\\\Zemax] 1\n\"ZemaxRoot\"=\"C:\\\\" + a + "\\\\" + b + "\"\n");
    EXPECT_EQ(FindStartFolders("/start/").glassCatDir == glass + "/", length == 261) << length;
  }
}

TEST(FindStartFolders, DamagedRegistryFilesMeanNoZemax) {
  WinePrefixDir wine;
  wine.File('c', "Program Files/ZEMAX/ZEMAX.EXE");  // only a fallback would find it
  // The length has to be given because the text begins with a NUL; without it the string would be
  // empty and nothing damaged would be tested.
  wine.System(std::string("\x00\xff[Software\\\\Classes\\\\.zmx\n@=\"", 30));
  wine.User("[[[[\n@=\n\"\"\"=\n");
  EXPECT_EQ(FindZemaxProgram(), "C:\\Program Files\\ZEMAX\\ZEMAX.EXE");
  EXPECT_EQ(DefaultGlassFolder(), "");  // found, but it has no GlassCat folder
}

}  // namespace
}  // namespace zmx
