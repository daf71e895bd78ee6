// Until the online client's mail record lands: the outbox cannot make one, so nothing is sent.
#include "game/outbox.h"

void ReleaseOutboxEmail(Email*) {}
bool Outbox::FillEmail(Email*) { return false; }
bool Outbox::Send(const char*, uint16_t, const char*) { return false; }
bool Outbox::NextMail(Email&) { return false; }
void Outbox::OutboxCallback(int32_t, int32_t) {}
