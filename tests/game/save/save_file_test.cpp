#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "game/rides/ride_db.h"
#include "game/world/cell_tools.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/save/save_fixture.h"
#include "tests/kit/bytes.h"

namespace kvl::test {
namespace {

// A layout stream: the recording module alone.
std::string LayoutStream(const std::string& recording) { return kit::RecordingModule(0, recording); }

std::string StderrOf(const std::function<void()>& run) {
  testing::internal::CaptureStderr();
  run();
  return testing::internal::GetCapturedStderr();
}

TEST_F(SaveTest, ALayoutSaveIsTheKitsHeadAndBlockAndReadsBack) {
  gActionRecorder.RecordAction(ACTION_LMB_DOWN, (unsigned char)3, (unsigned char)4);
  ASSERT_EQ(gSaveLoad.Save("save:layout.lays", nullptr, CSaveLoad::eLoadLayout), 1);
  const std::string bytes = ReadSave("save:layout.lays");
  EXPECT_FALSE(std::filesystem::exists(HostOf("save:layout.lays.part")));
  const std::string head = kit::SaveHeadBytes(Head());
  ASSERT_EQ(head.size(), kSaveHeadSize);
  ASSERT_GT(bytes.size(), head.size() + 28);
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_EQ(bytes.substr(head.size(), 4), "BILZ");

  // The kit's file over the same stream loads as the program's own does.
  const std::string recording = kit::Recording().Placeholder().Bytes2(15, 3, 4).bytes();
  PutSave("save:kit.lays", kit::LayoutFile(Head(), recording));
  gActionRecorder.ResetActionRecording();
  ASSERT_EQ(gSaveLoad.Load("save:kit.lays", nullptr, CSaveLoad::eLoadLayout), 1);
  // One placeholder, not a second one in front of the loaded one.
  EXPECT_EQ(gActionRecorder.RecordingSize(), recording.size());
  // Saved again, the loaded layout is the kit's file byte for byte.
  ASSERT_EQ(gSaveLoad.Save("save:again.lays", nullptr, CSaveLoad::eLoadLayout), 1);
  EXPECT_TRUE(ReadSave("save:again.lays") == kit::LayoutFile(Head(), recording));

  // A published-park record makes the head 2119 bytes and comes back whole.
  CSaveLoadHeader record;
  record.strParkName[0] = u'Q';
  record.wParkDatePublished_y = 2001;
  ASSERT_EQ(gSaveLoad.Save("save:pub.lays", &record, CSaveLoad::eLoadLayout), 1);
  kit::SaveHead published = Head();
  published.hasRecord = true;
  const std::string withRecord = ReadSave("save:pub.lays");
  ASSERT_EQ(kit::SaveHeadBytes(published).size(), kSaveHeadSize + kSaveRecordSize);
  EXPECT_EQ(withRecord.substr(kSaveHeadSize + kSaveRecordSize, 4), "BILZ");
  CSaveLoadHeader back;
  ASSERT_EQ(gSaveLoad.Load("save:pub.lays", &back, CSaveLoad::eLoadHeaderOnly), 1);
  EXPECT_EQ(back.strParkName[0], u'Q');
  EXPECT_EQ(back.wParkDatePublished_y, 2001);
}

TEST_F(SaveTest, HeadChecks) {
  const std::string stream = LayoutStream(kit::Recording().Placeholder().bytes());
  struct Case {
    const char* what;
    std::function<void(kit::SaveHead&)> change;
    CSaveLoad::LoadType type;
    int result, code;
  };
  const Case cases[] = {
      {"language 7", [](kit::SaveHead& h) { h.language = 7; }, CSaveLoad::eLoadLayout, 0, 7},
      {"notice one unit off", [](kit::SaveHead& h) { h.notice[100] ^= 1; }, CSaveLoad::eLoadLayout, 0, 7},
      {"notice of another language", [](kit::SaveHead& h) { h.language = 4; }, CSaveLoad::eLoadLayout, 0, 7},
      {"identity little-endian", [](kit::SaveHead& h) { h.identity = __builtin_bswap32(gSaveFileKey); },
       CSaveLoad::eLoadHeaderOnly, 0, 7},
      {"version 501, full", [](kit::SaveHead& h) { h.version = 501; }, CSaveLoad::eLoadFullGame, 0, 9},
      {"version 501, layout", [](kit::SaveHead& h) { h.version = 501; }, CSaveLoad::eLoadLayout, 1, 0},
      {"record flag with no record", [](kit::SaveHead& h) { h.hasRecord = true; }, CSaveLoad::eLoadLayout, 1, 0},
  };
  for (const Case& c : cases) {
    kit::SaveHead head = Head();
    c.change(head);
    PutSave("save:case.lays", kit::SaveFile(head, stream));
    gSaveLoad.mLastError = 0;
    EXPECT_EQ(gSaveLoad.Load("save:case.lays", nullptr, c.type), c.result) << c.what;
    EXPECT_EQ(gSaveLoad.mLastError, c.code) << c.what;
  }
  // Bytes after the notice's first zero unit are not compared.
  kit::SaveHead trailing = Head();
  trailing.notice.push_back(0);
  trailing.notice.push_back(u'x');
  PutSave("save:case.lays", kit::SaveFile(trailing, stream));
  EXPECT_EQ(gSaveLoad.Load("save:case.lays", nullptr, CSaveLoad::eLoadLayout), 1);
}

TEST_F(SaveTest, BlocksCutShortOrTooLarge) {
  const std::string head = kit::SaveHeadBytes(Head());
  // Head only: a header-only load is done, a layout load finds nothing and says nothing.
  PutSave("save:head.lays", head);
  EXPECT_EQ(gSaveLoad.Load("save:head.lays", nullptr, CSaveLoad::eLoadHeaderOnly), 1);
  std::string err = StderrOf([&] { EXPECT_EQ(gSaveLoad.Load("save:head.lays", nullptr, CSaveLoad::eLoadLayout), 0); });
  EXPECT_EQ(gSaveLoad.mLastError, 6);
  EXPECT_EQ(err, "");

  // 27 bytes of block.
  PutSave("save:short.lays", head + std::string(27, 'B'));
  err = StderrOf([&] { EXPECT_EQ(gSaveLoad.Load("save:short.lays", nullptr, CSaveLoad::eLoadLayout), 0); });
  EXPECT_EQ(gSaveLoad.mLastError, 6);
  EXPECT_NE(err.find("is cut short or damaged; it was not loaded"), std::string::npos) << err;

  // A block that does not inflate to its stated length.
  std::string block = kit::CompressedBlock(LayoutStream(kit::Recording().Placeholder().bytes()));
  block.resize(block.size() - 4);
  PutSave("save:cut.lays", head + block);
  err = StderrOf([&] { EXPECT_EQ(gSaveLoad.Load("save:cut.lays", nullptr, CSaveLoad::eLoadLayout), 0); });
  EXPECT_EQ(gSaveLoad.mLastError, 6);
  EXPECT_NE(err.find("cut short or damaged"), std::string::npos);

  // An unpacked length over 256 MiB: refused before any buffer is taken.
  std::string huge = kit::CompressedBlock("x");
  huge[4] = 1, huge[5] = 0, huge[6] = 0, huge[7] = 0x10;  // 0x10000001
  PutSave("save:huge.lays", head + huge);
  err = StderrOf([&] { EXPECT_EQ(gSaveLoad.Load("save:huge.lays", nullptr, CSaveLoad::eLoadLayout), 0); });
  EXPECT_EQ(gSaveLoad.mLastError, 6);
  EXPECT_EQ(err, "");

  // A sparse file just over 64 MiB of block.
  PutSave("save:big.lays", head);
  ASSERT_EQ(truncate(HostOf("save:big.lays").c_str(), static_cast<off_t>(head.size() + (64u << 20) + 1)), 0);
  err = StderrOf([&] { EXPECT_EQ(gSaveLoad.Load("save:big.lays", nullptr, CSaveLoad::eLoadLayout), 0); });
  EXPECT_EQ(gSaveLoad.mLastError, 6);
  EXPECT_EQ(err, "");
}

// The downloaded rides this game has are those of its ride database; a full load leaves preview
// rides out.
TEST_F(SaveTest, AMissingRideRefusesTheHeadAndKeepsTheParksSet) {
  ClearRideRecords();
  ASSERT_NE(AddNamedRideRecord(1100, u"One", "Info.DownloadedRideNumber 1\n"), nullptr);
  ASSERT_NE(AddNamedRideRecord(1101, u"None", ""), nullptr);
  gParkRequiredRides[0] = 0x01;
  kit::SaveHead head = Head();
  head.requiredRides = std::string("\x05", 1);  // rides 1 and 3; this game has ride 1 only
  PutSave("save:rides.lays", kit::SaveFile(head, LayoutStream(kit::Recording().Placeholder().bytes())));
  std::string err = StderrOf([&] { EXPECT_EQ(gSaveLoad.Load("save:rides.lays", nullptr, CSaveLoad::eLoadLayout), 0); });
  EXPECT_EQ(gSaveLoad.mLastError, 7);
  EXPECT_EQ(err, "port: the park needs ride number 3, which this edition has not got (Saffron rides off?)\n");
  EXPECT_EQ(gRidesOwned[0], 0x01);
  EXPECT_EQ(gPortMissingRides[0], 0x04);
  EXPECT_EQ(gParkRequiredRides[0], 0x01);
  // A header-only load does not fill the missing-rides record.
  StderrOf([&] { EXPECT_EQ(gSaveLoad.Load("save:rides.lays", nullptr, CSaveLoad::eLoadHeaderOnly), 0); });
  EXPECT_EQ(gPortMissingRides[0], 0);
  // Ride 3 as a preview ride: enough for a layout, not for a full load.
  ASSERT_NE(AddNamedRideRecord(1102, u"Three", "Info.DownloadedRideNumber 3\nInfo.IsPreviewRide 1\n"), nullptr);
  StderrOf([&] { EXPECT_EQ(gSaveLoad.Load("save:rides.lays", nullptr, CSaveLoad::eLoadFullGame), 0); });
  EXPECT_EQ(gSaveLoad.mLastError, 7);
  EXPECT_EQ(gParkRequiredRides[0], 0x01);
  EXPECT_EQ(gSaveLoad.Load("save:rides.lays", nullptr, CSaveLoad::eLoadLayout), 1);
  EXPECT_EQ(gRidesOwned[0], 0x05);
  EXPECT_EQ(gParkRequiredRides[0], 0x05);
  ResetRideRecords();
}

// Choosing a ride type for placing marks its downloaded number as needed by the park; the needed
// set reads back as the numbers in the ride files' names, in ride number order.
TEST_F(SaveTest, ChosenRidesAreTheParksNeededRides) {
  ClearRideRecords();
  struct Ride {
    uint16_t id;
    const char* sam;
    const char16_t* file;
  };
  const Ride rides[] = {
      {1200, "Info.DownloadedRideNumber 10\n", u"data:levels:jungle:Rides:Ride23.sam"},
      {1201, "Info.DownloadedRideNumber 2\n", u"C:\\Rides\\x:Ride_7b.sam"},  // after the last backslash
      {1202, "Info.DownloadedRideNumber 40\n", u"data::Rides:NoDigits.sam"},     // no number: nothing
      {1203, "", u"data:levels:jungle:Rides:Ride99.sam"},                          // not downloaded
      {1204, "Info.DownloadedRideNumber 255\n", u"data:Rides::Ride5.sam"},
  };
  for (const Ride& r : rides) {
    RideInfo* info = AddNamedRideRecord(r.id, u"Ride", r.sam);
    ASSERT_NE(info, nullptr);
    std::char_traits<char16_t>::copy(info->mFileName, r.file, std::char_traits<char16_t>::length(r.file) + 1);
  }
  for (const Ride& r : rides) LLCC_SystemSetRide(r.id, 0);
  LLCC_SystemSetRide(999, 0);  // not in the database
  EXPECT_EQ(gParkRequiredRides[0], 0x02);   // ride 2
  EXPECT_EQ(gParkRequiredRides[1], 0x02);   // ride 10
  EXPECT_EQ(gParkRequiredRides[4], 0x80);   // ride 40
  EXPECT_EQ(gParkRequiredRides[31], 0x40);  // ride 255
  gParkRequiredRides[7] |= 0x01;            // ride 57: built without being in the database
  uint16_t indices[256];
  std::fill(std::begin(indices), std::end(indices), 0xFFFF);
  CWorld::ConvertDLRidesUsedToIndices(indices);
  EXPECT_EQ(indices[0], 7);
  EXPECT_EQ(indices[1], 23);
  EXPECT_EQ(indices[2], 5);
  EXPECT_EQ(indices[3], 0);
  EXPECT_EQ(indices[255], 0);
  ResetRideRecords();
}

// ---- The frame over fake modules ----

std::vector<std::string> gCalls;
int32_t gFakePark = 0;
bool gFailSave = false;

bool SaveFake(void* f) {
  gCalls.push_back("save");
  return !gFailSave && SAVEVAR(f, gFakePark, "park") == 0;
}
bool LoadFake(void* f) {
  gCalls.push_back("load");
  return LOADVAR(f, gFakePark, "park") == 0;
}
// A module whose load result is ignored, as the advisor's is.
bool LoadIgnored(void* f) {
  int32_t v;
  LOADVAR(f, v, "ignored");
  return true;
}
bool SaveWord(void* f) { return SAVEVAR(f, gFakePark, "word") == 0; }
bool SaveRecordingModule(void* f) { return gActionRecorder.Serialise(f, 1, 1, 0) == 0; }
bool LoadRecordingModule(void* f) { return gActionRecorder.Serialise(f, 0, 1, 0) == 0; }

const SaveModule kFakes[] = {
    {0, "recording", SaveRecordingModule, LoadRecordingModule},
    {SaveTag("WRLD"), "world", SaveFake, LoadFake},
    {SaveTag("CLOK"), "clock", SaveWord, LoadFake},
    {SaveTag("VANT"), "wall clock", SaveWord, LoadFake},
    {SaveTag("ADVS"), "advisor", SaveWord, LoadIgnored},
};

class SaveFrame : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    CSaveLoad::UseModules(kFakes, std::size(kFakes));
    gCalls.clear();
    gFakePark = 0;
    gFailSave = false;
  }
  // A full stream of the fakes with the park value.
  std::string FullStream(int32_t park) {
    std::string s = kit::RecordingModule(0, kit::Recording().Placeholder().bytes());
    for (const char* tag : {"DLRW", "KOLC", "TNAV", "SVDA"}) {
      kit::Put32(s, static_cast<uint32_t>(park));
      s += tag;
    }
    return s;
  }
  int LoadStream(const std::string& stream) {
    PutSave("save:full.kvls", kit::SaveFile(Head(), stream));
    return gSaveLoad.Load("save:full.kvls", nullptr, CSaveLoad::eLoadFullGame);
  }
};

TEST_F(SaveFrame, TagsKeepTheReaderInStep) {
  EXPECT_EQ(LoadStream(FullStream(5)), 1);
  EXPECT_EQ(gFakePark, 5);

  // 'CLOK' replaced: the load stops before the wall clock.
  std::string stream = FullStream(5);
  stream.replace(stream.find("KOLC"), 4, "XOLC");
  gCalls.clear();
  gFakePark = 1;
  EXPECT_EQ(LoadStream(stream), 0);
  EXPECT_EQ(gSaveLoad.mLastError, 6);
  // world, clock; then the running park's stream is loaded back (world, clock, wall clock).
  const std::vector<std::string> calls(gCalls.begin(), gCalls.end());
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "load"), 2 + 3) << ::testing::PrintToString(calls);

  // A stream that ends inside the advisor, whose result is ignored, fails at its tag.
  stream = FullStream(5);
  stream.resize(stream.size() - 6);
  EXPECT_EQ(LoadStream(stream), 0);
  EXPECT_EQ(gSaveLoad.mLastError, 6);

  // A layout load stops after the recording.
  PutSave("save:full.kvls", kit::SaveFile(Head(), kit::RecordingModule(0, kit::Recording().Placeholder().bytes())));
  EXPECT_EQ(gSaveLoad.Load("save:full.kvls", nullptr, CSaveLoad::eLoadLayout), 1);
  EXPECT_EQ(gSaveLoad.Load("save:full.kvls", nullptr, CSaveLoad::eLoadFullGame), 0);
}

TEST_F(SaveFrame, AShortHelperReadFailsTheLoadThoughEveryModuleSaidYes) {
  const SaveModule lenient[] = {
      {0, "recording", SaveRecordingModule, LoadRecordingModule},
      {0, "tail", SaveWord, LoadIgnored},
  };
  CSaveLoad::UseModules(lenient, std::size(lenient));
  std::string stream = kit::RecordingModule(0, kit::Recording().Placeholder().bytes()) + "ab";
  EXPECT_EQ(LoadStream(stream), 0);
  EXPECT_EQ(gSaveLoad.mLastError, 6);
  EXPECT_EQ(serialise::gPortReadWatch.watching, 0);
}

TEST_F(SaveFrame, AFailedSaveOrLoadLeavesTheOldFileAndPark) {
  gFakePark = 7;
  ASSERT_EQ(gSaveLoad.Save("save:keep.kvls", nullptr, CSaveLoad::eLoadFullGame), 1);
  const std::string old = ReadSave("save:keep.kvls");

  // A module refuses: code 5, the old file stays and no part file is left.
  gFailSave = true;
  EXPECT_EQ(gSaveLoad.Save("save:keep.kvls", nullptr, CSaveLoad::eLoadFullGame), 0);
  EXPECT_EQ(gSaveLoad.mLastError, 5);
  EXPECT_EQ(ReadSave("save:keep.kvls"), old);
  EXPECT_FALSE(std::filesystem::exists(HostOf("save:keep.kvls.part")));

  // A stream too short to pack into its own length: code 2.
  const SaveModule tiny[] = {{0, "tiny", SaveWord, LoadFake}};
  CSaveLoad::UseModules(tiny, 1);
  EXPECT_EQ(gSaveLoad.Save("save:keep.kvls", nullptr, CSaveLoad::eLoadFullGame), 0);
  EXPECT_EQ(gSaveLoad.mLastError, 2);
  EXPECT_EQ(ReadSave("save:keep.kvls"), old);
  CSaveLoad::UseModules(kFakes, std::size(kFakes));

  // The part file cannot be made (a folder stands in its place): code 1, the old file stays.
  gFailSave = false;
  std::filesystem::create_directories(HostOf("save:keep.kvls.part"));
  EXPECT_EQ(gSaveLoad.Save("save:keep.kvls", nullptr, CSaveLoad::eLoadFullGame), 0);
  EXPECT_EQ(gSaveLoad.mLastError, 1);
  EXPECT_EQ(ReadSave("save:keep.kvls"), old);
  std::filesystem::remove(HostOf("save:keep.kvls.part"));

  // A full load that fails in a module puts the running park back.
  std::string bad = FullStream(99);
  bad.replace(bad.find("TNAV"), 4, "XXXX");
  gFakePark = 7;
  EXPECT_EQ(LoadStream(bad), 0);
  EXPECT_EQ(gSaveLoad.mLastError, 6);
  EXPECT_EQ(gFakePark, 7);
}

TEST(EarlyStreams, PartSizesAndMess) {
  auto stream = [](uint32_t firstSize, bool messAtCurrent) {
    std::string s;
    kit::Put32(s, SaveTag("PART"));
    kit::Put32(s, 29);
    kit::Put32(s, firstSize);
    for (int i = 1; i < 29; ++i) kit::Put32(s, 0);
    kit::Put32(s, SaveTag("MESS"));
    s.append(16 + 2 * firstSize, '\0');
    // Where a current stream's tag would stand: 124 + twice the sizes' sum from 'PART'.
    if (messAtCurrent) {
      const uint32_t mess = SaveTag("MESS");
      std::memcpy(s.data() + 124 + 2 * firstSize, &mess, 4);
    }
    return s;
  };
  const std::string zero = stream(0, false);
  EXPECT_FALSE(PortIsEarlySave(reinterpret_cast<const uint8_t*>(zero.data()), static_cast<uint32_t>(zero.size())));
  const std::string three = stream(3, false);
  EXPECT_TRUE(PortIsEarlySave(reinterpret_cast<const uint8_t*>(three.data()), static_cast<uint32_t>(three.size())));
  const std::string current = stream(3, true);
  EXPECT_FALSE(
      PortIsEarlySave(reinterpret_cast<const uint8_t*>(current.data()), static_cast<uint32_t>(current.size())));
  EXPECT_FALSE(PortIsEarlySave(reinterpret_cast<const uint8_t*>(three.data()), 127));
}

}  // namespace
}  // namespace kvl::test
