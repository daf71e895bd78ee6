// The mouse over the park: one current mouse mode, owned by the one CMouse, decides what presses,
// releases and pointer moves do (look around, draw paths, place a ride, place or carry staff, walk
// an avatar, choose a first-person target). The game view's window calls in with real pixels.
#pragma once

#include <cstdint>

#include "game/world/cell_base.h"
#include "game/world/thing.h"

class CMouseMode {
 public:
  virtual ~CMouseMode() = default;
  virtual void OnLeftClick(int32_t, int32_t) {}
  virtual void OnLeftRelease(int32_t, int32_t) {}
  virtual void OnRightClick(int32_t, int32_t) {}
  virtual void OnRightRelease(int32_t, int32_t) {}
  virtual void OnDoubleClick(int32_t, int32_t) {}
  virtual void OnMouseMove(int32_t, int32_t, int32_t, int32_t) {}
  virtual void WhileLeftDown(int32_t, int32_t) {}
  virtual void WhileRightDown(int32_t, int32_t) {}
  virtual int32_t GetMode() = 0;
  virtual void OnAssign() {}
  virtual void OnRelease() {}
};

class CMMDefault : public CMouseMode {
 public:
  int32_t GetMode() override { return 1; }
  void OnAssign() override;
};

class CMMPathDraw : public CMouseMode {
 public:
  explicit CMMPathDraw(CELL_MODES mode) : mCellMode(mode), mHasRide(0), mRide(0) {}
  CMMPathDraw(CELL_MODES mode, uint16_t ride) : mCellMode(mode), mHasRide(1), mRide(ride) {}
  int32_t GetMode() override { return 3; }
  void OnAssign() override;
  void OnLeftClick(int32_t x, int32_t y) override;
  void OnLeftRelease(int32_t x, int32_t y) override;
  void OnMouseMove(int32_t x, int32_t y, int32_t leftDown, int32_t rightDown) override;

  CELL_MODES mCellMode;
  int32_t mHasRide;
  uint16_t mRide;
};

class CSpritePlaceMode : public CMouseMode {
 public:
  void OnMouseMove(int32_t x, int32_t y, int32_t leftDown, int32_t rightDown) override;
  void OnRelease() override;
  // The pointed cell is no place for a staff member.
  static bool Refused(uint16_t cellId);

  int32_t mSpriteScript = 0;

 protected:
  void StartSprite(int32_t spriteGroup, uint8_t index);
};

class CMMPlaceStaff : public CSpritePlaceMode {
 public:
  CMMPlaceStaff(int model, unsigned char payGrade, unsigned char spriteIndex, int nameIndex)
      : mStaffModel(model), mPayGrade(payGrade), mSpriteIndex(spriteIndex), mNameIndex(nameIndex), mPlaced(0) {}
  int32_t GetMode() override { return 5; }
  void OnAssign() override;
  void OnLeftClick(int32_t x, int32_t y) override;
  void OnRelease() override;

  int32_t mStaffModel;
  uint8_t mPayGrade;
  uint8_t mSpriteIndex;
  int32_t mNameIndex;
  uint8_t mPlaced;
};

class CMMPickUpStaff : public CSpritePlaceMode {
 public:
  CMMPickUpStaff(int32_t spriteGroup, unsigned char index) : mSpriteGroup(spriteGroup), mSpriteIndex(index) {}
  int32_t GetMode() override { return 6; }
  void OnAssign() override;
  void OnLeftClick(int32_t x, int32_t y) override;
  void OnRelease() override;

  int32_t mSpriteGroup;
  uint8_t mSpriteIndex;
};

class CMMOnline : public CMouseMode {
 public:
  CMMOnline();
  int32_t GetMode() override { return 7; }
  void OnAssign() override;
  void OnLeftClick(int32_t x, int32_t y) override;
  void OnDoubleClick(int32_t x, int32_t y) override;
};

class CMMCoaster : public CMouseMode {
 public:
  int32_t GetMode() override { return 8; }
  void OnLeftClick(int32_t x, int32_t y) override;
  void OnLeftRelease(int32_t x, int32_t y) override;
};

class CMMFirstPersonTarget : public CMouseMode {
 public:
  int32_t GetMode() override { return 9; }
  void OnAssign() override;
  void OnMouseMove(int32_t x, int32_t y, int32_t leftDown, int32_t rightDown) override;
  void OnLeftClick(int32_t x, int32_t y) override;
  // The walk-around target test of a pointed cell.
  static bool Accepts(uint16_t cellId);
};

class CMouse {
 public:
  // The one mouse, made (with the default mode current) when there is none.
  static CMouse* Get();
  // Assigns no mode (the old one's OnRelease runs), then frees the mouse.
  static void Destroy();

  void AssignMouseMode(CMouseMode* mode);
  void ProcessIngameMouse(int32_t button, int32_t down, int32_t x, int32_t y, void* ignored = nullptr);
  void ImmediateMouseHandler(int32_t x, int32_t y);
  void DoubleClick(int32_t x, int32_t y);

  static void AssignDefaultMode();
  static void HandOverMouse();
};

extern CMouse* gMouse;
extern CMouseMode* gMouseMode;
extern int32_t gMouseLeftDown;
extern int32_t gMouseRightDown;
extern int32_t gMouseWord1E4;
extern int32_t gMouseWord1E0;
