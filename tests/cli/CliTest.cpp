#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/Commands.h"

namespace zmx::cli {
namespace {

struct Result {
  int code;
  std::string out, err;
};

Result RunCli(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = Run(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(Cli, SettingsPrintsTheScannedOptions) {
  EXPECT_EQ(RunCli({"settings"}).out,
            "{\"RecalcCoefficients\":false,\"IgnoreNoMaterial\":false,\"AllowNoSequence\":false,\"Waves\":[]}\n");
  EXPECT_EQ(RunCli({"settings", "/WAVE=0.48,0.55;0.65", "/L=FE"}).out,
            "{\"RecalcCoefficients\":false,\"IgnoreNoMaterial\":false,\"AllowNoSequence\":false,\"Waves\":[0.4861327]}\n");
  EXPECT_EQ(RunCli({"settings", "/WAVE 0.55 0.65", "/r"}).out,
            "{\"RecalcCoefficients\":true,\"IgnoreNoMaterial\":false,\"AllowNoSequence\":false,\"Waves\":[0.55,0.65]}\n");
  // Slash options may stand before the command too.
  EXPECT_NE(RunCli({"/i", "settings"}).out.find("\"IgnoreNoMaterial\":true"), std::string::npos);
}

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
  EXPECT_EQ(v.out.rfind("zmxconv ", 0), 0u);
  Result h = RunCli({"--help"});
  EXPECT_EQ(h.code, 0);
  EXPECT_NE(h.out.find("settings"), std::string::npos);
}

}  // namespace
}  // namespace zmx::cli
