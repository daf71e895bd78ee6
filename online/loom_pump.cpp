/*
 * Once per call of Pump, takes the replies that each connection's line has queued and turns them
 * into callbacks to the game, with a code and sometimes a record. Serve takes replies from the
 * line under its mutex, and Answer finds the request's context and picks the Answer... function
 * for the kind of connection. A city list is decoded in portions instead: it stays in the owner's
 * serving between passes, and later replies of that connection wait behind it. Records passed to
 * callbacks are mostly temporaries that end with the call, whereas decoded lists are handed over
 * and freed by a later sweep.
 */
#include "online/loom_pump.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"
#include "host/kells_core.h"
#include "online/loom_chat.h"
#include "online/loom_frame.h"
#include "online/loom_ftp.h"
#include "online/loom_lines.h"
#include "online/loom_lists.h"

namespace kvl::online::loom {

namespace {

// The extent of the fields LoginRecord reads: the last of four words starts at 304 + 4 * 3 = 316
// and ends at 320.
constexpr size_t kLoginBuffer = 320;

// The empty token list that goes with chat codes -4 and -5, static because the callback takes a
// reference.
const std::vector<ChatToken>& ChatAnswer() {
  static const std::vector<ChatToken> none;
  return none;
}

// A copy of the bytes and two zero bytes, so that it reads as terminated narrow or UTF-16 text.
class TextCopy {
 public:
  // The copy is skipped for no bytes, since memcpy must not be handed a null pointer even then.
  TextCopy(const unsigned char* bytes, size_t size) : copy_(size + 2, 0) {
    if (size) std::memcpy(copy_.data(), bytes, size);
    info_ = TextInfo{copy_.data(), 2, 0};
  }
  TextInfo* Record() { return &info_; }

 private:
  // info_ points into this buffer, so what Record returns is good only while the TextCopy lives,
  // which here is until the callback returns.
  std::vector<unsigned char> copy_;
  TextInfo info_;
};

// Needs 40 readable bytes at `at`, low byte of each unit first.
void ReadText(char16_t (&field)[20], const unsigned char* at) {
  size_t n = 0;
  while (n < 20 && (at[2 * n] | at[2 * n + 1]) != 0) ++n;
  // Keeps room for the terminator: a field with all 20 units in use gives 19 characters and a
  // zero.
  n = std::min<size_t>(n, 19);
  for (size_t i = 0; i < 20; ++i)
    field[i] = i < n ? static_cast<char16_t>(at[2 * i] | at[2 * i + 1] << 8) : 0;
}

// With no callback set, the answer is dropped without a trace.
void Call(const Owner& owner, int code, uint32_t request, void* context, void* record = nullptr) {
  if (owner.callback) owner.callback(code, static_cast<int>(request), context, record);
}

void AnswerLogin(const Owner& owner, const Reply& reply, void* context) {
  switch (reply.type) {
    case kEndNotice:
      return Call(owner, -4, reply.request, context);
    case kRefused:
      return Call(owner, -2, reply.request, context);
    case kFailed:
      return Call(owner, -5, reply.request, context);
    case kLoginReply: {
      // The record lies on the stack, so the game must copy what it wants to keep before its
      // callback returns.
      LoginInfo record = LoginRecord(reply.payload.data(), reply.payload.size());
      return Call(owner, 60, reply.request, context, &record);
    }
    default:
      return;
  }
}

void AnswerNews(const Owner& owner, const Reply& reply, void* context) {
  switch (reply.type) {
    case kEndNotice:
      return Call(owner, -4, reply.request, context);
    case kFailed:
      return Call(owner, -5, reply.request, context);
    case 4:
    case 5:
    case 6: {
      TextCopy text(reply.payload.data(), reply.payload.size());
      return Call(owner, 50, reply.request, context, text.Record());
    }
    case 7: {
      // The hosts are stored before the callback, so that game code run by code 51 already finds
      // them.
      UpdateAdvertised(reply.payload.data(), reply.payload.size(), Advertised());
      TextCopy text(reply.payload.data(), reply.payload.size());
      return Call(owner, 51, reply.request, context, text.Record());
    }
    default:
      return;
  }
}

// Whether a city reply is a list to decode (over as many passes as it takes).
bool IsListToDecode(const Reply& reply) {
  // These are the statuses AnswerCity answers with a bare code; the two must be changed together,
  // or a reply would be decoded as a table by mistake or get no answer at all.
  return reply.type == kListReply && reply.status != 1 && reply.status != 2 && reply.status != 4 &&
         reply.status != 5 && reply.status != 6;
}

void AnswerCity(const Owner& owner, const Reply& reply, void* context) {
  if (reply.type == kEndNotice) return Call(owner, -4, reply.request, context);
  if (reply.type == kFailed) return Call(owner, -5, reply.request, context);
  if (reply.type != kListReply) return;
  switch (reply.status) {
    case 1:
      return Call(owner, -10, reply.request, context);
    case 2:
      return Call(owner, -1, reply.request, context);
    case 4:
      return Call(owner, -2, reply.request, context);
    case 5:
      return Call(owner, 7, reply.request, context);
    case 6:
      return Call(owner, 8, reply.request, context);
    default:
      return;  // a list: see Serving
  }
}

// The status decides before the type does: an end notice with status 2 gives -2, not -4. Only
// status 0, 10 or anything above 13 gets as far as the type.
void AnswerUpload(const Owner& owner, const Reply& reply, void* context) {
  switch (reply.status) {
    case 1:
      return Call(owner, -20, reply.request, context);
    case 2:
      return Call(owner, -2, reply.request, context);
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return Call(owner, -1, reply.request, context);
    case 11:
      return Call(owner, -6, reply.request, context);
    case 12:
      return Call(owner, -40, reply.request, context);
    case 13:
      return Call(owner, -41, reply.request, context);
    default:
      break;
  }
  switch (reply.type) {
    case kUploadGrant:
      // The text starts after the first 4 bytes and runs to a zero byte or the payload's end. With
      // 10 bytes and a zero at index 7 it is the 3 bytes from index 4; with exactly 4 bytes it is
      // empty.
      if (reply.status == 10 && reply.payload.size() >= 4) {
        const unsigned char* from = reply.payload.data() + 4;
        const void* zero = std::memchr(from, 0, reply.payload.size() - 4);
        const size_t n = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - from)
                              : reply.payload.size() - 4;
        TextCopy text(from, n);
        return Call(owner, 80, reply.request, context, text.Record());
      }
      return Call(owner, -1, reply.request, context);
    case kEndNotice:
      return Call(owner, -4, reply.request, context);
    case kFailed:
      return Call(owner, -5, reply.request, context);
    case kUploadDone:
    case kUploadDoneToo:
      return Call(owner, reply.status == 0 ? 0 : -1, reply.request, context);
    default:
      return;
  }
}

// Chat has its own callback, which gets the connection's key in place of a request number. A reply
// and an unasked push reach it alike under code 100.
void AnswerChat(const void* key, const Owner& owner, const Reply& reply, void* context) {
  if (!owner.chat_callback) return;
  switch (reply.type) {
    case kEndNotice:
      return owner.chat_callback(key, -4, 0, ChatAnswer(), context);
    case kFailed:
      return owner.chat_callback(key, -5, 0, ChatAnswer(), context);
    case kChatReply:
    case kChatPush: {
      int32_t value = 0;
      std::vector<ChatToken> tokens;
      ChatParse(reply.payload.data(), reply.payload.size(), value, tokens);
      return owner.chat_callback(key, 100, value, tokens, context);
    }
    default:
      return;
  }
}

void AnswerVote(const Owner& owner, const Reply& reply, void* context) {
  switch (reply.type) {
    case kEndNotice:
      return Call(owner, -4, reply.request, context);
    case kFailed:
      return Call(owner, -5, reply.request, context);
    case kVoteTaken:
      return Call(owner, 0, reply.request, context);
    case kVoteRefused: {
      // Refusals with a status not listed below keep -1.
      int code = -1;
      if (reply.status == 2) code = -2;
      if (reply.status == 3) code = -6;
      if (reply.status == 4) code = -30;
      if (reply.status == 5) code = -31;
      return Call(owner, code, reply.request, context);
    }
    default:
      return;
  }
}

std::atomic<int>& WaitLimit() {
  static std::atomic<int> limit{20000};
  return limit;
}

// A fixed-clock wait that ran out: later passes go on without waiting until all has settled.
bool gWaitRanOut = false;

// Limits what a lost answer costs a scripted run: one wait of the full limit (20000 ms by
// default), not one in each pass. While the flag is set, a pass only looks whether all has
// settled; once it has, waiting is allowed again.
void AwaitForThePass() {
  if (gWaitRanOut) {
    if (!Settled()) return;
    gWaitRanOut = false;
  }
  const int limit = WaitLimit().load();
  if (AwaitSettled(limit)) return;
  gWaitRanOut = true;
  Log("online: answers still awaited after %d ms; the fixed clock goes on without them", limit);
}

}  // namespace

// A list reply being decoded over several passes, with what its callback needs.
struct Serving {
  // The decoding reads this reply's payload in place, so the payload must not change or move
  // meanwhile. Declared before decoding, it is also destroyed after it.
  Reply reply;
  void* context = nullptr;
  std::unique_ptr<lists::ListDecoding> decoding;
};

namespace {

// Goes on with the owner's list; true once it is answered (or the owner let go of it).
bool GoOn(Owner& owner, size_t& cells) {
  Serving& serving = *owner.serving;
  // Step lowers the caller's budget. On false the list stays in owner.serving and the next pass
  // goes on from there.
  if (!serving.decoding->Step(cells)) return false;
  const lists::ListAnswer answer = serving.decoding->Answer();
  // A row that does not fit (a text or a field longer than a row may hold) ends the table there.
  if (answer.list && serving.decoding->Rows() < serving.decoding->RowsNamed())
    Log("online: list row %zu of %u does not fit; it and the rows after it are left out",
        serving.decoding->Rows() + 1, serving.decoding->RowsNamed());
  // Taken out of the owner before the callback, so that the owner no longer counts as busy with a
  // list while game code runs; `done` keeps the reply and context alive until the call returns.
  const std::shared_ptr<Serving> done = std::move(owner.serving);
  if (answer.call && !owner.released) Call(owner, answer.code, done->reply.request, done->context, answer.list);
  return true;
}

void Answer(const void* key, Owner& owner, Reply reply, size_t& cells) {
  void* context = nullptr;
  if (reply.request != 0) {
    // The entry goes before the callback runs, so a context is handed out once: a second reply to
    // the same request gets null, as does request 0.
    const auto found = owner.pending.find(reply.request);
    if (found != owner.pending.end()) {
      context = found->second;
      owner.pending.erase(found);
    }
  }
  Log("online: %s reply type %u status %u to request %u (%zu bytes)", KindName(owner.kind), unsigned{reply.type},
      unsigned{reply.status}, reply.request, reply.payload.size());
  // Any other reply, on whichever connection, clears the count: two unreachable ends followed by
  // one news reply leave 0.
  if (reply.type == kEndNotice && reply.unreachable)
    Unreachable().fetch_add(1);
  else
    Unreachable().exchange(0);
  switch (owner.kind) {
    case Kind::Login:
      return AnswerLogin(owner, reply, context);
    case Kind::News:
      return AnswerNews(owner, reply, context);
    case Kind::City:
      if (IsListToDecode(reply)) {
        auto serving = std::make_shared<Serving>();
        // The reply moves to its lasting place first, because the decoding is given pointers into
        // it; `reply` must not be read after this.
        serving->reply = std::move(reply);
        serving->context = context;
        serving->decoding = std::make_unique<lists::ListDecoding>(
            serving->reply.status, serving->reply.payload.data(), serving->reply.payload.size());
        owner.serving = std::move(serving);
        // The first rows are decoded in this same pass. The result can be ignored, since an
        // unfinished list leaves owner.serving set and that stops the loop in Serve.
        GoOn(owner, cells);
        return;
      }
      return AnswerCity(owner, reply, context);
    case Kind::Upload:
      return AnswerUpload(owner, reply, context);
    case Kind::Chat:
      return AnswerChat(key, owner, reply, context);
    case Kind::Vote:
      return AnswerVote(owner, reply, context);
  }
}

// Hands the owner's replies to the game, at most kRepliesPerPass of them and list rows worth
// kListCellsPerPass cells; the rest wait for the next pass, in order.
// The line's log lines are written before any reply taken with them: a line that ends queues its
// reason with its end notice, and the log must tell the reason before the game hears of the end.
void Serve(const void* key, Owner& owner) {
  Line& line = *owner.line;
  std::list<std::string> log_lines;
  // Called only with the line's mutex released, so that writing the log does not hold up whoever
  // fills the queue.
  const auto write_log = [&] {
    for (const std::string& text : log_lines) Log("%s", text.c_str());
    log_lines.clear();
  };
  {
    std::lock_guard<std::mutex> hold(line.mutex);
    log_lines.swap(line.log_lines);
  }
  write_log();
  // The budget is per connection and shared by its lists in this pass: at 16 columns a row, 16384
  // cells are 1024 rows.
  size_t cells = kListCellsPerPass;
  // An unfinished list comes first. If it needs yet another pass, the queue is left alone, which
  // keeps the replies in order.
  if (owner.serving && !GoOn(owner, cells)) return;
  // The conditions are looked at again after each reply, because a callback may release the owner
  // and a reply may start a list that outlasts the budget.
  for (size_t served = 0; served < kRepliesPerPass && !owner.released && !owner.serving; ++served) {
    Reply reply;
    {
      std::lock_guard<std::mutex> hold(line.mutex);
      // Swapped under the same lock that takes the reply, so lines queued along with it cannot be
      // missed. log_lines is empty here, so the swap also empties the line's own list.
      log_lines.swap(line.log_lines);
      if (line.replies.empty()) break;
      reply = std::move(line.replies.front());
      line.replies.pop_front();
      // Capped so that the count stops at 0 rather than wrapping: with 100 queued and a cost of
      // 120, 100 is taken off.
      line.queued_bytes -= std::min(line.queued_bytes, QueuedCost(reply.payload.size()));
    }
    write_log();
    // Runs without the lock, as the callback may call back into this connection and a std::mutex
    // must not be locked twice by one thread.
    Answer(key, owner, std::move(reply), cells);
  }
  // Writes the lines that were swapped out just before the loop broke off at an empty queue.
  write_log();
}

}  // namespace

std::atomic<int32_t>& Unreachable() {
  static std::atomic<int32_t> count{0};
  return count;
}

// A failed exchange reloads `seen`, so the count never drops below 0 and no end is reported twice:
// with a count of 1 and two threads asking, one gets true and the other sees 0 and gets false.
bool TakeUnreachable() {
  std::atomic<int32_t>& count = Unreachable();
  int32_t seen = count.load();
  while (seen > 0) {
    if (count.compare_exchange_weak(seen, seen - 1)) {
      Log("online: the player is told the online server cannot be reached");
      return true;
    }
  }
  return false;
}

LoginInfo LoginRecord(const unsigned char* payload, size_t size) {
  // Zero-filled, so a short payload reads as zeros beyond its end: 60 bytes give the first 6 units
  // of email and four zero words. Bytes past 320 are ignored.
  unsigned char buffer[kLoginBuffer] = {};
  if (size) std::memcpy(buffer, payload, std::min(size, kLoginBuffer));
  LoginInfo record{};
  record.playerId = GetU32(buffer);
  record.customerId = GetU32(buffer + 4);
  ReadText(record.firstText, buffer + 8);
  ReadText(record.email, buffer + 48);
  for (size_t i = 0; i < 4; ++i) record.words[i] = GetU32(buffer + 304 + 4 * i);
  record.count = 2;
  return record;
}

// Adds or overwrites the names found and leaves other entries as they are. A line holding
// OnlineInfo.News "host" sets hosts["News"] to "host"; without the mark or a closed pair of quotes
// it is skipped.
void UpdateAdvertised(const unsigned char* payload, size_t size, std::map<std::string, std::string>& hosts) {
  // An empty reply's payload is null, which the byte functions must not be handed even for no bytes.
  if (!payload || size == 0) return;
  const void* zero = std::memchr(payload, 0, size);
  const std::string text(reinterpret_cast<const char*>(payload),
                         zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - payload) : size);
  static const std::string kMark = "OnlineInfo.";
  size_t start = 0;
  // Ends because start becomes size + 1 after the last line; a text ending in a newline gives one
  // more, empty line, which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t mark = line.find(kMark);
    const size_t open = line.find('"');
    // The test for npos matters: npos + 1 wraps to 0 and would search the line from its beginning.
    const size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
    if (mark == std::string::npos || close == std::string::npos) continue;
    const size_t name_start = mark + kMark.size();
    size_t name_end = line.find_first_of("\t \"", name_start);
    if (name_end == std::string::npos) name_end = line.size();
    hosts[line.substr(name_start, name_end - name_start)] = line.substr(open + 1, close - open - 1);
  }
}

void SetFixedClockWaitMs(int milliseconds) { WaitLimit().store(milliseconds); }

int FixedClockWaitMs() { return WaitLimit().load(); }

bool Settled() {
  for (const auto& [key, owner] : Owners())
    if (!Settled(*owner->line)) return false;
  return ftp::Settled();
}

// Settled is asked before the clock, so a time of 0 still gives true when nothing is owed. Blocks
// the calling thread, looking again about every millisecond.
bool AwaitSettled(int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!Settled()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void Pump() {
  if (kvl::FixedClock()) AwaitForThePass();
  // A copy, because callbacks may open or close connections and so change Owners() during the
  // loop. The shared_ptr keeps each owner alive through its Serve; a connection opened meanwhile
  // is served from the next pass on.
  std::vector<std::pair<const void*, std::shared_ptr<Owner>>> pass(Owners().begin(), Owners().end());
  for (auto& [key, owner] : pass) Serve(key, *owner);
  // After the serving, so a list the game finished with inside its callback can be freed in the
  // same pass. Here the number limits text blocks, not cells.
  lists::SweepHeldLists(kListCellsPerPass);
  ftp::Pump();
}

}  // namespace kvl::online::loom
