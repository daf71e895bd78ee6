// The one English message that names the rides a park needs and where they come from.
#include <gtest/gtest.h>

#include <array>

#include "host/content_overlay.h"
#include "tests/kit/content_rides.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::MissingRidesPlace;
using kvl::MissingRidesText;

using RideSet = std::array<uint8_t, 32>;

// Ride n is bit n - 1, counted from the low bit of the first byte. Ride 12 gives 11, which is byte
// 1, bit 3. The 32 bytes hold numbers 1 to 256.
RideSet SetOf(std::initializer_list<int> numbers) {
  RideSet set{};
  for (int n : numbers) set[(n - 1) / 8] |= static_cast<uint8_t>(1u << ((n - 1) % 8));
  return set;
}

struct MissingRidesTest : testing::Test {
  kvl::test::TempDir dir;
  // The known mods outlive a test, so they are cleared before the temporary folders they point to
  // go away.
  void TearDown() override { kvl::KnowContentMods({}); }
};

TEST_F(MissingRidesTest, OneRide) {
  const RideSet none{};
  const std::string brackwell =
      "This park needs a Brackwell ride this game hasn't got (ride number 5012), most likely one of the Rollmark "
      "Bonus Disk's: ";
  // A ride number other than 0 selects the message for a single ride. Only its start, its end and
  // an " or " between them are checked, so the suggested names in the middle may change freely.
  const std::string load = MissingRidesText(none.data(), MissingRidesPlace::Load, 5012);
  EXPECT_EQ(load.substr(0, brackwell.size()), brackwell);
  EXPECT_NE(load.find(" or ", brackwell.size()), std::string::npos);
  const std::string close = ". Add the Bonus Disk in the launcher to load it.";
  EXPECT_EQ(load.substr(load.size() - close.size()), close);
  // These two numbers get the plain text with no maker or Bonus Disk named, unlike 5012 above.
  for (uint32_t number : {4999u, 8000u})
    EXPECT_EQ(MissingRidesText(none.data(), MissingRidesPlace::Visit, number),
              "This park needs a ride this game hasn't got (ride number " + std::to_string(number) +
                  "). Turn on or import the rides it was built with in the launcher to visit it.");
  // The set may be null when a single ride number is given.
  EXPECT_EQ(MissingRidesText(nullptr, MissingRidesPlace::Kept, 300),
            "This park needs a ride this game hasn't got (ride number 300). It has been kept as it was. Turn on or "
            "import the rides it was built with in the launcher, then play it again.");
  // A place outside the enum still gives the first sentence, trailing space included, with no
  // advice after it.
  EXPECT_EQ(MissingRidesText(nullptr, static_cast<MissingRidesPlace>(7), 300),
            "This park needs a ride this game hasn't got (ride number 300). ");
}

TEST_F(MissingRidesTest, TheSetBySource) {
  const fs::path first = dir / "first", second = dir / "second";
  // Rides 201 to 207 get the names A to G.
  for (int n = 201; n <= 207; ++n)
    kvl::kit::WriteContentRide(first, {.ride = "r" + std::to_string(n), .number = n, .name = std::string(1, 'A' + (n - 201))});
  // Ride 201 is now in both mods. The rows below expect "A", so the mod listed first wins.
  kvl::kit::WriteContentRide(second, {.ride = "dup", .number = 201, .name = "Second's"});
  // With no name given, the message falls back to "ride 230".
  kvl::kit::WriteContentRide(second, {.ride = "plain", .number = 230});
  // The third folder does not exist, and listing it must do no harm.
  kvl::KnowContentMods({{"Console Rides", first}, {"More Rides", second}, {"Gone", dir / "absent"}});

  struct Row {
    RideSet set;
    MissingRidesPlace place;
    std::string text;
  };
  // The rows fix the wording and the order of sources: Saffron Edition rides as a count, then each
  // mod in its listed order, then rides found in no mod. A mod names four rides at most, so seven
  // become A to D "and 3 more". The order of numbers passed to SetOf has no effect, as they only
  // set bits.
  const Row rows[] = {
      {SetOf({12, 40}), MissingRidesPlace::Load,
       "This park needs rides this game hasn't got: 2 Saffron Edition rides. Turn those rides on in the launcher to "
       "load it."},
      {SetOf({12}), MissingRidesPlace::Visit,
       "This park needs rides this game hasn't got: 1 Saffron Edition ride. Turn those rides on in the launcher to "
       "visit it."},
      {SetOf({201, 202, 203, 204, 205, 206, 207}), MissingRidesPlace::Load,
       "This park needs rides this game hasn't got: A, B, C, D and 3 more (Console Rides). Turn those rides on in "
       "the launcher to load it."},
      {SetOf({230}), MissingRidesPlace::Kept,
       "This park needs rides this game hasn't got: ride 230 (More Rides). It has been kept as it was. Turn those "
       "rides on in the launcher, then play it again."},
      {SetOf({250, 230, 3, 202, 251}), MissingRidesPlace::Load,
       "This park needs rides this game hasn't got: 1 Saffron Edition ride, B (Console Rides), ride 230 (More Rides) "
       "and 2 rides made from a PlayStation disc. Turn those rides on in the launcher to load it."},
  };
  // Ride number 0 makes the function read the set instead.
  for (const Row& row : rows) EXPECT_EQ(MissingRidesText(row.set.data(), row.place, 0), row.text);
}

// A long message is cut to 500 bytes, the last three dots.
TEST_F(MissingRidesTest, LongMessagesAreCut) {
  const fs::path mods = dir / "mods";
  std::vector<kvl::ContentMod> known;
  // Each mod adds a 30-letter name and its title, about 40 bytes, so 14 of them go well past 500.
  for (int m = 0; m < 14; ++m) {
    const fs::path folder = mods / std::to_string(m);
    kvl::kit::WriteContentRide(folder, {.ride = "r", .number = 201 + m, .name = std::string(30, 'a' + m)});
    known.push_back({"Mod " + std::to_string(m), folder});
  }
  kvl::KnowContentMods(known);
  RideSet set{};
  // The same bit rule as SetOf: ride 201 + m is bit 200 + m.
  for (int m = 0; m < 14; ++m) set[(200 + m) / 8] |= static_cast<uint8_t>(1u << ((200 + m) % 8));
  const std::string text = MissingRidesText(set.data(), MissingRidesPlace::Load, 0);
  EXPECT_EQ(text.size(), 500u);
  // The three dots count towards the limit, leaving 497 bytes of the message itself.
  EXPECT_EQ(text.substr(497), "...");
  const std::string head = "This park needs rides this game hasn't got: " + std::string(30, 'a') + " (Mod 0), ";
  EXPECT_EQ(text.substr(0, head.size()), head);

  // Exactly 500 bytes stay whole: the item's name grows until the message is that long.
  const std::string frame = MissingRidesText(SetOf({201}).data(), MissingRidesPlace::Load, 0);
  // Taking the 30-letter name out of the frame leaves the fixed text around it: 131 - 30 = 101
  // bytes, so a name of 399 brings the message to exactly 500.
  const size_t name = 500 - (frame.size() - 30);
  kvl::kit::WriteContentRide(mods / "long", {.ride = "r", .number = 201, .name = std::string(name, 'z')});
  // The title stays "Mod 0" so that the text around the name keeps the length just measured.
  kvl::KnowContentMods({{"Mod 0", mods / "long"}});
  const std::string whole = MissingRidesText(SetOf({201}).data(), MissingRidesPlace::Load, 0);
  EXPECT_EQ(whole.size(), 500u);
  // The ending must be intact, since the size alone would be 500 for a cut message too.
  EXPECT_EQ(whole.substr(whole.size() - 11), "to load it.");
}

}  // namespace
