/*
 * Keeps the player's building actions as a stream of byte records, plays them back through the
 * editing tools and carries the stream in the save file. A record is one code byte and its
 * arguments, without a length, so the RecordAction overload that writes a code and the layout that
 * reads it must agree on the byte count, or what follows is read out of step.
 * ReadAndProcessNextAction picks the layout by code and hands the arguments to the matching
 * ProcessAction overload. Serialise replaces the stream on loading, ReplayRecording runs it from
 * the start, and both leave the position at the end, where new records are added.
 */
#include "game/save/action_recorder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/log.h"
#include "game/coasters/coaster_replay.h"
#include "game/coasters/coaster_sounds.h"
#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/panels/ui_all_kids.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_signs.h"
#include "game/rides/rsse.h"
#include "game/save/master_save.h"
#include "game/save/save_vars.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/map_cell.h"
#include "game/world/thing.h"
#include "game/world/world.h"

CActionRecorder gActionRecorder;
// Set while the ride type last chosen in the replay is absent from the ride database.
// ClickPlayable then passes over placing clicks, which would otherwise place whichever ride was
// chosen before.
bool gReplayRideMissing = false;

// The replay reaches the cell tools through this table of functions. The entries are matched to
// the members of ReplayTools by position, so their order must follow that struct.
const ReplayTools kCellEditingTools = {
    [](uint16_t mode) { LLCC_SystemSetMode(mode, false); },
    [](uint16_t mode) { LLCC_SystemSetModeNR(mode, false); },
    [](int32_t mode) { return LLCC_SystemIsMode(mode) != 0; },
    [](uint16_t id, uint8_t byte) { LLCC_SystemSetRide(id, byte); },
    [](uint16_t rotation) { LLCC_SetRideRotation(rotation, false); },
    [](uint16_t value) { LLCC_SystemSetRideTrack(value); },
    [](uint16_t value) { LLCC_SystemSetRideQueue(value); },
    [](uint8_t x, uint8_t y, uint16_t modifier) { LLCM_LeftMouseButtonDown(x, y, modifier, false); },
    [](uint8_t x, uint8_t y, uint16_t modifier) { LLCM_LeftMouseButtonUp(x, y, modifier, false); },
    [] { LLCM_SetCurrentObject(false); },
    [](int32_t refused) { LLCM_SetIllegalPlacement(refused); },
};
// A changeable copy: a caller can put other functions in here and restore the standard ones from
// kCellEditingTools.
ReplayTools gReplayTools = kCellEditingTools;

namespace {

constexpr uint32_t kBlockSize = 512;
// Codes are stored in one byte, so the constant is cut to the same low byte the stream holds.
constexpr uint8_t kPlaceholderCode = ACTION_NULL_DUMMY_PLACEHOLDER_USELESS_ACTION & 0xFF;
constexpr int kMapSide = 128;
constexpr int kMapCellCount = kMapSide * kMapSide;

// Argument layouts by action code.
struct LayoutRow {
  uint8_t code;
  uint8_t layout;
};
// Bytes after the code by layout: 0 and 1 take 2, 2 takes 4, 3 takes 3, 4 takes 6, 5 takes 10, 6
// takes 4, 7 takes 6, 8 takes none, 9 takes 1 + 2n, 10 takes 3 + 2n and 11 takes 128, where n is
// the stored text length. Changing a row makes existing recordings unreadable from that code on.
constexpr LayoutRow kLayoutRows[] = {
    {0, 1},   {5, 3},   {10, 1},  {15, 0},  {20, 0},  {25, 1},  {30, 1},  {35, 1},  {40, 2},  {45, 2},
    {50, 1},  {55, 8},  {56, 8},  {57, 4},  {58, 4},  {59, 5},  {60, 7},  {61, 1},  {62, 1},  {63, 6},
    {64, 8},  {65, 8},  {66, 1},  {67, 1},  {68, 1},  {69, 6},  {70, 9},  {75, 9},  {80, 10}, {85, 10},
    {kPlaceholderCode, 11},
};

// Built at compile time: the recorder, a static object of this file, copies it when it is made.
struct LayoutTable {
  // A code without a row keeps 0, so the reader takes two bytes for it as if they were
  // coordinates, and the click handler then ignores the code.
  uint32_t entries[256] = {};
};
constexpr LayoutTable MakeLayouts() {
  LayoutTable table{};
  for (const LayoutRow& row : kLayoutRows) table.entries[row.code] = row.layout;
  return table;
}
constexpr LayoutTable kLayouts = MakeLayouts();

uint8_t Code(int action) { return static_cast<uint8_t>(action & 0xFF); }

// ReplayRecording switches withdrawals off and EndReplay switches them on again, so the two calls
// belong together. The model is tested before the cast because the thing found need not be a bank
// account. Without a world nothing happens.
void BankWithdrawals(int32_t on) {
  if (!gWorld) return;
  if (CThing* bank = gWorld->GetBankAccount(); bank && bank->mModel == CThing::MODEL_BANKACCOUNT)
    static_cast<CBankAccount*>(bank)->mWithdrawalsEnabled = on;
}

// The attraction of a record's place: the gates for 60000, else the first attraction standing in
// the cell; 0 when there is none or the place is off the map.
ThingId AttractionAt(uint16_t place) {
  if (!gWorld) return 0;
  if (place == kRecordedGatesPlace) {
    // The gates have a number of their own above the map's range, so this test must come before
    // the range check, which would refuse it.
    CThing* gates = GetThing(gWorld->mParkGates);
    return gates && gates->mModel == CThing::MODEL_OBJECT ? gates->GetThingId() : 0;
  }
  // Places count from 1: 0 is no cell, and 16384 is the last one of the 128 x 128 map.
  if (place < 1 || place > kMapCellCount) return 0;
  CMapCell* cell = gWorld->GetMap().GetMapCell(place);
  if (!cell) return 0;
  // Bounded by the table's size: a damaged cell list must not loop.
  ThingId id = cell->GetWho();
  // The things in a cell form a chain through mMapChild that ends at id 0. Things of other models
  // are stepped over; an id without a thing ends the search with no result.
  for (int steps = 0; id != 0 && steps < kThingArraySize; ++steps) {
    CThing* thing = GetThing(id);
    if (!thing) return 0;
    if (thing->mModel == CThing::MODEL_OBJECT) return id;
    id = thing->mMapChild;
  }
  return 0;
}

// The coordinates are unsigned, so the upper bound is the whole test.
bool OnMap(uint8_t x, uint8_t y) { return x < kMapSide && y < kMapSide; }

// A loaded or downloaded park's recording is outside input: what the tools cannot take is passed
// over, and said so in the log.
void Skip(int action, uint32_t value, const char* why) {
  KellsUtilities::UDebug("recorder: action %d (%u) skipped: %s", action, value, why);
}

bool QuarterTurn(uint16_t rotation) { return rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270; }

// A click's replay: off-map cells and ride placing of a missing ride type are passed over.
bool ClickPlayable(int action, uint8_t x, uint8_t y) {
  if (!OnMap(x, y)) {
    // The log shows the cell as one number with x in the low byte: x 200 and y 5 are logged as
    // 1480.
    Skip(action, static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 8, "cell off the map");
    return false;
  }
  // A missing ride blocks clicks in modes 4 and 59 alone; clicks in other modes are still played.
  return !(gReplayRideMissing && (gReplayTools.isMode(4) || gReplayTools.isMode(59)));
}

}  // namespace

// Gives other files the same table the recorder copies, so the two cannot differ.
const uint32_t* const gActionLayouts = kLayouts.entries;

// ---- Life cycle ----

void CActionRecorder::Construct() {
  mReplaying = 0;
  // The reader uses the recorder's own copy of the layouts. The record mode below must be set
  // before OpenFiles, which decides by it which files to open.
  std::memcpy(mLayouts, kLayouts.entries, sizeof mLayouts);
  mRecording = 1;
  mRecordMode = RECORD_ALL;
  OpenFiles();
  WritePlaceholder();
  mLoadedPublishedPark = 0;
}

void CActionRecorder::Destruct() { CloseFiles(); }

// The action file is opened in each mode, the timing and camera files just when everything is
// recorded.
void CActionRecorder::OpenFiles() {
  mActionFile.Open(kBlockSize);
  if (mRecordMode == RECORD_ALL) {
    mTimingFile.Open(kBlockSize);
    mCameraFile.Open(kBlockSize);
  }
}

void CActionRecorder::CloseFiles() {
  mActionFile.Close();
  // Which files are closed depends on the mode at this moment, not on the mode they were opened
  // in.
  if (mRecordMode == RECORD_ALL) {
    mTimingFile.Close();
    mCameraFile.Close();
  }
}

void CActionRecorder::WritePlaceholder() {
  // The code is followed by zeros, since the rest of the array is zero-initialised. Serialise
  // recognises the placeholder by exactly this pattern.
  uint8_t record[kPlaceholderRecordSize] = {kPlaceholderCode};
  Write(record, sizeof record);
}

// Starts the recording over with freshly opened files. Recording is off while they are closed.
// During a replay no placeholder is written.
void CActionRecorder::ResetActionRecording() {
  mRecording = 0;
  CloseFiles();
  mRecording = 1;
  OpenFiles();
  if (!mReplaying) WritePlaceholder();
}

void CActionRecorder::ActivateActionRecording(RecordMode mode) {
  mRecordMode = mode;
  mRecording = 1;
  OpenFiles();
  WritePlaceholder();
}

void CActionRecorder::Write(const void* bytes, uint32_t size) { mActionFile.Write(bytes, size); }

// A read that returns fewer bytes counts as a failure, which is how the replay notices the end of
// the stream.
bool CActionRecorder::Read(void* bytes, uint32_t size) {
  return mActionFile.Read(bytes, size) == static_cast<int32_t>(size);
}

// Reads from the start and then puts the position back, so a copy can be taken without disturbing
// where the next record goes. The result is the number of bytes read, which the caller must
// compare with the size it wanted.
int32_t CActionRecorder::CopyRecording(uint8_t* out, uint32_t size) {
  const int32_t here = mActionFile.GetPos();
  mActionFile.Seek(0, wml::FileSystem::kSeekStart);
  const int32_t read = mActionFile.Read(out, size);
  mActionFile.Seek(static_cast<uint32_t>(here), wml::FileSystem::kSeekStart);
  return read;
}

// ---- Recording ----

namespace {

// Builds a short record in place: the code, then each argument with the width of its type and no
// padding. The largest one here has two floats and a short, 1 + 4 + 4 + 2 = 11 of the 16 bytes.
struct Record {
  uint8_t bytes[16];
  uint32_t size = 0;
  explicit Record(int action) { bytes[size++] = Code(action); }
  template <typename T>
  Record& Put(T value) {
    // Copied bytewise because an argument may start at an odd offset, right after the one-byte
    // code.
    std::memcpy(bytes + size, &value, sizeof value);
    size += sizeof value;
    return *this;
  }
};

}  // namespace

// A record without arguments, as layout 8 expects. Like the overloads below it does nothing while
// recording is off.
void CActionRecorder::RecordAction(RecordedAction action) {
  if (!IsRecording()) return;
  Record r(action);
  Write(r.bytes, r.size);
}

// The argument types at the call choose the overload and with it the record's size: two unsigned
// chars write 2 bytes after the code, two unsigned shorts write 4. A changed type at a call
// therefore changes the stream.
void CActionRecorder::RecordAction(RecordedAction action, unsigned char a, unsigned char b) {
  if (!IsRecording()) return;
  Record r(action);
  r.Put(a).Put(b);
  Write(r.bytes, r.size);
}

// Four bytes after the code, the form layout 2 reads: the cell, then the modifier.
void CActionRecorder::RecordAction(RecordedAction action, unsigned char a, unsigned char b, unsigned short c) {
  if (!IsRecording()) return;
  Record r(action);
  r.Put(a).Put(b).Put(c);
  Write(r.bytes, r.size);
}

void CActionRecorder::RecordAction(RecordedAction action, unsigned short a) {
  RecordAction(static_cast<int>(action), a);
}

// The overloads taking a plain int serve callers whose code is not a RecordedAction value; the
// enum versions forward to them, so both write the same bytes.
void CActionRecorder::RecordAction(int action, unsigned short a) {
  if (!IsRecording()) return;
  Record r(action);
  r.Put(a);
  Write(r.bytes, r.size);
}

void CActionRecorder::RecordAction(RecordedAction action, unsigned short a, unsigned char b) {
  RecordAction(static_cast<int>(action), a, b);
}

void CActionRecorder::RecordAction(int action, unsigned short a, unsigned char b) {
  if (!IsRecording()) return;
  Record r(action);
  r.Put(a).Put(b);
  Write(r.bytes, r.size);
}

void CActionRecorder::RecordAction(RecordedAction action, float a, unsigned short b) {
  RecordAction(static_cast<int>(action), a, b);
}

// Six bytes after the code, the float first, as layout 4 reads them.
void CActionRecorder::RecordAction(int action, float a, unsigned short b) {
  if (!IsRecording()) return;
  Record r(action);
  r.Put(a).Put(b);
  Write(r.bytes, r.size);
}

void CActionRecorder::RecordAction(RecordedAction action, float a, float b, unsigned short c) {
  if (!IsRecording()) return;
  Record r(action);
  r.Put(a).Put(b).Put(c);
  Write(r.bytes, r.size);
}

void CActionRecorder::RecordAction(RecordedAction action, unsigned short a, unsigned short b) {
  if (!IsRecording()) return;
  Record r(action);
  r.Put(a).Put(b);
  Write(r.bytes, r.size);
}

void CActionRecorder::RecordAction(int action, unsigned short a, unsigned short b, unsigned short c) {
  if (!IsRecording()) return;
  Record r(action);
  r.Put(a).Put(b).Put(c);
  Write(r.bytes, r.size);
}

void CActionRecorder::RecordAction(RecordedAction action, unsigned char* block) {
  RecordAction(static_cast<int>(action), block);
}

// The block must have 128 readable bytes. A null block is stored as 128 zeros, so the record keeps
// the length layout 11 expects.
void CActionRecorder::RecordAction(int action, unsigned char* block) {
  if (!IsRecording()) return;
  uint8_t record[kPlaceholderRecordSize];
  record[0] = Code(action);
  if (block)
    std::memcpy(record + 1, block, 128);
  else
    std::memset(record + 1, 0, 128);
  Write(record, sizeof record);
}

void CActionRecorder::RecordAction(RecordedAction action, unsigned short place, unsigned char count,
                                   const char16_t* text) {
  if (!IsRecording()) return;
  // The filter changes the text in place, so it works on a copy. The length is taken after the
  // filter and up to the first NUL, and is cut to 255 because it is stored in one byte.
  std::u16string copy = text ? text : u"";
  MasterSave()->Filter(copy.data(), true);
  // The count is the number of units that follow, whatever the caller said.
  const uint32_t units = std::min<size_t>(std::char_traits<char16_t>::length(copy.c_str()), 255);
  (void)count;
  std::vector<uint8_t> record;
  // Four bytes of head and two for each unit, low byte first: "AB" for place 300 becomes the code,
  // 2C 01, 02, 41 00 and 42 00, 8 bytes in all.
  record.reserve(4 + 2 * units);
  record.push_back(Code(action));
  record.push_back(static_cast<uint8_t>(place & 0xFF));
  record.push_back(static_cast<uint8_t>(place >> 8));
  record.push_back(static_cast<uint8_t>(units));
  for (uint32_t i = 0; i < units; ++i) {
    record.push_back(static_cast<uint8_t>(copy[i] & 0xFF));
    record.push_back(static_cast<uint8_t>(copy[i] >> 8));
  }
  Write(record.data(), static_cast<uint32_t>(record.size()));
}

// ---- Replay ----

void CActionRecorder::ReplayRecording(ReplayType type) {
  // A call during a running replay is ignored, so the position in the stream is not thrown back.
  if (mReplaying) return;
  mReplayType = type;
  mReplaying = 1;
  gReplayRideMissing = false;
  BankWithdrawals(0);
  if (mRecordMode == RECORD_ALL && (type == REPLAY_MEDIUM || type == REPLAY_REAL_TIME)) {
    mTimingFile.Seek(0, wml::FileSystem::kSeekStart);
    mCameraFile.Seek(0, wml::FileSystem::kSeekStart);
  }
  mActionFile.Seek(0, wml::FileSystem::kSeekStart);
  // This call plays the whole recording; by the time it returns normally, EndReplay has run as
  // well.
  DoTick();
}

// Despite the name, one call works through the stream to its end. The loop stops at the end of the
// stream or at a record that is cut short.
void CActionRecorder::DoTick() {
  if (!mReplaying) return;
  gReplayTools.setIllegalPlacement(0);
  if (mReplayType < REPLAY_AT_ONCE || mReplayType > REPLAY_REAL_TIME) return;
  while (ReadAndProcessNextAction()) {
  }
  EndReplay();
}

// The position goes to the end so that actions recorded from now on follow the replayed ones
// instead of overwriting them.
void CActionRecorder::EndReplay() {
  mActionFile.Seek(0, wml::FileSystem::kSeekEnd);
  if (mRecordMode == RECORD_ALL) {
    mTimingFile.Seek(0, wml::FileSystem::kSeekEnd);
    mCameraFile.Seek(0, wml::FileSystem::kSeekEnd);
  }
  mReplaying = 0;
  mLoadedPublishedPark = 1;
  for (int i = 0; i < 8; ++i) RSSE_Tick();
  LayoutStartAllCoasterSounds();
  BankWithdrawals(1);
}

// Returns 1 when the next record should be tried and 0 when the stream ends, also in the middle of
// a record; such a partial record is not played. A record that is skipped or unknown still returns
// 1.
int CActionRecorder::ReadAndProcessNextAction() {
  uint8_t code = 0;
  if (!Read(&code, 1)) return 0;
  // The code is one byte and the table has 256 entries, so each code has an entry.
  switch (mLayouts[code]) {
    case 0: {
      uint8_t xy[2];
      if (!Read(xy, 2)) return 0;
      ProcessAction(code, xy[0], xy[1]);
      return 1;
    }
    case 1: {
      uint16_t value;
      if (!Read(&value, 2)) return 0;
      // Example with the low byte first: in 00 19 04 00 the first zero is the code and 19 04 reads
      // as 1049, too large for a mode. Going back two bytes makes 19, code 25, the start of the
      // next record.
      if (code == ACTION_SET_MODE && value > 255) {
        // An old recording's lone zero byte: the two bytes start the next record.
        mActionFile.Seek(static_cast<uint32_t>(-2), wml::FileSystem::kSeekCurrent);
        return 1;
      }
      ProcessAction(code, value);
      return 1;
    }
    case 2: {
      uint8_t xy[2];
      uint16_t modifier;
      if (!Read(xy, 2) || !Read(&modifier, 2)) return 0;
      ProcessAction(code, xy[0], xy[1], modifier);
      return 1;
    }
    case 3: {
      uint16_t id;
      uint8_t byte;
      if (!Read(&id, 2) || !Read(&byte, 1)) return 0;
      ProcessAction(code, id, byte);
      return 1;
    }
    case 4: {
      float value;
      uint16_t brace;
      if (!Read(&value, 4) || !Read(&brace, 2)) return 0;
      ProcessAction(code, value, brace);
      return 1;
    }
    case 5: {
      float first, second;
      uint16_t brace;
      if (!Read(&first, 4) || !Read(&second, 4) || !Read(&brace, 2)) return 0;
      ProcessAction(code, first, second, brace);
      return 1;
    }
    case 6: {
      uint16_t a, b;
      if (!Read(&a, 2) || !Read(&b, 2)) return 0;
      ProcessAction(code, a, b);
      return 1;
    }
    case 7: {
      uint16_t a, b, c;
      if (!Read(&a, 2) || !Read(&b, 2) || !Read(&c, 2)) return 0;
      ProcessAction(code, a, b, c);
      return 1;
    }
    case 8:
      ProcessAction(code);
      return 1;
    // The text is read and dropped, as it has no action to play, but its bytes must be consumed
    // for the next record to start in the right place. At most 2 x 255 = 510 bytes come, within
    // the 512.
    case 9: {
      uint8_t count;
      uint8_t text[512];
      if (!Read(&count, 1) || !Read(text, 2u * count)) return 0;
      return 1;
    }
    case 10: {
      uint16_t place;
      uint8_t count;
      uint8_t bytes[512];
      if (!Read(&place, 2) || !Read(&count, 1) || !Read(bytes, 2u * count)) return 0;
      // Room for the largest count, 255 units, and the NUL added after the loop, since the stream
      // holds none.
      char16_t text[256];
      for (uint32_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
      text[count] = 0;
      ProcessAction(code, place, text);
      return 1;
    }
    // The 128 bytes are passed over without effect, so a placeholder changes nothing in the park.
    case 11: {
      uint8_t block[128];
      if (!Read(block, sizeof block)) return 0;
      return 1;
    }
    default:
      return 1;
  }
}

// A click without a modifier is played with modifier 0, after the same checks as a modified one.
void CActionRecorder::ProcessAction(int action, uint8_t x, uint8_t y) {
  if (action != ACTION_LMB_DOWN && action != ACTION_LMB_UP) return;
  if (!ClickPlayable(action, x, y)) return;
  if (action == ACTION_LMB_UP)
    gReplayTools.leftUp(x, y, 0);
  else
    gReplayTools.leftDown(x, y, 0);
}

void CActionRecorder::ProcessAction(int action, uint16_t value) {
  switch (action) {
    case ACTION_SET_MODE:
    case ACTION_SET_MODE_NR:
      // The value comes from the stream, so a number that is no edit mode is logged and skipped
      // before it reaches the tools.
      if (!LLCC_IsEditMode(value)) {
        Skip(action, value, "not an edit mode");
        break;
      }
      if (action == ACTION_SET_MODE)
        gReplayTools.setMode(value);
      else
        gReplayTools.setModeNR(value);
      break;
    case ACTION_SET_RIDE_ROTATION:
      if (!QuarterTurn(value)) {
        Skip(action, value, "not a quarter turn");
        break;
      }
      gReplayTools.setRotation(value);
      break;
    case ACTION_SET_RIDE_TRACK: gReplayTools.setRideTrack(value); break;
    case ACTION_SET_RIDE_QUEUE: gReplayTools.setRideQueue(value); break;
    case ACTION_SET_SELECTED_OBJ:
      // Place 0 gets past this check without a log entry, but AttractionAt finds nothing for it,
      // so the selection stays as it was.
      if (value != kRecordedGatesPlace && value > kMapCellCount) {
        Skip(action, value, "cell off the map");
        break;
      }
      // The gates' place counts as no selection here: it gives id 0, and the tool is not called.
      if (ThingId object = value != kRecordedGatesPlace ? AttractionAt(value) : 0) {
        // The tool takes no argument, so the global selection has to be set before the call.
        gSelectedObject = object;
        gReplayTools.setCurrentObject();
      }
      break;
    // The coaster actions call the layout functions directly, so replacing gReplayTools has no
    // effect on them.
    case ACTION_COASTER_STACKUP: LayoutStackPylonUp(value); break;
    case ACTION_COASTER_STACKDOWN: LayoutStackPylonDown(value); break;
    case ACTION_COASTER_SETEDITOLD: LayoutSetCoasterEditOld(value); break;
    case ACTION_COASTER_GENERATETRACK: LayoutRegenerateTrack(value); break;
    case ACTION_COASTER_SETEDIT: LayoutSetCoasterEdit(value); break;
    default: break;
  }
}

void CActionRecorder::ProcessAction(int action, uint8_t x, uint8_t y, uint16_t modifier) {
  if (action != ACTION_LMB_DOWN_MODIFIED && action != ACTION_LMB_UP_MODIFIED) return;
  if (!ClickPlayable(action, x, y)) return;
  if (action == ACTION_LMB_UP_MODIFIED)
    gReplayTools.leftUp(x, y, modifier);
  else
    gReplayTools.leftDown(x, y, modifier);
}

void CActionRecorder::ProcessAction(int action, uint16_t id, uint8_t byte) {
  if (action != ACTION_SET_RIDE) return;
  const bool present = gRideDatabase.GetRideInfo(id) != nullptr;
  // The flag is renewed at each ride choice: a later choice of a known type makes placing clicks
  // playable again.
  gReplayRideMissing = !present;
  if (present) gReplayTools.setRide(id, byte);
}

void CActionRecorder::ProcessAction(int action, float value, uint16_t brace) {
  if (action == ACTION_COASTER_ROTATE) LayoutSetRotatePylon(value, brace);
  if (action == ACTION_COASTER_LOFT) LayoutSetLoftPylon(value, brace);
}

void CActionRecorder::ProcessAction(int action, float first, float second, uint16_t brace) {
  if (action == ACTION_COASTER_WOBBLE) LayoutSetWobblePylon(first, second, brace);
}

void CActionRecorder::ProcessAction(int action, uint16_t a, uint16_t b) {
  if (action == ACTION_COASTER_SPEED) LayoutReplayCoasterSpeed(a, b);
  if (action == ACTION_COASTER_DELETEMULTI) LayoutDeleteMultiPylons(a, b);
}

void CActionRecorder::ProcessAction(int action, uint16_t a, uint16_t b, uint16_t c) {
  if (action == ACTION_COASTER_MOVE) LayoutSetMovePylon(a, b, c);
}

void CActionRecorder::ProcessAction(int action) {
  switch (action) {
    case ACTION_COASTER_PLACENORMAL: SetPlaceNormalPylon(); break;
    case ACTION_COASTER_PLACESPECIAL: SetPlaceSpecialPylon(); break;
    // The older form of the action carries no argument and calls the overload without one; the
    // newer code passes its value along.
    case ACTION_COASTER_GENERATETRACKOLD: LayoutRegenerateTrack(); break;
    case ACTION_COASTER_BACKTRACK: LayoutDeleteLastTrackBrace(); break;
    default: break;
  }
}

void CActionRecorder::ProcessAction(int action, uint16_t place, const char16_t* text) {
  if (action != ACTION_SET_RIDE_NAME_A_WITH_MAPID && action != ACTION_SET_RIDE_NAME_B_WITH_MAPID) return;
  // Every thing of the attraction model is an attraction record.
  CThing* thing = GetThing(AttractionAt(place));
  if (!thing) return;
  auto* object = static_cast<CObject*>(thing);
  std::u16string line = text ? text : u"";
  // The name is filtered again on replay, because the recording may come from a loaded park and
  // not from this game's own RecordAction.
  MasterSave()->Filter(line.data(), true);
  // Zeroed, so the other line is an empty text if nothing is copied into it.
  char16_t other[100] = {};
  if (action == ACTION_SET_RIDE_NAME_A_WITH_MAPID) {
    object->SetSignNameA(line.c_str());
    object->GetSignNameB(other, 100);
    // The sign picture shows both names, so the unchanged one is fetched and passed too, with name
    // A always before name B.
    RegenerateRideSign(object, line.c_str(), other);
  } else {
    object->SetSignNameB(line.c_str());
    object->GetSignNameA(other, 100);
    RegenerateRideSign(object, other, line.c_str());
  }
}

// ---- Save module ----

int CActionRecorder::Serialise(void* file, int saving, uint32_t version, uint32_t) {
  // 0 means success and 1 failure. A section newer than version 1 is left alone and reported as
  // success.
  if (version > 1) return 0;
  if (saving) {
    uint32_t size = RecordingSize();
    if (SAVEVAR(file, mLoadedPublishedPark, "mLoadedPublishedPark") || SAVEVAR(file, size, "recording_size"))
      return 1;
    std::vector<uint8_t> bytes(size);
    // Fewer bytes than announced fail the save, since the size has already been written and the
    // loader relies on it. For an empty recording the vector may have no memory, so the copy and
    // the write are skipped.
    if (size && CopyRecording(bytes.data(), size) != static_cast<int32_t>(size)) return 1;
    mActionFile.Seek(0, wml::FileSystem::kSeekEnd);
    int32_t done = 0;
    if (size && (!QdFile_Write(file, bytes.data(), size, &done) || done != static_cast<int32_t>(size))) return 1;
    return 0;
  }
  // Loading replaces the current recording, even when a read further down fails.
  ResetActionRecording();
  uint32_t size = 0;
  if (LOADVAR(file, mLoadedPublishedPark, "mLoadedPublishedPark") || LOADVAR(file, size, "recording_size"))
    return 1;
  // The stored size is compared with what is left of the file before memory is taken for it: a
  // damaged size near 4 billion fails here and not in the allocation.
  const int64_t left = static_cast<int64_t>(QdFile_GetSize(file)) - QdFile_GetPosition(file);
  if (left < 0 || left < static_cast<int64_t>(size)) return 1;
  std::vector<uint8_t> bytes(size);
  int32_t done = 0;
  if (size && (!QdFile_Read(file, bytes.data(), size, &done) || done != static_cast<int32_t>(size))) return 1;
  // Done on the buffer before it is stored, so the stream and later saves hold the repaired codes.
  PortRepairOldPylonCodes(bytes.data(), size, mLayouts);
  // A recording that begins with its placeholder needs no second one, or parks grow at each load.
  if (size >= kPlaceholderRecordSize && bytes[0] == kPlaceholderCode &&
      std::all_of(bytes.begin() + 1, bytes.begin() + kPlaceholderRecordSize, [](uint8_t b) { return b == 0; })) {
    // Reopening drops the placeholder that ResetActionRecording has just written. Otherwise a
    // recording of 1000 bytes would have 1129 after one load and 129 more after each further one.
    mActionFile.Close();
    mActionFile.Open(kBlockSize);
  }
  if (size) Write(bytes.data(), size);
  // New actions are added behind the loaded ones.
  mActionFile.Seek(0, wml::FileSystem::kSeekEnd);
  return 0;
}

// Destroys the recorder and builds it anew at the same address, so pointers to the global stay
// usable. The destructor must run first, so that the old object is ended before its memory is used
// again.
void __sinit_ActionRecorder_cpp() {
  gActionRecorder.~CActionRecorder();
  new (&gActionRecorder) CActionRecorder();
}
