// Until the panels, the lobby and the online panels land: one stand-in per call the park screen,
// the facade and the context click make into them. Each records its name and numbers, and the few
// that answer something answer what a closed panel would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/world/tag_system.h"

class CThing;
class CObject;
class InterfaceWindow;

namespace panels_standin {
struct Call {
  std::string name;
  int64_t a = 0;
  int64_t b = 0;
  int64_t c = 0;
};
extern std::vector<Call> gCalls;
int CallsOf(const char* name);
void Reset();
extern InterfaceWindow* gOnlinePanel;
extern InterfaceWindow* gOnlineWindow;
}  // namespace panels_standin

// The lobby and the online park (subsystem 17).
void CreateOnlinePanel();
void RemoveOnlinePanel();
void OnlineReceiveString(const char16_t* text, int32_t kind);
void OnlineAddContact(const char16_t* name, int32_t state);
void OnlineRemoveContact(const char16_t* name);
void OnlineUpdateContact(const char16_t* name, int32_t state);
void OnlineAddBuddy(const char16_t* name, int32_t state);
void OnlineRemoveBuddy(const char16_t* name);
void OnlineUpdateBuddy(const char16_t* name, int32_t state);

// The chat's view switch (the online park's chat).
void ChatGoFirstPerson();
void ChatBackToThirdPerson();
