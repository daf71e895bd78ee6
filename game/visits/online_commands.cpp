// The player's chat commands and the vote; see the header.
#include <string>

#include "base/log.h"
#include "game/online/online_lists.h"
#include "game/online/online_system.h"
#include "game/panels/dialogs.h"
#include "game/save/master_save.h"
#include "game/shell/game_system.h"
#include "game/shell/korvoland.h"
#include "game/visits/online_control.h"

// Any fixed value the vote service takes; the same for every vote.
const uint8_t kOnlineVoteIdentifier[16] = {0x4b, 0x56, 0x4c, 0x2d, 0x76, 0x6f, 0x74, 0x65,
                                           0x2d, 0x70, 0x61, 0x72, 0x6b, 0x2d, 0x30, 0x31};

namespace {

// The shared empty text lets callers bind a reference without checking the record's size: for [1,
// name], Text(record, 2) gives the empty text. Otherwise the reference points into the record and
// lives no longer than it does.
const std::u16string& Text(const ChatRecord& record, size_t n) {
  static const std::u16string empty;
  return n < record.size() ? record[n].wide : empty;
}

int32_t ExitOnly(void*) { return 1; }

}  // namespace

// The flag is cleared even without a connection; the server is told when there is one, whether or
// not the player was away.
void COnlineControl::ClearAway() {
  mChatData.mAway = 0;
  if (mChat) OnlineChatLinkInUse().ChatNotAFK(mChat);
}

// The number in argument 0 picks the command. "two" tells an argument that was not given from one
// that was given but is empty, and several commands answer the two cases differently: the first
// shows a hint row, the second is dropped silently.
void COnlineControl::DoCommand(const ChatRecord& record) {
  if (record.empty()) return;
  OnlineChatLink& link = OnlineChatLinkInUse();
  const int32_t command = record[0].value;
  const bool two = record.size() >= 2;
  const std::u16string& text1 = Text(record, 1);
  // Away is a toggle and must be handled before ClearAway below. After it mAway would be 0 each
  // time, and a second 18 would set the player away again instead of bringing him back.
  if (command == 18) {
    if (!mChatData.mAway) {
      link.ChatSay(mChat, FormatRow(123), false);
      mChatData.mAway = 1;
      link.ChatAFK(mChat);
    } else {
      mChatData.mAway = 0;
      link.ChatSay(mChat, FormatRow(124), false);
    }
    return;
  }
  // Any other command counts as a sign that the player is back, even one that then does nothing,
  // such as an unknown number.
  ClearAway();
  switch (command) {
    case 0:
    case 5:
      if (two && !text1.empty()) link.ChatSay(mChat, text1, command == 5);
      return;
    case 23:
      if (!two)
        FormatPlain(161);
      else if (!text1.empty())
        link.ChatSay(mChat, text1, false);
      return;
    // A name with a line sends the line and remembers the name; a name without a line does
    // nothing; no argument at all shows whom the player last told. After [1, "Mira", "hi"], a
    // later [3, "again"] goes to Mira as well.
    case 1:
      if (two) {
        if (record.size() < 3) return;
        link.ChatTell(mChat, text1, Text(record, 2), false);
        mChatData.mLastTold = text1;
      } else if (mChatData.mLastTold.empty()) {
        FormatPlain(179);
      } else {
        Feedback(FormatRow(86, {{0, mChatData.mLastTold.c_str()}}));
      }
      return;
    case 2:
    // Here argument 1 is the line, not a name: the name comes from mReplyName for 2 and from
    // mLastTold for 3.
    case 3: {
      const std::u16string& stored = command == 2 ? mChatData.mReplyName : mChatData.mLastTold;
      if (stored.empty())
        FormatPlain(command == 2 ? 178 : 179);
      else if (!two)
        Feedback(FormatRow(command == 2 ? 87 : 86, {{0, stored.c_str()}}));
      else
        link.ChatTell(mChat, stored, text1, false);
      return;
    }
    case 4:
    case 7:
      if (mChatData.mEarmuffs)
        FormatPlain(95);
      else if (two && !text1.empty())
        link.ChatRoomShout(mChat, text1, command == 7);
      return;
    // The emote form of command 1. It leaves mLastTold as it was, so command 3 still goes to the
    // name stored before.
    case 6:
      if (!two)
        FormatPlain(114);
      else if (record.size() >= 3)
        link.ChatTell(mChat, text1, Text(record, 2), true);
      return;
    // The range is read from the argument's number, not from its text; the text forms of
    // ChatCommand leave that number 0.
    case 10:
      if (two) link.ChatSetHearingRange(mChat, record[1].value);
      return;
    case 12:
      if (!mChatData.mEarmuffs) {
        mChatData.mEarmuffs = 1;
        link.ChatEarmuffsOn(mChat);
      } else {
        mChatData.mEarmuffs = 0;
        link.ChatEarmuffsOff(mChat);
      }
      return;
    // A toggle on the ignore list, whose order is case-blind, so "mira" finds "Mira". The list is
    // tested before the own name, so a name already on it can be taken off whatever it is. This
    // code just sends the request and leaves mIgnore unchanged.
    case 13:
      if (!two) {
        FormatPlain(114);
      } else if (mChatData.mIgnore.count(text1)) {
        link.ChatUnIgnore(mChat, text1);
      } else if (IsThisMe(text1.c_str())) {
        KellsUtilities::UDebug("You can't ignore yourself\n");
        FormatPlain(177);
      } else if (!text1.empty()) {
        link.ChatIgnore(mChat, text1);
      }
      return;
    case 14:
      if (!two) {
        FormatPlain(105);
      } else if (IsThisMe(text1.c_str())) {
        KellsUtilities::UDebug("You can't blackmark yourself\n");
        FormatPlain(176);
      } else if (!text1.empty()) {
        link.ChatBlackmark(mChat, text1);
      }
      return;
    // The same toggle for buddies, with removal again tested before the own name.
    case 15:
      if (!two || text1.empty())
        FormatPlain(114);
      else if (mChatData.mBuddies.count(text1))
        link.ChatRemoveBuddy(mChat, text1);
      else if (IsThisMe(text1.c_str()))
        FormatPlain(155);
      else
        link.ChatAddBuddy(mChat, text1);
      return;
    case 17:
      if (two)
        link.ChatPage(mChat, text1);
      else
        FormatPlain(114);
      return;
    case 19:
      if (mGotoInProgress) {
        KellsUtilities::UDebug("Goto already in progress. Can't goto again!\n");
        return;
      }
      if (!two) {
        FormatPlain(114);
        return;
      }
      if (IsThisMe(text1.c_str())) {
        FormatPlain(156);
        return;
      }
      if (text1.empty()) return;
      // The name is kept in the control because the dialog's Okay handler is a static function
      // that gets no name; GotoStoredPerson reads it from here.
      mGotoName = text1;
      {
        bool here = false;
        // mContacts is kept in exact order, so a lookup in the set would miss a name typed in
        // another case. Hence the walk with a case-blind compare.
        for (const std::u16string& contact : mChatData.mContacts)
          if (NocaseNameLess::Equal(contact, text1)) here = true;
        if (here) {
          link.ChatGoto(mChat, mGotoName);
          return;
        }
      }
      {
        // The question points into mTextBuffer, so another FormatRow call before the dialog opens
        // would change its text.
        const char16_t* question = FormatRow(127, {{0, text1.c_str()}});
        Show("dialog", question, 0);
        dlgboxparams params;
        params.text = question;
        // Okay sends the stored goto through GotoPark_OK; Exit runs ExitOnly, which sends nothing.
        UI_DialogBox(params, kDlgExit, ExitOnly, kDlgOkay, GotoPark_OK, kDlgHidden, nullptr, false);
      }
      return;
    case 20:
      if (two && !text1.empty())
        link.ChatLocate(mChat, text1);
      else
        FormatPlain(114);
      return;
    case 21:
      RunVote();
      return;
    case 22:
      if (gMasterSave) {
        const bool on = !gMasterSave->IsSwearFilterOn();
        gMasterSave->SetSwearFilter(on);
        FormatPlain(on ? 132 : 133);
      }
      return;
    case 24:
      FormatPlain(154);
      return;
    default:
      return;
  }
}

// ---- the panel's one-command forms ----

void COnlineControl::SendText(const char16_t* line) {
  if (!line || !*line) return;
  // Every typed line is said as typed, a leading "/" too: the chat runs commands from its buttons
  // and menus only.
  DoCommand(ChatCommand(0, line));
}

// A null name becomes an empty text, so the record still has two arguments and DoCommand does not
// take it for a command without a name.
void COnlineControl::SendCommand(int32_t command, const char16_t* name) { DoCommand(ChatCommand(command, name ? name : u"")); }
void COnlineControl::SendNameCommand(int32_t command, const char16_t* name) { SendCommand(command, name); }
void COnlineControl::BlackMark(const char16_t* name) { SendNameCommand(14, name); }
void COnlineControl::Page(const char16_t* name) { SendNameCommand(17, name); }
void COnlineControl::Locate(const char16_t* name) { SendNameCommand(20, name); }
void COnlineControl::Goto(const char16_t* name) { SendNameCommand(19, name); }

// Command 15 toggles, so the list is tested first: adding a name that is already a buddy would
// otherwise remove it.
void COnlineControl::BuddyOn(const char16_t* name) {
  if (!mChatData.mBuddies.count(name ? name : u"")) SendNameCommand(15, name);
}
void COnlineControl::BuddyOff(const char16_t* name) {
  if (mChatData.mBuddies.count(name ? name : u"")) SendNameCommand(15, name);
}
// The same guard for command 13, which would otherwise lift the ignore it was asked to set.
void COnlineControl::IgnoreOn(const char16_t* name) {
  if (!mChatData.mIgnore.count(name ? name : u"")) SendNameCommand(13, name);
}
void COnlineControl::IgnoreOff(const char16_t* name) {
  if (mChatData.mIgnore.count(name ? name : u"")) SendNameCommand(13, name);
}
// DoCommand flips mEarmuffs at once, so a second call in a row finds it set and sends nothing.
void COnlineControl::EarmuffsOn() {
  if (!mChatData.mEarmuffs) DoCommand(ChatCommand(12));
}
void COnlineControl::EarmuffsOff() {
  if (mChatData.mEarmuffs) DoCommand(ChatCommand(12));
}
void COnlineControl::VoteForThisPark() { DoCommand(ChatCommand(21)); }

void COnlineControl::NoLongerAFK(int) { ClearAway(); }

// ---- goto ----

void COnlineControl::GotoStoredPerson() {
  if (mChat) OnlineChatLinkInUse().ChatGoto(mChat, mGotoName);
}

// The handler goes through gOnlineControl and so does nothing if the control has gone by the time
// the player answers.
int COnlineControl::GotoPark_OK(void*) {
  if (gOnlineControl) gOnlineControl->GotoStoredPerson();
  return 1;
}

void COnlineControl::GotoCallbackFn(int status, const void*) {
  if (status == 0) {
    GS_SetCurrentGameStatus(2);
    return;
  }
  if (gOnlineControl) gOnlineControl->GotoFailed();
  KellsUtilities::UDebug("goto ftp download failed\n");
}

// Clearing the flag lets command 19 through again; while it is set, DoCommand refuses each new
// goto.
void COnlineControl::GotoFailed() {
  ReceiveText(FormatRow(157), 7);
  mGotoInProgress = 0;
}

// ---- the vote ----

void COnlineControl::RunVote() {
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  const CFSOnlinePark& park = online->GetFTPDownloadParkInfo();
  const CFSOnlineCity* city = ReturnCityInfo(online->mCityList.get(), park.city);
  // A city with a nonzero special takes no vote. A city that is not found does not stop it.
  if (city && city->special != 0) return;
  // A nonzero mVote means a vote is open. Update puts it back to 0 once the vote is done, and
  // until then a second vote is refused.
  if (mVote) {
    KellsUtilities::UDebug("There is a vote going on already. We can't vote until that's done\n");
    return;
  }
  OnlineChatLink& link = OnlineChatLinkInUse();
  mVote = link.VoteCreate();
  if (!mVote) return;
  KellsUtilities::UDebug("Vote connection created\n");
  // The button is disabled before connecting and stays so until Update has released the
  // connection.
  Show("vote-button", nullptr, 1);
  DisableVoteButton(true);
  if (!link.VoteConnect(mVote, gOnlineConfig.voteServer.c_str(), gOnlineConfig.votePort, VoteNotifyCallback)) return;
  KellsUtilities::UDebug("Vote connected\n");
  const char16_t* password = online->GetLoginPassword();
  // The player number goes before the customer number here, while ChatCreatePlayer takes the
  // customer first. Both are int32_t, so the compiler would not notice a swap.
  link.VoteSetSessionInfo(mVote, 9, online->GetLoginPlayerID(), online->GetLoginCustomerID(),
                          password ? std::u16string(password) : std::u16string());
  link.VoteSendVote(mVote, park.id, kOnlineVoteIdentifier, 1);
  KellsUtilities::UDebug("Vote sent\n");
}
