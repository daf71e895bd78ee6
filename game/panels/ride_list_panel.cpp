/*
 * Shows the attractions of one category with price and mark, and turns a picked row into a mouse
 * mode that places it. FillRideList stores an item number in each row, and the panel's messages
 * get it back through ItemOfRow: a positive number is a ride type, a negative one a tool, and 0 is
 * nothing. Highlighting a row updates the figures at once, while the picture waits for a pause.
 * Picking a row checks money or golden tickets, then sets the mouse mode and closes the panel. The
 * globals carry the highlighted item between messages and remember category and sort column
 * between openings.
 */
#include "game/panels/ride_list_panel.h"

// Before the interface headers: the engine's model records must be seen first.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "content/Ps2Characters.h"
#include "content/mods.h"
#include "content/ride_badges.h"
#include "game/coasters/coaster_instances.h"
#include "game/economy/bank_account.h"
#include "game/economy/golden_tickets.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/game_text.h"
#include "game/input/mouse.h"
#include "game/input/object_controls.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceDrawObjectSprite.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceVaryBox.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/interface/UI_Units.h"
#include "game/panels/dialogs.h"
#include "game/panels/help_window.h"
#include "game/panels/main_panel.h"
#include "game/panels/panel_gradients.h"
#include "game/panels/ride_badge.h"
#include "game/panels/slideout_panels.h"
#include "game/panels/ui_hire.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/rides/ride_db.h"
#include "game/shell/shell_balance.h"
#include "game/world/cell_tools.h"
#include "game/world/ride_footprints.h"
#include "game/world/world.h"
#include "host/bkw_content.h"
#include "host/content_overlay.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"
#include "studio/draw/Draw.h"
#include "studio/draw/QdDraw.h"

// Null while the panel is closed. Child and List search from here, so the functions that use them
// find nothing then.
InterfaceWindow* gRideListPanel = nullptr;
// The category shown last, 0 to 3. It outlives the panel, so CreateRideListPanel can reopen it
// when given -1.
int32_t gRideListType = 0;
// The column last sorted by, taken from message 1030 and applied at the next opening. It starts at
// 1, the price.
int32_t gRideListSortColumn = 1;
int32_t gRideListFontIndex = 7;
int32_t gRideListButtonFont = 8;
// 0 until the first row is made; RideListLCFormat then measures the font once and keeps the
// result.
int16_t gRideListRowHeight = 0;
// gRideListF8C is the item still waiting for its picture, 0 for none, and gRideListF8A the item
// whose help text is kept up. gRideListF88 and gHelpTextState record the help last written, so the
// same text is not set on every frame.
int32_t gRideListF8C = 0, gRideListF8A = 0, gRideListF88 = 0, gHelpTextState = -1;
// The tick at which gRideListF8C last changed; the wait for the picture counts from it.
uint32_t gRideListF90 = 0;
// The extra turn, 0 or 180 degrees, that the last pick put into the rotation. PlaceRide takes it
// out again before it works out the next one.
int32_t gPs1PickTurn = 0;

namespace {

// The two tools have negative numbers so that they can share the rows' data with ride types, which
// are positive.
enum : int32_t {
  kTitleId = 510,
  kHireButtonId = 511,
  kViewBoxId = 490,
  kInfoBoxId = 493,
  kExcitementBar = 494,
  kWearBar = 495,
  kThirdBar = 496,
  kCapacityNumber = 498,
  kNumberInPark = 501,
  kToolHoarding = -1,
  kToolClearing = -2,
};
constexpr int32_t kTimer = 524416;
// Category buttons by category.
constexpr int32_t kCategoryButtons[4] = {507, 509, 506, 508};

// The kind is the window class: the 1s take labels or numbers, the 9s are the bars that
// InitInfoWindow gives a gradient.
struct InfoWindow {
  int32_t id;
  int16_t kind;
  UIScriptWords::Rect rect;
};
const InfoWindow kInfoWindows[] = {
    {500, 1, {283, 634, 679, 679}}, {501, 1, {722, 634, 957, 679}}, {499, 1, {283, 685, 679, 730}},
    {494, 9, {722, 685, 957, 730}}, {497, 1, {283, 736, 679, 781}}, {498, 1, {722, 736, 957, 781}},
    {502, 1, {283, 787, 679, 832}}, {495, 9, {722, 787, 957, 832}}, {503, 1, {283, 839, 679, 883}},
    {496, 9, {722, 839, 957, 883}},
};
struct CategoryButton {
  int32_t id;
  UIScriptWords::Rect rect;
  int32_t help;
  uint32_t look;
};
// Rides, sideshows, shops, features from the left, as the list of all attractions has them.
const CategoryButton kCategoryButtonWindows[] = {
    {507, {1283, 195, 1386, 297}, 140, 0x3893543eu},
    {506, {1402, 195, 1504, 297}, 142, 0x3a09e309u},
    {509, {1521, 195, 1623, 297}, 141, 0x3a09e1c0u},
    {508, {1640, 195, 1742, 297}, 143, 0x819678f6u},
};

// Built on the first call and kept from then on. The info fields lie inside their box and the
// category buttons inside the list, so the buttons' messages come to the list's handler and not
// directly to the panel's.
const std::vector<int16_t>& RideListScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kRideListPanelId, {186, 30, 2018, 1007}).FrameHash(0xf76e4200u);
    s.Window(1, 0x1, kTitleId, {805, 74, 1277, 153}).End();
    s.Window(1, 0x1, kRideBalanceId, {1297, 75, 1769, 154}).End();
    s.Create(2, 0x1, kHireButtonId, {1866, 583, 1968, 686}).Help(153).Help2(153).FrameHash(0xb40d8750u).End();
    s.Create(2, 0x1, -2, {1889, 818, 1972, 901}).Help(2).Help2(2).FrameHash(0x16ac3f4fu).End();
    s.Window(1, 0x1, kViewBoxId, {408, 179, 822, 593}).FrameHash(0x9b7c3c40u).ClientRect({437, 202, 797, 565});
    s.Window(1, 0x1, kRideViewPictureId, {440, 407, 594, 561}).End();
    s.Window(1, 0x3, kRideViewNameId, {437, 198, 797, 243}).End();
    s.End();
    s.Window(1, 0x1, kInfoBoxId, {259, 621, 971, 902}).FrameHash(0x9b7c3c40u);
    for (const InfoWindow& w : kInfoWindows) s.Window(w.kind, 0x1, w.id, w.rect).End();
    s.End();
    s.Window(7, 0x91, kRideListId, {1009, 179, 1813, 902}).FrameHash(0x8869e107u);
    s.ClientRect({1037, 427, 1727, 871});
    s.ListRect({1037, 427, 1727, 871});
    s.Columns({{1039, 1447}, {1460, 1664}, {1673, 1724}});
    s.Header(0, {1032, 317, 1454, 422}).End();
    s.Header(1, {1458, 317, 1664, 422}).End();
    s.Header(2, {1669, 317, 1729, 422}).End();
    s.ListScrollBar({1743, 383, 1802, 803}).Word(2).Long(static_cast<int32_t>(0x9cd2985eu));
    s.ScrollUp({1742, 318, 1803, 378}).FrameHash(0x1bf11a8au).End();
    s.ScrollDown({1742, 809, 1803, 869}).FrameHash(0x17d4fb0fu).End();
    s.Thumb({1735, 610, 1802, 677}).FrameHash(0x86cb3e31u).End();
    s.End();
    s.Window(8, 0x11, kRideListButtonsId, {1280, 192, 1745, 300});
    for (const CategoryButton& b : kCategoryButtonWindows)
      s.Create(2, 0x11, b.id, b.rect).Help(b.help).Help2(b.help).FrameHash(b.look).End();
    s.End();
    s.End();
    s.End().End();
    return s.words;
  }();
  return words;
}

// Windows of the panel at any depth (the boxes hold theirs).
InterfaceWindow* FindIn(InterfaceWindow* window, int32_t id) {
  // Looks at a child, then at everything below it, before going to the next sibling; the first
  // match in that order is returned. A null window gives null.
  for (InterfaceWindow* c = window ? window->GetChild() : nullptr; c; c = c->GetNext()) {
    if (c->GetID() == id) return c;
    if (InterfaceWindow* found = FindIn(c, id)) return found;
  }
  return nullptr;
}
InterfaceWindow* Child(int32_t id) { return FindIn(gRideListPanel, id); }
InterfaceListControl2* List() {
  InterfaceWindow* w = Child(kRideListId);
  // The class number is checked before the cast, so a window of another class with this id yields
  // null.
  return w && w->WhatAmI() == 7 ? static_cast<InterfaceListControl2*>(w) : nullptr;
}

// The test for a positive type matters: cast to 16 bits, the tool number -1 would become 65535 and
// be looked up as a ride.
const RideInfo* InfoOf(int32_t type) { return type > 0 ? gRideDatabase.GetRideInfo(static_cast<uint16_t>(type)) : nullptr; }
// Without ride info a field reads as 0, so callers need not check for a tool or an unknown ride
// first.
int32_t Int(const RideInfo* info, const char* group, const char* field, int row = 0) {
  return info ? info->mBalance.Int(group, field, row) : 0;
}
const ObjectControl* ControlOf(int32_t type) {
  return gWorld && type > 0 ? gWorld->mControls.GetObjectControl(static_cast<ObjectId>(type), 1) : nullptr;
}

// The bank account is cast only after its model is checked. Without a world or an account the
// balance is 0.
int32_t Balance() {
  CThing* bank = gWorld ? gWorld->GetBankAccount() : nullptr;
  return bank && bank->GetModel() == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(bank)->GetBalance() : 0;
}

int32_t TicketCost(int32_t type) { return Int(InfoOf(type), "UsageInfo", "GoldenTicketCost"); }
// True while a ride has a ticket price and has not been bought. Such a ride is listed without its
// name, and it is paid for in tickets, not money.
bool NeedsTickets(int32_t type) {
  return TicketCost(type) != 0 && !GoldenTicketControl().HasBeenBought(static_cast<ObjectId>(type));
}
// The tickets the player can spend against the ticket price the list shows.
bool TicketsPay(int32_t type) { return GoldenTicketControl().CanIAfford(static_cast<ObjectId>(type)); }
int32_t PriceOf(int32_t type) {
  const ObjectControl* control = ControlOf(type);
  return control ? control->mCost : 0;
}

// The entry index is valid only after a successful lookup, so a missing table or row gives 0
// before the index is used.
int32_t HoardingCostPerCell() {
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow("Costs", "HoardingCell", &entry, 0, 0)) return 0;
  return gMainBalance.Refs()[entry].value[0].i;
}

void TableText(int32_t row, char16_t* out, uint32_t capacity) { UI_TableRow("mUIText", row, out, capacity); }

void SetBalanceText() {
  InterfaceWindow* balance = Child(kRideBalanceId);
  if (!balance) return;
  const int32_t money = Balance();
  char16_t text[128] = {};
  if (XnITable* table = gText.mUIText()) {
    // The amount is passed without its sign, and the choice of text row tells a debt: a balance of
    // -250 becomes 250 with row 459.
    XnIntegerVTag amount(13, money >= 0 ? money : -money);
    table->FormatString(text, 128, money >= 0 ? 458 : 459, static_cast<XnVTag*>(&amount), static_cast<XnVTag*>(nullptr));
  }
  balance->SetClientDrawText(text);
}

// The four titles are rows 119 to 122, in category order.
void SetTitle(int32_t category) {
  if (InterfaceWindow* title = Child(kTitleId)) {
    char16_t text[256] = {};
    TableText(119 + category, text, 256);
    // The text object and font are set up on the first call only, because the title changes with
    // each category while its window stays.
    if (!title->GetClientDrawObject()) {
      title->SetClientDrawObject(new InterfaceTextObjectSprite);
      title->SetFont(GetFontTableEntry(5));
      title->SetFontJust(1, 1);
      UI_TITLE_COLOUR(title);
    }
    title->SetClientDrawText(text);
  }
}

void SelectCategoryButton(int32_t category) {
  auto* group = static_cast<InterfaceCheckButtons*>(Child(kRideListButtonsId));
  if (group && category >= 0 && category < 4) InterfaceCheckButtons::Select(group, kCategoryButtons[category]);
}

// Highlights an item that is in the list now. 0 asks for nothing, and an item of another category
// leaves the highlight as it is.
void MakeCurrent(int32_t item) {
  InterfaceListControl2* list = List();
  if (!list || item == 0) return;
  const int32_t row = list->FindData(item);
  if (row >= 0) list->SetCurrent(row);
}

// Decides whether a ride appears: it must belong to the category, be no preview ride, be buildable
// if it is a coaster, and be marked available by its object control in this world.
bool Listed(const RideInfo* info, int32_t category) {
  if (Int(info, "Info", "WhichUIType") != category) return false;
  if (Int(info, "Info", "IsPreviewRide") != 0) return false;
  // A coaster whose own file did not make a whole type (no track, no cross-sections, no cars) could
  // be placed but never laid, so it is not offered. The coaster type is keyed by the ride type index.
  if (IsCoasterType(info->mRideType) && !IsCoasterTypeBuildable(info->mRideType)) return false;
  const ObjectControl* control = ControlOf(info->mId);
  return control && control->mAvailable != 0;
}

// Being in the park (1) comes before being one of the last three researched in the category (2),
// so a new ride's mark changes once it is built.
int32_t MarkOf(int32_t type, int32_t category) {
  const ObjectControl* control = ControlOf(type);
  if (control && control->mNumberInPark > 0) return 1;
  if (CParkAnalyser* analyser = ParkAnalyser())
    for (int n = 0; n < 3; ++n)
      if (analyser->LastOfObjectTypeResearched(category, n) == type) return 2;
  return 0;
}

// The cells must match the column types set in CreateRideListPanel: text first, then two numbers.
// The data value is what ItemOfRow returns later.
void AddRow(InterfaceListControl2* list, const char16_t* name, int32_t price, int32_t mark, int32_t data) {
  LCWord cells[3]{};
  cells[0].text = name;
  cells[1].number = price;
  cells[2].number = mark;
  list->AddItem(cells, data, -1, 0);
}

// Rows: the name, the price (golden tickets as a negative price), the mark.
InterfaceWindow* RideListLCFormat(InterfaceListControl2* list);
void RideListLCPostFormat(InterfaceListControl2* list, InterfaceWindow* row);
int32_t RideListLCEntryHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t RideListLCHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

InterfaceWindow* RideListLCFormat(InterfaceListControl2* list) {
  if (gRideListRowHeight == 0) {
    InterfaceFontWrapper* font = GetFontTableEntry(gRideListFontIndex);
    const int32_t pixels = font ? font->GetHeight() : 16;
    const int32_t real = UI_RealScreenHeight() > 0 ? UI_RealScreenHeight() : 768;
    // Turns the font's pixels into layout units of 1536 to the screen height, plus 6 for spacing.
    // A 20 pixel font gives 46 on a screen 768 high and 34 on one 1080 high.
    gRideListRowHeight = static_cast<int16_t>(pixels * 1536 / real + 6);
  }
  // The row belongs to the list but is not one of its children: a click on it falls through to the
  // list, which picks the ride.
  InterfaceWindow* row = new InterfaceWindow(list, 0x1, 0, 0, 0, 100, gRideListRowHeight);
  if (!row) return nullptr;
  row->SetCallbackFunction(RideListLCEntryHandler);
  if (InterfaceWindow* price = row->CreateObject(1, 0x1, 1, 100, 0, 200, 50)) price->SetCallbackFunction(RideListLCEntryHandler);
  row->CreateObject(6, 0x1, 2, 100, 0, 200, 50);
  return row;
}

// Dresses a row that RideListLCFormat made. The child ids 1 and 2 are the price and mark windows;
// the row itself shows the name.
void RideListLCPostFormat(InterfaceListControl2*, InterfaceWindow* row) {
  if (!row) return;
  row->SetClientDrawObject(new InterfaceTextObjectSprite);
  row->SetFont(GetFontTableEntry(gRideListFontIndex));
  row->SetFontColour(255, 255, 255, 255);
  if (InterfaceWindow* price = row->GetWindow(1)) {
    price->SetClientDrawObject(new InterfaceCashAndGTickTextObject);
    price->SetFont(GetFontTableEntry(gRideListFontIndex));
    price->SetFontJust(2, 1);
    price->SetValue(0);
  }
  if (InterfaceWindow* mark = row->GetWindow(2)) {
    mark->SetDrawObject(DrawObjectLibrary::FindDrawObject("i_boxtick"));
    mark->SetValue(0);
  }
}

int32_t RideListLCEntryHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 1027) {
    // The second value is the row's item, so name and price get the same colour. It is split into
    // bytes: 0xFFE000 becomes 255, 224, 0.
    const uint32_t c = RideListItemColour(second);
    window->SetFontColour(static_cast<int32_t>(c >> 16 & 0xFF), static_cast<int32_t>(c >> 8 & 0xFF),
                          static_cast<int32_t>(c & 0xFF), 255);
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Sets the fixed labels and gives the numbers and bars a starting look. The values are
// placeholders that stand until a row is highlighted and UpdateInfoWindow runs.
void InitInfoWindow() {
  const int32_t labels[][2] = {{500, 125}, {499, 126}, {497, 127}, {502, 128}, {503, 129}};
  for (const auto& l : labels)
    if (InterfaceWindow* w = Child(l[0])) {
      char16_t text[256] = {};
      TableText(l[1], text, 256);
      w->SetClientDrawObject(new InterfaceTextObjectSprite);
      w->SetFont(GetFontTableEntry(6));
      w->SetClientDrawText(text);
    }
  for (int32_t id : {kNumberInPark, kCapacityNumber})
    if (InterfaceWindow* w = Child(id)) {
      char16_t text[256] = {};
      TableText(136, text, 256);
      w->SetClientDrawObject(new InterfaceTextObjectSprite);
      w->SetFont(GetFontTableEntry(6));
      w->SetClientDrawText(text);
    }
  const int32_t bars[][2] = {{kExcitementBar, 500}, {kWearBar, 200}, {kThirdBar, 100}};
  for (const auto& b : bars)
    if (InterfaceWindow* w = Child(b[0])) {
      UIMain_IndentClient(w, 0, 10);
      w->SetClientDrawObject(UIMain_NewHGradient("ridestatbar.wct"));
      w->SetValue(b[1]);
    }
}

// Category 0 shows all eight fields and category 2 only the pair 499 and 494; the others show
// none. The number in the park, 501, and its label 500 are not in the table and so stay visible.
void ChangeInfoWindow(int32_t category) {
  const int32_t all[] = {499, 497, 502, 503, 494, 498, 495, 496};
  for (int32_t id : all) {
    InterfaceWindow* w = Child(id);
    if (!w) continue;
    bool shown = category == 0;
    if (category == 2) shown = id == 499 || id == 494;
    w->Show(shown ? 1 : 0);
  }
}

void SetNumberText(InterfaceWindow* w, int32_t number, bool noneRow) {
  if (!w) return;
  char16_t text[64] = {};
  if (noneRow) {
    TableText(136, text, 64);
  } else {
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, "%d", number);
    // Digits and the minus sign have the same codes in both character types, so copying one by one
    // is enough. The zeroed buffer supplies the end mark.
    for (int i = 0; narrow[i]; ++i) text[i] = static_cast<char16_t>(narrow[i]);
  }
  w->SetClientDrawText(text);
}

void ItemName(int32_t item, char16_t* out, uint32_t capacity) {
  out[0] = 0;
  if (item == kToolHoarding || item == kToolClearing) {
    TableText(item == kToolHoarding ? 134 : 135, out, capacity);
  } else if (const RideInfo* info = InfoOf(item)) {
    // The interface's own name table comes first; the ride database fills in only when that row is
    // empty.
    UI_TableRow("mObjectTypeNames", Int(info, "Info", "RideTypeStringIndex"), out, capacity);
    if (!out[0]) gRideDatabase.GetTypeName(static_cast<uint16_t>(item), out, capacity);
  }
}

void ClearPicture(InterfaceWindow* picture) {
  int32_t w = 0, h = 0;
  void* pixels = picture ? picture->GetClientObjectSurface(&w, &h) : nullptr;
  if (!pixels) return;
  XnRenderArea area;
  MakeRenderArea(pixels, &area, w, h);
  // Clears by pitch and not by width, since a row of the surface may be longer in memory than the
  // visible picture.
  std::memset(area.m_memory, 0, static_cast<size_t>(area.m_pitch) * static_cast<size_t>(h));
  picture->FinishWithClientObjectSurface();
}

// Draws the turning preview over the view box, 10 above the box's depth. UpdateViewWindow passes a
// loaded type for a known ride and the numbers 100 to 102 for the unbought ride and the two tools.
void ShowPreview(int32_t type) {
  InterfaceWindow* box = Child(kViewBoxId);
  if (!box) return;
  CoolRect client;
  box->GetClientRect(&client);
  UIMain_ShowRidePreview(client, type, static_cast<float>(box->mDepth + 10));
}

void SetViewName(const char16_t* text) {
  if (InterfaceWindow* name = Child(kRideViewNameId)) name->SetClientDrawText(text);
}

}  // namespace

// Tools have a fixed colour. A ride still locked behind tickets is yellow when they suffice and
// red when not; any other item is white or red by the bank balance.
uint32_t RideListItemColour(int32_t item) {
  if (item == kToolHoarding || item == kToolClearing) return 0xE7EF4Bu;
  if (item > 0 && NeedsTickets(item)) return TicketsPay(item) ? 0xFFE000u : 0xFF0000u;
  return Balance() >= PriceOf(item) ? 0xFFFFFFu : 0xFF0000u;
}

std::string NormaliseRideKey(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/' || c == ':' || c == '\\') {
      // Skips separators at the start and after another one, so a doubled separator leaves a
      // single slash.
      if (out.empty() || out.back() == '/') continue;
      c = '/';
    }
    out.push_back(c);
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  // Comes after lowering the case and trimming the end, so .WAD and a trailing slash do not hide
  // the ending.
  if (out.size() >= 4 && out.compare(out.size() - 4, 4, ".wad") == 0) out.resize(out.size() - 4);
  return out;
}

namespace {
// Normalises the entries itself but not the key, so the key must already come from
// NormaliseRideKey, as KeyOf's does.
bool InList(const std::vector<std::string>& list, const std::string& key) {
  for (const std::string& entry : list)
    if (NormaliseRideKey(entry) == key) return true;
  return false;
}
std::string KeyOf(int32_t type) {
  const RideInfo* info = InfoOf(type);
  return info ? NormaliseRideKey(info->mFolder) : std::string();
}
}  // namespace

uint8_t RideBadgeOf(int32_t type) {
  if (!gPortRideBadges) return kRideBadgeNone;
  const std::string key = KeyOf(type);
  // An unknown ride has an empty key, which could otherwise match a list entry that normalises to
  // nothing.
  if (key.empty()) return kRideBadgeNone;
  // The console list is asked first, so a ride in both lists gets the console badge unless
  // gModPs1Badge is off.
  if (gModPs1Badge && InList(gRideBadgePs1, key)) return kRideBadgeConsole;
  if (InList(gRideBadgeSaffron, key)) return kRideBadgeBonus;
  return kRideBadgeNone;
}

// Writes one row per ride of the category. Pass clear when the list may already hold rows; a
// freshly built panel passes false.
void FillRideList(int32_t category, bool clear) {
  InterfaceListControl2* list = List();
  if (!list) return;
  if (clear) list->RemoveAllItems();
  gRideListType = category;
  char16_t name[128];
  // GetNextRide takes no argument, so the database itself keeps the place. Do not begin another
  // walk over the rides inside this loop.
  for (RideInfo* info = gRideDatabase.GetFirstRide(); info; info = gRideDatabase.GetNextRide()) {
    if (!Listed(info, category)) continue;
    const int32_t type = info->mId;
    if (NeedsTickets(type)) {
      // An unbought ticket ride shows row 137 in place of its name and its ticket price as a
      // negative number: 3 tickets are stored as -3.
      TableText(137, name, 128);
      AddRow(list, name, -TicketCost(type), MarkOf(type, category), type);
    } else {
      gRideDatabase.GetTypeName(info->mId, name, 67);
      AddRow(list, name, PriceOf(type), MarkOf(type, category), type);
    }
  }
  // The two tools are offered among the features only, and clearing is listed at price 0.
  if (category == 3) {
    TableText(134, name, 128);
    AddRow(list, name, HoardingCostPerCell(), 0, kToolHoarding);
    TableText(135, name, 128);
    AddRow(list, name, 0, 0, kToolClearing);
  }
  list->UpdateDisplay();
}

// Fills the figures for a highlighted ride. The tools' negative numbers leave the old figures
// standing, and 0 shows a ride with nothing in it.
void UpdateInfoWindow(int32_t item) {
  if (item < 0 || !gRideListPanel) return;
  const RideInfo* info = InfoOf(item);
  const ObjectControl* control = ControlOf(item);
  const int32_t inPark = control ? control->mNumberInPark : 0;
  SetNumberText(Child(kNumberInPark), inPark, inPark == 0);
  if (gRideListType == 0 || gRideListType == 2) {
    // A percentage becomes a fill of 0 to 1024: a level of 75 gives 768.
    if (InterfaceWindow* bar = Child(kExcitementBar)) bar->SetValue(Int(info, "UsageInfo", "ExcitementLevel") * 1024 / 100);
  }
  if (gRideListType == 0) {
    SetNumberText(Child(kCapacityNumber), Int(info, "Upgrades", "RedLineCapacity", 0), false);
    if (InterfaceWindow* bar = Child(kWearBar)) bar->SetValue(Int(info, "Upgrades", "WearRate", 0) * 1024 / 100);
  }
}

void UpdateViewWindow(int32_t item) {
  InterfaceWindow* picture = Child(kRideViewPictureId);
  char16_t name[128] = {};
  const RideInfo* info = InfoOf(item);
  if (info && !NeedsTickets(item)) {
    // The preview turns the loaded type, not the database id the list rows carry.
    ShowPreview(static_cast<int32_t>(info->mRideType));
    int32_t w = 0, h = 0;
    void* pixels = picture ? picture->GetClientObjectSurface(&w, &h) : nullptr;
    if (pixels && w > 0 && h > 0) {
      XnRenderArea area;
      MakeRenderArea(pixels, &area, w, h);
      std::memset(area.m_memory, 0, static_cast<size_t>(area.m_pitch) * static_cast<size_t>(h));
      const wml::draw::CRenderClass* ops = nullptr;
      // The drawing class must match the surface's pixel size. For an unknown size ops stays null
      // and the footprint is left out.
      switch (area.BytesPerPixel()) {
        case 1: ops = &wml::draw::gDrawContext8; break;
        case 2: ops = &wml::draw::gDrawContext16; break;
        case 3: ops = &wml::draw::gDrawContext24; break;
        case 4: ops = &wml::draw::gDrawContext32; break;
        default: break;
      }
      // Ride data give the footprint: every cell is clipped to the picture's own pixels.
      const XnRect clip{0, 0, w, h};
      const RideGrid32* grid = LLCC_GetRideProfileInfo(info);
      // A cell is an eighth of the picture, so a picture 128 wide has cells of 16 pixels. Larger
      // footprints run past the edge and are cut by the clip.
      const int32_t cw = w / 8, ch = h / 8;
      // The grid stores 16 cells per column, so both loops stop at 16 whatever size the ride data
      // claim. Row 0 is drawn at the bottom: at a height of 128 it spans 111 to 127.
      for (int32_t c = 0; ops && grid && c < std::min(grid->width, 16); ++c)
        for (int32_t r = 0; r < std::min(grid->height, 16); ++r) {
          const int32_t kind = grid->cells[r + 16 * c];
          uint32_t colour = 0;
          if (kind == 1 || kind == 4) colour = 0x801EAAFFu;
          if (kind == 2) colour = 0x800FDC32u;
          if (kind == 3) colour = 0x80DC640Fu;
          if (!colour) continue;
          ops->RectangleFilled(&area, clip, 0, XnRect{c * cw, h - 1 - (r + 1) * ch, (c + 1) * cw, h - 1 - r * ch},
                               wml::draw::CColour(colour));
        }
      // DrawRideBadge paints into the current surface, so this must come first. Drawn after the
      // footprint, the badge lies on top of it.
      QdDraw_SetCurrent(&area);
      DrawRideBadge(RideBadgeOf(item), w, h);
      picture->FinishWithClientObjectSurface();
    }
    ItemName(item, name, 128);
    SetViewName(name);
    return;
  }
  // Wipes the footprint and badge of the ride shown before, which would otherwise remain.
  ClearPicture(picture);
  if (item > 0) {
    ShowPreview(100);
    TableText(137, name, 128);
  } else if (item == kToolHoarding) {
    ShowPreview(101);
    TableText(134, name, 128);
  } else if (item == kToolClearing) {
    ShowPreview(102);
    TableText(135, name, 128);
  }
  SetViewName(name);
}

// Keeps the help line in step with the highlighted item while the pointer is over the list. It
// runs on each message 30, so it must notice changes itself, such as a balance that no longer
// covers the price.
void UpdateHelpText(int32_t item) {
  InterfaceListControl2* list = List();
  if (!list) return;
  if (!list->mClientRect.PointIn(gUIPointerX, gUIPointerY)) {
    // Forgetting the state makes the text be written again when the pointer returns, even for the
    // same item.
    gHelpTextState = -1;
    return;
  }
  int32_t row = 0, state = 0;
  bool withName = false;
  if (item == kToolHoarding || item == kToolClearing) {
    row = item == kToolHoarding ? 538 : 539;
    state = 4;
  } else if (!NeedsTickets(item)) {
    const bool covered = Balance() >= PriceOf(item);
    row = covered ? 148 : 150;
    state = covered ? 3 : 2;
    withName = true;
  } else {
    const bool pays = TicketsPay(item);
    row = pays ? 151 : 152;
    state = pays ? 0 : 1;
  }
  // Item and state together decide the text, so an equal pair needs no new one.
  if (item == gRideListF88 && state == gHelpTextState) return;
  gRideListF88 = item;
  gHelpTextState = state;
  char16_t text[128] = {};
  if (XnITable* table = gText.mTables[5]) {
    char16_t name[64] = {};
    // Only the two money texts name the ride; the ticket texts go out with an empty name, which
    // keeps a locked ride unnamed.
    if (withName) ItemName(item, name, 64);
    XnUniStringVTag tag(0, name);
    table->FormatString(text, 128, static_cast<uint32_t>(row), static_cast<XnVTag*>(&tag), static_cast<XnVTag*>(nullptr));
  }
  SetHelpTextString(text);
}

void SetMouseMode(CMouseMode* mode) { CMouse::Get()->AssignMouseMode(mode); }

int32_t PlaceRide(CMouseMode* mode, int32_t type) {
  // Read before SetMouseMode below, which replaces the mode this looks at.
  const bool wasPlacing = LLCC_SystemGetMode() == 4;
  SetMouseMode(mode);
  RemoveRideListPanel();
  if (gModPs1PickRotation) {
    const bool halfTurn = InList(gPs1PickRotationRides, KeyOf(type));
    const int32_t before = LLCC_GetRideRotation();
    int32_t d = before;
    // Takes out the half turn of the last pick while a ride is still being placed, so turns do not
    // add up. At 270 with a stored 180 the base is 90, and another half-turn ride gives 270 again.
    if (wasPlacing) d = ((d - gPs1PickTurn) % 360 + 360) % 360;
    if (halfTurn) d += 180;
    // Adding 360 before the second remainder brings a negative angle into 0 to 359 as well.
    d = (d % 360 + 360) % 360;
    gPs1PickTurn = halfTurn ? 180 : 0;
    if (d != before) LLCC_SetRideRotation(d, true);
  }
  bool parkHasRide = false;
  if (gWorld)
    for (ThingId id = gWorld->mFirstObject; id != 0;) {
      CThing* thing = GetThing(id);
      // The list ends at id 0, but a link to something missing or not an object also stops the
      // walk before the cast.
      if (!thing || thing->GetModel() != CThing::MODEL_OBJECT) break;
      auto* object = static_cast<CObject*>(thing);
      // Only a category 0 object that is not an upgrade of another counts as a ride here.
      if (UIMain_ObjectCategory(object) == 0 && object->UpgradesWhat() == 0) parkHasRide = true;
      id = object->mNext;
    }
  // Message 201 is for a category 0 pick in a park that has no ride yet; every other pick gets
  // 206.
  UIMain_AdvisorMessage(Int(InfoOf(type), "Info", "WhichUIType") != 0 || parkHasRide ? 206 : 201);
  return 0;
}

// Opens the panel on a category with an item highlighted. If it is already open, the same windows
// are refilled and the rest of the setup is skipped.
void CreateRideListPanel(int32_t category, int32_t item) {
  SetLastPanel(1, 1);
  // -1 asks for the category shown last. Any other number outside 0 to 3 falls back to 0.
  if (category == -1) category = gRideListType;
  if (category < 0 || category > 3) category = 0;
  if (gRideListPanel) {
    FillRideList(category, true);
    SelectCategoryButton(category);
    SetTitle(category);
    MakeCurrent(item);
    return;
  }
  RemoveSlideoutPanel(1);
  UIMain_CheckPanel();
  gRideListF8C = gRideListF8A = gRideListF88 = 0;
  gRideListF90 = 0;
  if (!gGameWindow) return;
  // Set before building, because the panel's message 21 reads it to choose which info fields to
  // show.
  gRideListType = category;
  const std::vector<int16_t>& script = RideListScript();
  InterfaceWindow* panel = gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), RidePanelMsg);
  if (!panel) return;
  // Must come before the setup below: Child and List search from this pointer and would find
  // nothing.
  gRideListPanel = panel;
  UIMain_SetPanel(panel);
  if (InterfaceWindow* balance = Child(kRideBalanceId)) {
    balance->SetClientDrawObject(new InterfaceTextObjectSprite);
    balance->SetFontJust(2, 1);
    balance->SetFont(GetFontTableEntry(5));
    balance->SetFontColour(255, 255, 255, 255);
    SetBalanceText();
  }
  if (InterfaceWindow* picture = Child(kRideViewPictureId)) {
    picture->SetClientDrawObject(new InterfaceDrawObjectSprite);
    picture->setZ(static_cast<int16_t>(picture->mDepth + 12));
  }
  if (InterfaceWindow* name = Child(kRideViewNameId)) {
    name->SetClientDrawObject(new InterfaceTextObjectSprite);
    name->SetFontJust(1, 1);
    name->SetFontWrap(1, 1);
    name->SetFont(GetFontTableEntry(6));
    name->SetFontColour(255, 255, 255, 255);
    name->setZ(static_cast<int16_t>(name->mDepth + 12));
  }
  if (InterfaceListControl2* list = List()) {
    list->SetCallbackFunction(RideListLCHandler);
    list->SetColumnFormatsAll(RideListLCFormat, RideListLCPostFormat);
    list->SetColumnType(0, LCTYPE_TEXT);
    list->SetColumnType(1, LCTYPE_NUMBER);
    list->SetColumnType(2, LCTYPE_NUMBER);
    list->SetSelectionObject(DrawObjectLibrary::FindDrawObject("hilight"));
    // The player's last sort column is applied before the rows are added further down.
    list->SetSort(gRideListSortColumn, false);
    const int32_t headings[][2] = {{123, 144}, {124, 145}, {138, 146}};
    // The list's header buttons have the ids 16 to 18, one per column. Each pair holds the
    // heading's text row and the button's help id.
    for (int32_t c = 0; c < 3; ++c)
      if (InterfaceWindow* button = list->GetWindow(16 + c)) {
        char16_t text[128] = {};
        TableText(headings[c][0], text, 128);
        button->SetClientDrawObject(new InterfaceTextObjectSprite);
        button->SetDrawObject(DrawObjectLibrary::FindDrawObject("!cbut"));
        button->SetFontJust(1, 1);
        button->SetFontWrap(1, 1);
        button->SetFont(GetFontTableEntry(gRideListButtonFont));
        button->SetFontColour(255, 239, 0, 255);
        button->SetClientDrawText(text);
        button->mHelpId = headings[c][1];
      }
  }
  SelectCategoryButton(category);
  FillRideList(category, false);
  SetTitle(category);
  // Comes after filling, since an item can be highlighted only once its row exists.
  MakeCurrent(item);
  UIMain_AdvisorMessage(188);
}

// Asks the window to close; gRideListPanel becomes null when message 20 arrives.
void RemoveRideListPanel() {
  if (gRideListPanel) UI_SendMessage(gRideListPanel, 4, 0, 0);
}

namespace {

// Handles the category buttons, which lie inside the list window. The switch is the reverse of
// kCategoryButtons, and a change to one must be made in the other.
int32_t RideListLCHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 257 && second == 1) {
    int32_t category = -1;
    switch (first) {
      case 506: category = 2; break;
      case 507: category = 0; break;
      case 508: category = 3; break;
      case 509: category = 1; break;
      default: break;
    }
    if (category >= 0) {
      ChangeInfoWindow(category);
      FillRideList(category, true);
      SetTitle(category);
    }
  }
  return UI_DefaultListControl2Callback(window, message, first, second);
}

// Gives 0 for a missing list, a negative row or a row without data, which the callers take as no
// item.
int32_t ItemOfRow(int32_t row) {
  InterfaceListControl2* list = List();
  int32_t data = 0;
  if (!list || row < 0 || !list->GetData(row, &data)) return 0;
  return data;
}

}  // namespace

int32_t RidePanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      UI_SendMessage(window, 4, 0, 0);
      return 1;
    case 16:
      if (InterfaceListControl2* list = List()) list->UpdateDisplay();
      SetBalanceText();
      break;
    case 20:
      // Another window's end must not clear the pointer or take down the preview.
      if (window != gRideListPanel) break;
      gRideListPanel = nullptr;
      UIMain_DestroyRidePreview();
      UIMain_CancelAdvisorMessage(188);
      break;
    case 21:
      InitInfoWindow();
      ChangeInfoWindow(gRideListType);
      if (window->setAnimTimer(kTimer, 1000)) window->startAnimTimer(kTimer);
      break;
    case 30:
      // The picture changes only after the highlight has rested for more than 500 ticks, so
      // running through the list does not load a preview for each row. Zeroing the item afterwards
      // keeps it from being redone on each frame.
      if (gRideListF8C != 0 && IveGotTicks() - gRideListF90 > 500) {
        UpdateViewWindow(gRideListF8C);
        gRideListF8C = 0;
      }
      UIMain_TickRidePreview();
      if (gRideListF8A != 0) UpdateHelpText(gRideListF8A);
      break;
    case 256:
      if (first == kHireButtonId) {
        CreateHireListPanel(-1);
        return 0;
      }
      if (first == -2) {
        UI_SendMessage(window, 4, 0, 0);
        return 0;
      }
      break;
    case 1024: {
      const int32_t d = ItemOfRow(second);
      // The tools skip the affordability test, set their own drawing mode and close the panel.
      if (d == kToolHoarding || d == kToolClearing) {
        SetMouseMode(new CMMPathDraw(static_cast<CELL_MODES>(d == kToolHoarding ? 57 : 58)));
        UIMain_AdvisorMessage(d == kToolHoarding ? 346 : 345);
        UI_SendMessage(window, 4, 0, 0);
        return 0;
      }
      if (d > 0) {
        // The same test as the row's colour, so a ride shown in red cannot be picked.
        const bool affordable = NeedsTickets(d) ? TicketsPay(d) : Balance() >= PriceOf(d);
        if (affordable) {
          PlaceRide(new CMMPathDraw(CELL_RIDE, static_cast<uint16_t>(d)), d);
          return 0;
        }
        UIMain_NotEnoughDough();
        // The panel stays open after the refusal, so the player can choose something else.
        break;
      }
      UI_SendMessage(window, 4, 0, 0);
      return 0;
    }
    case 1025: {
      const int32_t d = ItemOfRow(second);
      // Only a change of item restarts the wait; a repeated message for the same waiting item does
      // not put off its picture.
      if (d != gRideListF8C) {
        gRideListF8C = d;
        gRideListF90 = IveGotTicks();
      }
      gRideListF8A = d;
      UpdateInfoWindow(d);
      break;
    }
    case 1030:
      // Kept for the next opening, where SetSort receives it.
      gRideListSortColumn = second;
      break;
    default:
      break;
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

void __sinit_ui_ridepanel_cpp() {
  gRideListType = 0;
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kRideListLayoutNote{"ride list", [] {
  return std::vector<std::vector<int16_t>>{
      RideListScript()};
}};
