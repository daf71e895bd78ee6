// The chat client's connection, queue and joining; see the header.
#include "game/visits/online_control.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "game/game_text.h"
#include "game/input/mouse.h"
#include "game/online/ip_system.h"
#include "game/online/online_system.h"
#include "game/panels/error_queue.h"
#include "game/shell/game_object.h"
#include "game/shell/korvoland.h"
#include "game/world/world.h"
#include "host/arena.h"
#include "host/msl.h"
#include "host/msl_list_vector.h"
#include "host/string_words.h"
#include "online/loom_frame.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

// Set by OnlineControl and cleared by the destructor. The static callbacks find their control
// through it and do nothing while it is null.
COnlineControl* gOnlineControl = nullptr;

namespace {

OnlineChatLink* gLink = nullptr;
OnlineChatTap* gTap = nullptr;

// The type given to a vote's result so that it can share the queue with the chat records;
// ProcessQueue tells it apart by this number in argument 0.
constexpr int kVoteResult = 10001;
constexpr int32_t kHearingRange = 2560;
constexpr int32_t kServerUnreachableRow = 76;
// What the chat server sends waits in the queue until the next drain; a server that sends faster
// than the game drains cannot make it grow without end. The same bounds as the online client's own
// reply queue.
constexpr size_t kMostQueuedRecords = 4096;
// 16 << 20 is 16,777,216 bytes, counted as RecordBytes counts them.
constexpr size_t kMostQueuedBytes = size_t{16} << 20;

// Counts the texts by length, not by the memory their strings reserve, so the sum is an estimate.
// A wide text of five units adds 10 bytes to the fixed sizes.
size_t RecordBytes(const ChatRecord& record) {
  size_t bytes = sizeof(ChatRecord);
  for (const ChatArgument& argument : record)
    bytes += sizeof(ChatArgument) + argument.narrow.size() + argument.wide.size() * sizeof(char16_t);
  return bytes;
}

}  // namespace

// ---- records ----

ChatRecord ChatRecordFrom(const ArgumentVector* arguments) {
  ChatRecord record;
  if (!arguments) return record;
  for (uint32_t i = 0; i < arguments->size; ++i) {
    const Argument* argument = arguments->at(i);
    ChatArgument copy;
    // A null argument still adds an empty one, so the arguments after it keep their positions; the
    // handlers find them by index.
    if (argument) {
      copy.narrow.assign(kvl::slots::NarrowText(argument->narrow), kvl::slots::Length(argument->narrow));
      copy.wide.assign(kvl::slots::WideText(argument->wide), kvl::slots::Length(argument->wide));
      copy.value = static_cast<int32_t>(argument->word);
    }
    record.push_back(std::move(copy));
  }
  return record;
}

// The number goes into argument 0's value, where DoCommand looks for it. The texts of the longer
// forms follow as arguments 1 and 2 with the value 0.
ChatRecord ChatCommand(int32_t number) { return {ChatArgument{{}, {}, number}}; }

ChatRecord ChatCommand(int32_t number, std::u16string_view text) {
  return {ChatArgument{{}, {}, number}, ChatArgument{{}, std::u16string(text), 0}};
}

ChatRecord ChatCommand(int32_t number, std::u16string_view text, std::u16string_view second) {
  return {ChatArgument{{}, {}, number}, ChatArgument{{}, std::u16string(text), 0},
          ChatArgument{{}, std::u16string(second), 0}};
}

// ---- seams ----

OnlineChatLink& OnlineChatLinkInUse() { return gLink ? *gLink : OnlineChatLinkDefault(); }
void SetOnlineChatLink(OnlineChatLink* link) { gLink = link; }
void SetOnlineChatTap(OnlineChatTap* tap) { gTap = tap; }

void COnlineControl::Show(const char* what, const char16_t* text, int32_t value) {
  if (gTap) gTap->Shown(what, text ? std::u16string(text) : std::u16string(), value);
}

// ---- memory ----

void* COnlineControl::operator new(size_t size) {
  void* block = kvl::ArenaAllocZeroed(size);
  if (!block) throw std::bad_alloc();
  return block;
}

void* COnlineControl::operator new(size_t size, const std::nothrow_t&) noexcept { return kvl::ArenaAllocZeroed(size); }

void COnlineControl::operator delete(void* block) { kvl::ArenaFree(block); }

COnlineControl* OnlineControl() {
  // The pointer is set after the constructor returns, so code run from the constructor still finds
  // it null.
  if (!gOnlineControl) gOnlineControl = new COnlineControl();
  return gOnlineControl;
}

// ---- life ----

COnlineControl::COnlineControl() {
  mQueueMutex.Construct();
  mFlagsMutex.Construct();
  mChatData.Construct();
  char placeholder[16];
  // A stand-by name until InitClient puts the customer's name in its place. Eight hex digits and
  // the closing zero take 9 of the 16 chars: 255 gives "000000ff".
  std::snprintf(placeholder, sizeof placeholder, "%08x", static_cast<unsigned>(msl_rand()));
  mOwnName.assign(placeholder, placeholder + std::strlen(placeholder));
  mChatHost = gOnlineConfig.chatServer;
}

COnlineControl::~COnlineControl() {
  OnlineChatLink& link = OnlineChatLinkInUse();
  if (mChat) {
    link.ChatRelease(mChat);
    link.ChatDestroy(mChat);
    mChat = 0;
    // The lists are written while mChatData still holds them, before Destruct below.
    if (mListsLoaded) {
      SaveBuddy("");
      SaveIgnore("");
    }
  }
  // A vote still open would report into a control that no longer exists.
  if (mVote) {
    link.VoteRelease(mVote);
    link.VoteDestroy(mVote);
    mVote = 0;
  }
  // Pairs with the Startup in InitClient that succeeded; after a failed one there is nothing to
  // shut down.
  if (mNetworkStarted) {
    IPSystem system;
    system.Shutdown();
  }
  mGotoName.clear();
  mQueue.clear();
  mChatData.Destruct(false);
  // The test keeps the pointer intact when the control being deleted is not the one in use.
  if (gOnlineControl == this) gOnlineControl = nullptr;
}

// ---- connection ----

void COnlineControl::InitClient() {
  {
    IPSystem system;
    if (system.Startup() == 0) mNetworkStarted = 1;
  }
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  const char16_t* customer = online->GetLoginCustomerName();
  // At most 1023 units of the name are kept. Without a customer name the own name becomes empty,
  // not the constructor's placeholder.
  mOwnName = customer ? std::u16string(customer).substr(0, 1023) : std::u16string();
  OnlineChatLink& link = OnlineChatLinkInUse();
  // A handle that already exists is used again. If connecting fails the handle stays in mChat, and
  // the destructor releases it.
  if (!mChat) mChat = link.ChatCreate();
  if (!mChat || !link.ChatConnect(mChat, mChatHost.c_str(), gOnlineConfig.chatPort, ChatCallbackFn)) {
    KellsUtilities::UDebug("ONLINE CHAT: connection failed!\n");
  } else {
    // The password's copy is written once into storage that is wiped after the call.
    const char16_t* password = online->GetLoginPassword();
    std::u16string secret;
    if (password) {
      const size_t n = std::char_traits<char16_t>::length(password);
      secret.reserve(n);
      secret.assign(password, n);
    }
    link.ChatCreatePlayer(mChat, mOwnName, online->GetLoginCustomerID(), online->GetLoginPlayerID(), secret);
    kvl::online::loom::Wipe(secret.data(), secret.size() * sizeof(char16_t));
  }
  mGotoInProgress = 0;
}

void COnlineControl::InitGameWorld() {
  // Without a world the entrance is cell 0.
  const uint16_t entrance = gGameWorld ? gGameWorld->GetMap().GetParkEntrancePos(0) : 0;
  CreateOwnAvatar(entrance);
  TeleportAvatar(entrance);
  CMouse::Get()->AssignMouseMode(new CMMOnline());
  OnlineChatLink& link = OnlineChatLinkInUse();
  // The avatar and the mouse mode are set up even without a connection; just the requests to the
  // server need one.
  if (mChat) {
    link.ChatSetHearingRange(mChat, kHearingRange);
    link.ChatEnumPlayers(mChat);
  }
}

// May run while the main thread drains, so the queue and its counters are touched under
// mQueueMutex. The type decides here whether a record gets in; ProcessQueue later goes by the
// number in argument 0.
void COnlineControl::CallbackFn(int type, const ChatRecord& record) {
  const size_t bytes = RecordBytes(record);
  mQueueMutex.lock();
  // The vote's result comes from the game's own vote connection, once a vote: it always gets in,
  // as only it releases that connection.
  if (type != kVoteResult && (mQueue.size() >= kMostQueuedRecords || mQueuedBytes + bytes > kMostQueuedBytes)) {
    // Logged at the first drop after a drain; later drops are just counted, and ProcessQueue logs
    // their sum.
    if (!mQueueFull)
      kvl::Log("online: chat: the queue already holds %zu records of %zu bytes; what the server sends is dropped "
               "until it drains",
               mQueue.size(), mQueuedBytes);
    mQueueFull = 1;
    ++mDroppedRecords;
  } else {
    mQueue.push_back(record);
    mQueuedBytes += bytes;
  }
  mQueueMutex.unlock();
}

void COnlineControl::ChatCallbackFn(int event, void*, const ArgumentVector* record) {
  // A connection reports only into the visit that opened it: after the visit nothing is made anew.
  COnlineControl* control = gOnlineControl;
  if (!control) return;
  // These two events skip the queue: they ask for the end of the visit at once and put up the
  // error row, without waiting for a drain.
  if (event == -5 || event == -4) {
    control->RequestShutDown();
    AddUIError(kServerUnreachableRow);
    return;
  }
  control->CallbackFn(event, ChatRecordFrom(record));
}

void COnlineControl::VoteNotifyCallback(int result, int, void*, void*) {
  COnlineControl* control = gOnlineControl;
  if (!control) return;
  // The record is [10001, result], both as numbers; ProcessQueue passes the second one on.
  control->CallbackFn(kVoteResult, ChatRecord{ChatArgument{{}, {}, kVoteResult}, ChatArgument{{}, {}, result}});
}

// The lock is held while the handlers run, so a callback on another thread waits for the whole
// drain, and a handler must not call CallbackFn itself.
void COnlineControl::ProcessQueue() {
  mQueueMutex.lock();
  while (!mQueue.empty()) {
    // A reference into the queue, not a copy, so the record is popped after its handler has
    // returned.
    const ChatRecord& record = mQueue.front();
    if (!record.empty()) {
      // Tested before mInPark, so a vote's result is handled whatever the state of the join.
      // Without a second argument the result counts as 0.
      if (record[0].value == kVoteResult)
        ProcessVoteResponse(record.size() > 1 ? record[1].value : 0);
      else if (!mInPark) {
        // A join that was refused (or given up) ends the visit: what the server still sent about
        // the join is left unhandled, so the player hears of the refusal once.
        if (!WantToShutDown()) ProcessInitResponse(record);
      } else {
        ProcessResponse(record);
      }
    }
    mQueue.pop_front();
  }
  // The queue is empty here and still locked, so the byte count can go straight to 0 without a
  // subtraction for each record.
  mQueuedBytes = 0;
  if (mQueueFull)
    kvl::Log("online: chat: %zu records the server sent were dropped while the queue was full", mDroppedRecords);
  mQueueFull = 0;
  mDroppedRecords = 0;
  mQueueMutex.unlock();
}

// The queue is drained first, so a result already waiting is handled before mDoneVoting is tested.
// The vote connection is released here and not in VoteNotifyCallback, which just queues the result
// and so never destroys the connection that is calling it.
void COnlineControl::Update() {
  ProcessQueue();
  if (mVote && mDoneVoting) {
    KellsUtilities::UDebug("We have a vote connection, but we are done voting, release and kill it\n");
    OnlineChatLink& link = OnlineChatLinkInUse();
    link.VoteRelease(mVote);
    link.VoteDestroy(mVote);
    mDoneVoting = 0;
    mVote = 0;
    KellsUtilities::UDebug("Vote connection released, ready for new vote\n");
    Show("vote-button", nullptr, 0);
    DisableVoteButton(false);
  }
}

// Sets the flags and nothing more; the connections are released by the destructor. The flags have
// a mutex of their own because ProcessQueue calls WantToShutDown while it holds mQueueMutex.
void COnlineControl::RequestShutDown() {
  mFlagsMutex.lock();
  mStopped = 1;
  mShutDownRequested = 1;
  mFlagsMutex.unlock();
}

void COnlineControl::Shutdown() { RequestShutDown(); }

bool COnlineControl::WantToShutDown() {
  mFlagsMutex.lock();
  const bool want = mShutDownRequested != 0;
  mFlagsMutex.unlock();
  return want;
}

// ---- texts ----

const char16_t* COnlineControl::FormatRow(uint32_t row,
                                          std::initializer_list<std::pair<uint32_t, const char16_t*>> variables) {
  // Emptied first, so a missing table or a row past its end gives an empty text, never null. The
  // result lies in the control's one buffer and holds until the next call.
  mTextBuffer[0] = 0;
  XnITable* table = gText.mChatCommands();
  if (!table || row >= table->GetRowCount()) return mTextBuffer;
  std::vector<XnUniStringVTag> tags;
  tags.reserve(variables.size());
  for (const auto& [number, text] : variables) tags.emplace_back(number, text ? text : u"");
  // The pointers are taken after the vector is filled, so it cannot move the tags any more. At
  // most three variables are used and the rest stay null: {{0, name}} gives one tag and two nulls.
  XnVTag* t[3] = {};
  for (size_t i = 0; i < tags.size() && i < 3; ++i) t[i] = &tags[i];
  // 1024 is the length of mTextBuffer, and the two must change together.
  table->FormatString(mTextBuffer, 1024, row, t[0], t[1], t[2], static_cast<XnVTag*>(nullptr));
  return mTextBuffer;
}
