// Edit boxes (kind 5), text boxes (kind 10), the interface string heap and the input-method link.
#pragma once

#include <cstdint>

#include "game/interface/InterfaceWindow.h"

enum : uint32_t { UIATTR_EDIT_OWNED = 0x40, UIATTR_EDIT_MULTILINE = 0x80 };
inline constexpr int32_t kEditBlinkTimer = 482952;
inline constexpr int32_t kEditBlinkSlice = 750;
// The caret-position query of the caret text kinds.
inline constexpr uint32_t DOQ_TXT_CURPOS = 1;

class InterfaceEditBox : public InterfaceWindow {
 public:
  InterfaceEditBox(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1, int16_t x2,
                   int16_t y2);
  ~InterfaceEditBox() override;
  void CalcClientArea() override { mClientRect = mPosition; }
  int32_t WhatAmI() override { return 5; }
  int32_t SetText(const char16_t* text) override { return _SetText(text, 1); }
  const char16_t* GetText() override { return mText; }

  int32_t _SetText(const char16_t* text, int32_t notify);
  int32_t SetStaticTextArea(char16_t* buffer, int32_t capacity);
  void SetUnAcceptedChars(const char16_t* list) { mRefused = list; }
  int32_t GetCurrentLen() const;
  void LockOutMouse(uint8_t flag) { mMouseLocked = flag; }
  void SetCursorDrawObject(InterfaceDrawObject* object);
  void SelectAll();
  void MoveCursor(int32_t point, int32_t flags, int32_t end);
  void Edit(char16_t character);
  void Keydown(int32_t key, int32_t modifiers);
  int32_t NearestCharToPos(InterfaceDrawObject* object, int16_t x, int16_t y, int32_t lastIndex) const;

  bool Multiline() const { return (mAttributes & UIATTR_EDIT_MULTILINE) != 0; }
  bool CaretAt(int32_t index, int16_t* x, int16_t* y) const;
  void SendText();
  void PlaceCursorObject();
  void RemoveRange(int32_t from, int32_t to);

  char16_t* mText = nullptr;
  int32_t mCapacity = 0;
  const char16_t* mAccepted = nullptr;
  const char16_t* mRefused = nullptr;
  int16_t mScrollX = 0;
  int16_t mPoint = -1;
  int16_t mSelEnd = -1;
  int16_t mScrollY = 0;
  int16_t mCaretX = 0, mSelX = 0, mCaretY = 0;
  int16_t mLineHeight = 0;
  int16_t mCursorState = 0;  // -1 not editing, 0 blink off, 1 shown
  InterfaceDrawObject* mCursorObject = nullptr;
  uint8_t mFresh = 1;
  uint8_t mMouseLocked = 0;
  uint8_t mRightToLeft = 0;
  uint8_t mOwnsBuffer = 0;
  InterfaceTimer* mBlinkTimer = nullptr;
};

class InterfaceTextBox : public InterfaceWindow {
 public:
  InterfaceTextBox(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1, int16_t x2,
                   int16_t y2);
  ~InterfaceTextBox() override;
  int32_t WhatAmI() override { return 10; }
  void DrawFunction() override {}
  void ClientDraw() override {}
  int32_t SetText(const char16_t* text) override;
  const char16_t* GetText() override { return mText; }
  int32_t operator-(InterfaceWindow& other) override;
  void CalcTextPos();

  char16_t* mText = nullptr;
  int32_t mJustH = 0;  // 0 left, 1 right, 2 centre
  int32_t mJustV = 0;  // 0 top, 1 bottom, 2 centre
  int32_t mUnused = 0;
  int32_t mCapacity = 0;
  int16_t mTextX = 0, mTextY = 0;
};

// Fixed-size UTF-16 slots in two tables: A (long) and B (short). A free slot starts with 0xFFFF 0xFFFF.
class InterfaceStringHeap {
 public:
  static void Allocate(int32_t widthA, int32_t rowsA, int32_t widthB, int32_t rowsB) {
    AllocateResult(widthA, rowsA, widthB, rowsB);
  }
  static int32_t AllocateResult(int32_t widthA, int32_t rowsA, int32_t widthB, int32_t rowsB);
  static void DeAllocate();
  static char16_t* GetString(int32_t length);
  static void ReleaseString(char16_t* slot);
  static char16_t* GetAndCopy(const char16_t* text);

  static char16_t* sTableA;
  static char16_t* sTableB;
  static int32_t sWidthA, sRowsA, sWidthB, sRowsB;
};

namespace IME {
// The platform input method: on this platform it composes nothing.
class CIME {
 public:
  int32_t Activate(void* gameWindow) { return 0; }
  void UnActivate() {}
  void SetMaxCompositionLength(int32_t length) {}
  int32_t mState = -1;
};
}  // namespace IME

// The interface's one link between the edit box that has the keyboard and the input method.
class CUIIME {
 public:
  void Activate(InterfaceEditBox* box);
  void DeActivate();
  void InvalidateStoredString(InterfaceWindow* window);

  InterfaceWindow* mWindow = nullptr;
  InterfaceEditBox* mBox = nullptr;
  uint8_t mActive = 0;
  int32_t mValue = -1;
  IME::CIME mIme;
  uint32_t mStoredString = 0;
};
extern CUIIME gUIIME;

int32_t UI_DefaultEditBoxCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t UI_DefaultTextBoxCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_IME_cpp();
