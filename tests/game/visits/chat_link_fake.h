// A fake of the online service client's chat and vote connections for the chat client's tests:
// every request sent over an open connection is kept as one line ("Say hello", "Tell Bo hi 0"),
// the callbacks are kept so a test can deliver records, and switches decide whether connections
// open. Also a tap that keeps what the client shows. Test support only.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/visits/online_control.h"

namespace kvl::test {

// Encodes each UTF-16 unit by itself: one byte below 0x80, two below 0x800, three from there up.
// For example 0xE9 gives C3 A9, and 0x20AC gives E2 82 AC.
inline std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
      out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
  return out;
}

// Installs itself as the chat link for as long as it lives. ChatConnect opens a handle, and from
// then on each chat command becomes one text line in sent through Put. Vote calls go to votes
// instead, and no open connection is asked of them.
class FakeChatLink final : public OnlineChatLink {
 public:
  // Read at each ChatConnect, so clearing it later does not close a handle already open.
  bool connects = true;      // what the next ChatConnect answers
  bool voteMemory = true;    // VoteCreate finds memory
  bool voteConnects = true;  // what the next VoteConnect answers
  std::vector<std::string> sent;  // chat requests, in order
  std::vector<std::string> votes;  // vote connection calls, in order
  // One slot for all handles: the latest successful connect fills it. Releasing an open handle
  // empties it, so a test must check for null before delivering after a release.
  OnlineChatCallback callback = nullptr;
  OnlineVoteCallback voteCallback = nullptr;
  std::string host;
  int port = 0;
  // releases counts only handles that were open; the other three count each call.
  int releases = 0, destroyed = 0, voteReleases = 0, voteDestroyed = 0;

  FakeChatLink() { SetOnlineChatLink(this); }
  ~FakeChatLink() override { SetOnlineChatLink(nullptr); }

  // The requests whose line starts with the word.
  std::vector<std::string> Sent(const std::string& word) const {
    std::vector<std::string> out;
    // The word must be the whole line or be followed by a space: "AFK" matches by equality, and
    // "Emote" finds "Emote hi" but not "EmoteTell Bo hi".
    for (const std::string& line : sent)
      if (line == word || line.rfind(word + " ", 0) == 0) out.push_back(line);
    return out;
  }
  // Drops the chat lines only; votes, counters, callbacks and open handles stay.
  void Clear() { sent.clear(); }

  uint32_t ChatCreate() override { return next_++; }
  bool ChatConnect(uint32_t chat, const char* h, uint16_t p, OnlineChatCallback cb) override {
    // Host and port are kept before the answer is decided, so a refused attempt can be checked
    // too. A null host reads as empty.
    host = h ? h : "";
    port = p;
    // A refusal changes neither the handle's open state nor the stored callback.
    if (!connects) return false;
    open_[chat] = true;
    callback = cb;
    return true;
  }
  void ChatRelease(uint32_t chat) override {
    // A handle never connected, or released already, is not counted and leaves the callback alone.
    if (!open_[chat]) return;
    open_[chat] = false;
    ++releases;
    callback = nullptr;
  }
  // Closes the handle without counting a release or clearing the callback.
  void ChatDestroy(uint32_t chat) override {
    open_[chat] = false;
    ++destroyed;
  }
  void ChatCreatePlayer(uint32_t c, const std::u16string& name, int32_t customer, int32_t player,
                        const std::u16string& password) override {
    Put(c, "CreatePlayer " + Utf8(name) + " " + std::to_string(customer) + " " + std::to_string(player) + " " +
               Utf8(password));
  }
  void ChatSetPlayerData(uint32_t c, int32_t avatar) override { Put(c, "SetPlayerData " + std::to_string(avatar)); }
  void ChatCreateRoom(uint32_t c, const std::u16string& room, const std::u16string& second, const std::u16string& city,
                      const std::string& key, int32_t number) override {
    // Bars part the fields, so names with spaces stay readable and an empty field still shows, as
    // in "CreateRoom a||c|k|3".
    Put(c, "CreateRoom " + Utf8(room) + "|" + Utf8(second) + "|" + Utf8(city) + "|" + key + "|" + std::to_string(number));
  }
  void ChatSetHearingRange(uint32_t c, int32_t range) override { Put(c, "HearingRange " + std::to_string(range)); }
  void ChatMovePlayer(uint32_t c, int32_t x, int32_t y, int32_t z) override {
    Put(c, "Move " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
  }
  void ChatEnumPlayers(uint32_t c) override { Put(c, "EnumPlayers"); }
  void ChatAddBuddy(uint32_t c, const std::u16string& n) override { Put(c, "AddBuddy " + Utf8(n)); }
  void ChatRemoveBuddy(uint32_t c, const std::u16string& n) override { Put(c, "RemoveBuddy " + Utf8(n)); }
  void ChatEarmuffsOn(uint32_t c) override { Put(c, "EarmuffsOn"); }
  void ChatEarmuffsOff(uint32_t c) override { Put(c, "EarmuffsOff"); }
  void ChatIgnore(uint32_t c, const std::u16string& n) override { Put(c, "Ignore " + Utf8(n)); }
  void ChatUnIgnore(uint32_t c, const std::u16string& n) override { Put(c, "UnIgnore " + Utf8(n)); }
  void ChatAFK(uint32_t c) override { Put(c, "AFK"); }
  void ChatNotAFK(uint32_t c) override { Put(c, "NotAFK"); }
  void ChatSay(uint32_t c, const std::u16string& line, bool emote) override {
    Put(c, std::string(emote ? "Emote " : "Say ") + Utf8(line));
  }
  void ChatTell(uint32_t c, const std::u16string& n, const std::u16string& line, bool emote) override {
    // The emote flag shows only in the first word: Bo, hi and false give "Tell Bo hi".
    Put(c, std::string(emote ? "EmoteTell " : "Tell ") + Utf8(n) + " " + Utf8(line));
  }
  void ChatRoomShout(uint32_t c, const std::u16string& line, bool emote) override {
    Put(c, std::string(emote ? "EmoteShout " : "Shout ") + Utf8(line));
  }
  void ChatPage(uint32_t c, const std::u16string& n) override { Put(c, "Page " + Utf8(n)); }
  void ChatLocate(uint32_t c, const std::u16string& n) override { Put(c, "Locate " + Utf8(n)); }
  void ChatBlackmark(uint32_t c, const std::u16string& n) override { Put(c, "Blackmark " + Utf8(n)); }
  void ChatGoto(uint32_t c, const std::u16string& n) override { Put(c, "Goto " + Utf8(n)); }
  void ChatRoomInfo(uint32_t c, const std::string& room) override { Put(c, "RoomInfo " + room); }

  uint32_t VoteCreate() override {
    // Zero stands for no memory; neither a number nor a votes line is used up.
    if (!voteMemory) return 0;
    votes.push_back("VoteCreate");
    return next_++;
  }
  bool VoteConnect(uint32_t, const char* h, uint16_t p, OnlineVoteCallback cb) override {
    // Written before the answer, so refused attempts are listed as well.
    votes.push_back("VoteConnect " + std::string(h ? h : "") + " " + std::to_string(p));
    if (voteConnects) voteCallback = cb;
    return voteConnects;
  }
  void VoteSetSessionInfo(uint32_t, uint16_t language, int32_t player, int32_t customer, const std::u16string&) override {
    // Player comes before customer here, the reverse of the CreatePlayer line. The last string is
    // not recorded.
    votes.push_back("VoteSession " + std::to_string(language) + " " + std::to_string(player) + " " + std::to_string(customer));
  }
  void VoteSendVote(uint32_t, int32_t park, const uint8_t identifier[16], int32_t count) override {
    // Only the identifier's absence is recorded, as in "VoteSend 77 5 none"; its bytes are not.
    votes.push_back("VoteSend " + std::to_string(park) + " " + std::to_string(count) + (identifier ? "" : " none"));
  }
  void VoteRelease(uint32_t) override {
    ++voteReleases;
    voteCallback = nullptr;
  }
  void VoteDestroy(uint32_t) override { ++voteDestroyed; }

 private:
  void Put(uint32_t chat, std::string line) {
    // Commands on handle 0 or on a closed handle leave no line, so a test can tell that nothing
    // went out.
    if (chat && open_[chat]) sent.push_back(std::move(line));
  }
  // Chat and vote handles draw from this one counter, so their numbers differ and 0 stays free to
  // mean none.
  uint32_t next_ = 0x1000;
  // A handle not yet in the map reads as closed, because looking it up inserts false.
  std::map<uint32_t, bool> open_;
};

// Keeps every "what: text value" the client shows.
class ChatTapRecorder final : public OnlineChatTap {
 public:
  std::vector<std::string> shown;
  ChatTapRecorder() { SetOnlineChatTap(this); }
  ~ChatTapRecorder() override { SetOnlineChatTap(nullptr); }
  void Shown(const char* what, const std::u16string& text, int32_t value) override {
    // Empty text leaves two spaces before the value.
    shown.push_back(std::string(what) + ": " + Utf8(text) + " " + std::to_string(value));
  }
  std::vector<std::string> Of(const std::string& what) const {
    std::vector<std::string> out;
    // The colon ends the match, so a longer name that begins with the same letters is not taken.
    for (const std::string& line : shown)
      if (line.rfind(what + ":", 0) == 0) out.push_back(line);
    return out;
  }
};

}  // namespace kvl::test
