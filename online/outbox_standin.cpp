// Until the postcards land: the outbox and the address book remember only the folder they were
// last loaded from and saved to.
#include "game/outbox_standin.h"

void Outbox::Load(const char16_t* folder) { loadedFrom = folder ? folder : u""; }
void Outbox::Save(const char16_t* folder) { savedTo = folder ? folder : u""; }
void AddressBook::Load(const char16_t* folder) { loadedFrom = folder ? folder : u""; }
void AddressBook::Save(const char16_t* folder) { savedTo = folder ? folder : u""; }
