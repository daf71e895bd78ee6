// The postcard mail; see the header.
#include "game/postcards/postcard_mail.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "host/arena.h"
#include "host/kells_core.h"
#include "host/winsock.h"

namespace pc = kvl::online::postcard;

// Carries one postcard mail record through its dialogue, and builds the MIME text and base64
// attachment for it; a separate socket layer sends and reads mail-server lines. Send opens the
// line, and from then on Callback advances the state with each 250: 0 names the sender, 1 the
// recipients, 2 the body, and 3 finishes or takes the outbox's next mail. Outcomes leave through
// Report, routed by the record's completion tag. The record refers to its strings, attachment,
// mail object and outbox by arena offsets. An outbox outside the arena has no offset, so this
// single pointer holds it for all records.
kvl::online::MailOutbox* gEmailHeapOutbox = nullptr;

namespace {

void AssignText(uint32_t* holder, const char* text) {
  email_callee::StringAssign(holder, text, static_cast<uint32_t>(std::strlen(text)));
}

// Cuts a stored narrow text at its first CR or LF: every CR and LF byte becomes 0.
const char* CutLine(uint32_t word) {
  if (pc::IsRep(word)) {
    // The bytes change in the stored string itself while its length stays, so "a\r\nb" keeps
    // length 4 but now reads as "a".
    char* text = kvl::ArenaPtr<char>::At(kvl::ArenaPtr<pc::Rep>::At(word)->text);
    for (uint32_t i = 0, n = pc::Length(word); i < n; ++i)
      if (text[i] == '\r' || text[i] == '\n') text[i] = 0;
  }
  return pc::Text(word);
}

std::string Format(const char* format, const char* text) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, format, text);
  // snprintf returns the full length: 63 characters still fit with the terminator, 64 or more take
  // a second pass into a string of the right size.
  if (n < static_cast<int>(sizeof line)) return line;
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, text);
  out.resize(static_cast<size_t>(n));
  return out;
}

void Release(uint32_t* holder) { email_callee::StringDtor(holder, 0); }

}  // namespace

// ---- the record

Email* Email::Construct(void* memory) {
  // Sets the fields by hand in memory the caller provides. The state, direct and outbox fields are
  // not set here; Send sets them before the dialogue uses them.
  auto* mail = static_cast<Email*>(memory);
  if (!mail) return nullptr;
  emailcb_callee::StringInit(&mail->sender);
  emailcb_callee::ListInit(&mail->recipients);
  emailcb_callee::StringInit(&mail->subject);
  emailcb_callee::StringInit(&mail->picturePath);
  mail->playerId = 0;
  emailcb_callee::WStringInit(&mail->playerName);
  emailcb_callee::WStringInit(&mail->password);
  mail->languageId = 9;
  mail->attachment = 0;
  mail->mailLine = 0;
  emailcb_callee::StringInit(&mail->body);
  mail->quitSent = 0;
  mail->completionTag = 0;
  // Balanced by the WSACleanup in the destructor.
  NS_Tessel::WSADATA description{};
  emailcb_callee::WinsockStart(0x101, &description);
  AssignText(&mail->sender, kPlaceholderSender);
  return mail;
}

// Empties what belongs to one mail but keeps the subject, picture path, player data, mail object
// and outbox, so the same line can carry the next mail.
void Email::Reset() {
  AssignText(&sender, kPlaceholderSender);
  email_callee::ListErase(&recipients, recipients.first, pc::HeadOf(&recipients));
  if (attachment) {
    Attachment::Destruct(kvl::ArenaPtr<Attachment>::At(attachment), 1);
    attachment = 0;
  }
  AssignText(&body, "");
}

Email::~Email() {
  Reset();
  email_callee::WSACleanup();
  Release(&body);
  // The password's units are zeroed before its memory goes back to the arena.
  if (pc::IsRep(password)) {
    // Must run before Release, which frees the block. The size comes from the capacity and not the
    // length, so the whole text block is cleared.
    auto* rep = kvl::ArenaPtr<pc::Rep>::At(password);
    std::memset(kvl::ArenaPtr<uint8_t>::At(rep->text), 0, static_cast<size_t>(rep->capacity + 1) * 2);
  }
  Release(&password);
  Release(&playerName);
  Release(&picturePath);
  Release(&subject);
  email_callee::ListClear(&recipients);
  Release(&sender);
}

// A flag above 0 also frees the record's memory; otherwise the caller keeps it. The pointer comes
// back in both cases, so after a free it is good only as a non-null answer.
Email* Email::Destruct(Email* mail, int16_t flag) {
  if (!mail) return nullptr;
  mail->~Email();
  if (flag > 0) email_callee::OperatorDelete(mail);
  return mail;
}

// Replaces any earlier attachment. The result is false even if the file could not be read; that
// shows only as an attachment whose data is 0, which BuildBody skips.
bool Email::AttachData(const char* path) {
  if (attachment) Attachment::Destruct(kvl::ArenaPtr<Attachment>::At(attachment), 1);
  void* memory = email_callee::OperatorNew(sizeof(Attachment));
  attachment = kvl::ArenaOffset(Attachment::Construct(memory, path));
  return false;
}

// The field holds 0 for none, 1 for the pointer outside the arena, or an arena offset. This relies
// on no outbox having offset 1.
kvl::online::MailOutbox* Email::Outbox() const {
  if (outbox == 0) return nullptr;
  if (outbox == 1) return gEmailHeapOutbox;
  return kvl::ArenaPtr<kvl::online::MailOutbox>::At(outbox);
}

void* Email::MailObject() const { return kvl::ArenaPtr<uint8_t>::At(mailLine); }

void Email::Report(int32_t flag, int32_t error) { email_callee::PtrGlue(completionTag, flag, error, Outbox()); }

// Answers true when the mail did not start: no recipients, reported as (1, 8), or a refused
// connection, which is not reported here. False means the dialogue was taken up.
bool Email::Send(const char* host, int16_t port, const char* extra, kvl::online::MailOutbox* box) {
  direct = 1;
  outbox = 0;
  if (box) {
    if (kvl::InArena(box)) {
      outbox = kvl::ArenaOffset(box);
    } else {
      gEmailHeapOutbox = box;
      outbox = 1;
    }
    direct = 0;
  }
  if (recipients.count == 0) {
    Report(1, 8);
    return true;
  }
  // The mail object is made once and reused; its address is the key of its line in the dispatch.
  if (mailLine == 0) {
    void* object = email_callee::OperatorNew(16);
    email_callee::MailCtor(object);
    mailLine = kvl::ArenaOffset(object);
  }
  // Set before connecting, because the first 250 can arrive inside MailConnect.
  state = 0;
  return !email_callee::MailConnect(MailObject(), host, static_cast<uint16_t>(port), email_callee::MailCbfn, this,
                                    extra);
}

bool Email::SendToOutbox(kvl::online::MailOutbox* box) {
  if (!box) return false;
  // The outbox's fields serve as a transfer area, so recipients of the previous mail must go
  // first. WriteMailData then stores what they hold.
  box->recipients.clear();
  box->sender = pc::Text(sender);
  box->subject = pc::Text(subject);
  for (const std::string& recipient : pc::Texts(&recipients)) {
    // Through a word of its own, as every string the outbox takes from a mail.
    uint32_t word = 0;
    sendpostcard_callee::StringCtor(&word, recipient.c_str());
    box->recipients.emplace_back(pc::Text(word));
    sendpostcard_callee::StringDtor(&word, 0);
  }
  box->picturePath = pc::Text(picturePath);
  return box->WriteMailData();
}

void Email::SendNextRecipient() {
  const uint32_t head = pc::HeadOf(&recipients);
  // The cursor can already be at the head when NextMail fills in a record without recipients; the
  // dialogue then goes straight to the body.
  if (cursor == 0 || cursor == head) {
    // Nothing left to name: the body is due.
    state = 3;
    BuildBody();
    emailcb_callee::MailDoData(MailObject(), pc::Text(body));
    return;
  }
  pc::ListNode* node = pc::NodeAt(cursor);
  cursor = node->next;
  // Moves on with the last recipient still unanswered. With two recipients, the first leaves state
  // 1, the second sets state 2, and the 250 to the second brings the body.
  if (cursor == head) state = 2;
  emailcb_callee::MailDoTo(MailObject(), pc::Text(node->word));
}

// A sent mail is emptied as a reset one is.
void Email::ClearSent() { Reset(); }

void Email::Callback(uint32_t event, int32_t code, const uint8_t*) {
  const auto signedEvent = static_cast<int32_t>(event);
  if (signedEvent == -5) return Report(1, -1);
  // A line that closes after our quit counts as success, any other closing as failure. Success is
  // therefore reported at the end of the line, not when the body is accepted.
  if (signedEvent == -4) return Report(quitSent == 1 ? 0 : 1, -1);
  if (event != 120) return;
  switch (code) {
    case 250:
      if (state == 0) {
        state = 1;
        // Starts the walk over the recipients, which SendNextRecipient continues.
        cursor = recipients.first;
        emailcb_callee::MailDoFrom(MailObject(), pc::Text(sender));
      } else if (state == 1) {
        SendNextRecipient();
      } else if (state == 2) {
        BuildBody();
        state = 3;
        emailcb_callee::MailDoData(MailObject(), pc::Text(body));
      } else if (state == 3) {
        if (direct == 1) {
          quitSent = 1;
          emailcb_callee::MailQuit(MailObject());
          return;
        }
        // The record must be empty before NextMail fills it, or the sent mail's recipients and
        // attachment would still be there.
        ClearSent();
        kvl::online::MailOutbox* box = Outbox();
        if (box && box->NextMail(*this)) {
          // The 250 to the reset then finds state 0 and starts the next mail on the same line,
          // without a new connection.
          state = 0;
          emailcb_callee::MailDoReset(MailObject());
        } else {
          quitSent = 1;
          emailcb_callee::MailQuit(MailObject());
        }
      }
      return;
    case 221:
      return;
    case 421:
      // When the dispatch fails to hand a mail over, -4 follows this 421, so a second report comes
      // after this one.
      return Report(1, 2);
    case 450:
    case 550:
      return Report(1, 7);
    case 552:
      Report(1, 6);
      // One refused recipient does not stop the mail: the failure is reported and the next
      // recipient is named.
      if (state == 1) SendNextRecipient();
      return;
    default:
      return Report(1, 5);
  }
}

void Email::BuildBody() {
  const uint32_t stamp = static_cast<uint32_t>(KellsUtilities::UTimer::GetAbsolute() / 1000);
  char boundary[40];
  // The boundary is 27 characters long and itself starts with "--". The separators add two more
  // dashes in front, and the last one two behind.
  std::snprintf(boundary, sizeof boundary, "--_WM_KVL_mpmbndry.%08x", stamp);

  std::string text = Format("From: %s\r\n", CutLine(sender));
  text += "To: ";
  bool first = true;
  const uint32_t head = pc::HeadOf(&recipients);
  for (uint32_t at = recipients.first; at && at != head; at = pc::NodeAt(at)->next) {
    if (!first) text += ", ";
    text += CutLine(pc::NodeAt(at)->word);
    first = false;
  }
  text += "\r\n";
  text += Format("Subject: %s\r\n", CutLine(subject));
  char line[64];
  // Fits the 64 bytes closely: with two numbers of 11 characters the text is 62 long, plus the
  // terminator.
  std::snprintf(line, sizeof line, "X-LOOM-PlayerID: %d\r\nX-LOOM-CustomerID: %d\r\n", playerId, customerId);
  text += line;
  if (pc::Length(playerName) != 0) {
    // Each stored unit, low byte first, as two hex bytes.
    text += "X-LOOM-PlayerName:";
    for (const char16_t* unit = pc::WideText(playerName); *unit; ++unit) {
      // The unit 0x20AC is written as " ac 20".
      std::snprintf(line, sizeof line, " %02x %02x", *unit & 0xFF, *unit >> 8);
      text += line;
    }
    text += "\r\n";
  }
  // The password never goes into the mail.
  std::snprintf(line, sizeof line, "X-LOOM-LangID: %d\r\n", languageId);
  text += line;
  text += "MIME-Version: 1.0\r\n";
  text += Format("Content-Type: multipart/related; boundary=\"%s\"; ", boundary);
  text += "type=\"text/html\"; start=<__WM_HTML_MSG>\r\n\r\n";
  text +=
      "This message is in MIME format. Since your mail reader does not understand this format, some or all of this "
      "message may not be legible.\r\n";
  text += Format("\r\n--%s\r\n", boundary);
  text += "Content-Type: text/html; charset=\"iso-8859-1\"\r\n";
  text += "Content-ID: <__WM_HTML_MSG>\r\n\r\n";
  text +=
      "<html>\n<head>\n<title>Korvoland (TM) Virtual Postcard</title>\n</head>\n<body>\n<img "
      "src=\"postcard.jpg\">\n<br></body>\n</html>";
  // The body is emptied and the pieces appended to it in order, through the body builder's shim.
  AssignText(&body, "");
  const auto append = [this](const std::string& piece) {
    sendbody_callee::StringAppend(&body, piece.data(), static_cast<uint32_t>(piece.size()));
  };
  append(text);
  const Attachment* part = kvl::ArenaPtr<Attachment>::At(attachment);
  if (part && part->data) {
    // The name must match the image source in the HTML above, "postcard.jpg", because the
    // Content-Location below is what ties the picture to it.
    const std::string name = pc::Text(part->name);
    std::string head = Format("\r\n\r\n--%s\r\n", boundary);
    head += "Content-Type: " + std::string(pc::Text(part->contentType)) + "; name=\"" + name + "\"\r\n";
    head += "Content-Transfer-Encoding: base64\r\n";
    head += "Content-Location: " + name + "\r\n";
    head += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
    head += "Content-ID: <" + name + ">\r\n\r\n";
    append(head);
    const char* encoded = kvl::ArenaPtr<const char>::At(part->data);
    sendbody_callee::StringAppend(&body, encoded, static_cast<uint32_t>(std::strlen(encoded)));
  }
  append(Format("\r\n\r\n--%s--\r\n", boundary));
}

// ---- the attachment

Email::Attachment* Email::Attachment::Construct(void* memory, const char* path) {
  auto* part = static_cast<Attachment*>(memory);
  // Both strings exist before the first early return, so Destruct works on a part whose file could
  // not be read.
  emailcb_callee::StringInit(&part->name);
  emailcb_callee::StringInit(&part->contentType);
  part->data = 0;
  FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return part;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  // Catches a failed ftell and limits the size so that size + 1 and the encoder's steps of 3 stay
  // within 32 bits.
  if (size < 0 || size > 0x7FFFFFF0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return part;
  }
  auto* bytes = static_cast<uint8_t*>(attach_callee::NewArray(static_cast<uint32_t>(size) + 1));
  const size_t got = std::fread(bytes, 1, static_cast<size_t>(size), file);
  std::fclose(file);
  AssignText(&part->name, "postcard.jpg");
  AssignText(&part->contentType, "image/jpeg");
  // Only the bytes actually read are encoded, which can be fewer than the file's size.
  const auto count = static_cast<int32_t>(got);
  auto* encoded = static_cast<char*>(attach_callee::NewArray(Base64Size(count)));
  part->data = kvl::ArenaOffset(encoded);
  base64enc(encoded, bytes, count);
  attach_callee::DeleteArray(bytes);
  return part;
}

Email::Attachment* Email::Attachment::Destruct(Attachment* part, int16_t flag) {
  if (!part) return nullptr;
  if (part->data) attach_callee::DeleteArray(kvl::ArenaPtr<char>::At(part->data));
  // Cleared so that a part destroyed with flag 0 does not free its data twice.
  part->data = 0;
  Release(&part->contentType);
  Release(&part->name);
  if (flag > 0) email_callee::OperatorDelete(part);
  return part;
}

// ---- base64

uint32_t Base64Size(int32_t count) {
  if (count <= 0) return 1;
  // Must agree with base64enc to the byte. For 58 bytes there are 20 groups: 80 characters, one
  // line break of 2 and the terminator, 83 in all. For 57 bytes the 19 groups also end in a line
  // break, giving 79.
  const uint32_t groups = (static_cast<uint32_t>(count) + 2) / 3;
  return groups * 4 + (groups / 19) * 2 + 1;
}

void base64enc(char* destination, const uint8_t* source, int32_t count) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (!destination || !source) return;
  char* out = destination;
  uint32_t groups = 0;
  for (int32_t i = 0; i < count; i += 3) {
    const uint32_t left = static_cast<uint32_t>(count - i);
    // Missing bytes of the last group count as 0 and their characters become '='. The single byte
    // 0x4D gives indexes 19 and 16, so "TQ==".
    const uint32_t b0 = source[i], b1 = left > 1 ? source[i + 1] : 0, b2 = left > 2 ? source[i + 2] : 0;
    *out++ = kAlphabet[b0 >> 2];
    *out++ = kAlphabet[(b0 & 3) << 4 | b1 >> 4];
    *out++ = left > 1 ? kAlphabet[(b1 & 15) << 2 | b2 >> 6] : '=';
    *out++ = left > 2 ? kAlphabet[b2 & 63] : '=';
    // 19 groups make 76 characters, the longest line MIME allows for base64.
    if (++groups % 19 == 0) {
      *out++ = '\r';
      *out++ = '\n';
    }
  }
  *out = 0;
}

// ---- the mail-server line layer

namespace {
constexpr size_t kPiece = 8192;

ssize_t SendPiece(int descriptor, const char* data, size_t length) {
  // MSG_NOSIGNAL turns a connection closed by the peer into an error result instead of a signal
  // that would end the process.
  return ::send(descriptor, data, length, MSG_NOSIGNAL);
}
}  // namespace

CSock::CSock() = default;
CSock::~CSock() {
  if (socket.descriptor >= 0) ::close(socket.descriptor);
}

// Answers 0 for success and 1 for failure. send may take less than a piece, so the loop goes on
// from what was really sent.
int32_t CSock::SendData(const void* data, int32_t length) {
  if (!data) return 1;
  const auto* bytes = static_cast<const char*>(data);
  for (int32_t sent = 0; sent < length;) {
    const size_t piece = std::min<size_t>(kPiece, static_cast<size_t>(length - sent));
    const ssize_t n = SendPiece(socket.descriptor, bytes + sent, piece);
    if (n <= 0) return 1;
    sent += static_cast<int32_t>(n);
  }
  return 0;
}

Connection::Connection() = default;
Connection::~Connection() {
  if (socket.descriptor >= 0) ::close(socket.descriptor);
}

// Unlike SendData, a positive result means success: it is the size of the last piece sent, not of
// the whole line. An empty or null line gives 0. No line end is added, so the line must bring its
// own.
int32_t Connection::SendCommandLine(const char* line) {
  const size_t length = line ? std::strlen(line) : 0;
  // Counts the full line before sending, so a failed send is counted too.
  sentBytes += static_cast<uint32_t>(length);
  int32_t result = 0;
  for (size_t sent = 0; sent < length;) {
    const ssize_t n = SendPiece(socket.descriptor, line + sent, std::min(kPiece, length - sent));
    result = static_cast<int32_t>(n);
    if (n <= 0) return result;
    sent += static_cast<size_t>(n);
  }
  return result;
}

// Reads lines until one with a code from 100 to 599 ends a reply, and returns that code; 0 means
// the connection ended or failed. Uncoded lines are passed over, and "250-" lines announce more to
// come.
int32_t Connection::RecvResponse(char* copy, int32_t copyLength, bool copyReplies) {
  for (;;) {
    int32_t start = 0;
    for (;;) {
      char* end = nullptr;
      // Both bytes must be there, so a CR at the very end waits until the next receive brings its
      // LF.
      for (int32_t i = start; i + 1 < waiting; ++i)
        if (buffer[i] == '\r' && buffer[i + 1] == '\n') {
          end = buffer + i;
          break;
        }
      if (!end) break;
      *end = 0;
      char* line = buffer + start;
      const int32_t next = static_cast<int32_t>(end - buffer) + 2;
      const long number = std::strtol(line, nullptr, 10);
      const bool coded = number >= 100 && number <= 599;
      // Picks coded lines when copyReplies is true and the others when false; a later match
      // overwrites an earlier one.
      if (copy && copyLength > 0 && coded == copyReplies) std::strncpy(copy, line, static_cast<size_t>(copyLength));
      if (coded && std::strlen(line) > 3 && line[3] == '-') {
        start = next;
        continue;
      }
      if (coded) {
        // Keeps what follows the reply for the next call. After "250-a\r\n250 b\r\nrest", 250 is
        // returned and the 4 bytes of "rest" stay waiting.
        std::memmove(buffer, buffer + next, static_cast<size_t>(waiting - next));
        waiting -= next;
        buffer[waiting] = 0;
        return static_cast<int32_t>(number);
      }
      start = next;
    }
    // No complete line left: keep the incomplete rest at the front and receive more.
    std::memmove(buffer, buffer + start, static_cast<size_t>(waiting - start));
    waiting -= start;
    if (waiting >= static_cast<int32_t>(sizeof buffer) - 1) waiting = 0;  // a line longer than the buffer: dropped
    // Leaves one byte free for the terminator written after the receive.
    const ssize_t n = ::recv(socket.descriptor, buffer + waiting, sizeof buffer - 1 - static_cast<size_t>(waiting), 0);
    if (n <= 0) return 0;
    waiting += static_cast<int32_t>(n);
    buffer[waiting] = 0;
  }
}

// Looks up the host's own name first and asks the routing only if that gives no address. The
// result is in network byte order, and 0 means neither way worked.
uint32_t Connection::GetLocalIPAddress() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) == 0) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) == 0 && found) {
      // Only the first result is used, and it is copied out before the list is freed.
      const uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
      ::freeaddrinfo(found);
      if (address != 0) return address;
    }
  }
  // Ask the system which local address a route out would use: a datagram socket is only
  // connected, nothing is sent. The address is one reserved for documentation.
  const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (probe < 0) return 0;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(7);
  ::inet_pton(AF_INET, "192.0.2.1", &to.sin_addr);
  uint32_t address = 0;
  if (::connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0) address = local.sin_addr.s_addr;
  }
  ::close(probe);
  return address;
}
