// Sending from the outbox: one mail record carries the marked mails one after another on one
// connection; the mail dialogue asks for the next after each delivery.
#include <string>

#include "base/log.h"
#include "game/online/online_system.h"
#include "game/postcards/outbox.h"
#include "game/postcards/postcard_dispatch.h"
#include "game/postcards/postcard_mail.h"

namespace {
// The low 32 bits of this marker's address are the tag the outbox's mails carry, so their reports
// come back to the outbox.
const char kOutboxCallbackVector[] = "OutboxCallback";
}  // namespace

void ReleaseOutboxEmail(Email* mail) {
  if (mail) Email::Destruct(mail, 1);
}

bool Outbox::FillEmail(Email& mail) {
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  // The login's address is kept whole, however long.
  const std::string address = OutboxNarrow(online->GetLoginEmailAddress());
  email_callee::StringAssign(&mail.sender, address.c_str(), static_cast<uint32_t>(address.size()));
  mail.playerId = online->GetLoginPlayerID();
  mail.customerId = online->GetLoginCustomerID();
  const std::u16string name = online->GetLoginCustomerName();
  const std::u16string password = online->GetLoginPassword();
  outbox_callee::WStringAssign(&mail.playerName, name.c_str(), static_cast<uint32_t>(name.size()));
  outbox_callee::WStringAssign(&mail.password, password.c_str(), static_cast<uint32_t>(password.size()));
  mail.languageId = 9;
  for (const std::string& to : recipients) {
    uint32_t holder = 0;
    outbox_callee::StringCtor(&holder, to.c_str());
    sendpostcard_callee::ListInsert(&mail.recipients, kvl::online::postcard::HeadOf(&mail.recipients), &holder);
    email_callee::StringDtor(&holder, 0);
  }
  email_callee::StringAssign(&mail.subject, subject.c_str(), static_cast<uint32_t>(subject.size()));
  email_callee::StringAssign(&mail.picturePath, picturePath.c_str(), static_cast<uint32_t>(picturePath.size()));
  return !mail.AttachData(picturePath.c_str());
}

bool Outbox::Send(const char* host, uint16_t port, const char* data) {
  const std::vector<uint32_t> marked = SendList();
  if (marked.empty()) return false;
  if (mEmail)
    mEmail->Reset();
  else
    mEmail = outbox_callee::EmailCtor(sendpostcard_callee::New(sizeof(Email)));
  if (!mEmail) return false;
  mHost = host ? host : "";
  mPort = port;
  completionTag = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kOutboxCallbackVector));
  mEmail->completionTag = completionTag;
  if (!ReadMailData(marked.front()) || !FillEmail(*mEmail)) return false;
  return !mEmail->Send(mHost.c_str(), static_cast<int16_t>(mPort), data, this);
}

bool Outbox::NextMail(Email& mail) {
  const std::vector<uint32_t> marked = SendList();
  if (marked.empty()) return false;
  const uint32_t sent = marked.front();
  std_list_uint::Remove(mToDelete, sent);
  std_list_uint::Remove(mToSend, sent);
  std_list_uint::Remove(mMessages, sent);
  // Its files go once an index without it is written; until then they stay, named by the old index.
  mLeaving.push_back(sent);
  if (!Save()) kvl::LogRawF("outbox: mail %08x was sent; its files stay until the index can be written\n", sent);
  if (marked.size() < 2) return false;
  return ReadMailData(marked[1]) && FillEmail(mail);
}

void Outbox::OutboxCallback(int32_t flag, int32_t error) {
  if (mCallback) mCallback(flag, error);
}
