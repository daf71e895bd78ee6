/*
 * Stands in for the online panel and chat calls by logging them. Each function appends its name
 * and numbers to gCalls through Note, in call order; CallsOf counts the entries of one name, and
 * Reset empties the log and clears the selected object and both window pointers.
 */
#include "game/panels/panels_standin.h"

#include <cstring>

#include "game/economy/object.h"
#include "game/panels/ui_all_kids.h"
#include "game/world/thing.h"

namespace panels_standin {
std::vector<Call> gCalls;
InterfaceWindow* gOnlinePanel = nullptr;
InterfaceWindow* gOnlineWindow = nullptr;

int CallsOf(const char* name) {
  int n = 0;
  // The name is a std::string, so this compares text rather than pointers, and each match adds 1.
  for (const Call& c : gCalls) n += c.name == name;
  return n;
}

void Reset() {
  gCalls.clear();
  ::gSelectedObject = 0;
  gOnlinePanel = gOnlineWindow = nullptr;
}

namespace {
void Note(const char* name, int64_t a = 0, int64_t b = 0, int64_t c = 0) { gCalls.push_back(Call{name, a, b, c}); }
int64_t IdOf(const CThing* thing) { return thing ? thing->GetThingId() : 0; }
}  // namespace
}  // namespace panels_standin

using panels_standin::IdOf;
using panels_standin::Note;

void CreateOnlinePanel() { Note("CreateOnlinePanel"); }
void RemoveOnlinePanel() { Note("RemoveOnlinePanel"); }
// The text is not kept: the number goes into b and a stays 0, as in the contact and buddy calls
// below.
void OnlineReceiveString(const char16_t*, int32_t kind) { Note("OnlineReceiveString", 0, kind); }
void OnlineAddContact(const char16_t*, int32_t state) { Note("OnlineAddContact", 0, state); }
void OnlineRemoveContact(const char16_t*) { Note("OnlineRemoveContact", 0); }
void OnlineUpdateContact(const char16_t*, int32_t state) { Note("OnlineUpdateContact", 0, state); }
void OnlineAddBuddy(const char16_t*, int32_t state) { Note("OnlineAddBuddy", 0, state); }
void OnlineRemoveBuddy(const char16_t*) { Note("OnlineRemoveBuddy", 0); }
void OnlineUpdateBuddy(const char16_t*, int32_t state) { Note("OnlineUpdateBuddy", 0, state); }
void ChatGoFirstPerson() { Note("ChatGoFirstPerson"); }
void ChatBackToThirdPerson() { Note("ChatBackToThirdPerson"); }
