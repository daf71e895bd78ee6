#include "platform/scripted_input.h"

#include <SDL3/SDL_keyboard.h>

#include <cstring>

namespace kvl {

namespace {

struct KeyName {
  const char* name;
  int scancode;
};

// The command line's own short names; other names go to SDL.
constexpr KeyName kKeyNames[] = {
    {"esc", 41},  {"escape", 41},  {"tab", 43},    {"return", 40},  {"space", 44}, {"cmd", 227},
    {"command", 227}, {"alt", 226}, {"option", 226}, {"ctrl", 224}, {"control", 224}, {"shift", 225},
};

}  // namespace

int ScancodeFromKeyName(const char* name) {
  if (!name) return 0;
  for (const KeyName& key : kKeyNames)
    if (strcmp(key.name, name) == 0) return key.scancode;
  return static_cast<int>(SDL_GetScancodeFromName(name));
}

}  // namespace kvl
