// The login panel's layout script read into a tree of windows, edited and written back: the panel
// itself gets 'sign' and 'rset' buttons under its boxes, and the sign-up, reset and code forms are
// edits of the same tree, so they share the panel's frame, fonts and box look. Each script is built
// once, on first use, and kept for the program's life. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "online/signup_requests.h"

class InterfaceWindow;

namespace kvl::online::signup {

struct Node;

// One item of a window's list: a plain item's words (op first), or exactly one child window.
struct Item {
  std::vector<int16_t> words;
  std::vector<Node> node;
};

struct Node {
  int16_t type = 0;
  uint32_t attributes = 0;
  int32_t id = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  std::vector<Item> children;
};

// Window ids of the panel and of the forms.
enum : int32_t {
  kPanelId = 72,
  kNameBox = 73,
  kNameLabel = 74,
  kPasswordBox = 75,
  kPasswordLabel = 76,
  kTitleId = 77,
  kTickBox = 78,
  kTickWords = 79,
  kWarningWords = 80,
  kConfirmBox = 81,
  kConfirmLabel = 82,
  kEmailBox = 83,
  kEmailLabel = 84,
  kCodeBox = 85,
  kCodeLabel = 86,
  kActionButton = 87,
  kLoginButton = -1,
  kCancelButton = -2,
  kSignButton = 0x7369676E,   // 'sign'
  kResetButton = 0x72736574,  // 'rset'
};

inline constexpr int32_t kLoginPanelWords = 162;

// Slots of the kept scripts.
enum Slot { kSlotPanel = 0, kSlotSignup = 1, kSlotReset = 2, kSlotCode = 3 };

// The script to build the login panel from: the panel with its two buttons, or the caller's words
// unchanged when they are not the panel script this expects (nothing is kept then).
const int16_t* LoginPanelScript(const int16_t* script, int32_t length);
// Gives the panel's 'sign' and 'rset' buttons their look; nothing on a panel without them.
void DecorateLoginPanel(InterfaceWindow* panel);
// The sign-up form's script (slot 1); call only once the panel script was accepted.
const int16_t* SignupScript();
// The reset (slot 2) and code (slot 3) forms' scripts, built on first use; null before the panel
// script was accepted.
const int16_t* ResetScript();
const int16_t* CodeScript();
// A kept script's words (empty until built).
const std::vector<int16_t>& Kept(Slot slot);
// The parsed panel script before any change; empty until accepted.
const std::vector<Item>& Original();

bool ParseLevel(const int16_t* words, int32_t length, int32_t& position, std::vector<Item>& items);
void Write(const std::vector<Item>& items, std::vector<int16_t>& out);
Node* Find(std::vector<Item>& items, int32_t id);
void Shift(Node& node, int16_t offset);
void Insert(Node& parent, Node child);
Node Button(std::vector<Item>& items, int32_t id, int16_t left, int16_t top, int16_t right, int16_t bottom);
Node Plain(int16_t type, int32_t id, int16_t left, int16_t top, int16_t right, int16_t bottom, const Node& model);
void Place(Node& node, int16_t top, int16_t bottom, int16_t labelRight, int16_t textLeft);
// A button's look: "b_toggle" frame and the text in black, font 6, centred.
void Decorate(InterfaceWindow* window, Text text);

}  // namespace kvl::online::signup
