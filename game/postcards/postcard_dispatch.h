// The postcard dispatch: the partner of the postcard mail's dialogue inside the process. It answers
// each step at once, keeps the recipients it is given and, at the body, hands the mail (subject,
// recipients, picture file) to the installed online back end. With no back end it refuses the
// connection. Also here: the postcard strings and string lists in the arena and the shims through
// which the game's postcard, mail and outbox code reaches them, its formatter and the 16-bit wide
// string functions.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "host/msl_list_vector.h"

class Email;

namespace kvl::online {

// What the back end is handed: read-only, for the duration of its SendMail.
struct Mail {
  std::string subject;
  std::vector<std::string> recipients;
  std::filesystem::path picture;
};

// The outbox as the mail sees it: the mail it is given to keep, its next mail to send, and the
// reports of the mails it sends. The game's outbox derives from this.
class MailOutbox {
 public:
  virtual ~MailOutbox() = default;
  // Stores sender, subject, recipients and picture path as the outbox's next numbered mail.
  virtual bool WriteMailData() = 0;
  // Removes the mail just sent; fills the record with the next stored mail when there is one.
  virtual bool NextMail(Email& mail) = 0;
  // A completion report of a mail sent from this outbox: (flag, error) as the postcard panel gets them.
  virtual void OutboxCallback(int32_t flag, int32_t error) = 0;

  std::string sender, subject, picturePath;
  std::list<std::string> recipients;
  // The tag it stores into each mail it sends: routes the mail's reports back here.
  uint32_t completionTag = 0;
};

}  // namespace kvl::online

namespace kvl::online::postcard {

// A postcard string's record in the arena: the runtime library's string layout.
struct Rep {
  uint32_t length;
  uint32_t capacity;
  uint32_t shareCount;
  uint32_t text;   // arena offset of capacity + 1 zero-filled units
  uint64_t host;   // left 0
};
// Every block the shims take for an object, a string record or a list node is at least this long.
inline constexpr uint32_t kShimBlock = 1304;

// A new postcard string of `length` units (1 or 2 bytes each) copied from the source; its word.
uint32_t NewRep(const void* source, uint32_t length, uint32_t unit);
// Frees a word NewRep made; any other word (0, a string word of another kind) is left alone.
void FreeRep(uint32_t word);
bool IsRep(uint32_t word);
// The text of a postcard string or of a registered string word; "" for 0.
const char* Text(uint32_t word);
const char16_t* WideText(uint32_t word);
uint32_t Length(uint32_t word);

// An arena string list: a count, then the head node (last, first). Nodes hold previous, next and
// a postcard string word. An empty list's head names itself both ways.
using List = std_list_uint::List;
struct ListNode {
  uint32_t previous;
  uint32_t next;
  uint32_t word;
};
uint32_t HeadOf(const List* list);
ListNode* NodeAt(uint32_t offset);
std::vector<std::string> Texts(const List* list);

// The recipients a mail object's line holds, null when it has no line.
const std::vector<std::string>* LineRecipients(const void* mail);

// A zero-filled arena block of at least kShimBlock bytes; ends the process when the arena is full.
void* ShimAlloc(uint32_t size);

// The routine of a postcard panel's mail: the low 32 bits of this marker's address are its tag.
extern const char kPostcardSentBackVector[];
uint32_t PostcardSentBackTag();

}  // namespace kvl::online::postcard

// ---- the dispatch's calls, by mail object (an arena block that names one mail connection)

using MailCallback = void (*)(int32_t event, int32_t code, const uint8_t* data, void* context);

namespace email_callee {
void* OperatorNew(uint32_t size);
void OperatorDelete(void* block);
void MailCtor(void* mail);
bool MailConnect(void* mail, const char* host, uint16_t port, MailCallback callback, void* context, const char* extra);
// The routine that hands a dialogue step to the record it was given.
void MailCbfn(int32_t event, int32_t code, const uint8_t* data, void* record);
// Routes a completion report by its tag; the outbox is the sending mail's, for the outbox's tag.
void PtrGlue(uint32_t tag, int32_t flag, int32_t error, kvl::online::MailOutbox* outbox);

void StringAssign(uint32_t* holder, const char* text, uint32_t length);
void StringDtor(uint32_t* holder, int16_t flag);
void WStringDtor(uint32_t* holder, int16_t flag);
void ListErase(kvl::online::postcard::List* list, uint32_t first, uint32_t last);
void ListClear(kvl::online::postcard::List* list);
}  // namespace email_callee

namespace emailcb_callee {
void MailDoFrom(void* mail, const char* sender);
void MailDoTo(void* mail, const char* recipient);
void MailDoData(void* mail, const char* body);
void MailDoReset(void* mail);
void MailQuit(void* mail);
void StringInit(uint32_t* holder);
void WStringInit(uint32_t* holder);
void StringSubAssign(uint32_t* holder, const uint32_t* source, uint32_t position, uint32_t count);
void StringSubCtor(uint32_t* holder, const uint32_t* source, uint32_t position, uint32_t count);
void ListInit(kvl::online::postcard::List* list);
}  // namespace emailcb_callee

namespace sendpostcard_callee {
void* New(uint32_t size);
Email* EmailCtor(void* memory);
bool PostcardSave(const void* postcard, const char* path);
void StringCtor(uint32_t* holder, const char* text);
void StringAssign(uint32_t* holder, const char* text, uint32_t length);
void StringDtor(uint32_t* holder, int16_t flag);
// Inserts a copy of the holder's text before `position` (a node offset, or the head for the end).
void ListInsert(kvl::online::postcard::List* list, uint32_t position, const uint32_t* holder);
// The game's printf at 32-bit conventions, written into at most `size` bytes (text cut, always
// terminated); answers the whole result's length.
int32_t Sprintf(char* destination, uint32_t size, const char* format, ...);
int32_t VSprintf(char* destination, uint32_t size, const char* format, va_list arguments);
}  // namespace sendpostcard_callee

namespace outbox_callee {
Email* EmailCtor(void* memory);
void StringCtor(uint32_t* holder, const char* text);
void WStringAssign(uint32_t* holder, const char16_t* text, uint32_t length);
void OperatorDeleteArray(void* block);
}  // namespace outbox_callee

namespace attach_callee {
void* NewArray(uint32_t size);
void DeleteArray(void* block);
}  // namespace attach_callee

namespace sendbody_callee {
void StringAppend(uint32_t* holder, const char* bytes, uint32_t length);
}

// 16-bit wide texts ending in a 0 unit.
namespace kvl::online::wide {
char16_t* wcstok(char16_t* text, const char16_t* delimiters, char16_t** unused);
char16_t* wcschr(const char16_t* text, char16_t unit);
int32_t wcscmp(const char16_t* a, const char16_t* b);
}  // namespace kvl::online::wide
