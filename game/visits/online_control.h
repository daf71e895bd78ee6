// The chat client of a visited online park: one COnlineControl per visit, reached through
// gOnlineControl. It joins the park's chat room, queues what the chat server sends and drains the
// queue on the main thread, runs the player's chat commands and the vote, keeps the contact, buddy
// and ignore lists (the last two outlive the visit in the player's online folder), and moves the
// avatars of the players in the room.
//
// The client lives in online_control.cpp (connection, queue, joining), online_responses.cpp (what
// the server sends), online_commands.cpp (commands and the vote), online_buddies.cpp (lists and
// their files); the avatars, the visitor thing, the chat panel and first person have files of
// their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <list>
#include <map>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/visits/bthread.h"
#include "game/world/thing.h"

struct ArgumentVector;
class COnlinePerson;

// ---- Chat records ----

// One argument of a chat record or command: a narrow text (a number token's digits), a wide text
// (a string token) and an integer (a number token's value; argument 0's is the record's type).
struct ChatArgument {
  std::string narrow;
  std::u16string wide;
  int32_t value = 0;
};
using ChatRecord = std::vector<ChatArgument>;

// A copy of what the online client delivered; empty for null.
ChatRecord ChatRecordFrom(const ArgumentVector* arguments);
// Builders for commands and tests: [number], [number, text], [number, text, text].
ChatRecord ChatCommand(int32_t number);
ChatRecord ChatCommand(int32_t number, std::u16string_view text);
ChatRecord ChatCommand(int32_t number, std::u16string_view text, std::u16string_view second);

// ---- The chat connection seam ----

// The chat and vote requests of the online service client, over 32-bit handle words. The game
// uses the client's own calls (OnlineChatLinkDefault); tests put a fake in its place. Texts are
// handed over as they are; the link turns them into the client's tokens.
using OnlineChatCallback = void (*)(int event, void* context, const ArgumentVector* record);
using OnlineVoteCallback = void (*)(int result, int request, void* context, void* record);

class OnlineChatLink {
 public:
  virtual ~OnlineChatLink() = default;
  // A cleared connection object: its handle word, or 0 without memory.
  virtual uint32_t ChatCreate() = 0;
  virtual bool ChatConnect(uint32_t chat, const char* host, uint16_t port, OnlineChatCallback callback) = 0;
  virtual void ChatRelease(uint32_t chat) = 0;
  virtual void ChatDestroy(uint32_t chat) = 0;
  virtual void ChatCreatePlayer(uint32_t chat, const std::u16string& name, int32_t customer, int32_t player,
                                const std::u16string& password) = 0;
  virtual void ChatSetPlayerData(uint32_t chat, int32_t avatar) = 0;
  virtual void ChatCreateRoom(uint32_t chat, const std::u16string& room, const std::u16string& second,
                              const std::u16string& city, const std::string& key, int32_t number) = 0;
  virtual void ChatSetHearingRange(uint32_t chat, int32_t range) = 0;
  virtual void ChatMovePlayer(uint32_t chat, int32_t x, int32_t y, int32_t z) = 0;
  virtual void ChatEnumPlayers(uint32_t chat) = 0;
  virtual void ChatAddBuddy(uint32_t chat, const std::u16string& name) = 0;
  virtual void ChatRemoveBuddy(uint32_t chat, const std::u16string& name) = 0;
  virtual void ChatEarmuffsOn(uint32_t chat) = 0;
  virtual void ChatEarmuffsOff(uint32_t chat) = 0;
  virtual void ChatIgnore(uint32_t chat, const std::u16string& name) = 0;
  virtual void ChatUnIgnore(uint32_t chat, const std::u16string& name) = 0;
  virtual void ChatAFK(uint32_t chat) = 0;
  virtual void ChatNotAFK(uint32_t chat) = 0;
  virtual void ChatSay(uint32_t chat, const std::u16string& line, bool emote) = 0;
  virtual void ChatTell(uint32_t chat, const std::u16string& name, const std::u16string& line, bool emote) = 0;
  virtual void ChatRoomShout(uint32_t chat, const std::u16string& line, bool emote) = 0;
  virtual void ChatPage(uint32_t chat, const std::u16string& name) = 0;
  virtual void ChatLocate(uint32_t chat, const std::u16string& name) = 0;
  virtual void ChatBlackmark(uint32_t chat, const std::u16string& name) = 0;
  virtual void ChatGoto(uint32_t chat, const std::u16string& name) = 0;
  // The lobby's satellites ask a room's player count over a chat connection of their own.
  virtual void ChatRoomInfo(uint32_t chat, const std::string& room) = 0;
  // The vote connection.
  virtual uint32_t VoteCreate() = 0;
  virtual bool VoteConnect(uint32_t vote, const char* host, uint16_t port, OnlineVoteCallback callback) = 0;
  virtual void VoteSetSessionInfo(uint32_t vote, uint16_t language, int32_t player, int32_t customer,
                                  const std::u16string& password) = 0;
  virtual void VoteSendVote(uint32_t vote, int32_t park, const uint8_t identifier[16], int32_t count) = 0;
  virtual void VoteRelease(uint32_t vote) = 0;
  virtual void VoteDestroy(uint32_t vote) = 0;
};

// The online service client's own calls.
OnlineChatLink& OnlineChatLinkDefault();
// The link in use: the default unless a test set another (null puts the default back).
OnlineChatLink& OnlineChatLinkInUse();
void SetOnlineChatLink(OnlineChatLink* link);

// What the client shows the player, as it shows it: tests and the benchmark watch through this; the
// game sets none. `what` is one of "line" (value: the style), "add-contact", "remove-contact",
// "update-contact", "add-buddy", "remove-buddy", "update-buddy" (value: the status word), "error"
// (value: the CHAT_COMMANDS row), "earmuffs-button", "vote-button" (value: 1 disabled),
// "lock-panel", "dialog" (text: the question).
class OnlineChatTap {
 public:
  virtual ~OnlineChatTap() = default;
  virtual void Shown(const char* what, const std::u16string& text, int32_t value) = 0;
};
void SetOnlineChatTap(OnlineChatTap* tap);

// ---- The lists ----

// Case-blind order of names (the lists' NocaseWStringLess), as the host's wide case-blind compare has it.
struct NocaseNameLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const;
  static int Compare(const std::u16string& a, const std::u16string& b);
  static bool Equal(const std::u16string& a, const std::u16string& b) { return Compare(a, b) == 0; }
};

struct BuddyFlags {
  uint8_t online = 0;  // connected to the chat service
  uint8_t inPark = 0;  // in this park's room
};

// The status word of a name in the chat lists, a sum of these.
enum : int32_t { kStatusBuddy = 1, kStatusOnline = 2, kStatusInPark = 4, kStatusIgnored = 8 };

struct OnlineChatData {
  OnlineChatData* Construct();
  void Destruct(bool release);

  std::u16string mLastTold;   // whom the player last told something
  std::u16string mReplyName;  // who last told the player something
  std::set<std::u16string> mContacts;  // the players in this room, the player too; exact order
  std::map<std::u16string, BuddyFlags, NocaseNameLess> mBuddies;
  std::set<std::u16string, NocaseNameLess> mIgnore;
  uint8_t mEarmuffs = 0;
  uint8_t mAway = 0;
  std::list<std::u16string> mPending;  // kept empty
};

// ---- The control ----

class COnlineControl {
 public:
  // Zero-filled arena memory; the plain form raises the allocation failure, the nothrow form
  // gives null.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block);

  COnlineControl();
  // Saves the lists (when the visit had a chat connection) and releases both connections.
  ~COnlineControl();
  COnlineControl(const COnlineControl&) = delete;
  COnlineControl& operator=(const COnlineControl&) = delete;

  // ---- connection and queue (online_control.cpp) ----
  void InitClient();
  void InitGameWorld();
  void ProcessQueue();
  void Update();
  void Shutdown();
  bool WantToShutDown();
  void CallbackFn(int type, const ChatRecord& record);
  static void ChatCallbackFn(int event, void* context, const ArgumentVector* record);
  static void VoteNotifyCallback(int result, int unused1, void* unused2, void* unused3);

  // ---- what the server sends (online_responses.cpp) ----
  void ProcessInitResponse(const ChatRecord& record);
  void ProcessResponse(const ChatRecord& record);
  void ProcessVoteResponse(int32_t result);
  void Feedback(const char16_t* text);
  void ReceiveText(const char16_t* text, int32_t style);
  void FormatPlain(uint32_t row);
  void FormatArgument(const ChatRecord& record, uint32_t row);
  void FormatTwo(const ChatRecord& record, uint32_t row, int32_t style);

  // ---- commands and the vote (online_commands.cpp) ----
  void DoCommand(const ChatRecord& record);
  void SendText(const char16_t* line);
  void SendCommand(int32_t command, const char16_t* name);
  void SendNameCommand(int32_t command, const char16_t* name);
  void BlackMark(const char16_t* name);
  void Page(const char16_t* name);
  void Locate(const char16_t* name);
  void Goto(const char16_t* name);
  void BuddyOn(const char16_t* name);
  void BuddyOff(const char16_t* name);
  void IgnoreOn(const char16_t* name);
  void IgnoreOff(const char16_t* name);
  void EarmuffsOn();
  void EarmuffsOff();
  void VoteForThisPark();
  void NoLongerAFK(int flag);
  void GotoStoredPerson();
  static int GotoPark_OK(void* context);
  static void GotoCallbackFn(int status, const void* context);
  void GotoFailed();

  // ---- buddies, contacts, ignore lists (online_buddies.cpp) ----
  bool AddBuddy(const char16_t* name, int32_t flags);
  void RemoveBuddy(const char16_t* name);
  void AddContact(const char16_t* name, int32_t value);
  void RemoveContact(const char16_t* name);
  void UpdateUser(const char16_t* name, const char16_t* shown, bool contactList);
  void UpdateBuddyFromArgument(const ChatRecord& record);
  void UpdateUserList();
  void UpdateBuddyList();
  int32_t GetDataForUser(const char16_t* name) const;
  bool IsThisMe(const char16_t* text) const;
  void UpdateBuddyListToServer();
  void UpdateIgnoreListToServer();
  int32_t LoadBuddy(const char* folder);
  int32_t LoadIgnore(const char* folder);
  bool SaveBuddy(const char* folder);
  bool SaveIgnore(const char* folder);
  // The buddy (".bud") or ignore (".ign") file of the own chat name as a host path; empty when the
  // name cannot name a file.
  std::string ListFilePath(const char* suffix) const;

  // ---- avatars (their own file) ----
  void TeleportAvatar(uint16_t cell);
  void SetAvatarDestination(uint16_t cell);
  void UpdateAvatarPos(MapPos x, MapPos y);
  void EnteringFirstPerson(MapPos x, MapPos y);
  void LeavingFirstPerson(MapPos x, MapPos y);
  void UpdateFirstPersonPos(MapPos x, MapPos y);
  void HideAvatar();
  void UnHideAvatar(MapPos x, MapPos y);
  // The own avatar on the cell, its handle kept (InitGameWorld, before TeleportAvatar).
  void CreateOwnAvatar(uint16_t cell);
  void CreateVisitor(const char16_t* name, int32_t x, int32_t y, int32_t avatarId, int32_t unused);
  void DestroyVisitor(const char16_t* name);
  COnlinePerson* GetPerson(const char16_t* name);
  // The avatars of the other players in the world.
  size_t OtherAvatarCount();
  // The map cell (1 + x + 128 y) the first avatar of that name stands on; 0 when none has it.
  uint16_t GetPersonCell(const char16_t* name);
  COnlinePerson* OwnAvatar() const;
  bool SetDestination(uint16_t thing, uint16_t cell);
  bool SetDestination(uint16_t thing, MapPos x, MapPos y);
  void Teleport(uint16_t thing, uint16_t cell);
  void Teleport(uint16_t thing, MapPos x, MapPos y);
  // A move record (type 34) from the server about another player.
  void MoveAvatarFromRecord(const ChatRecord& record);

  // ---- state, in the order the object keeps it ----
  uint32_t mChat = 0;       // the chat connection's handle word; 0 until InitClient
  uint32_t mOwnAvatar = 0;  // the own avatar's handle word; 0 until InitGameWorld
  std::u16string mOwnName;
  std::string mChatHost;
  uint8_t mInPark = 0;
  uint8_t mStopped = 0;
  uint8_t mShutDownRequested = 0;
  uint8_t mNetworkStarted = 0;
  bthread_mutex mQueueMutex;
  bthread_mutex mFlagsMutex;
  char16_t mTextBuffer[1024] = {};
  OnlineChatData mChatData;
  uint8_t mDoneVoting = 0;
  uint32_t mVote = 0;  // the vote connection's handle word; 0 when none
  std::deque<ChatRecord> mQueue;
  uint8_t mGotoInProgress = 0;
  std::u16string mGotoName;
  // The buddy and ignore files were read this visit: only then are they written back, so a visit
  // refused before it joined never empties them.
  uint8_t mListsLoaded = 0;
  // The bytes the queued records hold, and what was dropped since the queue was last drained
  // because it was full.
  size_t mQueuedBytes = 0;
  uint8_t mQueueFull = 0;
  size_t mDroppedRecords = 0;

  // ---- helpers ----
  // Formats a CHAT_COMMANDS row into the text buffer, texts going in as the given variables.
  const char16_t* FormatRow(uint32_t row, std::initializer_list<std::pair<uint32_t, const char16_t*>> variables = {});
  void RequestShutDown();
  void ClearAway();
  // The vote command's work (DoCommand 21).
  void RunVote();
  void Show(const char* what, const char16_t* text, int32_t value);
};

extern COnlineControl* gOnlineControl;
// The control, made when there is none (the readers that may make it: the shell, the panel, the
// mouse mode and the own avatar; never a connection's callback).
COnlineControl* OnlineControl();

// The free forms the shell and other modules call.
bool OnlineSaveBuddy(COnlineControl* control, const char* folder);
bool OnlineSaveIgnore(COnlineControl* control, const char* folder);
void OnlineControlTeleportOwnAvatar(COnlineControl* control, MapPos x, MapPos y);

// The game's fixed vote identifier.
extern const uint8_t kOnlineVoteIdentifier[16];

// ---- The chat panel's hooks the client calls (the chat panel's file) ----
void EarmuffsButtonDown(bool down);
void DisableVoteButton(bool disable);
void LockChatPanelOff();
