// A chat connection for the avatar and panel tests: it makes connection words, connects at once and
// records every request it is asked to send, as a short line ("move 128 384 1", "say hello").
#pragma once

#include <string>
#include <vector>

#include "game/visits/online_control.h"

namespace kvl::test {

// Stands in for the network behind the chat client: building one registers it through
// SetOnlineChatLink, and destroying it registers null. Player, room and message requests are each
// turned into one line of text and appended to a shared list, without the connection word. Setting
// up and releasing a connection leaves no line, and the vote connection is refused. Tests compare
// the whole list when order matters, or pick out one kind of request.
class ChatLinkRecorder : public OnlineChatLink {
 public:
  ChatLinkRecorder() { SetOnlineChatLink(this); }
  // Registers null whichever link is current, so two recorders must not overlap in lifetime.
  ~ChatLinkRecorder() override { SetOnlineChatLink(nullptr); }

  // Public so that a test can clear it and then compare only what later steps send.
  std::vector<std::string> sent;
  // The requests of one kind ("move", "say", ...), in order.
  std::vector<std::string> Of(const std::string& kind) const {
    std::vector<std::string> out;
    // The space after the kind keeps "room" from matching "room-info x"; the equality catches
    // lines without arguments, such as "afk".
    for (const std::string& s : sent)
      if (s.rfind(kind + " ", 0) == 0 || s == kind) out.push_back(s);
    return out;
  }

  // Each UTF-16 unit becomes one char, so only ASCII text comes through unchanged.
  static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

  // Counts from 1, because the fixtures use 0 in mChat to mean no connection.
  uint32_t ChatCreate() override { return ++words_; }
  // Succeeds without keeping or calling the callback; server records have to be handed to the
  // client by the test.
  bool ChatConnect(uint32_t, const char*, uint16_t, OnlineChatCallback) override { return true; }
  void ChatRelease(uint32_t) override {}
  void ChatDestroy(uint32_t) override {}
  void ChatCreatePlayer(uint32_t, const std::u16string& name, int32_t, int32_t, const std::u16string&) override {
    sent.push_back("create " + Narrow(name));
  }
  void ChatSetPlayerData(uint32_t, int32_t avatar) override { sent.push_back("data " + std::to_string(avatar)); }
  void ChatCreateRoom(uint32_t, const std::u16string&, const std::u16string&, const std::u16string&, const std::string&,
                      int32_t) override {
    sent.push_back("room");
  }
  void ChatSetHearingRange(uint32_t, int32_t range) override { sent.push_back("range " + std::to_string(range)); }
  void ChatMovePlayer(uint32_t, int32_t x, int32_t y, int32_t z) override {
    sent.push_back("move " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
  }
  void ChatEnumPlayers(uint32_t) override { sent.push_back("enum"); }
  void ChatAddBuddy(uint32_t, const std::u16string& name) override { sent.push_back("buddy " + Narrow(name)); }
  void ChatRemoveBuddy(uint32_t, const std::u16string& name) override { sent.push_back("unbuddy " + Narrow(name)); }
  void ChatEarmuffsOn(uint32_t) override { sent.push_back("earmuffs-on"); }
  void ChatEarmuffsOff(uint32_t) override { sent.push_back("earmuffs-off"); }
  void ChatIgnore(uint32_t, const std::u16string& name) override { sent.push_back("ignore " + Narrow(name)); }
  void ChatUnIgnore(uint32_t, const std::u16string& name) override { sent.push_back("unignore " + Narrow(name)); }
  void ChatAFK(uint32_t) override { sent.push_back("afk"); }
  void ChatNotAFK(uint32_t) override { sent.push_back("not-afk"); }
  void ChatSay(uint32_t, const std::u16string& line, bool emote) override {
    sent.push_back((emote ? "emote " : "say ") + Narrow(line));
  }
  // Name and line are joined by a single space, and the last flag is not recorded.
  void ChatTell(uint32_t, const std::u16string& name, const std::u16string& line, bool) override {
    sent.push_back("tell " + Narrow(name) + " " + Narrow(line));
  }
  void ChatRoomShout(uint32_t, const std::u16string& line, bool) override { sent.push_back("shout " + Narrow(line)); }
  void ChatPage(uint32_t, const std::u16string& name) override { sent.push_back("page " + Narrow(name)); }
  void ChatLocate(uint32_t, const std::u16string& name) override { sent.push_back("locate " + Narrow(name)); }
  void ChatBlackmark(uint32_t, const std::u16string& name) override { sent.push_back("blackmark " + Narrow(name)); }
  void ChatGoto(uint32_t, const std::u16string& name) override { sent.push_back("goto " + Narrow(name)); }
  void ChatRoomInfo(uint32_t, const std::string& room) override { sent.push_back("room-info " + room); }
  uint32_t VoteCreate() override { return 0; }
  bool VoteConnect(uint32_t, const char*, uint16_t, OnlineVoteCallback) override { return false; }
  void VoteSetSessionInfo(uint32_t, uint16_t, int32_t, int32_t, const std::u16string&) override {}
  void VoteSendVote(uint32_t, int32_t, const uint8_t*, int32_t) override { sent.push_back("vote"); }
  void VoteRelease(uint32_t) override {}
  void VoteDestroy(uint32_t) override {}

 private:
  uint32_t words_ = 0;
};

}  // namespace kvl::test
