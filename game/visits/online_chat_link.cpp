// The chat client's link to the online service client's own chat and vote calls: connection
// objects in the arena named by their offsets, texts handed over as string words for the time of
// one call.
#include <string>

#include "base/log.h"
#include "game/visits/chat_calls.h"
#include "game/visits/online_control.h"
#include "game/visits/online_shims.h"
#include "host/arena.h"
#include "host/string_words.h"
#include "online/loom_chat.h"
#include "online/loom_frame.h"

namespace {

// A string word holding a copy of a text for one call.
class Word {
 public:
  // Makes a wide word, used for names, lines and passwords; the narrow form below serves the room
  // key.
  explicit Word(const std::u16string& text) : word_(kvl::slots::MakeWide(text.data(), static_cast<uint32_t>(text.size()))) {}
  explicit Word(const std::string& text) : word_(kvl::slots::MakeNarrow(text.data(), static_cast<uint32_t>(text.size()))) {}
  // A word holding a secret: its text is zeroed before the word is freed.
  Word(const std::u16string& text, bool secret) : Word(text) { secret_ = secret; }
  // Wiping must come before the release, while the text still belongs to this word. The length
  // counts units, so it is multiplied by the unit's size to cover every byte. Nothing is wiped
  // when the word is no longer live.
  ~Word() {
    if (secret_ && kvl::slots::IsLive(word_))
      kvl::online::loom::Wipe(const_cast<char16_t*>(kvl::slots::WideText(word_)),
                              kvl::slots::Length(word_) * sizeof(char16_t));
    kvl::slots::Release(&word_);
  }
  // A copy would hold the same word and release it a second time.
  Word(const Word&) = delete;
  Word& operator=(const Word&) = delete;
  // The pointer leads into this object, so it is good only while the Word lives. A temporary
  // written inside a call's arguments lasts until that whole call has returned.
  const uint32_t* get() const { return &word_; }

 private:
  uint32_t word_;
  bool secret_ = false;
};

// The game keeps connections as 32-bit arena offsets; this gives the pointer that many of the
// service calls take.
ChatHandle* HandleOf(uint32_t word) { return static_cast<ChatHandle*>(online_callee::HandleToPointer(word)); }

// Gives raw memory only: ChatCreate and VoteCreate run the constructor on it. 0 means the
// allocation failed.
uint32_t NewHandle() {
  auto* handle = static_cast<ChatHandle*>(online_callee::OperatorNew(sizeof(ChatHandle)));
  if (!handle) return 0;
  return kvl::ArenaPtr<ChatHandle>::OffsetOf(handle);
}

// Holds no data of its own. A method finds the connection from the word it is given, wraps the
// texts and makes the service call, so one object can serve several connections.
class ServiceLink final : public OnlineChatLink {
 public:
  uint32_t ChatCreate() override {
    const uint32_t word = NewHandle();
    // The constructor runs only on memory that was really obtained; on failure the caller gets 0.
    if (word) online_callee::ChatCtor(HandleOf(word));
    return word;
  }
  bool ChatConnect(uint32_t chat, const char* host, uint16_t port, OnlineChatCallback callback) override {
    // Only a result of exactly 1 counts as connected.
    return online_callee::ChatConnect(HandleOf(chat), host, port, callback, "") == 1;
  }
  void ChatRelease(uint32_t chat) override { online_callee::ChatRelease(HandleOf(chat)); }
  void ChatDestroy(uint32_t chat) override { online_callee::ChatDtor(HandleOf(chat), 1); }
  void ChatCreatePlayer(uint32_t chat, const std::u16string& name, int32_t customer, int32_t player,
                        const std::u16string& password) override {
    // The password's word is marked secret, so its copy is zeroed when the method returns. The
    // caller's own string isn't touched.
    const Word n(name), p(password, true);
    online_callee::ChatCreatePlayer(HandleOf(chat), n.get(), customer, player, p.get(), nullptr);
  }
  // The chat calls in init_callee, docommand_callee and ignore_callee take the offset word itself,
  // while those in online_callee take the pointer from HandleOf. Keep the two forms apart when
  // adding a call.
  void ChatSetPlayerData(uint32_t chat, int32_t avatar) override { init_callee::ChatSetPlayerData(chat, avatar, nullptr); }
  void ChatCreateRoom(uint32_t chat, const std::u16string& room, const std::u16string& second, const std::u16string& city,
                      const std::string& key, int32_t number) override {
    // Three wide words and one narrow: the type of key picks the narrow constructor. Being named,
    // they all live until the call has returned.
    const Word r(room), s(second), c(city), k(key);
    init_callee::ChatCreateRoom(chat, r.get(), s.get(), c.get(), k.get(), number, nullptr);
  }
  void ChatSetHearingRange(uint32_t chat, int32_t range) override {
    online_callee::ChatSetHearingRange(HandleOf(chat), static_cast<uint32_t>(range), nullptr);
  }
  // x and y are in 1/256 of a cell, and z is not a height but the kind of move (walk, stand,
  // hidden or shown).
  void ChatMovePlayer(uint32_t chat, int32_t x, int32_t y, int32_t z) override {
    online_callee::ChatMovePlayer(HandleOf(chat), x, y, z, nullptr);
  }
  void ChatEnumPlayers(uint32_t chat) override { online_callee::ChatEnumPlayers(HandleOf(chat), nullptr); }
  void ChatAddBuddy(uint32_t chat, const std::u16string& name) override {
    // The temporary Word is released only after the full statement, so its text is there for the
    // whole call.
    docommand_callee::ChatAddBuddy(chat, Word(name).get(), nullptr);
  }
  void ChatRemoveBuddy(uint32_t chat, const std::u16string& name) override {
    docommand_callee::ChatRemoveBuddy(chat, Word(name).get(), nullptr);
  }
  void ChatEarmuffsOn(uint32_t chat) override { docommand_callee::ChatEarmuffsOn(chat, nullptr); }
  void ChatEarmuffsOff(uint32_t chat) override { docommand_callee::ChatEarmuffsOff(chat, nullptr); }
  void ChatIgnore(uint32_t chat, const std::u16string& name) override {
    ignore_callee::ChatIgnore(chat, Word(name).get(), nullptr);
  }
  void ChatUnIgnore(uint32_t chat, const std::u16string& name) override {
    docommand_callee::ChatUnIgnore(chat, Word(name).get(), nullptr);
  }
  void ChatAFK(uint32_t chat) override { docommand_callee::ChatAFK(chat, nullptr); }
  void ChatNotAFK(uint32_t chat) override { docommand_callee::ChatNotAFK(chat, nullptr); }
  void ChatSay(uint32_t chat, const std::u16string& line, bool emote) override {
    // The flag is passed on as the number 1 or 0.
    docommand_callee::ChatSay(chat, Word(line).get(), emote ? 1 : 0, nullptr);
  }
  void ChatTell(uint32_t chat, const std::u16string& name, const std::u16string& line, bool emote) override {
    const Word n(name), l(line);
    docommand_callee::ChatTell(chat, n.get(), l.get(), emote ? 1 : 0, nullptr);
  }
  void ChatRoomShout(uint32_t chat, const std::u16string& line, bool emote) override {
    docommand_callee::ChatRoomShout(chat, Word(line).get(), emote ? 1 : 0, nullptr);
  }
  void ChatPage(uint32_t chat, const std::u16string& name) override {
    docommand_callee::ChatPage(chat, Word(name).get(), nullptr);
  }
  void ChatLocate(uint32_t chat, const std::u16string& name) override {
    docommand_callee::ChatLocate(chat, Word(name).get(), nullptr);
  }
  void ChatBlackmark(uint32_t chat, const std::u16string& name) override {
    docommand_callee::ChatBlackmark(chat, Word(name).get(), nullptr);
  }
  void ChatGoto(uint32_t chat, const std::u16string& name) override {
    docommand_callee::ChatGoto(chat, Word(name).get(), nullptr);
  }
  void ChatRoomInfo(uint32_t chat, const std::string& room) override {
    const ChatHandle* handle = HandleOf(chat);
    // The handle is read directly here, so a null or unconnected one is turned away first, without
    // a log line.
    if (!handle || !handle->connected) return;
    kvl::online::loom::ChatToken token;
    // The room goes in the token's narrow text, as the only token of the request.
    token.narrow = room;
    // Command 7 is put together here instead of going through one of the callee functions. A
    // result of 0 means it wasn't sent, which is logged but not reported to the caller.
    if (kvl::online::loom::ChatRequest(handle, 7, {token}, nullptr) == 0)
      kvl::Log("online: chat: command 0x%x not sent: the connection is gone", 7u);
  }

  uint32_t VoteCreate() override {
    // The same steps as ChatCreate: votes use the same handle type but their own constructor, so a
    // word from here belongs with the Vote methods.
    const uint32_t word = NewHandle();
    if (word) docommand_callee::VoteCtor(HandleOf(word));
    return word;
  }
  bool VoteConnect(uint32_t vote, const char* host, uint16_t port, OnlineVoteCallback callback) override {
    // The order of the arguments differs from ChatConnect: here the extra string stands between
    // the host and the port.
    return docommand_callee::VoteConnect(HandleOf(vote), host, "", port, callback) == 1;
  }
  void VoteSetSessionInfo(uint32_t vote, uint16_t language, int32_t player, int32_t customer,
                          const std::u16string& password) override {
    // This call takes a plain pointer to the caller's string, so no Word is made and there is no
    // copy here to wipe.
    docommand_callee::VoteSetSessionInfo(HandleOf(vote), language, player, customer, password.c_str());
  }
  void VoteSendVote(uint32_t vote, int32_t park, const uint8_t identifier[16], int32_t count) override {
    // Packs the 16 bytes into four words, the first byte of each group highest: 0x12, 0x34, 0x56,
    // 0x78 become 0x12345678 whatever the machine's byte order. The casts come before the shifts
    // because a byte would otherwise widen to a signed int, which a shift by 24 can overflow.
    uint32_t words[4];
    for (int i = 0; i < 4; ++i)
      words[i] = static_cast<uint32_t>(identifier[i * 4]) << 24 | static_cast<uint32_t>(identifier[i * 4 + 1]) << 16 |
                 static_cast<uint32_t>(identifier[i * 4 + 2]) << 8 | identifier[i * 4 + 3];
    docommand_callee::VoteSendVote(HandleOf(vote), park, words, count, nullptr);
  }
  void VoteRelease(uint32_t vote) override { online_callee::VoteRelease(HandleOf(vote)); }
  void VoteDestroy(uint32_t vote) override { online_callee::VoteDtor(HandleOf(vote), 1); }
};

}  // namespace

OnlineChatLink& OnlineChatLinkDefault() {
  // Made on the first call and kept until the program ends, so each caller gets the same object
  // and must not delete it.
  static ServiceLink link;
  return link;
}
