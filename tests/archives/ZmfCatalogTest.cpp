#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/archives/ArchiveTestUtil.h"
#include "zmxwrk/archives/ZmfCatalog.h"

namespace zmx {
namespace {

using test::Bytes;

TEST(LensCatalog, WorkedKeyBytesAndRoundTrip) {
  // EFL 50, EPD 10: the key bytes worked out from the algorithm.
  const double b = LensKeyBase(50.0, 10.0);
  EXPECT_NEAR(b, -0.6617515883993128, 1e-15);
  const int keys[] = {0x88, 0xAF, 0xB1, 0x5F, 0xBC, 0xF5, 0x8F, 0x12};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(LensKeyByte(b, i), keys[i]) << i;
  EXPECT_EQ(ApplyLensKey("VERS 181", 50, 10), Bytes({0xde, 0xea, 0xe3, 0x0c, 0x9c, 0xc4, 0xb7, 0x23}));
  // The one-lens catalog of the description, byte for byte, and back.
  TCatalogLens x;
  x.name = "X";
  x.version = 181119;
  x.elements = 1;
  x.shape = 1;
  x.efl = 50;
  x.enpd = 10;
  x.text = "VERS 181119\n";
  const std::string cat = test::WriteLensCatalog({x});
  ASSERT_EQ(cat.size(), 4u + 0x90 + 12);
  EXPECT_EQ(cat.substr(0, 6), Bytes({0xe9, 0x03, 0, 0, 'X', 0}));
  EXPECT_EQ(cat.substr(0x68, 4), Bytes({0x7f, 0xc3, 0x02, 0x00}));
  EXPECT_EQ(cat.substr(0x84, 8), Bytes({0, 0, 0, 0, 0, 0, 0x49, 0x40}));
  EXPECT_EQ(cat.substr(0x94, 8), Bytes({0xde, 0xea, 0xe3, 0x0c, 0x9c, 0xc4, 0xb7, 0x23}));
  TCatalogLens y = x;
  y.name = "Y";
  y.efl = -25.5;
  y.text = "VERS 181119\nNAME Y\nSURF 0\n";
  std::vector<TCatalogLens> back;
  ASSERT_EQ(ReadLensCatalog(test::WriteLensCatalog({x, y}), back).status, 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].at, 4u);
  EXPECT_EQ(back[1].at, 4u + 0x90 + 12);  // after the version and x's record
  EXPECT_EQ(back[1].name, "Y");
  EXPECT_EQ(back[1].text, y.text);
  EXPECT_EQ(back[1].efl, -25.5);
}

TEST(LensCatalog, HostileCatalogsAreRefused) {
  TCatalogLens x;
  x.name = "X";
  x.efl = 50;
  x.enpd = 10;
  x.text = "VERS 181119\n";
  const std::string good = test::WriteLensCatalog({x});
  TCatalogLens nan = x;
  nan.efl = std::numeric_limits<double>::quiet_NaN();
  TCatalogLens noName = x;
  noName.name = "";
  std::string wrongKey = good;
  wrongKey[0x94] = char(wrongKey[0x94] ^ 1);
  std::string longName = good;
  for (size_t k = 4; k < 104; ++k) longName[k] = 'N';
  TCatalogLens noText = x;
  noText.text = "";
  TCatalogLens infinitePupil = x;
  infinitePupil.enpd = -std::numeric_limits<double>::infinity();
  TCatalogLens version = x;
  version.text = "VERSION 181119\n";
  std::string lengthBeyond = good;
  lengthBeyond[0x80] = char(13);
  // Where reading stopped: a record's start (the first at 4, the second
  // after good's one record of 0x90 + 12 bytes), 0x90 further where its
  // text begins.
  const int64_t first = 4, second = int64_t(good.size()), text = 0x90;
  const struct {
    const char* what;
    std::string bytes;
    VendorResult result;
    int64_t at;
  } cases[] = {
      {"shorter than 4 bytes", "\xE9\x03", VendorResult::UnknownVersion, 0},
      {"version 1002", Bytes({0xEA, 0x03, 0, 0}) + good.substr(4), VendorResult::UnknownVersion, 0},
      {"no lens", good.substr(0, 4), VendorResult::NoDesign, 4},
      {"a record cut short", good + std::string(100, '\0'), VendorResult::TruncatedHeader, second},
      {"a length beyond the file", lengthBeyond, VendorResult::SizeBeyondFile, first},
      {"a name without its NUL", longName, VendorResult::BadName, first},
      {"an empty name", test::WriteLensCatalog({noName}), VendorResult::BadName, first},
      {"an EFL that is no number", test::WriteLensCatalog({nan}), VendorResult::BadNumber, first},
      {"text that does not decode to VERS", wrongKey, VendorResult::NotLensText, first + text},
      {"143 bytes where a record should start", good + std::string(143, '\0'), VendorResult::TruncatedHeader, second},
      {"a record of 144 bytes and no text", good + test::WriteLensCatalog({noText}).substr(4), VendorResult::NotLensText,
       second + text},
      {"a pupil that is no number", test::WriteLensCatalog({x, infinitePupil}), VendorResult::BadNumber, second},
      {"VERS without its blank", test::WriteLensCatalog({x, version}), VendorResult::NotLensText, second + text},
      {"a second lens without a name", test::WriteLensCatalog({x, noName}), VendorResult::BadName, second},
      {"a second lens beyond the file", good + lengthBeyond.substr(4), VendorResult::SizeBeyondFile, second},
  };
  for (const auto& c : cases) {
    std::vector<TCatalogLens> got(1);
    const TResult r = ReadLensCatalog(c.bytes, got);
    EXPECT_EQ(r.source, ResultSource::LensCatalog) << c.what;
    EXPECT_EQ(r.status, int(c.result)) << c.what;
    EXPECT_EQ(r.offset, c.at) << c.what;
    EXPECT_TRUE(got.empty()) << c.what;
  }
}

}  // namespace
}  // namespace zmx
