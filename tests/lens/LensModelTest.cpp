#include <gtest/gtest.h>

#include <cmath>

#include "tests/lens/LensTestUtil.h"
#include "zmxwrk/lens/Extents.h"

namespace zmx {
namespace {

TEST(WaveTables, ColourNamesByCount) {
  const std::vector<std::vector<std::string>> names = {
      {"Green"},
      {"Red", "Blue"},
      {"Red", "Green", "Blue"},
      {"Red", "Green", "Blue", "Magenta"},
      {"Red", "Yellow", "Green", "Blue", "Magenta"},
      {"Red", "Yellow", "Green", "Cyan", "Blue", "Magenta"},
      {"Red", "Yellow", "Green", "Cyan", "Blue", "Magenta", "7"},
  };
  for (size_t n = 1; n <= names.size(); ++n) {
    WaveTablePtr t = MakeWaveTable(int(n));
    ASSERT_NE(t, nullptr);
    std::vector<std::string> got;
    for (auto& e : t->entries) got.push_back(e.Name);
    EXPECT_EQ(got, names[n - 1]);
  }
  EXPECT_EQ(MakeWaveTable(98)->entries[97].Name, "98");
  EXPECT_EQ(MakeWaveTable(0), nullptr);
  EXPECT_EQ(MakeWaveTable(99), nullptr);
  WaveTablePtr w = MakeWaveTable(2);
  WaveTablePtr c = MakeConstantIndexTable(w.get(), 1.25);
  EXPECT_EQ(c->Count, 2);
  EXPECT_EQ(c->entries[1].Name, "Blue");
  EXPECT_EQ(c->entries[1].Value, 1.25);
  EXPECT_EQ(MakeConstantIndexTable(nullptr, 1), nullptr);
  EXPECT_EQ(MakeMaterialIndexTable(nullptr, nullptr), nullptr);
  FreeWaveTable(c);
  EXPECT_EQ(c, nullptr);
}

TEST(Surfaces, ValuesDerivedFromThePredecessor) {
  TZmxSurf* head = new TZmxSurf(nullptr, 0, "", 10, 0, 0, 12.5, "");
  TZmxSurf* m1 = new TZmxSurf(head, 1, "c", -4, 0, 0, 0, "mirror");
  TZmxSurf* m2 = new TZmxSurf(m1, 2, std::string(45, 'x'), 3, 0, 0, 5, "MIRROR 0 0");
  TZmxSurf* last = new TZmxSurf(head, 3, "", 0, 0, 0, 0, "");
  EXPECT_EQ(head->FDir, 1);
  EXPECT_EQ(head->FZ, 0);
  EXPECT_EQ(m1->FSemiDiameter, 12.5);  // 0 takes the predecessor's
  EXPECT_EQ(m1->FZ, 10);
  EXPECT_EQ(m2->FDir, -1);
  EXPECT_EQ(m2->FZ, 6);  // a negative thickness moves the next vertex back
  EXPECT_EQ(m2->FComment.size(), 38u);
  EXPECT_EQ(last->FDir, 1);  // two mirrors: forward again
  EXPECT_EQ(last->FPrev, m2);
  EXPECT_EQ(last->FHead, head);
  delete head;
  TZmxSurf first(nullptr, 0, "", 0, 0, 0, 0, "");
  EXPECT_EQ(first.FSemiDiameter, 0);
}

TEST(Systems, ChainOrderAndOwnership) {
  auto* a = new TZmxSystem(nullptr);
  auto* b = new TZmxSystem(a);
  auto* c = new TZmxSystem(b);
  EXPECT_EQ(a->FNext, b);
  EXPECT_EQ(c->FHead, a);
  EXPECT_EQ(c->FPrev, b);
  delete c;  // the tail leaves, the first two stay linked
  EXPECT_EQ(b->FNext, nullptr);
  EXPECT_EQ(a->FNext, b);
  new TZmxSystem(b);
  delete a;  // the head frees all three (the sanitizer checks)
}

TEST(Extents, ConicSag) {
  EXPECT_NEAR(ConicSag(0.02, 0, 10), 1.0102051443, 1e-10);
  EXPECT_NEAR(ConicSag(0.02, 0, 5), 0.2506281447, 1e-10);
  EXPECT_DOUBLE_EQ(ConicSag(-0.05, -1, 10), -2.5);
  EXPECT_DOUBLE_EQ(ConicSag(0.1, 0, 20), 40);
  EXPECT_EQ(ConicSag(0, -3, 7), 0);
}

using Plate = test::BodyFields;

int ExtentsOf(const std::vector<Plate>& plates, double& zmin, double& zmax, double& rmax) {
  TZmxSystem s(nullptr);
  for (const Plate& p : plates) test::AddBody(s, p);
  return GetExtents(s, zmin, zmax, rmax);
}

TEST(Extents, OfBodies) {
  double zmin, zmax, rmax;
  EXPECT_EQ(ExtentsOf({}, zmin, zmax, rmax), 0);
  EXPECT_EQ(zmin, 0);
  EXPECT_EQ(zmax, 0);
  EXPECT_EQ(rmax, 0);
  EXPECT_EQ(ExtentsOf({{0, 5, 10, 8}}, zmin, zmax, rmax), 1);
  EXPECT_EQ(zmin, 0);
  EXPECT_EQ(zmax, 5);
  EXPECT_EQ(rmax, 10);
  // A first face bending towards -z: its rim sets zmin.
  EXPECT_EQ(ExtentsOf({{0, 5, 10, 10, -0.02, 0}}, zmin, zmax, rmax), 1);
  EXPECT_NEAR(zmin, -1.0102051443, 1e-10);
  // A body wholly inside the extents so far does not count.
  EXPECT_EQ(ExtentsOf({{0, 10, 10, 10}, {2, 3, 5, 5}}, zmin, zmax, rmax), 1);
  EXPECT_EQ(ExtentsOf({{0, 10, 10, 10}, {2, 3, 5, 5}, {20, 1, 1, 1}}, zmin, zmax, rmax), 2);
  // A back face bending towards +z: its rim, 20 - sqrt(300) behind the back
  // vertex at 5, sets zmax.
  EXPECT_EQ(ExtentsOf({{0, 5, 10, 10, 0, 0.05}}, zmin, zmax, rmax), 1);
  EXPECT_NEAR(zmax, 5 + 20 - std::sqrt(300.0), 1e-12);
  EXPECT_EQ(zmin, 0);
  // Backwards after a mirror.
  EXPECT_EQ(ExtentsOf({{10, 4, 3, 3, 0, 0, -1}}, zmin, zmax, rmax), 1);
  EXPECT_EQ(zmin, 6);
  EXPECT_EQ(zmax, 10);
  // All semi-diameters (nearly) 0: no extents.
  EXPECT_EQ(ExtentsOf({{0, 5, 0, 1e-10}}, zmin, zmax, rmax), 0);
  EXPECT_EQ(zmax, 0);
}

}  // namespace
}  // namespace zmx
