// One PlayStation ride converted into its folder: the markers it must carry, where its rider heads and
// smoke points go, and the Tower's still model, read back from the written model file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "assets/ps1/ps1_convert.h"
#include "tests/kit/bytes.h"
#include "tests/kit/ps1_disc.h"
#include "tests/kit/ps1_donors.h"
#include "tests/kit/ps1_ride.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets::ps1 {
namespace {

namespace fs = std::filesystem;

struct Mini3 {
  std::string name;
  Vec3 at;
};

class Ps1Ride : public ::testing::Test {
 protected:
  Ps1Ride() {
    for (const char* key : {"bouncy/bouncy.md2", "bouncy/bouncym1.md2"}) donors[key] = kit::Ps1DonorModel("bouncy");
    for (const char* key : {"bouncy/bouncy.sgn", "pumpkin/pumpkin.sgn", "spbouncy/bouncy.sgn"}) donors[key] = {7};
    for (const char* key : {"pumpkin/pumpkin.rse", "rock/5x5rck.rse"}) donors[key] = kit::Ps1DonorScript("Donor", {});
    atlas(theme, pages);
  }

  // Converts the model as the row's ride; "" or the failure's message.
  std::string Convert(const Spec& row, const kit::Ps1RideModel& model, uint16_t exitRow = 0,
                      std::array<uint16_t, 2> entrance = {1, 0}) {
    record = kit::Ps1RideBytes(model);
    const uint32_t t = u32(record, 20);
    kit::Put16(record, t + 14, exitRow);
    kit::Put16(record, t + 16, entrance[0]);
    kit::Put16(record, t + 18, entrance[1]);
    spec = row;
    fs::remove_all(dir / "ride");
    try {
      const MeshEntry entry(spec, record);
      convertRide(entry, pages, theme, donors, dir / "ride");
    } catch (const std::exception& e) {
      return e.what();
    }
    const std::string text = test::ReadFile(dir / "ride" / ("_" + spec.name + ".md2"));
    file.assign(text.begin(), text.end());
    return "";
  }

  // The mini records of the written model: names and translations.
  std::vector<Mini3> Minis() const {
    std::vector<Mini3> out;
    const uint32_t at = u32(file, 116);
    for (uint32_t m = 0; m < u16(file, 72); ++m) {
      const uint64_t r = at + 88 * uint64_t{m};
      Vec3 t{};
      for (int k = 0; k < 3; ++k) {
        const uint32_t bits = u32(file, r + 16 + 4 * (12 + k));
        float f = 0;
        std::memcpy(&f, &bits, 4);
        t[size_t(k)] = f;
      }
      out.push_back({reinterpret_cast<const char*>(file.data() + u32(file, r + 84)), t});
    }
    return out;
  }

  test::TempDir dir;
  Donors donors;
  std::vector<uint8_t> theme = kit::Ps1Atlas(1, 1, 40);
  Pages pages;
  Spec spec;
  std::vector<uint8_t> record, file;
};

Spec Row(const std::string& name, int faces) {
  for (Spec s : specs) {
    if (s.name == name) {
      s.faces = faces;
      return s;
    }
  }
  return {};
}

TEST_F(Ps1Ride, EntranceAndExitMustStandOnTheRightRows) {
  const kit::Ps1RideModel ride = kit::Ps1ConvertibleModel({2}, 0, true, false);  // 2 x 2
  const Spec jack = Row("jack", 2);
  const struct {
    uint16_t exitRow;
    std::array<uint16_t, 2> entrance;
    const char* error;
  } cases[] = {
      {0, {1, 0}, ""},
      {1, {1, 0}, "PS1 exit is not on first row"},
      {0, {0, 0}, "PS1 entrance is not on first or last row"},  // the exit's own column
      {0, {0, 1}, ""},                                           // the last row, any column
      {0, {2, 0}, "invalid PS1 entrance or exit"},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(jack, ride, c.exitRow, c.entrance), c.error) << c.entrance[0];
  // The Tower's markers are only held inside its width.
  const kit::Ps1RideModel tower = kit::Ps1ConvertibleModel({2}, 0, false, false);
  EXPECT_EQ(Convert(Row("obver", 2), tower, 1, {0, 0}), "");
  EXPECT_EQ(Convert(Row("obver", 2), tower, 0, {5, 0}), "invalid PS1 entrance or exit");
  EXPECT_EQ(Convert(Row("obver", 2), ride), "moving PS1 feature");
}

TEST_F(Ps1Ride, HeadsTakeTheSeatsInTurnAndSmokeStandsOverTheStand) {
  kit::Ps1RideModel ride = kit::Ps1ConvertibleModel({2}, 0, true, true);
  ride.width = 4;
  ride.depth = 6;
  ride.bones.resize(8);  // bones 4 to 7 stand still at the model's origin
  ride.seatCount = 2;
  ride.seats = {5, 7};
  ride.capacity = {5, 3, 1};
  ASSERT_EQ(Convert(Row("aztec", 2), ride), "");
  const std::vector<Mini3> minis = Minis();
  ASSERT_EQ(minis.size(), 5u + 1 + 3);
  // Rows of riders along x: 0, 0, 40, 40, -40 PlayStation units from the seat, turned to the game's
  // axes (the model's x runs the other way from the far corner).
  const double xs[] = {0, 0, 40, 40, -40};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(minis[i].name, "head" + std::to_string(i + 1));
    EXPECT_NEAR(minis[i].at[0], (4 * 256 - xs[i]) * 0.0390625, 1e-4) << i;
    EXPECT_NEAR(minis[i].at[1], 1, 1e-4) << i;  // one game unit above the seat
  }
  EXPECT_EQ(minis[5].name, "camera");
  const double smoke[3][2] = {{12, 30}, {28, 30}, {20, 18}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(minis[6 + i].name, "smoke" + std::to_string(i + 1));
    EXPECT_NEAR(minis[6 + i].at[0], smoke[i][0], 1e-4);
    EXPECT_NEAR(minis[6 + i].at[2], smoke[i][1], 1e-4);
  }
  // The balance file never offers fewer places than heads.
  EXPECT_NE(test::ReadFile(dir / "ride/_aztec.sam").find("UsageInfo.MaxCapacity\t5\r\n"), std::string::npos);

  // More riders than the ride has room for.
  ride.seatCount = 0;
  ride.seats.clear();
  EXPECT_EQ(Convert(Row("aztec", 2), ride), "PS1 ride has no places for its riders");
  ride.capacity = {0, 0, 0};
  EXPECT_EQ(Convert(Row("aztec", 2), ride), "");
  ride.camera = -1;
  EXPECT_EQ(Convert(Row("aztec", 2), ride), "PS1 ride has neither a camera nor a rider carrier");
}

TEST_F(Ps1Ride, TheTowerIsTwoStillNodes) {
  ASSERT_EQ(Convert(Row("obver", 2), kit::Ps1ConvertibleModel({2}, 0, false, false)), "");
  EXPECT_EQ(u16(file, 68), 2u);
  EXPECT_EQ(u16(file, 72), 0u);
  const uint32_t nodes = u32(file, 112);
  EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + u32(file, nodes + 84)), "base");
  EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + u32(file, nodes + 160 + 84)), "obver");
  EXPECT_FALSE(fs::exists(dir / "ride/_obver.sgn"));
  EXPECT_TRUE(fs::exists(dir / "ride/_obverc.md2"));
  EXPECT_FALSE(fs::exists(dir / "ride/_obverm1.md2"));
}

}  // namespace
}  // namespace kvl::assets::ps1
