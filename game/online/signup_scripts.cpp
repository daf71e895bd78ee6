/*
 * Turns the login panel's window script, a flat run of 16-bit words, into a tree, edits copies of
 * it and writes them back as scripts for the login panel and the account forms. LoginPanelScript
 * must succeed first: it checks the tree and stores it, and the form builders return null until
 * then. Each builder rearranges its own copy and keeps the written result in a slot, so later
 * calls return the same pointer without building again.
 */
#include "game/online/signup_scripts.h"

#include <utility>

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"

namespace kvl::online::signup {

namespace {

enum : int16_t { kOpWindow = 0, kOpFrame = 1, kOpClient = 2, kOpClientRect = 3, kOpEnd = 5, kOpHelp = 17, kOpHelp2 = 18 };

// Program-lifetime storage: a kept script's words never move once built.
std::vector<int16_t>& Slots(int slot) {
  static std::vector<int16_t> slots[4];
  return slots[slot];
}

std::vector<Item>& OriginalList() {
  static std::vector<Item> original;
  return original;
}

int16_t Low(uint32_t value) { return static_cast<int16_t>(value & 0xFFFF); }
int16_t High(uint32_t value) { return static_cast<int16_t>(value >> 16); }
// Each half goes through uint16_t first, so a negative low word is not sign-extended into the high
// one: low -1 and high 1 give 65535 + 65536 = 131071, which Low and High split back into -1 and 1.
uint32_t Join(int16_t low, int16_t high) {
  return uint32_t{static_cast<uint16_t>(low)} + 65536u * static_cast<uint16_t>(high);
}

bool IsWindow(const Item& item) { return !item.node.empty(); }
bool IsOp(const Item& item, int16_t op) { return !IsWindow(item) && !item.words.empty() && item.words[0] == op; }

Item WindowItem(Node node) {
  Item item;
  item.node.push_back(std::move(node));
  return item;
}

// The box's text area: its last client-rectangle item.
Item* TextArea(Node& node) {
  Item* area = nullptr;
  for (Item& item : node.children)
    if (IsOp(item, kOpClientRect) && item.words.size() >= 5) area = &item;
  return area;
}

// A copy of a box row under a new id, its label windows under another.
Node Renumbered(const Node& box, int32_t id, int32_t labelId) {
  Node copy = box;
  copy.id = id;
  for (Item& item : copy.children)
    if (IsWindow(item)) item.node[0].id = labelId;
  return copy;
}

// Write closes the windows it writes but not the level it was given, so the outermost end is added
// here; ParseLevel would reject the script without it.
std::vector<int16_t> Written(const std::vector<Item>& items) {
  std::vector<int16_t> words;
  Write(items, words);
  words.push_back(kOpEnd);
  return words;
}

}  // namespace

// Reads items up to the end word of the level and recurses for each window, whose children follow
// its ten-word header. The levels share position, so after the recursion it stands just past the
// child's end word. An unknown operation, a cut-off record or a missing end gives false, and items
// may then be partly filled and must not be used.
bool ParseLevel(const int16_t* words, int32_t length, int32_t& position, std::vector<Item>& items) {
  while (position < length) {
    const int16_t op = words[position];
    if (op == kOpWindow) {
      if (position + 10 > length) return false;
      const int16_t* w = words + position;
      Node node;
      node.type = w[1];
      node.attributes = Join(w[2], w[3]);
      node.id = static_cast<int32_t>(Join(w[4], w[5]));
      node.left = w[6];
      node.top = w[7];
      node.right = w[8];
      node.bottom = w[9];
      position += 10;
      if (!ParseLevel(words, length, position, node.children)) return false;
      items.push_back(WindowItem(std::move(node)));
      continue;
    }
    int32_t size = 0;
    switch (op) {
      case kOpFrame:
      case kOpClient:
      case kOpHelp:
      case kOpHelp2: size = 3; break;
      case kOpClientRect: size = 5; break;
      case kOpEnd: ++position; return true;
      default: return false;
    }
    if (position + size > length) return false;
    Item item;
    item.words.assign(words + position, words + position + size);
    items.push_back(std::move(item));
    position += size;
  }
  return false;
}

void Write(const std::vector<Item>& items, std::vector<int16_t>& out) {
  for (const Item& item : items) {
    if (!IsWindow(item)) {
      out.insert(out.end(), item.words.begin(), item.words.end());
      continue;
    }
    const Node& n = item.node[0];
    const uint32_t id = static_cast<uint32_t>(n.id);
    out.insert(out.end(), {kOpWindow, n.type, Low(n.attributes), High(n.attributes), Low(id), High(id), n.left, n.top,
                           n.right, n.bottom});
    Write(n.children, out);
    out.push_back(kOpEnd);
  }
}

Node* Find(std::vector<Item>& items, int32_t id) {
  for (Item& item : items) {
    if (!IsWindow(item)) continue;
    Node& node = item.node[0];
    if (node.id == id) return &node;
    if (Node* found = Find(node.children, id)) return found;
  }
  return nullptr;
}

// Nested windows and client rectangles move too, since their coordinates are not relative to the
// parent. With -40 a box from 500 to 572 goes to 460 to 532. Words 2 and 4 of a rectangle are its
// top and bottom.
void Shift(Node& node, int16_t offset) {
  node.top = static_cast<int16_t>(node.top + offset);
  node.bottom = static_cast<int16_t>(node.bottom + offset);
  for (Item& item : node.children) {
    if (IsWindow(item)) {
      Shift(item.node[0], offset);
    } else if (IsOp(item, kOpClientRect) && item.words.size() >= 5) {
      item.words[2] = static_cast<int16_t>(item.words[2] + offset);
      item.words[4] = static_cast<int16_t>(item.words[4] + offset);
    }
  }
}

// Puts the child before the parent's last frame item, or at the end if there is none. Repeated
// calls keep their order: with the frame at index 5, the first child lands at 5 and pushes the
// frame to 6, where the second child then lands.
void Insert(Node& parent, Node child) {
  size_t at = parent.children.size();
  for (size_t i = 0; i < parent.children.size(); ++i)
    if (IsOp(parent.children[i], kOpFrame)) at = i;
  parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(at), WindowItem(std::move(child)));
}

Node Button(std::vector<Item>& items, int32_t id, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  const Node* model = nullptr;
  for (Item& item : items) {
    if (!IsWindow(item)) continue;
    Node& node = item.node[0];
    model = node.id == kLoginButton ? &node : Find(node.children, kLoginButton);
    if (model) break;
  }
  Node made;
  if (model) {
    made.type = model->type;
    made.attributes = model->attributes;
    // Its look comes from Decorate, not from the login button's frame.
    for (const Item& item : model->children)
      if (!IsOp(item, kOpFrame)) made.children.push_back(item);
  }
  made.id = id;
  made.left = left;
  made.top = top;
  made.right = right;
  made.bottom = bottom;
  return made;
}

// Takes only the help items from model, not its frames, rectangles or child windows, so the title
// can be the model for the warning, the tick box and its words.
Node Plain(int16_t type, int32_t id, int16_t left, int16_t top, int16_t right, int16_t bottom, const Node& model) {
  Node made;
  made.type = type;
  made.attributes = model.attributes;
  made.id = id;
  made.left = left;
  made.top = top;
  made.right = right;
  made.bottom = bottom;
  for (const Item& item : model.children)
    if (IsOp(item, kOpHelp) || IsOp(item, kOpHelp2)) made.children.push_back(item);
  return made;
}

// Lays a box out as a row between fixed side edges and centres its text area and labels
// vertically. A row from 324 to 396 with a text area 40 high gets y = 324 + (72 - 40) / 2 = 340,
// so both run from 340 to 380. Without a text area the labels take the full row height.
void Place(Node& node, int16_t top, int16_t bottom, int16_t labelRight, int16_t textLeft) {
  // Saved before the edge is overwritten, so the text area can keep its distance from it: an old
  // edge of 1300 with the text ending at 1290 gives 1290 - 1300 + 1307 = 1297.
  const int16_t oldRight = node.right;
  node.left = 632;
  node.top = top;
  node.right = 1307;
  node.bottom = bottom;
  Item* area = TextArea(node);
  const int h = area ? area->words[4] - area->words[2] : bottom - top;
  const int y = top + (bottom - top - h) / 2;
  if (area) {
    area->words[1] = textLeft;
    area->words[2] = static_cast<int16_t>(y);
    area->words[3] = static_cast<int16_t>(area->words[3] - oldRight + 1307);
    area->words[4] = static_cast<int16_t>(y + h);
  }
  for (Item& item : node.children) {
    if (!IsWindow(item)) continue;
    Node& label = item.node[0];
    label.left = 656;
    label.top = static_cast<int16_t>(y);
    label.right = labelRight;
    label.bottom = static_cast<int16_t>(y + h);
  }
}

void Decorate(InterfaceWindow* window, Text text) {
  if (!window) return;
  window->SetDrawObject(DrawObjectLibrary::FindDrawObject("b_toggle"));
  window->SetClientDrawObject(new InterfaceTextObjectSprite());
  window->SetFontJust(1, 1);
  window->SetFont(GetFontTableEntry(6));
  window->SetFontColour(0, 0, 0, 255);
  window->SetClientDrawText(nullptr);
  window->SetText(GetText(text));
}

const std::vector<int16_t>& Kept(Slot slot) { return Slots(slot); }
// Empty until LoginPanelScript has accepted a panel, which the forms take as the sign that they
// cannot open.
const std::vector<Item>& Original() { return OriginalList(); }

// Hands back the caller's script untouched when a check fails, so the login panel is then shown
// without the two added buttons. After one success, later calls return the kept script whatever
// they are passed.
const int16_t* LoginPanelScript(const int16_t* script, int32_t length) {
  std::vector<int16_t>& kept = Slots(kSlotPanel);
  if (!kept.empty()) return kept.data();
  if (!script || length <= 0) return script;
  std::vector<Item> items;
  int32_t position = 0;
  if (!ParseLevel(script, length, position, items)) return script;
  if (items.size() != 1 || !IsWindow(items[0]) || items[0].node[0].id != kPanelId) return script;
  // The form builders dereference Find's result for the title and the boxes without a test, so a
  // panel lacking one of them must be turned away here.
  for (int32_t id : {kLoginButton, kCancelButton, kNameBox, kPasswordBox, kTitleId})
    if (!Find(items, id)) return script;
  if (!TextArea(*Find(items, kNameBox))) return script;
  if (!Find(items, kNameLabel) || !Find(items, kPasswordLabel)) return script;

  // Stored before the edits below, so the forms start from the panel without the shift and the
  // added buttons.
  OriginalList() = items;
  Shift(*Find(items, kNameBox), -40);
  Shift(*Find(items, kPasswordBox), -40);
  Node sign = Button(items, kSignButton, 632, 664, 962, 734);
  Node reset = Button(items, kResetButton, 977, 664, 1307, 734);
  Node& panel = items[0].node[0];
  Insert(panel, std::move(sign));
  Insert(panel, std::move(reset));
  kept = Written(items);
  return kept.data();
}

void DecorateLoginPanel(InterfaceWindow* panel) {
  if (!panel) return;
  InterfaceWindow* sign = panel->GetWindow(kSignButton);
  if (!sign) return;
  Decorate(sign, TextCreateAccount);
  Decorate(panel->GetWindow(kResetButton), TextForgotPassword);
}

const int16_t* SignupScript() {
  std::vector<int16_t>& kept = Slots(kSlotSignup);
  if (!kept.empty()) return kept.data();
  if (OriginalList().empty()) return nullptr;
  std::vector<Item> items = OriginalList();
  Node* title = Find(items, kTitleId);
  Node* name = Find(items, kNameBox);
  Node* password = Find(items, kPasswordBox);
  Node email = Renumbered(*name, kEmailBox, kEmailLabel);
  Node confirm = Renumbered(*password, kConfirmBox, kConfirmLabel);
  title->top = 262;
  title->bottom = 318;
  // Three rows 72 high with gaps of 6, then the warning, the email row and the tick box. The tick
  // words are 70 high against the box's 60, but both are centred on 720.
  Place(*name, 324, 396, 946, 953);
  Place(*password, 402, 474, 946, 953);
  Place(confirm, 480, 552, 946, 953);
  Place(email, 610, 682, 900, 908);
  Node warning = Plain(1, kWarningWords, 600, 556, 1340, 606, *title);
  Node tick = Plain(6, kTickBox, 656, 690, 716, 750, *title);
  Node tickWords = Plain(1, kTickWords, 730, 685, 1300, 755, *title);
  Node& panel = *Find(items, kPanelId);
  Insert(panel, std::move(confirm));
  Insert(panel, std::move(warning));
  Insert(panel, std::move(email));
  Insert(panel, std::move(tick));
  Insert(panel, std::move(tickWords));
  kept = Written(items);
  return kept.data();
}

const int16_t* ResetScript() {
  std::vector<int16_t>& kept = Slots(kSlotReset);
  if (!kept.empty()) return kept.data();
  if (OriginalList().empty()) return nullptr;
  std::vector<Item> items = OriginalList();
  Node email = Renumbered(*Find(items, kNameBox), kEmailBox, kEmailLabel);
  Node& panel = *Find(items, kPanelId);
  // Removes the password box together with its label. The loop must stop after the erase, which
  // invalidates the iterator.
  for (auto it = panel.children.begin(); it != panel.children.end(); ++it)
    if (IsWindow(*it) && it->node[0].id == kPasswordBox) {
      panel.children.erase(it);
      break;
    }
  Node* title = Find(items, kTitleId);
  title->top = 290;
  title->bottom = 360;
  Place(*Find(items, kNameBox), 380, 473, 946, 953);
  Place(email, 490, 583, 900, 908);
  Node action = Button(items, kActionButton, 808, 630, 1132, 700);
  Insert(panel, std::move(email));
  Insert(panel, std::move(action));
  kept = Written(items);
  return kept.data();
}

const int16_t* CodeScript() {
  std::vector<int16_t>& kept = Slots(kSlotCode);
  if (!kept.empty()) return kept.data();
  if (OriginalList().empty()) return nullptr;
  std::vector<Item> items = OriginalList();
  Node confirm = Renumbered(*Find(items, kPasswordBox), kConfirmBox, kConfirmLabel);
  // The name box itself becomes the code box, so from here on it is found under kCodeBox and this
  // form has no name box.
  Node* code = Find(items, kNameBox);
  *code = Renumbered(*code, kCodeBox, kCodeLabel);
  Node* title = Find(items, kTitleId);
  title->top = 268;
  title->bottom = 328;
  // Rows 83 high with gaps of 6 end at 595, so the warning can start at 598 and the button at 664,
  // below the warning's end at 656.
  Place(*Find(items, kCodeBox), 334, 417, 946, 953);
  Place(*Find(items, kPasswordBox), 423, 506, 946, 953);
  Place(confirm, 512, 595, 946, 953);
  Node warning = Plain(1, kWarningWords, 600, 598, 1340, 656, *Find(items, kTitleId));
  Node action = Button(items, kActionButton, 808, 664, 1132, 734);
  Node& panel = *Find(items, kPanelId);
  Insert(panel, std::move(confirm));
  Insert(panel, std::move(warning));
  Insert(panel, std::move(action));
  kept = Written(items);
  return kept.data();
}

}  // namespace kvl::online::signup
