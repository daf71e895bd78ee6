// The player's postcard outbox and address book, kept in the login slot's folder F:
//   F:outbox:outbox.dat   the index: the queue, the delete list and the send list, one decimal
//                         number a line, the three sections parted by one empty line;
//   F:outbox:%08x.dat     one queued mail: day, month, year, sender, subject, then one recipient
//                         a line; F:outbox:%08x.jpg its picture;
//   F:addrbook.dat        the address book, one address a line.
// Both are loaded at a player's login and saved at the logout; a mail sent from the outbox goes
// through the online client's mail record, which asks the outbox for the next mail after each one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "game/postcards/postcard_dispatch.h"
#include "host/msl_list_vector.h"

class Email;

// The most that the player's files give: mails in each list of the outbox index, recipients in one
// mail's data, addresses in the address book.
inline constexpr size_t kOutboxMostMails = 1024;
inline constexpr size_t kMailMostRecipients = 256;
inline constexpr size_t kAddressBookMost = 1024;

// How a send from the outbox ended: completion code and error code, as the mail dialogue reports.
using OutboxCompletion = void (*)(int32_t completion, int32_t error);
// Frees an outbox's mail record (none: nothing).
void ReleaseOutboxEmail(Email* mail);

class Outbox : public kvl::online::MailOutbox {
 public:
  Outbox() = default;
  ~Outbox() override;
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Reads the index of the slot folder's outbox; makes the folder when there is no index. A mail the
  // index names whose data or picture is gone is left out: it could be neither shown nor sent.
  bool Load(const char16_t* slotFolder);
  // Writes the index (under a temporary name, then renamed over the old one); false when it could not
  // be written, the old index then left whole. Only once an index without them is written are the
  // files of the mails that left the lists removed.
  bool Save();

  // Queues the current mail (filled by the mail record) as the next number, marked for sending. False
  // when its data, its picture or the index could not be written: nothing is then queued, the
  // picture stays where it was and the outbox's files are as they were.
  bool WriteMailData() override;
  bool ReadMailData(uint32_t number);
  void DeleteMail(uint32_t number);

  // Walk the queue; each step reads that mail into the current-mail fields.
  bool First();
  bool Next();

  void MarkToSend();
  void MarkToDelete();
  void UnmarkToSend();
  void UnmarkToDelete();

  // Starts sending the mails marked for sending; false when none is or sending cannot start.
  bool Send(const char* host, uint16_t port, const char* data);
  // The mail at the head of the send list was delivered: it leaves the outbox (its files once an
  // index without it is written); true when the record now holds the next mail to send on the same
  // connection.
  bool NextMail(Email& mail) override;
  // How a send from the outbox ended, as the mail dialogue reports it.
  void OutboxCallback(int32_t flag, int32_t error) override;
  // Removes every mail marked for deletion, then reads the first one left. When the index cannot be
  // written the marked mails stay, files, lists and marks alike (the delete list is then not empty).
  bool Delete();
  // Fills the mail record from the current mail and the login; false when no picture could be attached.
  bool FillEmail(Email& mail);

  uint32_t QueueCount() const { return mMessages ? mMessages->count : 0; }
  std::vector<uint32_t> Queue() const { return Numbers(mMessages); }
  std::vector<uint32_t> SendList() const { return Numbers(mToSend); }
  std::vector<uint32_t> DeleteList() const { return Numbers(mToDelete); }
  // Game paths of a mail's two files.
  std::string DataPath(uint32_t number) const;
  std::string PicturePath(uint32_t number) const;
  std::string IndexPath() const { return mFolder + ":outbox.dat"; }

  // The outbox folder (a game path).
  std::string mFolder;
  // The current mail: sender, subject, recipients and picture path are the mail side's fields.
  int32_t mDay = 0, mMonth = 0, mYear = 0;
  // The queue in creation order and the two mark lists, sorted without repeats: lists of mail
  // numbers in the arena. The cursor is the current mail's place in the queue.
  std_list_uint::List* mMessages = nullptr;
  uint32_t mCursor = 0;
  std_list_uint::List* mToSend = nullptr;
  std_list_uint::List* mToDelete = nullptr;
  // Where the last send went, and whom it reports to.
  std::string mHost;
  uint16_t mPort = 25;
  OutboxCompletion mCallback = nullptr;
  // The mail record used for sending, made on the first send; the outbox frees it.
  Email* mEmail = nullptr;
  // Mails gone from the lists whose files wait for an index without them to be written: removed
  // first, the index would name mails whose files are gone should the program stop in between.
  std::vector<uint32_t> mLeaving;

 private:
  void Unmark(std_list_uint::List* marks) const;
  void Mark(std_list_uint::List* marks) const;
  bool MakeLists();
  static std::vector<uint32_t> Numbers(const std_list_uint::List* list);
  bool CurrentNumber(uint32_t* number) const;
  bool ReadAt(uint32_t position);
};

// The player's address book: addresses sorted by byte value, no two equal, always holding the
// online settings' complaint address.
class AddressBook {
 public:
  bool Load(const char16_t* slotFolder);
  bool Save(const char16_t* slotFolder) const;
  // The index at which the address now stands; -1 when the book is full and did not hold it.
  int32_t Add(const std::string& address);
  bool Remove(int32_t index);
  // Restart the walk; each First or Next answers the next entry, an empty text after the last.
  const std::string& First();
  const std::string& Next();
  int32_t Count() const { return static_cast<int32_t>(mEntries.size()); }
  const std::string& At(int32_t index) const;

  std::vector<std::string> mEntries;
  int32_t mPosition = 0;

 private:
  void Tidy();
};

// Lines of a small text file of the outbox or address book: ended by "\n" or the end of the data,
// "\r" kept; a line longer than the longest ends the reading, that line and all after it dropped.
// No more than the most lines are read (the file no further); more are logged as not read.
std::vector<std::string> ReadOutboxLines(const std::string& hostPath, size_t longest, size_t most);
// Writes the bytes under a temporary name beside the file, then renames it over the file; the old
// file stays whole when anything fails.
bool ReplaceOutboxFile(const std::string& hostPath, const std::string& bytes);
// The slot folder (a UTF-16 game path) as the 8-bit text the file calls take.
std::string OutboxNarrow(const char16_t* text);
