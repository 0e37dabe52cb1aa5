// Paths in zmxconv's JSON on both platforms: names in any script come out as
// the UTF-8 they are, once, with the platform's separators (Windows too,
// where the narrow forms of std::filesystem go through the ANSI code page).
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "app/cli/Commands.h"
#include "tests/TestUtil.h"

namespace zmx::cli {
namespace {

namespace fs = std::filesystem;

const std::string kLenses = "\xD0\x9B\xD0\xB8\xD0\xBD\xD0\xB7\xD1\x8B";  // "Линзы" in UTF-8

// A path as the platform writes it: '\\' between the names on Windows.
std::string Native(std::string path) {
#ifdef _WIN32
  for (char& c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}

nlohmann::json FirstLine(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  EXPECT_EQ(Run(args, out, err), 0) << args[0] << ": " << err.str();
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);
  return nlohmann::json::parse(line);
}

TEST(CliPaths, JsonGivesAFolderInCyrillicAsItsUtf8) {
  test::TempDir dir;
  const std::string folder = dir / kLenses;
  fs::create_directories(fs::u8path(folder + "/glass"));
  fs::copy_file(test::DataPath("Singlet.zmx"), fs::u8path(folder + "/Singlet.zmx"));
  fs::copy_file(test::DataPath("glass/MINI.AGF"), fs::u8path(folder + "/glass/MINI.AGF"));
  const std::string mmk = test::FixtureCopy("golden/Builtin.MMK");

  nlohmann::json info = FirstLine({"info", "--json", "-g", folder + "/glass", "--mmk", mmk, folder + "/Singlet.zmx"});
  EXPECT_EQ(info["file"], Native(folder + "/Singlet.zmx"));
  nlohmann::json list = FirstLine({"glass", "--list", "--json", "-g", folder + "/glass"});
  EXPECT_EQ(list["file"], Native(folder + "/glass/MINI.AGF"));
  nlohmann::json glass = FirstLine({"glass", "-g", folder + "/glass", "N-BK7"});
  EXPECT_EQ(glass["folder"], Native(folder + "/glass/"));
  nlohmann::json convert =
      FirstLine({"convert", "--json", "-g", folder + "/glass", "--mmk", mmk, "-o", folder, folder + "/Singlet.zmx"});
  EXPECT_EQ(convert["file"], Native(folder + "/Singlet.zmx"));
  EXPECT_NE(convert["models"][0]["target"].get<std::string>().find(kLenses + (Native("/") + "Singlet.LNZ")),
            std::string::npos)
      << convert;
  EXPECT_TRUE(fs::is_regular_file(fs::u8path(folder + "/Singlet.LNZ")));
}

}  // namespace
}  // namespace zmx::cli
