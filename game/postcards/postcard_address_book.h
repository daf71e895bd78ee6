// The address book panel over the postcard panel: the player's addresses (and, in an online park,
// the visited park's contact address); picking one adds it to the postcard's recipients, a typed
// address is stored and added, and an entry can be removed after a question.
#pragma once

#include <cstdint>
#include <string>

class InterfaceWindow;
class InterfaceListControl2;

inline constexpr int32_t kAddressBookPanelId = 35, kAddressBookRemoveId = 36, kAddressBookNameId = 37,
                         kAddressBookListId = 38, kAddressBookTitleId = 39;

extern InterfaceWindow* gAddressBookPanel;
extern char16_t gAddressBookName[64];

void CreateAddressBook();
int32_t AddressBookMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void FillAddressList(bool clearFirst);
// Adds an address to the postcard's recipients unless they hold it already (anywhere in the text).
void AddToAddressField(const char16_t* address);
void NewEntryInAddressBook();
void RemoveAddressBookEntry();
int32_t DeleteEntryOK(void* rowData);
// The text of a row by its data: an address book entry, or the visited park's contact for -1.
std::u16string AddressRowText(int32_t data);
InterfaceListControl2* AddressBookList();
