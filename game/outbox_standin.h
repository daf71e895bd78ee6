// Until the online community lands: the postcard outbox's record as far as its mark operations use
// it: the waiting postcards' mail numbers, the cursor, and the two mark lists (send, delete), each
// a runtime-library list of 32-bit numbers in the arena; and the folder it was last loaded from and
// saved to at login and logout.
#pragma once

#include <cstdint>
#include <string>

#include "host/msl_list_vector.h"

class Outbox {
 public:
  // Clear the current postcard's send or delete mark; nothing when the cursor names no postcard.
  void UnmarkToSend();
  void UnmarkToDelete();

  void Load(const char16_t* folder);
  void Save(const char16_t* folder);
  std::u16string loadedFrom, savedTo;

  std_list_uint::List* mMessages = nullptr;
  uint32_t mCursor = 0;
  std_list_uint::List* mToSend = nullptr;
  std_list_uint::List* mToDelete = nullptr;

 private:
  void Unmark(std_list_uint::List* marks) const;
};

// The player's address book, loaded at login and saved at logout with the outbox.
class AddressBook {
 public:
  void Load(const char16_t* folder);
  void Save(const char16_t* folder);
  std::u16string loadedFrom, savedTo;
};
