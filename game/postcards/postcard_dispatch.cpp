// The postcard dispatch, postcard strings and lists, and the postcard shims; see the header.
#include "game/postcards/postcard_dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <unordered_set>

#include "base/log.h"
#include "game/online/library_connections.h"
#include "game/postcards/postcard_mail.h"
#include "game/postcards/postcard_panel.h"
#include "game/postcards/postcard_picture.h"
#include "host/arena.h"
#include "host/msl_string.h"
#include "host/online_records.h"
#include "host/string_words.h"

namespace kvl::online::postcard {

namespace {

// Keeps postcard strings and lists as arena offsets in 32-bit words, and plays the mail partner
// that answers a dialogue from inside the process. NewRep registers the words it makes in a set,
// which Text, Length and FreeRep consult to tell them from other string words. MailConnect stores
// a callback and its context under the mail's address; the MailDo calls change that line and pass
// a reply to Answer, which queues it and calls the callback. The callback may issue the next step,
// so a queue and not recursion drives a mail from connect to quit. The statics have no lock, so
// callers must not overlap on several threads.
std::unordered_set<uint32_t>& PostcardReps() {
  static std::unordered_set<uint32_t> reps;
  return reps;
}

// The amount is logged as characters only when the text is exactly "a string of", so callers must
// keep that wording.
[[noreturn]] void ArenaUsedUp(const char* what, uint32_t amount) {
  kvl::LogRawF("postcard_dispatch: the arena is used up (%s %u%s)\n", what, amount,
               std::strcmp(what, "a string of") == 0 ? " characters" : " bytes");
  std::abort();
}

Rep* RepAt(uint32_t word) { return kvl::ArenaPtr<Rep>::At(word); }

}  // namespace

void* ShimAlloc(uint32_t size) {
  void* block = kvl::ArenaAllocZeroed(size < kShimBlock ? kShimBlock : size);
  if (!block) ArenaUsedUp("operator new of", size);
  return block;
}

// Makes two arena blocks, the record and its text. A wide string of 5 units takes (5 + 1) * 2 = 12
// text bytes; shorter than 3 units still gets room for 3 and a terminator. With a null source the
// text stays zeroed.
uint32_t NewRep(const void* source, uint32_t length, uint32_t unit) {
  auto* rep = static_cast<Rep*>(kvl::ArenaAllocZeroed(kShimBlock));
  if (!rep) ArenaUsedUp("operator new of", 16);
  const uint32_t capacity = length > 3 ? length : 3;
  auto* text = static_cast<uint8_t*>(kvl::ArenaAllocZeroed(static_cast<size_t>(capacity + 1) * unit));
  if (!text) ArenaUsedUp("a string of", length);
  if (length && source) std::memcpy(text, source, static_cast<size_t>(length) * unit);
  rep->length = length;
  rep->capacity = capacity;
  rep->shareCount = 1;
  rep->text = kvl::ArenaOffset(text);
  rep->host = 0;
  const uint32_t word = kvl::ArenaOffset(rep);
  // Without this entry FreeRep would ignore the word and Text would look it up as the other kind
  // of string word.
  PostcardReps().insert(word);
  return word;
}

bool IsRep(uint32_t word) { return word && PostcardReps().count(word) != 0; }

void FreeRep(uint32_t word) {
  if (!IsRep(word)) return;
  // Taken from the set first, so freeing the same word again finds nothing. The text block goes
  // before the record, since its offset is read from there.
  PostcardReps().erase(word);
  Rep* rep = RepAt(word);
  kvl::ArenaFree(kvl::ArenaPtr<uint8_t>::At(rep->text));
  kvl::ArenaFree(rep);
}

const char* Text(uint32_t word) {
  if (!word) return "";
  if (IsRep(word)) return kvl::ArenaPtr<const char>::At(RepAt(word)->text);
  return kvl::slots::NarrowText(word);
}

// The record does not store its unit size, so the caller must know the word was made with 2-byte
// units.
const char16_t* WideText(uint32_t word) {
  static const char16_t kEmpty[1] = {0};
  if (!IsRep(word)) return kEmpty;
  return kvl::ArenaPtr<const char16_t>::At(RepAt(word)->text);
}

// For a postcard string this is the stored count of units, which can exceed strlen of the text
// once a 0 has been written into it.
uint32_t Length(uint32_t word) {
  if (!word) return 0;
  if (IsRep(word)) return RepAt(word)->length;
  return kvl::slots::Length(word);
}

// The list's last and first lie like a node's previous and next, so the head can be used as a
// ListNode and the ends need no special case when linking.
uint32_t HeadOf(const List* list) { return kvl::ArenaOffset(&list->last); }
ListNode* NodeAt(uint32_t offset) { return kvl::ArenaPtr<ListNode>::At(offset); }

std::vector<std::string> Texts(const List* list) {
  std::vector<std::string> texts;
  const uint32_t head = HeadOf(list);
  for (uint32_t at = list->first; at && at != head; at = NodeAt(at)->next) texts.emplace_back(Text(NodeAt(at)->word));
  return texts;
}

const char kPostcardSentBackVector[] = "postcard sent back";
uint32_t PostcardSentBackTag() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kPostcardSentBackVector)); }

namespace {

// Frees a list node's string, whoever made it.
void FreeWord(uint32_t& word) {
  // Three kinds of string word are tried in turn: one from NewRep, one the slots release, and
  // otherwise a library string body.
  if (IsRep(word)) {
    FreeRep(word);
  } else if (!kvl::slots::Release(&word) && word) {
    IME::MslStrBodyRelease(IME::MslStrBodyAt(word));
  }
  word = 0;
}

// Holder := a new narrow string of the text, the old word freed after the new one is made.
void AssignNarrow(uint32_t* holder, const char* text, uint32_t length) {
  // Made before the old string is freed, because the text may point into that old string.
  const uint32_t fresh = NewRep(text, length, 1);
  FreeRep(*holder);
  *holder = fresh;
}

// The range of a source text: positions past the end give nothing, a count of -1 the rest.
std::string Range(const uint32_t* source, uint32_t position, uint32_t count) {
  const uint32_t word = source ? *source : 0;
  const uint32_t length = Length(word);
  if (position > length) {
    kvl::LogRawF("postcard_dispatch: string substring: pos %u > length %u (the Mac throws out_of_range)\n", position,
                 length);
    return {};
  }
  // Compared with what is left instead of adding to position, which could wrap. With length 10,
  // position 4 and count 0xFFFFFFFF, 6 characters are taken.
  const uint32_t take = count < length - position ? count : length - position;
  return std::string(Text(word) + position, take);
}

// ---- the mail lines and the answers

struct MailLine {
  MailCallback callback = nullptr;
  void* context = nullptr;
  std::vector<std::string> recipients;
};

// Names the mail by address and not by its line, since the line can be erased while the reply
// waits.
struct MailReply {
  void* mail;
  int32_t event;
  int32_t code;
};

std::map<void*, MailLine>& MailLines() {
  static std::map<void*, MailLine> lines;
  return lines;
}

std::deque<MailReply>& Replies() {
  static std::deque<MailReply> replies;
  return replies;
}
// True while Answer's loop runs; a nested Answer then only queues.
bool gAnswering = false;

// Queues a reply and, unless a delivery is already running further up, delivers the queue in order.
void Answer(void* mail, int32_t event, int32_t code) {
  // A callback run by the loop below may call MailDoTo, which comes back here, adds its reply and
  // returns; the outer loop delivers it once the callback is done. The stack therefore stays flat
  // however many recipients a mail has.
  Replies().push_back({mail, event, code});
  if (gAnswering) return;
  gAnswering = true;
  while (!Replies().empty()) {
    const MailReply reply = Replies().front();
    Replies().pop_front();
    auto found = MailLines().find(reply.mail);
    // Replies still queued for a mail whose line is gone are dropped here.
    if (found == MailLines().end() || !found->second.callback) continue;
    const MailCallback callback = found->second.callback;
    void* context = found->second.context;
    // Event -4 ends the line. Callback and context were copied out because the erase invalidates
    // the iterator, and erasing before the call means a line the callback opens for the same mail
    // survives.
    if (reply.event == -4) MailLines().erase(found);
    callback(reply.event, reply.code, nullptr, context);
  }
  gAnswering = false;
}

}  // namespace

const std::vector<std::string>* LineRecipients(const void* mail) {
  auto found = MailLines().find(const_cast<void*>(mail));
  return found == MailLines().end() ? nullptr : &found->second.recipients;
}

}  // namespace kvl::online::postcard

namespace pc = kvl::online::postcard;

// ---- dispatch calls

namespace email_callee {

void* OperatorNew(uint32_t size) { return pc::ShimAlloc(size); }
void OperatorDelete(void* block) { kvl::ArenaFree(block); }

// Replaces whatever line an earlier mail at the same arena address may have left.
void MailCtor(void* mail) { pc::MailLines()[mail] = pc::MailLine{}; }

bool MailConnect(void* mail, const char*, uint16_t, MailCallback callback, void* context, const char*) {
  if (!kvl::online::CurrentBackend()) return false;
  pc::MailLine& line = pc::MailLines()[mail];
  line.callback = callback;
  line.context = context;
  line.recipients.clear();
  // The callback must be stored by now: unless a delivery is already running, this call plays the
  // dialogue on before MailConnect returns.
  pc::Answer(mail, 120, 250);
  return true;
}

void MailCbfn(int32_t event, int32_t code, const uint8_t* data, void* record) {
  if (record) static_cast<Email*>(record)->Callback(static_cast<uint32_t>(event), code, data);
}

void PtrGlue(uint32_t tag, int32_t flag, int32_t error, kvl::online::MailOutbox* outbox) {
  if (tag == 0) return;
  if (tag == pc::PostcardSentBackTag()) {
    PostcardSentBack(flag, error);
  } else if (outbox && outbox->completionTag == tag) {
    outbox->OutboxCallback(flag, error);
  } else {
    kvl::LogRawF("email_callee::PtrGlue: nothing routed for the callback table 0x%x\n", tag);
  }
}

void StringAssign(uint32_t* holder, const char* text, uint32_t length) { pc::AssignNarrow(holder, text, length); }

// Offers the word to the slots first and then to FreeRep, which ignores words it does not know.
// The holder is cleared in the second case.
void StringDtor(uint32_t* holder, int16_t) {
  if (!holder || kvl::slots::Release(holder)) return;
  pc::FreeRep(*holder);
  *holder = 0;
}
void WStringDtor(uint32_t* holder, int16_t flag) { StringDtor(holder, flag); }

// Removes the nodes from first up to but not including last, with their strings. The walk also
// stops at the head, so a last that is not met cannot send it round the ring.
void ListErase(std_list_uint::List* list, uint32_t first, uint32_t last) {
  if (!list) return;
  const uint32_t head = pc::HeadOf(list);
  uint32_t at = first;
  while (at && at != last && at != head) {
    pc::ListNode* node = pc::NodeAt(at);
    // Read before the node is freed, as the loop goes on from it.
    const uint32_t next = node->next;
    pc::NodeAt(node->previous)->next = next;
    pc::NodeAt(next)->previous = node->previous;
    pc::FreeWord(node->word);
    kvl::ArenaFree(node);
    if (list->count) --list->count;
    at = next;
  }
}

void ListClear(std_list_uint::List* list) {
  if (!list) return;
  ListErase(list, list->first, pc::HeadOf(list));
  list->count = 0;
  list->first = list->last = pc::HeadOf(list);
}

}  // namespace email_callee

namespace emailcb_callee {

void MailDoFrom(void* mail, const char*) { pc::Answer(mail, 120, 250); }

void MailDoTo(void* mail, const char* recipient) {
  pc::MailLines()[mail].recipients.emplace_back(recipient ? recipient : "");
  pc::Answer(mail, 120, 250);
}

// The body text is not used: subject and picture path come from the Email record, the recipients
// from the line. Email builds its body before this call, which has already cut the subject at its
// first line break.
void MailDoData(void* mail, const char*) {
  pc::MailLine& line = pc::MailLines()[mail];
  bool handed = false;
  if (kvl::online::Backend* backend = kvl::online::CurrentBackend(); backend && line.context) {
    // Valid only because Email::Send gives its own record as the context.
    const auto* email = static_cast<const Email*>(line.context);
    kvl::online::Mail handOver;
    handOver.subject = pc::Text(email->subject);
    handOver.recipients = line.recipients;
    handOver.picture = pc::Text(email->picturePath);
    handed = backend->SendMail(handOver);
    kvl::LogRawF("postcard: %s (to %u addresses)\n", handed ? "handed to the online backend" : "could not be handed on",
                 static_cast<unsigned>(line.recipients.size()));
  }
  line.recipients.clear();
  if (handed) {
    pc::Answer(mail, 120, 250);
  } else {
    // A failed hand-over gives two replies: 421 for the refusal, then -4, which drops the line.
    pc::Answer(mail, 120, 421);
    pc::Answer(mail, -4, 0);
  }
}

void MailDoReset(void* mail) {
  pc::MailLines()[mail].recipients.clear();
  pc::Answer(mail, 120, 250);
}

void MailQuit(void* mail) {
  // Makes sure a line exists; one without a callback just has its replies dropped by Answer.
  pc::MailLines()[mail];
  pc::Answer(mail, 120, 221);
  pc::Answer(mail, -4, 0);
}

// Overwrites the holder without freeing its old word, so it suits raw memory; StringAssign is for
// a holder already in use.
void StringInit(uint32_t* holder) { *holder = pc::NewRep(nullptr, 0, 1); }
void WStringInit(uint32_t* holder) { *holder = pc::NewRep(nullptr, 0, 2); }

void StringSubAssign(uint32_t* holder, const uint32_t* source, uint32_t position, uint32_t count) {
  // The range is copied out first, so source and holder may be the same string.
  const std::string range = pc::Range(source, position, count);
  pc::AssignNarrow(holder, range.data(), static_cast<uint32_t>(range.size()));
}

void StringSubCtor(uint32_t* holder, const uint32_t* source, uint32_t position, uint32_t count) {
  const std::string range = pc::Range(source, position, count);
  *holder = pc::NewRep(range.data(), static_cast<uint32_t>(range.size()), 1);
}

void ListInit(std_list_uint::List* list) {
  list->count = 0;
  list->first = list->last = pc::HeadOf(list);
}

}  // namespace emailcb_callee

namespace sendpostcard_callee {

void* New(uint32_t size) { return pc::ShimAlloc(size); }
Email* EmailCtor(void* memory) { return Email::Construct(memory); }
bool PostcardSave(const void* postcard, const char* path) {
  return postcard && static_cast<const Postcard*>(postcard)->save(path);
}
void StringCtor(uint32_t* holder, const char* text) {
  *holder = pc::NewRep(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0, 1);
}
void StringAssign(uint32_t* holder, const char* text, uint32_t length) { pc::AssignNarrow(holder, text, length); }
void StringDtor(uint32_t* holder, int16_t flag) { email_callee::StringDtor(holder, flag); }

// Links a new node in front of the position. In an empty list the head is its own previous, so the
// two writes at the end set the list's first and last to the new node.
void ListInsert(std_list_uint::List* list, uint32_t position, const uint32_t* holder) {
  auto* node = static_cast<pc::ListNode*>(pc::ShimAlloc(sizeof(pc::ListNode)));
  const uint32_t word = holder ? *holder : 0;
  // The node gets its own string, copied up to the first 0, so the holder can be freed afterwards.
  node->word = pc::NewRep(pc::Text(word), static_cast<uint32_t>(std::strlen(pc::Text(word))), 1);
  const uint32_t at = position ? position : pc::HeadOf(list);
  pc::ListNode* before = pc::NodeAt(at);
  const uint32_t self = kvl::ArenaOffset(node);
  node->next = at;
  node->previous = before->previous;
  pc::NodeAt(before->previous)->next = self;
  before->previous = self;
  ++list->count;
}

int32_t Sprintf(char* destination, uint32_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = VSprintf(destination, size, format, arguments);
  va_end(arguments);
  return length;
}

// Rebuilds each conversion without its h or l and hands it to snprintf: "%08lx" becomes "%08x" and
// takes a 32-bit argument. A format that ends inside a conversion stops the output there.
int32_t VSprintf(char* destination, uint32_t size, const char* format, va_list arguments) {
  std::string out;
  for (const char* p = format ? format : ""; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    while (*p && std::strchr("-+ #0123456789.", *p)) ++p;
    const std::string flags(start, p);
    bool wide = false;
    while (*p == 'h' || *p == 'l') wide = *p++ == 'l';
    if (!*p) break;
    const char conversion = *p++;
    // One conversion yields at most 511 characters; longer text is cut.
    char piece[512];
    const std::string spec = flags + conversion;
    switch (conversion) {
      case '%':
        out += '%';
        continue;
      case 'd': case 'i': case 'c': case 'u': case 'o': case 'x': case 'X':
        std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(arguments, int32_t));
        break;
      case 'e': case 'f': case 'g': case 'E': case 'G':
        std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(arguments, double));
        break;
      case 's': {
        std::string text;
        if (wide) {
          // A 16-bit text: the low byte of each unit.
          for (const char16_t* u = va_arg(arguments, const char16_t*); u && *u; ++u) text += static_cast<char>(*u & 0xFF);
        } else if (const char* s = va_arg(arguments, const char*)) {
          text = s;
        }
        std::snprintf(piece, sizeof piece, spec.c_str(), text.c_str());
        break;
      }
      default:
        // An unknown conversion is copied as written and takes no argument.
        out.append(start, p);
        continue;
    }
    out += piece;
  }
  if (destination && size) {
    // With size 8 and an 11-character result, 7 characters and the terminator are written, and 11
    // is returned.
    const size_t n = out.size() < size - 1 ? out.size() : size - 1;
    std::memcpy(destination, out.data(), n);
    destination[n] = 0;
  }
  return static_cast<int32_t>(out.size());
}

}  // namespace sendpostcard_callee

namespace outbox_callee {
Email* EmailCtor(void* memory) { return Email::Construct(memory); }
void StringCtor(uint32_t* holder, const char* text) { sendpostcard_callee::StringCtor(holder, text); }
void WStringAssign(uint32_t* holder, const char16_t* text, uint32_t length) {
  const uint32_t fresh = pc::NewRep(text, length, 2);
  pc::FreeRep(*holder);
  *holder = fresh;
}
void OperatorDeleteArray(void* block) { kvl::ArenaFree(block); }
}  // namespace outbox_callee

namespace attach_callee {
void* NewArray(uint32_t size) { return pc::ShimAlloc(size); }
void DeleteArray(void* block) { kvl::ArenaFree(block); }
}  // namespace attach_callee

namespace sendbody_callee {
void StringAppend(uint32_t* holder, const char* bytes, uint32_t length) {
  // Builds the joined text in a copy, so bytes may point into the holder's own string. Null bytes
  // add nothing.
  std::string joined(pc::Text(*holder), pc::Length(*holder));
  joined.append(bytes ? bytes : "", bytes ? length : 0);
  pc::AssignNarrow(holder, joined.data(), static_cast<uint32_t>(joined.size()));
}
}  // namespace sendbody_callee

namespace kvl::online::wide {

char16_t* wcschr(const char16_t* text, char16_t unit) {
  if (!text) return nullptr;
  for (;; ++text) {
    // Compared before the end test, so searching for 0 finds the terminator. That is why wcstok
    // checks for the end itself before calling this.
    if (*text == unit) return const_cast<char16_t*>(text);
    if (*text == 0) return nullptr;
  }
}

int32_t wcscmp(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    // The units are compared as unsigned values, and the result is their difference, not just -1,
    // 0 or 1.
    if (*a != *b || *a == 0) return static_cast<int32_t>(static_cast<uint16_t>(*a)) - static_cast<uint16_t>(*b);
  }
}

char16_t* wcstok(char16_t* text, const char16_t* delimiters, char16_t**) {
  // One position shared by all callers: a new text started before the last is finished loses the
  // old place.
  static char16_t* rest = nullptr;
  char16_t* at = text ? text : rest;
  if (!at) return nullptr;
  while (*at && wcschr(delimiters, *at)) ++at;
  if (!*at) {
    rest = nullptr;
    return nullptr;
  }
  // Tokens are cut in place, so the text must be writable. For ",a,,b" split at "," the calls give
  // "a", "b" and then null.
  char16_t* token = at;
  while (*at && !wcschr(delimiters, *at)) ++at;
  if (*at) {
    *at = 0;
    rest = at + 1;
  } else {
    rest = nullptr;
  }
  return token;
}

}  // namespace kvl::online::wide
