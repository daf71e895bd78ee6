// Cursors: the interface's cursor base, the cursor drawn from a picture strip, the numbered cursor
// table and the help-text handler base the widgets tell where the pointer goes.
#pragma once

#include <cstdint>

class InterfaceWindow;
namespace KellsUtilities {
class UCursorOpenGL;
}

class InterfaceCursor {
 public:
  virtual ~InterfaceCursor() = default;
  virtual int32_t GetVisible() { return mVisible; }
  virtual void SetData(void* data, int32_t flag) {}
  virtual int32_t Show() {
    mVisible = 1;
    return 1;
  }
  virtual int32_t Hide() {
    mVisible = 0;
    return 0;
  }
  virtual void Use(int16_t flag) {}
  virtual void Draw(int32_t x, int32_t y) {}
  virtual void Animate(int32_t step) {}
  void SetHot(int8_t x, int8_t y) {
    mHotX = x;
    mHotY = y;
  }
  uint8_t mVisible = 1;
  int8_t mHotX = 0, mHotY = 0;
  uint32_t mData = 0;
};

// A cursor whose frames are the 32 x 32 squares of a TGA strip; magenta (0xFF00FF) is transparent.
class InterfaceWMCursor : public InterfaceCursor {
 public:
  ~InterfaceWMCursor() override;
  int32_t GetVisible() override;
  int32_t Show() override;
  int32_t Hide() override;
  void Use(int16_t flag) override;
  // False when the picture's header or pixels cannot be read; the cursor then draws nothing.
  bool LoadData(const char* path);
  KellsUtilities::UCursorOpenGL* mCursor = nullptr;
  int32_t mFrames = 0;
};

class CursorTable {
 public:
  virtual ~CursorTable() = default;
  int32_t Allocate(uint16_t count);
  // 0 for an index past the table, a null cursor or a taken slot (the caller keeps the cursor).
  int32_t SetEntry(uint16_t index, InterfaceCursor* cursor);
  virtual InterfaceCursor* GetEntry(uint16_t index);
  // Destroys the stored cursors and frees the table.
  void DeAllocate();
  InterfaceCursor** mEntries = nullptr;
  uint16_t mCount = 0;
};

namespace CursorLibrary {
void RemoveAll();
}

class InterfaceHelpText {
 public:
  virtual void ShowHelpText() { mShown = 1; }
  virtual void HideHelpText() { mShown = 0; }
  virtual ~InterfaceHelpText() = default;
  virtual int32_t Enable() {
    mEnabled = 1;
    return 1;
  }
  virtual void Disable();
  virtual void Show() {}
  virtual void Hide() {}
  virtual void Update() {}
  virtual void OnMouseMoved(int16_t x, int16_t y) {
    mX = x;
    mY = y;
  }
  virtual void OnMouseMovedIn(InterfaceWindow* window);
  virtual void OnMouseMovedOut();
  virtual void OnMouseDown() { OnMouseMovedOut(); }
  virtual void OnFrame() {}
  virtual void OnHideOrDelete(InterfaceWindow* window);
  virtual void Init() {}
  virtual void DeInit() {}

  // How the widgets report: entry with the position, exit, motion and frames over a window.
  void OnMouseMovedIn(InterfaceWindow* window, int16_t x, int16_t y) {
    OnMouseMoved(x, y);
    OnMouseMovedIn(window);
  }
  void OnMouseLeft(InterfaceWindow*) { OnMouseMovedOut(); }
  void OnMouseMoved(InterfaceWindow*, int16_t x, int16_t y) { OnMouseMoved(x, y); }
  void OnFrame(InterfaceWindow*) { OnFrame(); }

  int16_t mEnabled = 1;
  int16_t mShown = 0;
  int16_t mX = 0, mY = 0;
  int16_t mInitialised = 0;
  uint32_t mEntryTick = 0;
  InterfaceWindow* mCurrentWindow = nullptr;
};
