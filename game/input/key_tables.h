// Key tables: every keyboard command of the game is a row of one of seven tables (system, game,
// camera, cheat, coaster, shortcuts, debug): a key code with an exact modifier word, a held flag,
// and the action run on release. Windows pass presses and releases to the tables that apply; the
// camera polls the held flags of its table.
#pragma once

#include <cstdint>

// Modifier words: added together.
constexpr int16_t kKeyShift = 3;
constexpr int16_t kKeyControl = 12;
constexpr int16_t kKeyOption = 48;

using KeyAction = int32_t (*)();

struct KeyEntry {
  int16_t id;
  uint16_t key;
  int16_t modifiers;
  int16_t held;
  void* unused;
  KeyAction release;
  KeyAction press;
  const char* name;
};

class CKeyTable {
 public:
  CKeyTable(KeyEntry* entries, uint16_t count, const char* name)
      : mEntries(entries), mCount(count), mEnabled(1), mName(name) {}

  // Index of the first entry with that key and modifier word, or -1.
  int32_t Search(int16_t key, int16_t modifiers) const;
  // Run the press (release) action of the first matching entry and set (clear) its held flag;
  // the action's result, 0 without a match, an action or while disabled.
  int32_t KeyDown(int16_t key, int16_t modifiers);
  int32_t KeyUp(int16_t key, int16_t modifiers);
  // The held flag of the entry with that id; 0 for an id out of range or not found.
  int16_t GetState(int16_t id) const;
  void Enable() { mEnabled = 1; }
  // Disables the table and clears every held flag.
  void Disable();

  // The entry with that id: the one at index id when its id matches, else the first with it.
  KeyEntry* EntryOfId(int16_t id);

  KeyEntry* mEntries;
  uint16_t mCount;
  uint16_t mEnabled;
  const char* mName;
};

// The seven tables; null outside InitialiseKeytables .. DeInitialiseKeyTables.
extern CKeyTable* gKeyTable;
extern CKeyTable* gKeyTableGame;
extern CKeyTable* gKeyTableCamera;
extern CKeyTable* gKeyTableCheat;
extern CKeyTable* gKeyTableCoaster;
extern CKeyTable* gKeyTableShortcuts;
extern CKeyTable* gKeyTableDebug;

// Makes the seven tables, enabled, with the language's shortcut letters.
void InitialiseKeytables();
void DeInitialiseKeyTables();
// All tables but the coaster table; disabling clears every held flag.
void EnableAllKeytables();
void DisableAllKeytables();

// The game view passes a key to the debug, camera, game and shortcuts tables in turn, stopping at
// the first that takes it, then to the cheat table while cheat mode is on. Non-zero when taken.
int32_t GameViewKeyDown(int16_t key, int16_t modifiers);
int32_t GameViewKeyUp(int16_t key, int16_t modifiers);

// Puts the module's globals into their start state before a game starts.
void __sinit_keyboard_cpp();
