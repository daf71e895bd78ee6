/*
 * Checks the action recorder from both ends: the exact bytes each kind of record adds, and what a
 * replay of hand-built recordings makes of them. Recordings go in through the save module's load
 * path, then run at once against a table of tools that write each call down as text, so a test
 * compares a list of strings instead of edited cells. The recorder, the tool table, the call list
 * and the watched mode are globals, so the fixture resets them around each test. The last test
 * stands apart and runs the rewriting of old code bytes on plain strings, without a recorder or a
 * world.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/economy/bank_account.h"
#include "game/panels/ui_all_kids.h"
#include "game/save/action_recorder.h"
#include "game/save/master_save.h"
#include "studio/FileSystem.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/world/world_fixture.h"
#include "tests/kit/save_files.h"

namespace kvl::test {
namespace {

// The buffer is sized from the recorder first, so the copy fills it exactly. The result includes
// the opening placeholder, which is why tests cut at 129 or at an earlier size to see only what
// they added.
std::string Recorded() {
  std::string bytes(gActionRecorder.RecordingSize(), '\0');
  gActionRecorder.CopyRecording(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// Two digits a byte, high half first, in stream order. The loop variable is unsigned because a
// negative char, such as 0xe7 where char is signed, would index before the digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The cell-editing calls a replay makes, in order.
std::vector<std::string> gReplayCalls;
// Written by both mode setters below and read by the third tool, so the replay gets true answers
// when it asks which mode is current.
int32_t gWatchedMode = 0;
void Note(const std::string& line) { gReplayCalls.push_back(line); }
std::string Num(unsigned value) { return std::to_string(value); }
// The entries are matched to the members of ReplayTools by position alone, so a change of order
// there must be repeated here. The last one deliberately notes nothing, so its calls don't show in
// the expected lists.
const ReplayTools kWatchingTools = {
    [](uint16_t mode) { gWatchedMode = mode, Note("SetMode " + Num(mode)); },
    [](uint16_t mode) { gWatchedMode = mode, Note("SetModeNR " + Num(mode)); },
    [](int32_t mode) { return gWatchedMode == mode; },
    [](uint16_t id, uint8_t byte) { Note("SetRide " + Num(id) + " " + Num(byte)); },
    [](uint16_t rotation) { Note("SetRideRotation " + Num(rotation)); },
    [](uint16_t value) { Note("SetRideTrack " + Num(value)); },
    [](uint16_t value) { Note("SetRideQueue " + Num(value)); },
    [](uint8_t x, uint8_t y, uint16_t modifier) { Note("Down " + Num(x) + " " + Num(y) + " " + Num(modifier)); },
    [](uint8_t x, uint8_t y, uint16_t modifier) { Note("Up " + Num(x) + " " + Num(y) + " " + Num(modifier)); },
    [] { Note("SetCurrentObject"); },
    [](int32_t) {},
};

class Recorder : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gActionRecorder.ResetActionRecording();
    gReplayCalls.clear();
    gWatchedMode = 0;
    gReplayTools = kWatchingTools;
  }
  void TearDown() override {
    // The tool table outlives the fixture, so the real tools go back in before anything else can
    // replay into the watching ones.
    gReplayTools = kCellEditingTools;
    gActionRecorder.ResetActionRecording();
    WorldTest::TearDown();
  }
  // Puts a recording (placeholder first) in place through the save module and replays it.
  void Replay(const std::string& recording) {
    wml::FileSystem::CMemFile file;
    file.Open(512);
    const std::string module = kit::RecordingModule(0, recording);
    file.Write(module.data(), static_cast<uint32_t>(module.size()));
    file.Seek(0, 0);
    // A second argument of 0 loads and 1 saves; the third is the version. If this assertion fails
    // it leaves only this helper, so the calling test runs on and its own expectations fail too.
    ASSERT_EQ(gActionRecorder.Serialise(&file, 0, 1, 0), 0);
    gActionRecorder.ReplayRecording(CActionRecorder::REPLAY_AT_ONCE);
  }
};

// The casts choose the overload, and with it the layout. Numbers are stored low byte first after
// the one-byte code: ride 1100 is 0x044c, so code 5 with ride 1100 and byte 2 gives 05 4c 04 02.
TEST_F(Recorder, BytesPerOverload) {
  // A reset recording isn't empty: it holds code e7 and 128 zero bytes, 129 in all.
  EXPECT_EQ(Hex(Recorded()), "e7" + std::string(256, '0'));
  struct Case {
    std::function<void()> record;
    const char* hex;
  };
  unsigned char block[128] = {1};
  const Case cases[] = {
      {[] { gActionRecorder.RecordAction(ACTION_COASTER_BACKTRACK); }, "41"},
      {[] { gActionRecorder.RecordAction(ACTION_LMB_DOWN, (unsigned char)3, (unsigned char)4); }, "0f0304"},
      {[] { gActionRecorder.RecordAction(ACTION_LMB_UP_MODIFIED, (unsigned char)3, (unsigned char)4,
                                         (unsigned short)0x0102); },
       "2d03040201"},
      {[] { gActionRecorder.RecordAction(ACTION_SET_MODE, (unsigned short)0x0123); }, "002301"},
      {[] { gActionRecorder.RecordAction(ACTION_SET_RIDE, (unsigned short)1100, (unsigned char)2); }, "054c0402"},
      {[] { gActionRecorder.RecordAction(ACTION_COASTER_LOFT, 1.0f, (unsigned short)7); }, "390000803f0700"},
      {[] { gActionRecorder.RecordAction(ACTION_COASTER_WOBBLE, 1.0f, -2.0f, (unsigned short)7); },
       "3b0000803f000000c00700"},
      {[] { gActionRecorder.RecordAction(ACTION_COASTER_SPEED, (unsigned short)2, (unsigned short)300); },
       "4502002c01"},
      {[] { gActionRecorder.RecordAction(60, (unsigned short)1, (unsigned short)2, (unsigned short)3); },
       "3c010002000300"},
      {[&] { gActionRecorder.RecordAction(7, block); }, nullptr},
      // The count is that of the units written, whatever the caller gave.
      {[] { gActionRecorder.RecordAction(ACTION_SET_RIDE_NAME_A_WITH_MAPID, (unsigned short)60000,
                                         (unsigned char)9, u"Ab"); },
       "5060ea0241006200"},
  };
  for (const Case& c : cases) {
    // The cases share one growing recording, so each is judged only by the bytes past the size it
    // started from.
    const size_t before = gActionRecorder.RecordingSize();
    c.record();
    const std::string added = Recorded().substr(before);
    // The block case has no hex text; only its length is checked, one code byte plus the 128 of
    // the block.
    if (c.hex)
      EXPECT_EQ(Hex(added), c.hex);
    else
      EXPECT_EQ(added.size(), 129u);
  }
}

TEST_F(Recorder, ReplayDrivesTheToolsAndPassesOverWhatItCannotUse) {
  // Gives the world ride type 1100, so that selecting it succeeds while 999 fails.
  AddNamedRideRecord(1100, u"");
  // In mode 4 the refused ride 999 also takes the following release at (5, 6) with it; once 1100
  // is accepted, the release at (5, 7) gets through. The unknown code 99 must still be stepped
  // over by the right length, or the records behind it would be misread.
  const std::string recording = kit::Recording()
                                    .Placeholder()
                                    .Word(ACTION_SET_MODE, 4)
                                    .Bytes2(ACTION_LMB_DOWN, 5, 6)
                                    .Bytes2(99, 1, 2)          // unknown: layout 0, nothing happens
                                    .Bytes2(ACTION_LMB_UP, 200, 6)  // off the map
                                    .WordByte(ACTION_SET_RIDE, 999, 0)  // not in this world
                                    .Bytes2(ACTION_LMB_UP, 5, 6)        // passed over in mode 4
                                    .WordByte(ACTION_SET_RIDE, 1100, 1)
                                    .Bytes2(ACTION_LMB_UP, 5, 7)
                                    .Words(ACTION_COASTER_SPEED, 2, 9)
                                    .Code(ACTION_COASTER_BACKTRACK)
                                    .bytes();
  Replay(recording);
  // The coaster speed and backtrack find no coaster here and change nothing.
  const std::vector<std::string> expected = {"SetMode 4", "Down 5 6 0", "SetRide 1100 1", "Up 5 7 0"};
  std::vector<std::string> calls = gReplayCalls;
  EXPECT_EQ(calls, expected);
  EXPECT_FALSE(gActionRecorder.IsReplaying());
  EXPECT_EQ(gActionRecorder.mLoadedPublishedPark, 1);
  // Nothing replayed was recorded again: the recording is the loaded one.
  EXPECT_EQ(Recorded(), recording);
}

TEST_F(Recorder, ReplayPassesOverModesRotationsAndCellsTheToolsCannotTake) {
  // The length is given because the last byte is zero and a plain literal would lose it. The bytes
  // are code 0x28, x 0x85 = 133, y 2 and modifier 3, low byte first.
  const std::string modified = std::string("\x28\x85\x02\x03\x00", 5);  // a modified press at (133, 2)
  Replay(kit::Recording()
             .Placeholder()
             .Word(ACTION_SET_MODE, 77)        // not an edit mode
             .Word(ACTION_SET_MODE_NR, 200)
             .Word(ACTION_SET_MODE_NR, 59)
             .Word(ACTION_SET_RIDE_ROTATION, 45)  // not a quarter turn
             .Word(ACTION_SET_RIDE_ROTATION, 360)
             .Word(ACTION_SET_RIDE_ROTATION, 270)
             .Raw(modified)
             .Bytes2(ACTION_LMB_DOWN, 127, 128)
             .Word(ACTION_SET_SELECTED_OBJ, 20000)  // off the map
             .Word(ACTION_SET_MODE, 1)
             .Bytes2(ACTION_LMB_DOWN, 127, 127)
             .bytes());
  // The survivors mark the limits: mode 59 passes where 77 and 200 don't, 270 passes where 360
  // doesn't, and 127 is the last coordinate on the map. They also show that a refused record is
  // consumed whole, since the ones after it still read correctly.
  EXPECT_EQ(gReplayCalls, (std::vector<std::string>{"SetModeNR 59", "SetRideRotation 270", "SetMode 1",
                                                    "Down 127 127 0"}));
}

TEST_F(Recorder, APlaceholderOnlyReplayEndsAndGivesWithdrawalsBack) {
  // Withdrawals start enabled, so the check after the replay shows that they are enabled again
  // once it ends, even with no action in the recording.
  auto* bank = MakeThing<CBankAccount>();
  world().mBankAccount = bank->GetThingId();
  bank->mWithdrawalsEnabled = 1;
  Replay(kit::Recording().Placeholder().Placeholder().bytes());
  EXPECT_EQ(bank->mWithdrawalsEnabled, 1);
  EXPECT_EQ(gActionRecorder.mLoadedPublishedPark, 1);
  EXPECT_TRUE(gReplayCalls.empty());
  // While a replay runs nothing is recorded and withdrawals are off.
  gActionRecorder.mReplaying = 1;
  // The flag is set by hand to stand in the middle of a replay; an unchanged size means the press
  // was dropped.
  const size_t size = gActionRecorder.RecordingSize();
  gActionRecorder.RecordAction(ACTION_LMB_DOWN, (unsigned char)1, (unsigned char)1);
  EXPECT_EQ(gActionRecorder.RecordingSize(), size);
  gActionRecorder.mReplaying = 0;
}

TEST_F(Recorder, ASetModeAbove255UsesOnlyItsCodeByte) {
  // Straight into the action file, past the load's repair: 00 then 14 01 reads as mode 276.
  const std::string raw = std::string(1, '\0') + kit::Recording().Bytes2(ACTION_LMB_UP, 1, 2).bytes();
  // The bytes land behind the placeholder left by the reset. Taken as a mode record, 00 14 01
  // would swallow the start of the release; using up only the 00 leaves 14 01 02, the release at
  // (1, 2).
  gActionRecorder.mActionFile.Write(raw.data(), static_cast<uint32_t>(raw.size()));
  gActionRecorder.ReplayRecording(CActionRecorder::REPLAY_AT_ONCE);
  EXPECT_EQ(gReplayCalls, (std::vector<std::string>{"Up 1 2 0"}));
}

TEST_F(Recorder, SignLinesFindTheirAttractionOrPassOver) {
  CObject* gates = MakeAttraction(1601, 1);
  // A sign record with 60000 in place of a cell id goes to the attraction named here.
  world().mParkGates = gates->GetThingId();
  // Cell ids are 1 + x + 128 * y, so (5, 6) is 774. The recording names the ride by this cell, not
  // by its thing id.
  CObject* ride = MakeAttraction(1100, 1 + 5 + 128 * 6);
  ride->SetSignNameA(u"Big");
  Make(CThing::MODEL_PERSON, 1 + 9 + 128 * 9);
  Replay(kit::Recording()
             .Placeholder()
             .Text(ACTION_SET_RIDE_NAME_A_WITH_MAPID, 60000, u"Gate")
             .Text(ACTION_SET_RIDE_NAME_B_WITH_MAPID, 1 + 5 + 128 * 6, u"Wheel")
             .Text(ACTION_SET_RIDE_NAME_A_WITH_MAPID, 1 + 9 + 128 * 9, u"Nobody")  // a visitor, no attraction
             .Text(ACTION_SET_RIDE_NAME_A_WITH_MAPID, 20000, u"Off")                 // off the map
             .Word(ACTION_SET_SELECTED_OBJ, 1 + 5 + 128 * 6)
             .bytes());
  // Only the selection goes through the tools; the sign texts are set on the objects directly, so
  // they are checked there.
  EXPECT_EQ(gReplayCalls, (std::vector<std::string>{"SetCurrentObject"}));
  char16_t gate[40];
  gates->GetSignNameA(gate, 40);
  EXPECT_EQ(std::u16string(gate), u"Gate");
  char16_t name[40];
  ride->GetSignNameB(name, 40);
  EXPECT_EQ(std::u16string(name), u"Wheel");
  EXPECT_EQ(gSelectedObject, ride->GetThingId());
}

// Sign texts pass the player's swear filter both when they are recorded and when a replay puts
// them on a sign (a downloaded park's recording was written by somebody else's game).
TEST_F(Recorder, SignTextsPassTheMasterSavesSwearFilter) {
  // The master save is shared, so it is dropped before the word list is set and again at the end,
  // to keep the list out of other tests.
  DestroyMasterSave();
  MasterSave()->mBadWords = {u"darn"};
  gActionRecorder.RecordAction(ACTION_SET_RIDE_NAME_A_WITH_MAPID, (unsigned short)60000, (unsigned char)4, u"darn");
  // Each letter becomes an asterisk (2a 00) and the count stays 4, so filtering doesn't change the
  // record's length.
  EXPECT_EQ(Hex(Recorded().substr(129)), "5060ea042a002a002a002a00");

  CObject* ride = MakeAttraction(1100, 1 + 5 + 128 * 6);
  Replay(kit::Recording().Placeholder().Text(ACTION_SET_RIDE_NAME_B_WITH_MAPID, 1 + 5 + 128 * 6, u"a darn ride").bytes());
  char16_t name[40];
  ride->GetSignNameB(name, 40);
  EXPECT_EQ(std::u16string(name), u"a **** ride");
  DestroyMasterSave();
}

TEST_F(Recorder, ARecordCutShortEndsTheReplay) {
  // Code 0x14 needs two coordinates and only one follows. The press before it has already been
  // carried out and stays so.
  Replay(kit::Recording().Placeholder().Bytes2(ACTION_LMB_DOWN, 1, 1).Raw("\x14\x05").bytes());
  EXPECT_EQ(gReplayCalls, (std::vector<std::string>{"Down 1 1 0"}));
}

TEST_F(Recorder, SaveModuleRoundTripsWithoutGrowing) {
  gActionRecorder.RecordAction(ACTION_LMB_DOWN, (unsigned char)1, (unsigned char)2);
  const std::string before = Recorded();
  // Were a placeholder added on every save or load, the recording would grow by 129 bytes a round;
  // repeating the trip makes that show.
  for (int round = 0; round < 3; ++round) {
    wml::FileSystem::CMemFile file;
    file.Open(512);
    ASSERT_EQ(gActionRecorder.Serialise(&file, 1, 1, 0), 0);
    file.Seek(0, 0);
    ASSERT_EQ(gActionRecorder.Serialise(&file, 0, 1, 0), 0);
  }
  EXPECT_EQ(Recorded(), before);
  // A recording without its placeholder gets one in front.
  Replay(kit::Recording().Bytes2(ACTION_LMB_DOWN, 1, 2).bytes());
  // The added placeholder's 129 bytes plus the three of the press: code, x and y.
  EXPECT_EQ(Recorded().size(), 129u + 3u);
  // A size beyond the stream fails and leaves a fresh recording.
  wml::FileSystem::CMemFile file;
  file.Open(512);
  const std::string module = kit::RecordingModule(0, "abc").substr(0, 9);
  file.Write(module.data(), static_cast<uint32_t>(module.size()));
  file.Seek(0, 0);
  // 1 reports the failure. The recording loaded just before is gone as well, leaving only the
  // placeholder.
  EXPECT_EQ(gActionRecorder.Serialise(&file, 0, 1, 0), 1);
  EXPECT_EQ(Recorded().size(), 129u);
  // Version 2 moves nothing and says yes.
  EXPECT_EQ(gActionRecorder.Serialise(&file, 0, 2, 0), 0);
}

TEST(OldPylonCodes, Table) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
    uint32_t rewritten;
  };
  auto rec = [] { return kit::Recording(); };
  // A zero byte whose next two bytes read as a mode above 255.
  const std::string oldByte(1, '\0');
  // A zero byte counts as old when the two bytes after it make a mode above 255: in 00 00 04 00
  // the first reads as mode 0x0400 = 1024, while 00 04 00 is a plain mode 4. At the very start it
  // becomes 0x41; after another old byte, a code 30 record or a code 65 it becomes 0x37. With
  // fewer than two bytes behind it, it stays.
  const Case cases[] = {
      {"no old bytes", rec().Word(0, 4).Bytes2(20, 1, 1).bytes(), rec().Word(0, 4).Bytes2(20, 1, 1).bytes(), 0},
      {"first", oldByte + rec().Word(0, 4).bytes(), "\x41" + rec().Word(0, 4).bytes(), 1},
      {"two first", oldByte + oldByte + rec().Bytes2(20, 1, 1).bytes(), "\x41\x37" + rec().Bytes2(20, 1, 1).bytes(), 2},
      {"after a track start", rec().Word(30, 1).bytes() + oldByte + rec().Word(0, 4).bytes(),
       rec().Word(30, 1).bytes() + "\x37" + rec().Word(0, 4).bytes(), 1},
      {"after a backtrack", rec().Word(0, 4).Code(65).bytes() + oldByte + rec().Word(0, 4).bytes(),
       rec().Word(0, 4).Code(65).bytes() + "\x37" + rec().Word(0, 4).bytes(), 1},
      {"in the last two bytes", rec().Word(0, 4).bytes() + oldByte + "\x01",
       rec().Word(0, 4).bytes() + oldByte + "\x01", 0},
  };
  for (const Case& c : cases) {
    std::string bytes = c.in;
    // The bytes are rewritten in place, hence the copy of the input, and the return value is the
    // number changed.
    EXPECT_EQ(PortRepairOldPylonCodes(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                      gActionLayouts),
              c.rewritten)
        << c.what;
    EXPECT_EQ(Hex(bytes), Hex(c.out)) << c.what;
  }
  // An empty recording may come with a null pointer.
  EXPECT_EQ(PortRepairOldPylonCodes(nullptr, 0, gActionLayouts), 0u);
}

}  // namespace
}  // namespace kvl::test
