// The interface window: a rectangle in interface units with a handler, draw objects and a hit shape.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/interface/CoolRegion.h"

// Declares the window that the rest of the interface is built from. Windows form a tree through
// parent, first-child and sibling pointers, and a layout script grows that tree by creating
// children under the window it is run on. Messages go to a replaceable handler, while appearance
// comes from two draw objects, one for the frame and one for the client area. An animation adds
// running edge deltas to a resting rectangle, so stopping it needs no saved copy. The globals at
// the end hold state shared by the whole interface, including the reading position of the current
// script.
class InterfaceWindow;
class InterfaceDrawObject;
class InterfaceFont;
class InterfaceTimer;

// One step of a window animation: edge deltas, or a control code in the first word.
struct UI_RectDelta {
  // When dx1 holds a control code, dy1 becomes its operand: the angle for a rotation, the step
  // index for a jump, the frame number for a frame change. dx2 and dy2 are then not read.
  int16_t dx1, dy1, dx2, dy2;
};
// These values share dx1 with ordinary deltas, so no step can move the left edge by -9999 to
// -9996.
inline constexpr int16_t kAnimEnd = -9999, kAnimRotate = -9998, kAnimJump = -9997, kAnimFrame = -9996;
// The four animation timers have ids 524416 to 524419. The timer methods accept either such an id
// or the plain index 0 to 3.
inline constexpr int32_t kAnimTimerBase = 524416;

using UIWindowCallback = int32_t (*)(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

enum : uint32_t {
  UIATTR_SHOWN = 0x1,
  UIATTR_DISABLED = 0x2,
  UIATTR_NODOUBLECLICK = 0x8,
  UIATTR_OWNED = 0x100,
  // Makes a script's client rectangle relative to the window's ancestors; the builder adds each
  // ancestor's left and top to it.
  UIATTR_RELATIVE = 0x400,
  UIATTR_ANCHOR_LEFT = 0x10000,
  UIATTR_ANCHOR_RIGHT = 0x20000,
  UIATTR_ANCHOR_TOP = 0x40000,
  UIATTR_ANCHOR_BOTTOM = 0x80000,
  // A mask of four bits, not one flag: IsRootClass is true when at least one of them is set.
  UIATTR_ROOTCLASS = 0xF0000000,
};

inline constexpr int16_t kUIMaxDepth = 256;

class InterfaceWindow {
 public:
  InterfaceWindow(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1, int16_t x2,
                  int16_t y2);

  virtual void DrawFunction() {}
  virtual void CalcClientArea() { mClientRect = mPosition; }
  virtual ~InterfaceWindow();
  // The builder compares this number with its kind constants before a static_cast, so an override
  // must answer with the kind that matches its real class.
  virtual int32_t WhatAmI() { return 1; }
  virtual void ClientDraw();
  virtual int32_t Enable(int16_t flag);
  virtual int32_t operator-(InterfaceWindow& other);
  virtual int32_t SetValue(int32_t value);
  virtual int32_t GetValue() { return 0; }
  virtual int32_t SetText(const char16_t* text);
  virtual const char16_t* GetText() { return nullptr; }
  virtual int32_t GetHelpText() { return mHelpId; }

  // Windows live in the arena; memory outside it goes back to the heap.
  static void* operator new(size_t size);
  static void operator delete(void* memory);

  // Layout scripts: runs the script's level under this window and returns the last window its top
  // level created. Reads never go past the script's length.
  InterfaceWindow* Build(const int16_t* script, int32_t length, UIWindowCallback handler);
  // Takes the length from the array type, so it cannot disagree with the data. A script held
  // through a plain pointer needs the other overload and an explicit length.
  template <size_t N>
  InterfaceWindow* Build(const int16_t (&script)[N], UIWindowCallback handler) {
    return Build(script, static_cast<int32_t>(N), handler);
  }

  // Window animations.
  int32_t startAnim(const UI_RectDelta* animation, int32_t interval);
  int32_t stopAnim();
  int32_t doAnimFrame();
  int32_t setAnimTimer(int32_t timer, int32_t slice);
  int32_t startAnimTimer(int32_t timer);
  int32_t stopAnimTimer(int32_t timer);

  // The tree.
  InterfaceWindow* CreateObject(int32_t kind, uint32_t attributes, int32_t id, int16_t x1, int16_t y1, int16_t x2,
                                int16_t y2);
  int32_t link(InterfaceWindow* window, uint8_t takeDepth, uint8_t takePivot) { return linkChecked(window, takeDepth, takePivot); }
  int32_t linkChecked(InterfaceWindow* window, uint8_t takeDepth, uint8_t takePivot);
  void unlink();
  InterfaceWindow* GetChild() const { return mFirstChild; }
  InterfaceWindow* GetNext() const { return mNext; }
  InterfaceWindow* GetParent() const { return mParent; }
  uint32_t GetAttr() const { return mAttributes; }
  int32_t GetID() const { return mId; }
  uint8_t AmIGettingDestroyed() const { return mDying; }
  InterfaceWindow* GetWindow(int32_t id) const;
  int32_t GetVisibility() const;
  bool IsRootClass() const { return (mAttributes & UIATTR_ROOTCLASS) != 0; }

  // Visibility.
  int32_t Show(int16_t flag);
  void ShowAllDRAWOBJS(int16_t flag);

  // Handlers.
  void SetCallbackFunction(UIWindowCallback function) {
    // Null is ignored, so a handler can be replaced but not cleared through this method.
    if (function) mHandler = function;
  }
  int32_t CallWindowHandler(int32_t message, int32_t first, int32_t second);
  int32_t CallDefaultWindowHandler(int32_t message, int32_t first, int32_t second);

  // Focus and capture.
  void CheckFocus();
  int32_t CaptureDevice();
  int32_t UnCaptureDevice();
  int32_t CaptureKb(int32_t parameter);
  void UnCaptureKb(int32_t parameter);
  int32_t CaptureKeys(const int16_t* keyList);
  int32_t UnCaptureKeys();

  int32_t setExtraParam(int16_t index, void* pointer);
  void* getExtraParam(int16_t index) const;
  void setCursor(int16_t cursor);
  void cursorChange();
  int32_t DrawMe();
  int32_t DrawReverseOrder();
  InterfaceWindow* PointIn(int16_t x, int16_t y);
  InterfaceWindow* BringToTop();
  void CheckClientMouse(int32_t message, int32_t button, int32_t position);

  // Geometry.
  int32_t GetPosition(CoolRect* rect, int16_t withoutAnimation = 0) const;
  int32_t GetPreviousPosition(CoolRect* rect) const;
  int32_t GetOriginalPosition(CoolRect* rect) const;
  int32_t GetClientRect(CoolRect* rect) const;
  int32_t GetDims(int16_t* width, int16_t* height, int16_t withoutAnimation = 0) const;
  void GetSizeOfClientDrawObject(CoolRect* rect) const;
  int32_t SetOriginalPosition(const CoolRect* rect);
  int32_t UpdatePreviousPosition();
  int32_t SetClientRect(const CoolRect* rect);
  int32_t ShiftPosition(int16_t dx, int16_t dy);
  int32_t SetPosition(const CoolRect* rect);
  int32_t SetPosition(const int16_t* x, const int16_t* y);
  int32_t SetPosition(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  int32_t AdjustPosition(int16_t dx1, int16_t dy1, int16_t dx2, int16_t dy2);
  void setZ(int16_t z);
  void setZRot(int16_t angle);
  void setPivot(int16_t x, int16_t y);
  void HandleScale(int16_t dx1, int16_t dy1, int16_t dx2, int16_t dy2);

  // Draw objects.
  void SetDrawObject(InterfaceDrawObject* object);
  void SetClientDrawObject(InterfaceDrawObject* object);
  InterfaceDrawObject* GetDrawObject() const { return mFrameObject; }
  InterfaceDrawObject* GetClientDrawObject() const { return mClientObject; }
  void SetFrame(int32_t frame);
  void SetFont(InterfaceFont* font);
  void SetFontJust(uint8_t horizontal, uint8_t vertical);
  void SetFontWrap(uint8_t wrap, uint8_t wrap2);
  void SetFontColour(int32_t red, int32_t green, int32_t blue, int32_t alpha);
  void SetTextOffset(int16_t x, int16_t y);
  void SetClientDrawText(const char16_t* text);
  void SetWindowDrawText(const char16_t* text);
  void* GetClientObjectSurface(int32_t* width, int32_t* height);
  void FinishWithClientObjectSurface();

  uint8_t mDying = 0;
  CoolRect mPosition;
  CoolRect mOriginalPosition;
  CoolRect mPreviousPosition;
  CoolRect mClientRect;
  // Either points at this window's own mPosition or at a separately allocated shape. Only the
  // second may be deleted, so compare with &mPosition before freeing it.
  CoolRegion* mHitRegion = nullptr;
  uint32_t mAttributes = 0;
  InterfaceFont* mFont = nullptr;
  int16_t mCursor = -1;
  InterfaceWindow* mNext = nullptr;
  InterfaceWindow* mPrevious = nullptr;
  InterfaceWindow* mFirstChild = nullptr;
  InterfaceWindow* mParent = nullptr;
  int32_t mId = 0;
  // Scripts set this with opcode 17 and mHelpId2 with opcode 18; negative rows are skipped when a
  // script's help rows are collected.
  int32_t mHelpId = -1;
  int32_t mHelpId2 = -1;
  InterfaceDrawObject* mFrameObject = nullptr;
  InterfaceDrawObject* mClientObject = nullptr;
  void* mExtraParams[16] = {};
  int16_t mDepth = 1;
  int16_t mZRot = 0;
  int16_t mPivotX = 0, mPivotY = 0;
  // Borrowed, not copied: the step array must outlive the animation, because each due frame reads
  // from it again.
  const UI_RectDelta* mAnimation = nullptr;
  // Index of the step that runs next, not of the one last shown.
  int16_t mAnimStep = 0;
  // Stored unsigned but compared as signed, so a negative interval makes every step due at once.
  uint32_t mAnimInterval = 0;
  uint32_t mAnimLastTick = 0;
  // Sums of all the deltas played so far, not the last step's values. They must go back to zero
  // whenever the window returns to its resting rectangle.
  int16_t mAnimDx1 = 0, mAnimDy1 = 0, mAnimDx2 = 0, mAnimDy2 = 0;
  UIWindowCallback mHandler = nullptr;
  UIWindowCallback mDefaultHandler = nullptr;
  uint32_t mHeldButtons = 0;
  // Slots are filled on the first setAnimTimer call for an index; later calls change the slice of
  // the timer already there.
  InterfaceTimer* mAnimTimers[4] = {};
  int32_t mHandlerValue = 0;
  uint8_t mHandlerState = 0;
  // doAnimFrame plays steps only while this is exactly 1.
  uint8_t mAnimating = 0;
  InterfaceWindow* mOwner = nullptr;

 private:
  void PlaceAt(const CoolRect& rect);
  void ReleaseObject(InterfaceDrawObject*& slot);
  void TakeObject(InterfaceDrawObject*& slot, InterfaceDrawObject* object, bool client);
};

// The window's key list and the window that wants those keys.
struct UIKeyCapture {
  const int16_t* list;
  InterfaceWindow* window;
};

extern InterfaceWindow* gUIRootWindow;
extern InterfaceWindow* gUIPointerIn;
extern InterfaceWindow* gUIFocusWindow;
extern InterfaceWindow* gUIKeyboardWindow;
extern InterfaceWindow* gUICaptureDevice;
extern UIKeyCapture gUIKeyCapture;
extern InterfaceWindow* gUIButtonWindow[3];

void UI_HearWholeScreen(InterfaceWindow* window);
// The on-frame pacing of a window's animation: at most one step per frame, one per 31 ms.
void UI_PaceAnimation(InterfaceWindow* window);
// Reads a script without building it: the words its top level takes, or -1 when it runs past the
// end. A sound script answers exactly its length.
int32_t UI_ParseScript(const int16_t* script, int32_t length);
// The interface-wide script position.
extern int32_t gUIScriptPosition;
void ClearAllPointers(InterfaceWindow* window);
