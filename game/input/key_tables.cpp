// The seven key tables as data, and passing key presses and releases through them.
#include "game/input/key_tables.h"

#include "game/economy/park_time.h"
#include "game/game_text.h"
#include "game/input/key_actions.h"
#include "game/view/camera.h"
#include "game/view/level_lights.h"
#include "game/world/weather.h"
#include "studio/XnITable.h"

// Decides which action a key runs. Fixed arrays list the rows, InitialiseKeytables wraps them in
// CKeyTable objects and fits some letters to the language, and GameViewKeyDown and GameViewKeyUp
// then offer each key to the tables in a set order until one takes it. The rows carry release
// actions, so a press mainly marks the key as held, which GetState reports, and the action runs
// when the key comes up. The table pointers are null before InitialiseKeytables and after
// DeInitialiseKeyTables.
CKeyTable* gKeyTable = nullptr;
CKeyTable* gKeyTableGame = nullptr;
CKeyTable* gKeyTableCamera = nullptr;
CKeyTable* gKeyTableCheat = nullptr;
CKeyTable* gKeyTableCoaster = nullptr;
CKeyTable* gKeyTableShortcuts = nullptr;
CKeyTable* gKeyTableDebug = nullptr;

namespace {

// Key codes as the typing handler makes them.
enum : uint16_t {
  // Keys from End to Delete and the pad signs have their code in the high byte, which keeps them
  // apart from characters: Delete is 0x2E00 while the full stop is 0x2E. Pad digits and function
  // keys share values with small letters (0x70 is both F1 and 'p'), so letter keys in the tables
  // are capitals.
  kBackspace = 0x08, kReturn = 0x0D, kEscape = 0x1B, kSpace = 0x20, kComma = 0x2C, kPeriod = 0x2E,
  kOpenBracket = 0x5B, kCloseBracket = 0x5D,
  kPad1 = 0x61, kPad2, kPad3, kPad4, kPad5, kPad6, kPad7, kPad8, kPad9,
  kF1 = 0x70, kF3 = 0x72, kF5 = 0x74, kF6 = 0x75, kF7 = 0x76, kF8 = 0x77, kF9 = 0x78, kF11 = 0x7A, kF12 = 0x7B,
  kEnd = 0x2300, kHome = 0x2400, kLeft = 0x2500, kUp = 0x2600, kRight = 0x2700, kDown = 0x2800,
  kInsert = 0x2D00, kDelete = 0x2E00, kPadStar = 0x6A00, kPadPlus = 0x6B00, kPadMinus = 0x6D00,
};
// Sums work as combined flags only while the three modifier values have no bits in common. Search
// compares the whole value, so a row for S + C does not answer to S alone.
constexpr int16_t S = kKeyShift, C = kKeyControl, O = kKeyOption;
constexpr int16_t SC = S + C, SO = S + O, CO = C + O, SCO = S + C + O;

// The action goes into the release slot and there is no press action, so KeyDown answers 0 for
// rows made here and a press travels on through the remaining tables.
constexpr KeyEntry E(int16_t id, uint16_t key, int16_t modifiers, KeyAction release, const char* name = nullptr) {
  return KeyEntry{id, key, modifiers, 0, nullptr, release, nullptr, name};
}

// The eight blank rows also have id 0, but a lookup of id 0 finds the first row before them.
// Having no action, they never take a key.
KeyEntry gSystemKeys[12] = {
    E(0, 'P', 0, pause_game, "pause"), E(1, 'H', C, ToggleHelpText, "toghelp"), E(2, kF8, 0, snapshot),
    E(3, kF8, SCO, continuous_snapshot), E(0, 0, 0, nullptr), E(0, 0, 0, nullptr), E(0, 0, 0, nullptr),
    E(0, 0, 0, nullptr), E(0, 0, 0, nullptr), E(0, 0, 0, nullptr), E(0, 0, 0, nullptr), E(0, 0, 0, nullptr),
};

// Ids match row positions here, so lookups by id hit at once. Escape, the full stop, the comma and
// others stay fixed only if kLocalised does not name their id.
KeyEntry gGameKeys[15] = {
    E(0, kEscape, 0, abort_all_requesters), E(1, kComma, 0, turn_object_clockwise),
    E(2, kPeriod, 0, turn_object_counterclockwise), E(3, kDelete, 0, enter_area_delete_mode),
    E(4, kF3, 0, togglegamewindow), E(5, kBackspace, 0, backtrack), E(6, kPadMinus, 0, slow_down_time),
    E(7, kPadPlus, 0, speed_up_time), E(8, kPadStar, 0, normal_speed_time), E(9, 'C', C, close_park),
    E(10, 'O', C, open_park), E(11, 'L', O, quickload), E(12, 'S', O, quicksave), E(13, kF1, 0, context_help),
    E(14, 'V', O, show_version),
};

// Rows in this order: id 16 stands after id 22.
KeyEntry gCameraKeys[25] = {
    E(0, kUp, 0, nullptr), E(1, kDown, 0, nullptr), E(2, 0, 0, nullptr), E(3, 0, 0, nullptr),
    E(4, 0, 0, nullptr), E(5, 0, 0, nullptr), E(6, kLeft, 0, nullptr), E(7, kRight, 0, nullptr),
    E(8, 0, 0, nullptr), E(9, 0, 0, nullptr), E(10, 0, 0, nullptr), E(11, 0, 0, nullptr), E(12, 0, 0, nullptr),
    E(13, kPad8, 0, nullptr), E(14, kPad2, 0, nullptr), E(15, kPad4, 0, nullptr),
    E(17, kSpace, SCO, AllowFullCameraZoomout), E(18, kPad9, 0, nullptr), E(19, kPad7, 0, nullptr),
    E(20, kPad5, 0, ResetCameraPosition), E(21, kPad1, 0, nullptr), E(22, kPad3, 0, nullptr),
    E(16, kPad6, 0, nullptr), E(23, kF5, C, AnaglyphToggle), E(24, kHome, 0, ResetCameraPosition),
};

// One key can serve several rows, told apart by exact modifiers: '1' with Shift makes one visitor,
// with Shift and Control five, and with all three modifiers it fills the park.
KeyEntry gCheatKeys[42] = {
    E(0, kF11, O, WeatherDown), E(1, kF12, O, WeatherUp), E(2, kF11, S, WeatherDownLots),
    E(3, kF12, S, WeatherUpLots), E(4, kF12, C, WeatherReset), E(5, kF12, SC, DeactivateWeather),
    E(6, kF12, SCO, RealTimeLightingMasterToggle), E(7, kF11, SCO, FPSDisplayToggle), E(8, 'L', S, place_litter),
    E(9, 'V', S, place_vomit), E(10, 'Y', S, cheat_cleanup_park), E(11, 'R', O, complete_all_research),
    E(12, 'R', SO, uncomplete_all_research), E(13, '1', S, spawn_person), E(14, '1', SC, spawn_five_persons),
    E(15, '1', SCO, populate_park), E(16, '1', SO, start_winning_sequence), E(17, '0', SO, start_bankruptcy_sequence),
    E(18, '5', S, spawn_guard), E(19, '6', S, spawn_researcher), E(20, '7', S, spawn_mechanic),
    E(21, '8', S, spawn_handyman), E(22, '9', S, spawn_entertainer), E(23, '0', S, spawn_bag_o_staff),
    E(24, kPad1, C, apply_for_loan_1), E(25, kPad2, C, apply_for_loan_2), E(26, kPad3, C, apply_for_loan_3),
    E(27, kPad4, C, apply_for_loan_4), E(28, '1', O, get_doshed_up), E(29, 'G', O, win_ticket_0),
    E(30, kPad1, O, win_ticket_1), E(31, kPad2, O, win_ticket_2), E(32, kPad3, O, win_ticket_3),
    E(33, kPad4, O, win_ticket_4), E(34, kPad5, O, win_ticket_5), E(35, kPad6, O, win_ticket_6),
    E(36, kPad7, O, win_ticket_7), E(37, kPad8, O, win_ticket_8), E(38, kPad9, O, win_ticket_9),
    E(39, 'B', S, force_ride_breakdown), E(40, 'B', SO, force_ride_worn), E(41, 'S', CO, start_strike),
};

// Escape and Backspace also stand in the game table. This table is not part of the game view's
// chain, so its meaning of Escape applies only where the table is asked directly.
KeyEntry gCoasterKeys[4] = {
    E(0, 'C', O, OutputCoasterValues), E(1, 'U', O, ToggleDrawUpSpline),
    E(2, kEscape, 0, abort_coaster_edit, "abortcoaster"), E(3, kBackspace, 0, backtrack, "backtrack"),
};

// Letters here are the defaults. Localisation can replace those of ids 1 to 11 and 13 to 16, while
// Escape and the space bar stay as they are.
KeyEntry gShortcutKeys[17] = {
    E(0, kEscape, 0, mainmenu, "menu"), E(1, 'B', 0, Screen_BuyObject, "buy"), E(2, 'H', 0, Screen_BuyStaff, "hire"),
    E(3, 'I', 0, Screen_ParkStatus, "parkstatus"), E(4, 'A', 0, Screen_AllItems, "allitems"),
    E(5, 'S', 0, Screen_AllStaff, "allstaff"), E(6, 'V', 0, Screen_AllPeeps, "allpeeps"),
    E(7, 'F', 0, Screen_Finance, "financeinfo"), E(8, 'L', 0, Screen_Loans, "loans"),
    E(9, 'T', 0, Screen_StaffCosts, "staffcosts"), E(10, 'G', 0, Screen_EntryPrice, "entryprice"),
    E(11, 'R', 0, Screen_Research, "research"), E(12, kSpace, 0, Screen_Map, "map"),
    E(13, 'S', C, Screen_StaffLoc, "staffloc"), E(14, 'V', C, Screen_PeepLoc, "peeploc"),
    E(15, 'P', C, TakePostCard, "postcard"), E(16, 'C', 0, CamcorderMode, "camcorder"),
};

// Ids 5 and 40 are missing, so id 6 stands in row 5 and id 70 in row 68; lookups that miss at the
// id's own position have to scan. The ticket keys repeat those of the cheat table and work from
// here without cheating.
KeyEntry gDebugKeys[71] = {
    E(0, kBackspace, O, nullptr), E(1, kInsert, 0, show_script), E(2, kInsert, O, LoadPtclLib),
    E(3, kReturn, S, nullptr), E(4, 'B', SC, force_ride_condemned), E(6, 'F', O, force_ride_fix),
    E(7, 'B', O, place_bomb), E(8, 'B', C, park_attraction_value), E(9, 'D', 0, debug_cell_dirs),
    E(10, 'D', C, debug_track_cell_dirs), E(11, 0, 0, toggle_cell_flash), E(12, 'N', 0, debug_cell_neighbs),
    E(13, 'N', C, debug_track_cell_neighbs), E(14, 'N', S, debug_hoarding_cell_neighbs),
    E(15, 'U', 0, select_debug_person), E(16, 'U', S, set_allow_loops_no_research), E(17, 0, 0, nullptr),
    E(18, 'H', S, save_hoardings), E(19, 'H', SC, save_complete_hoardings), E(20, 0, 0, nullptr),
    E(21, 'G', S, enter_hoarding_mode), E(23, 'I', C, show_person_history_info), E(22, 'J', 0, enter_area_delete_mode),
    E(24, 0, 0, wheres_my_script), E(25, '0', C, dbgchan0), E(26, '1', C, dbgchan1), E(27, '2', C, dbgchan2),
    E(28, '3', C, dbgchan3), E(29, '4', C, dbgchan4), E(30, '5', C, dbgchan5), E(31, '6', C, dbgchan6),
    E(32, '7', C, dbgchan7), E(33, '8', C, dbgchan8), E(34, '9', C, dbgchan9), E(35, kF5, S, ChatterToggle),
    E(36, kOpenBracket, 0, DecCoasterConst1), E(37, kOpenBracket, S, DecCoasterConst2),
    E(38, kCloseBracket, 0, IncCoasterConst1), E(39, kCloseBracket, S, IncCoasterConst2),
    E(41, kF7, C, delete_ride), E(42, kInsert, C, togglehud), E(43, kEnd, 0, TestAdvisor),
    E(44, kEnd, C, TestAdvisor2), E(45, kEnd, S, TestAdvisor3), E(46, kEnd, SC, TestAdvisor4),
    E(47, 'C', C, close_park), E(48, 'O', C, open_park), E(49, 'C', SCO, start_cheating),
    E(50, 'L', SC, recreate_recording), E(51, 'L', SCO, recreate_recording_real_time),
    E(52, 'L', SO, recreate_recording_medium_speed), E(53, 'S', SC, save_recording),
    E(54, 'P', S, ToggleProceduralTexturing), E(55, 'W', 0, create_arrival_vehicle), E(56, 'W', O, clear_patrol_area),
    E(57, kReturn, O, ToggleFullScreenKey), E(58, 'V', O, next_debug_text_mode), E(59, 'G', O, win_ticket_0),
    E(60, kPad1, O, win_ticket_1), E(61, kPad2, O, win_ticket_2), E(62, kPad3, O, win_ticket_3),
    E(63, kPad4, O, win_ticket_4), E(64, kPad5, O, win_ticket_5), E(65, kPad6, O, win_ticket_6),
    E(66, kPad7, O, win_ticket_7), E(67, kPad8, O, win_ticket_8), E(68, kPad9, O, win_ticket_9),
    E(69, kF9, C, quickload_layout), E(70, kF6, C, quicksave_layout), E(0, 0, 0, nullptr), E(0, 0, 0, nullptr),
};

// Localised letters: the first character of a row of the shortcut-key text table becomes the key
// of the entry with that id.
struct Localised {
  // Points at the global pointer, not at a table, because this list is built before any table
  // exists. It is followed only once InitialiseKeytables has made the tables.
  CKeyTable** table;
  int16_t id;
  uint32_t row;
};
// Ids and text rows run separately: the shortcut with id 16 uses row 11 and id 13 uses row 12. If
// row 1 began with 'E', the "hire" key, id 2, would change from 'H' to 'E'.
const Localised kLocalised[] = {
    {&gKeyTableShortcuts, 1, 0}, {&gKeyTableShortcuts, 2, 1}, {&gKeyTableShortcuts, 3, 2},
    {&gKeyTableShortcuts, 4, 3}, {&gKeyTableShortcuts, 5, 4}, {&gKeyTableShortcuts, 6, 5},
    {&gKeyTableShortcuts, 7, 6}, {&gKeyTableShortcuts, 8, 7}, {&gKeyTableShortcuts, 9, 8},
    {&gKeyTableShortcuts, 10, 9}, {&gKeyTableShortcuts, 11, 10}, {&gKeyTableShortcuts, 16, 11},
    {&gKeyTableShortcuts, 13, 12}, {&gKeyTableShortcuts, 14, 13}, {&gKeyTableShortcuts, 15, 14},
    {&gKeyTableGame, 1, 18}, {&gKeyTableGame, 2, 19}, {&gKeyTableGame, 9, 16}, {&gKeyTableGame, 10, 17},
    {&gKeyTable, 0, 20}, {&gKeyTable, 1, 15},
};

void Localise(CKeyTable* table, int16_t id, uint32_t row) {
  XnITable* text = gText.mTables[0];  // mShortcutKeys
  // The text system has to be loaded first. If the text table, the row or the letter is missing,
  // the default key simply stays.
  if (!table || !text || id >= table->mCount || row >= text->GetRowCount()) return;
  const char* letters = text->GetConstString(row);
  KeyEntry* entry = table->EntryOfId(id);
  // Only the key changes, never the modifiers. Going through uint8_t keeps accented letters in
  // range: 0xC4 stays 0x00C4 and does not become 0xFFC4.
  if (entry && letters && letters[0]) entry->key = static_cast<uint8_t>(letters[0]);
}

template <size_t N>
CKeyTable* Make(KeyEntry (&entries)[N], const char* name) {
  // The arrays outlive the tables, so a key marked as held at the last shutdown would otherwise
  // still count as held.
  for (KeyEntry& e : entries) e.held = 0;
  return new CKeyTable(entries, static_cast<uint16_t>(N), name);
}

void Free(CKeyTable*& table) {
  // Deleting null does nothing, so this also works before the first start-up. Clearing the pointer
  // lets the null tests elsewhere skip the table.
  delete table;
  table = nullptr;
}

// Holds the addresses of the global pointers, so the list stays right when the tables are deleted
// and made again.
CKeyTable* const* const kAllTables[] = {&gKeyTable, &gKeyTableGame, &gKeyTableCamera, &gKeyTableCheat,
                                        &gKeyTableCoaster, &gKeyTableShortcuts, &gKeyTableDebug};

// The table defaults, so that a second start-up (or another language) begins from the same keys.
struct DefaultKeys {
  KeyEntry* entries;
  size_t count;
  // Must have room for every row of a remembered array, since Remember does not check the size.
  uint16_t keys[72];
};

template <size_t N>
DefaultKeys Remember(KeyEntry (&entries)[N]) {
  DefaultKeys d{entries, N, {}};
  for (size_t i = 0; i < N; ++i) d.keys[i] = entries[i].key;
  return d;
}

DefaultKeys* Defaults() {
  // Built on the first call, which InitialiseKeytables makes before any letter is localised, so
  // the copies hold the original keys. Only arrays named in kLocalised need to be here; another
  // one would also need the count in InitialiseKeytables raised.
  static DefaultKeys defaults[] = {Remember(gSystemKeys), Remember(gGameKeys), Remember(gShortcutKeys)};
  return defaults;
}

}  // namespace

int32_t CKeyTable::Search(int16_t key, int16_t modifiers) const {
  // The first matching row wins, so of two rows with the same key and modifiers the later one is
  // never reached.
  for (int32_t i = 0; i < mCount; ++i)
    if (mEntries[i].key == static_cast<uint16_t>(key) && mEntries[i].modifiers == modifiers) return i;
  return -1;
}

int32_t CKeyTable::KeyDown(int16_t key, int16_t modifiers) {
  if (mEnabled != 1) return 0;
  const int32_t i = Search(key, modifiers);
  if (i < 0) return 0;
  KeyEntry& e = mEntries[i];
  // The press action runs before the key is marked as held, so during it GetState still gives the
  // earlier state. The mark is set even when the answer is 0.
  const int32_t result = e.press ? e.press() : 0;
  e.held = 1;
  return result;
}

int32_t CKeyTable::KeyUp(int16_t key, int16_t modifiers) {
  if (mEnabled != 1) return 0;
  const int32_t i = Search(key, modifiers);
  if (i < 0) return 0;
  KeyEntry& e = mEntries[i];
  // The mark is cleared before the release action runs, so that action already sees its key as up.
  e.held = 0;
  return e.release ? e.release() : 0;
}

int16_t CKeyTable::GetState(int16_t id) const {
  // An id at or above the row count answers 0 without a scan, so a table's ids must stay below its
  // number of rows, gaps included.
  if (id < 0 || id >= mCount) return 0;
  if (mEntries[id].id == id) return mEntries[id].held;
  for (int32_t i = 0; i < mCount; ++i)
    if (mEntries[i].id == id) return mEntries[i].held;
  return 0;
}

void CKeyTable::Disable() {
  mEnabled = 0;
  // A disabled table ignores releases, so a key held at this moment would otherwise stay marked
  // for good.
  for (int32_t i = 0; i < mCount; ++i) mEntries[i].held = 0;
}

KeyEntry* CKeyTable::EntryOfId(int16_t id) {
  // Tries the row at the id's own position first and scans only when another id stands there, as
  // in the debug table.
  if (id >= 0 && id < mCount && mEntries[id].id == id) return &mEntries[id];
  for (int32_t i = 0; i < mCount; ++i)
    if (mEntries[i].id == id) return &mEntries[i];
  return nullptr;
}

void InitialiseKeytables() {
  DeInitialiseKeyTables();
  // The defaults go back before localising because Localise skips missing letters; without this, a
  // letter from the previous language would remain.
  for (DefaultKeys* d = Defaults(); d != Defaults() + 3; ++d)
    for (size_t i = 0; i < d->count; ++i) d->entries[i].key = d->keys[i];
  gKeyTable = Make(gSystemKeys, "system");
  gKeyTableGame = Make(gGameKeys, "game");
  gKeyTableCamera = Make(gCameraKeys, "camera");
  gKeyTableCheat = Make(gCheatKeys, "cheat");
  gKeyTableCoaster = Make(gCoasterKeys, "coaster");
  gKeyTableShortcuts = Make(gShortcutKeys, "shortcuts");
  // Runs after the system, game and shortcut tables are made, as Localise passes over a table that
  // is still null. The debug table is made later because none of its keys are localised.
  for (const Localised& l : kLocalised) Localise(*l.table, l.id, l.row);
  gKeyTableDebug = Make(gDebugKeys, "debug");
}

void DeInitialiseKeyTables() {
  Free(gKeyTable);
  Free(gKeyTableGame);
  Free(gKeyTableCamera);
  Free(gKeyTableCheat);
  Free(gKeyTableCoaster);
  Free(gKeyTableShortcuts);
  Free(gKeyTableDebug);
}

void EnableAllKeytables() {
  for (CKeyTable* const* table : kAllTables)
    if (*table && *table != gKeyTableCoaster) (*table)->Enable();
}

void DisableAllKeytables() {
  for (CKeyTable* const* table : kAllTables)
    if (*table && *table != gKeyTableCoaster) (*table)->Disable();
}

namespace {
// Taking the method as a template argument gives presses and releases the same table order.
template <int32_t (CKeyTable::*Pass)(int16_t, int16_t)>
int32_t PassToGameView(int16_t key, int16_t modifiers) {
  // Order settles keys that stand in several tables. Control + C is in both the debug and the game
  // table; on release the debug row answers 1 and the loop stops, so the park is closed once.
  // Disabled tables answer 0 and are passed over.
  for (CKeyTable* table : {gKeyTableDebug, gKeyTableCamera, gKeyTableGame, gKeyTableShortcuts}) {
    if (!table) continue;
    if (const int32_t taken = (table->*Pass)(key, modifiers)) return taken;
  }
  // Cheat keys come last and only while cheating is on, so a key that an earlier table took never
  // reaches them.
  if (gKeyTableCheat && gCheat.IsCheating()) return (gKeyTableCheat->*Pass)(key, modifiers);
  return 0;
}
}  // namespace

int32_t GameViewKeyDown(int16_t key, int16_t modifiers) { return PassToGameView<&CKeyTable::KeyDown>(key, modifiers); }
int32_t GameViewKeyUp(int16_t key, int16_t modifiers) { return PassToGameView<&CKeyTable::KeyUp>(key, modifiers); }

void __sinit_keyboard_cpp() {
  // The module's fixed texts are constants here.
}
