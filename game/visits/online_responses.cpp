// What the chat server sends, while joining and in the park, and the vote's result; see the header.
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "game/game_text.h"
#include "game/interface/UIInterface.h"
#include "game/online/online_lists.h"
#include "game/online/online_system.h"
#include "game/panels/error_queue.h"
#include "game/save/master_save.h"
#include "game/visits/online_control.h"
#include "game/visits/online_person.h"
#include "game/world/world.h"

namespace {

// An index past the record's end reads as empty text, so short records can be read without a
// check. The static keeps the returned reference, and any c_str taken from it, alive after the
// call.
const std::u16string& Text(const ChatRecord& record, size_t n) {
  static const std::u16string empty;
  return n < record.size() ? record[n].wide : empty;
}

// A missing number reads as 0, so an empty record has type 0.
int32_t Number(const ChatRecord& record, size_t n) { return n < record.size() ? record[n].value : 0; }

std::u16string Wide(const XnDynamicStringTemplate<char16_t>& text) {
  return text.m_text ? std::u16string(text.m_text, text.Length()) : std::u16string();
}

// A server answer that ends the attempt to join: the record type, the line for the debug log and
// the chat text row shown as an error.
struct Refusal {
  int32_t type;
  const char* line;
  int32_t row;
};

constexpr Refusal kRefusals[] = {
    {50, "ONLINE CHAT: Denied because authorisation failed\n", 174},
    {51, "ONLINE CHAT: Denied because we are blacmarked out\n", 175},
    {43, "ONLINE CHAT: Denied because we are already in (duplicate player - get your own account)\n", 165},
    {45, "ONLINE CHAT: Denied because the park is full\n", 168},
    {41, "ONLINE CHAT: Denied because the server has run out of memory! HELP!\n", 163},
    {40, "ONLINE CHAT: Denied because of a parameter error.\n", 162},
    {48, "ONLINE CHAT: Denied because of a parameter error.\n", 170},
};

// Records that show one row with text 1 as a variable, as feedback.
struct NamedRow {
  int32_t type;
  uint32_t row;
  uint32_t variable;
};

constexpr NamedRow kNamedRows[] = {
    {30, 160, 1}, {31, 116, 0}, {46, 110, 0}, {47, 102, 0}, {60, 115, 0}, {69, 100, 0},
};

// Records shown through FormatTwo: type, row, style (-1 feedback).
struct TwoRow {
  int32_t type;
  uint32_t row;
  int32_t style;
};

constexpr TwoRow kTwoRows[] = {
    {17, 88, 1}, {18, 93, 4}, {19, 89, 2}, {22, 92, 3}, {24, 92, 3}, {26, 92, 3}, {28, 92, 3}, {63, 90, -1}, {64, 91, -1},
};

// What the server can make the client keep is bounded: a name is at most as long as an avatar's
// name can be, and each list of names holds at most the room's size (the room is asked for 256).
constexpr size_t kLongestServerName = COnlinePerson::kNameUnits - 1;
constexpr size_t kMostNamesKept = 256;

// The records that name a player in text 1 and may keep that name.
bool NamesAPlayer(int32_t type) {
  // These names are used as keys of the contacts, buddies or ignored names, to find an avatar, or
  // as the reply name. Records outside this list only show their text, so their length is not
  // limited here.
  switch (type) {
    case 19: case 35: case 36: case 37: case 38: case 39: case 56: case 57: case 58: case 59: case 82: return true;
    default: return false;
  }
}

// Positions the server gives lie in 0 to 32767 on both axes.
bool InRange(int32_t value) { return static_cast<uint32_t>(value) < 32768u; }

}  // namespace

// ---- showing lines ----

void COnlineControl::Feedback(const char16_t* text) {
  // The swear filter works on a copy, which leaves the caller's text unchanged. Null is shown as
  // an empty line.
  std::u16string copy = text ? text : u"";
  if (gMasterSave && gMasterSave->IsSwearFilterOn()) gMasterSave->Filter(copy, true);
  Show("line", copy.c_str(), 7);
  gUIInterface.OnlineReceiveStr(copy.c_str(), 7);
}

// Works as Feedback does, but with the caller's style in place of the fixed 7.
void COnlineControl::ReceiveText(const char16_t* text, int32_t style) {
  std::u16string copy = text ? text : u"";
  if (gMasterSave && gMasterSave->IsSwearFilterOn()) gMasterSave->Filter(copy, true);
  Show("line", copy.c_str(), style);
  gUIInterface.OnlineReceiveStr(copy.c_str(), style);
}

void COnlineControl::FormatPlain(uint32_t row) { Feedback(FormatRow(row)); }

void COnlineControl::FormatArgument(const ChatRecord& record, uint32_t row) {
  Feedback(FormatRow(row, {{0, Text(record, 1).c_str()}}));
}

void COnlineControl::FormatTwo(const ChatRecord& record, uint32_t row, int32_t style) {
  const char16_t* line = FormatRow(row, {{0, Text(record, 1).c_str()}, {1, Text(record, 2).c_str()}});
  // Style -1 sends the line through Feedback, which shows it in style 7; other values are passed
  // on as they are.
  if (style == -1)
    Feedback(line);
  else
    ReceiveText(line, style);
}

// ---- joining ----

void COnlineControl::ProcessInitResponse(const ChatRecord& record) {
  const int32_t type = Number(record, 0);
  // Refusals are looked up before the switch, and each one shuts the chat down. Type 45, for
  // example, logs that the park is full, shows row 168 and requests the shutdown.
  for (const Refusal& refusal : kRefusals) {
    if (refusal.type != type) continue;
    KellsUtilities::UDebug("%s", refusal.line);
    Show("error", nullptr, refusal.row);
    AddUIError(refusal.row, gText.mChatCommands());
    RequestShutDown();
    return;
  }
  OnlineChatLink& link = OnlineChatLinkInUse();
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  switch (type) {
    // The first half of joining: with the player made, the avatar is set and a room is asked for,
    // named after the park and carrying the park's id as decimal text. The client is not in the
    // park until type 54 arrives.
    case 52: {
      KellsUtilities::UDebug("ONLINE CHAT: Created a player, let's join a park.\n");
      link.ChatSetPlayerData(mChat, online->GetAvatarID());
      const CFSOnlinePark& park = online->GetFTPDownloadParkInfo();
      const CFSOnlineCity* city = ReturnCityInfo(online->mCityList.get(), park.city);
      // A city that is not in the list gives an empty city name instead of stopping the join.
      link.ChatCreateRoom(mChat, Wide(park.name), u"", city ? Wide(city->name) : std::u16string(), std::to_string(park.id),
                          256);
      return;
    }
    // The second half of joining. The own name goes into the contacts here, and mListsLoaded is
    // set only after both the buddy and the ignore list have been loaded.
    case 54:
      mInPark = 1;
      AddContact(mOwnName.c_str(), 0);
      if (gGameWorld) gGameWorld->StartingPopulationForOnline();
      KellsUtilities::UDebug("ONLINE CHAT: The park has been created successfully\n");
      KellsUtilities::UDebug("ONLINE CHAT: Loading buddy and ignore lists\n");
      LoadBuddy("");
      LoadIgnore("");
      mListsLoaded = 1;
      return;
    // The child lock counts as being in the park, but no contact is added and the buddy and ignore
    // lists are not loaded.
    case 49:
      KellsUtilities::UDebug("ONLINE CHAT: Denied because of childlock\n");
      mInPark = 1;
      Show("lock-panel", nullptr, 0);
      LockChatPanelOff();
      return;
    // These types need no action; they are listed so that they do not reach the default, which
    // shuts the chat down.
    case 1:
    case 7:
    case 44:
      return;
    default:
      KellsUtilities::UDebug("ONLINE CHAT: Dunno what is going on here, but it can't be a good thing\n");
      RequestShutDown();
      return;
  }
}

// ---- in the park ----

void COnlineControl::ProcessResponse(const ChatRecord& record) {
  const int32_t type = Number(record, 0);
  const std::u16string& name = Text(record, 1);
  // A name of 255 units passes and one of 256 is dropped: the avatar would cut it short, and
  // IsThisMyName would then no longer match it.
  if (NamesAPlayer(type) && name.size() > kLongestServerName) {
    kvl::Log("online: chat: a record of type %d naming a player of %zu characters is dropped", type, name.size());
    return;
  }
  // A name already in the list passes even when the list is full, because it adds nothing. With
  // 256 names kept, only a new one is dropped.
  const auto full = [&](size_t kept, bool known, const char* list) {
    if (known || kept < kMostNamesKept) return false;
    kvl::Log("online: chat: the %s already hold %zu names; a record of type %d is dropped", list, kept, type);
    return true;
  };
  if ((type == 37 || type == 39) && full(mChatData.mContacts.size(), mChatData.mContacts.count(name) != 0, "contacts"))
    return;
  // A record that enters a name already in the room makes another avatar of it: the avatars, which
  // take places in the world's thing table, are bounded by the room's size as well.
  if (type == 37 || type == 39) {
    const size_t avatars = OtherAvatarCount();
    if (avatars >= kMostNamesKept) {
      kvl::Log("online: chat: the park already holds %zu avatars of other players; a record of type %d is dropped",
               avatars, type);
      return;
    }
  }
  if (type == 56 && full(mChatData.mBuddies.size(), mChatData.mBuddies.count(name) != 0, "buddies")) return;
  if (type == 58 && full(mChatData.mIgnore.size(), mChatData.mIgnore.count(name) != 0, "ignored names")) return;
  for (const NamedRow& named : kNamedRows)
    if (named.type == type) {
      if (record.size() < 2) return;
      Feedback(FormatRow(named.row, {{named.variable, name.c_str()}}));
      return;
    }
  for (const TwoRow& two : kTwoRows)
    if (two.type == type) {
      if (record.size() < 2) return;
      FormatTwo(record, two.row, two.style);
      // Of the records in this table only type 19 leaves something behind: its name becomes the
      // reply name.
      if (type == 19) mChatData.mReplyName = name;
      return;
    }
  auto buddy = mChatData.mBuddies.find(name);
  // The iterator may be the end of the map, so buddy->second may be touched only where isBuddy has
  // been tested.
  const bool isBuddy = record.size() >= 2 && buddy != mChatData.mBuddies.end();
  switch (type) {
    case 11:
    // Type 11 shows row 96 and sets the button down; type 12 shows row 97 and lets it up.
    case 12:
      FormatPlain(type == 11 ? 96 : 97);
      Show("earmuffs-button", nullptr, type == 11);
      EarmuffsButtonDown(type == 11);
      return;
    case 15:
      if (record.size() >= 2 && Number(record, 1) != 0) FormatPlain(121);
      return;
    case 16:
      if (record.size() == 2 && Number(record, 1) != 0) FormatPlain(122);
      return;
    case 34:
      MoveAvatarFromRecord(record);
      return;
    case 35: {
      if (!isBuddy) return;
      // Being among the contacts decides what "here" means: a buddy in this park gets row 111 and
      // the inPark flag, one elsewhere gets row 112 without it.
      const bool here = mChatData.mContacts.count(name) != 0;
      Feedback(FormatRow(here ? 111 : 112, {{0, name.c_str()}}));
      KellsUtilities::UDebug(here ? "One of your buddies entered this park - LOOM_CHAT_CONNECTED\n"
                                  : "One of your buddies entered a chat park - LOOM_CHAT_CONNECTED\n");
      buddy->second.online = 1;
      buddy->second.inPark = here ? 1 : 0;
      UpdateBuddyFromArgument(record);
      return;
    }
    case 36:
      if (!isBuddy) return;
      Feedback(FormatRow(113, {{0, name.c_str()}}));
      // All flags are cleared before the buddy is updated, so neither online nor inPark outlives
      // this record.
      buddy->second = BuddyFlags{};
      UpdateBuddyFromArgument(record);
      return;
    case 37:
      if (record.size() < 4) return;
      // The record brings no position, so y is passed as -1, the one value outside the range that
      // type 39 also lets through.
      CreateVisitor(name.c_str(), 0, -1, Number(record, 3), 0);
      AddContact(name.c_str(), 0);
      if (isBuddy) {
        buddy->second.inPark = 1;
        UpdateUser(name.c_str(), name.c_str(), false);
        KellsUtilities::UDebug("One of your buddies entered this park - LOOM_CHAT_ENTERED_PARK\n");
      }
      return;
    // A buddy who leaves stays in the list and keeps the online flag; only inPark is cleared.
    case 38:
      if (record.size() < 2) return;
      DestroyVisitor(name.c_str());
      RemoveContact(name.c_str());
      if (isBuddy) {
        buddy->second.inPark = 0;
        UpdateUser(name.c_str(), name.c_str(), false);
      }
      return;
    case 39: {
      if (record.size() < 6) return;
      const int32_t x = Number(record, 4), y = Number(record, 5);
      // Unless y is -1, both coordinates must be in range: x 40000 with y 100 drops the record.
      if (y != -1 && !(InRange(x) && InRange(y))) return;
      // The own player can appear in these records too and must not get a second avatar as a
      // visitor.
      if (name == mOwnName) return;
      CreateVisitor(name.c_str(), x, y, Number(record, 3), 0);
      AddContact(name.c_str(), 0);
      return;
    }
    case 42:
      if (record.size() >= 2) FormatArgument(record, 94);
      return;
    case 56: {
      if (record.size() < 2) return;
      // Online comes from the record's third entry, while the in-park flag comes from the contacts
      // known on this side.
      int32_t flags = kStatusBuddy;
      if (record.size() >= 3 && Number(record, 2) != 0) flags |= kStatusOnline;
      if (mChatData.mContacts.count(name)) flags |= kStatusInPark;
      if (AddBuddy(name.c_str(), flags)) Feedback(FormatRow(106, {{0, name.c_str()}}));
      return;
    }
    case 57:
      if (record.size() < 2) return;
      RemoveBuddy(name.c_str());
      Feedback(FormatRow(108, {{0, name.c_str()}}));
      return;
    case 58:
    case 59: {
      if (record.size() < 2) return;
      const bool ignored = mChatData.mIgnore.count(name) != 0;
      // Nothing is done when the list already agrees: type 58 for a name that is ignored, or type
      // 59 for one that is not. This avoids a second message for the same state.
      if ((type == 58) == ignored) return;
      if (type == 58)
        mChatData.mIgnore.insert(name);
      else
        mChatData.mIgnore.erase(name);
      Feedback(FormatRow(type == 58 ? 98 : 99, {{0, name.c_str()}}));
      UpdateUser(name.c_str(), name.c_str(), true);
      UpdateUser(name.c_str(), name.c_str(), false);
      return;
    }
    case 61:
      if (record.size() < 4) return;
      Feedback(FormatRow(152, {{0, name.c_str()}, {4, Text(record, 2).c_str()}, {5, Text(record, 3).c_str()}}));
      return;
    case 65:
    case 66:
      if (record.size() >= 2) FormatArgument(record, 125);
      return;
    case 68:
      FormatPlain(104);
      return;
    case 71:
      FormatPlain(95);
      return;
    case 79:
      UpdateBuddyListToServer();
      UpdateIgnoreListToServer();
      return;
    case 81:
      if (record.size() >= 2) FormatArgument(record, 103);
      return;
    case 82: {
      // While a change of park is under way, further requests are ignored. The flag is set below
      // only when the player is in another park, not for a move within this one.
      if (mGotoInProgress) {
        KellsUtilities::UDebug("Goto already in progress. Can't goto again!\n");
        return;
      }
      if (record.size() < 5) return;
      // The park id arrives as decimal text in the fifth entry, hence the size check above; text
      // that is no number gives 0.
      const int32_t park = static_cast<int32_t>(std::strtol(record[4].narrow.c_str(), nullptr, 10));
      CFSOnlineSystem* online = CFSOnlineSystem::Instance();
      if (park != online->GetFTPDownloadParkInfo().id) {
        online->GotoPlayerRequestFTPDownloadByID(park, GotoCallbackFn, nullptr);
        mGotoInProgress = 1;
        return;
      }
      // The player is in this park already, so the avatar goes straight to that player's cell.
      // Cell 0 means there is none to go to, and nothing happens.
      if (const uint16_t cell = GetPersonCell(name.c_str())) TeleportAvatar(cell);
      return;
    }
    default:
      return;
  }
}

// ---- the vote ----

void COnlineControl::ProcessVoteResponse(int32_t result) {
  // Row 129 stands for every result without a case of its own.
  uint32_t row = 129;
  switch (result) {
    case 0: row = 128; break;
    case -2: row = 130; break;
    case -30: row = 131; break;
    case -31: row = 180; break;
    default: break;
  }
  ReceiveText(FormatRow(row), 7);
  // Set whatever the result was, so a failed vote also counts as finished.
  mDoneVoting = 1;
  KellsUtilities::UDebug("Done voting - setting the mDoneVoting flag\n");
}
