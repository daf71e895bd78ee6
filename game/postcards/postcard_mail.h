// The postcard mail: an Email record in the arena with sender, recipients, subject, the player's
// account words and the card's JPEG as a base64 attachment; its MIME text; the hand-over to the
// outbox; and the mail dialogue, a small state machine driven by mail-server reply codes that the
// postcard dispatch answers. Also the mail-server line layer (Connection, CSock) with its reply
// reading, which nothing on the postcard road makes.
#pragma once

#include <cstdint>

#include "game/postcards/postcard_dispatch.h"

class Email {
 public:
  struct Attachment {
    uint32_t name;         // narrow postcard string
    uint32_t contentType;  // narrow postcard string
    uint32_t data;         // arena offset of the zero-terminated base64 text, 0 for none
    static Attachment* Construct(void* memory, const char* path);
    // Frees the base64 text and the two strings, and the record when the flag is above 0.
    static Attachment* Destruct(Attachment* attachment, int16_t flag);
  };

  // Makes the record in zero-filled arena memory.
  static Email* Construct(void* memory);
  // Null gives null; the record's memory is freed when the flag is above 0.
  static Email* Destruct(Email* mail, int16_t flag);
  // Resets the mail, counts one stop of the socket layer and releases every string; the password
  // is zeroed before its memory goes back.
  ~Email();

  void Reset();
  // False when the attachment was recorded, true when none could be.
  bool AttachData(const char* path);
  // Starts the dialogue: false when it was started, true when it could not be.
  bool Send(const char* host, int16_t port, const char* extra, kvl::online::MailOutbox* outbox);
  bool SendToOutbox(kvl::online::MailOutbox* outbox);
  void BuildBody();
  void Callback(uint32_t event, int32_t code, const uint8_t* data);

  kvl::online::MailOutbox* Outbox() const;

  uint32_t sender;
  kvl::online::postcard::List recipients;
  uint32_t subject;
  uint32_t picturePath;
  int32_t playerId;
  int32_t customerId;
  uint32_t playerName;  // wide
  uint32_t password;    // wide
  int32_t languageId;
  uint32_t attachment;
  int32_t state;
  uint32_t mailLine;
  uint32_t body;
  uint8_t quitSent;
  uint8_t direct;
  uint32_t cursor;
  uint32_t outbox;  // 0 none, 1 gEmailHeapOutbox, else an arena offset
  uint32_t completionTag;

 private:
  void Report(int32_t flag, int32_t error);
  void ClearSent();
  void* MailObject() const;
  void SendNextRecipient();
};

// The outbox of a mail that does not live in the arena.
extern kvl::online::MailOutbox* gEmailHeapOutbox;

// The placeholder sender: an address at a domain that does not exist.
inline constexpr char kPlaceholderSender[] = "nobody@kvl.invalid";

// base64 of `count` source bytes with a CR LF after every 76 characters, then a 0.
void base64enc(char* destination, const uint8_t* source, int32_t count);
// Bytes base64enc writes for `count` source bytes, its terminator included.
uint32_t Base64Size(int32_t count);

// ---- the mail-server line layer

struct SocketBase {
  int32_t descriptor = -1;
};

class CSock {
 public:
  CSock();
  ~CSock();
  CSock(const CSock&) = delete;
  CSock& operator=(const CSock&) = delete;
  // 0 when all was sent (nothing for a length of 0 or less); 1 for null data or a failed send.
  int32_t SendData(const void* data, int32_t length);

  SocketBase socket;
};

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends in pieces of at most 8,192 bytes; the last send's result.
  int32_t SendCommandLine(const char* line);
  // One whole reply: its code, or 0 when the connection ends or fails.
  int32_t RecvResponse(char* copy, int32_t copyLength, bool copyReplies);
  // The host's IPv4 address in network order, or 0.
  static uint32_t GetLocalIPAddress();

  SocketBase socket;
  uint32_t sentBytes = 0;
  char buffer[1024] = {};
  int32_t waiting = 0;
};
