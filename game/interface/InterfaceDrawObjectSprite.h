// A window shown as one engine sprite whose texture the interface fills itself: text objects draw
// their text into it and panels draw pictures through the window's client surface.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/sprite_manager.h"
#include "game/interface/InterfaceDrawObject.h"
#include "studio/draw/XnPixFormat.h"

struct XnRenderArea;
using UIPreDrawCallback = int32_t (*)(XnRenderArea* area);

class InterfaceDrawObjectSprite : public InterfaceDrawObject {
 public:
  explicit InterfaceDrawObjectSprite(void* resource = nullptr);
  ~InterfaceDrawObjectSprite() override;
  InterfaceDrawObjectSprite(const InterfaceDrawObjectSprite&) = delete;
  InterfaceDrawObjectSprite& operator=(const InterfaceDrawObjectSprite&) = delete;

  void Draw(int16_t, CoolRect*, int16_t) override {}
  void Draw(int16_t, CoolRect*, int16_t, const char16_t*) override {}
  void Change(uint32_t mask, DOChange* change) override;
  void Show(int16_t shown) override;
  void Refresh() override;
  void* GetWritableDataArea(int32_t* width, int32_t* height) override;
  virtual void UpdateTextures(const char16_t* text);
  virtual void CreateTextures(const char16_t* text);

  void SetPreDrawCallback(UIPreDrawCallback callback) { mPreDraw = callback; }
  void PortRememberText(const char16_t* text);
  static void PortFollowScreen();

  int16_t mPixelWidth = 0, mPixelHeight = 0;
  int16_t mTexturesMade = 0;
  // Bytes a texel of the texture as it was made: drawing in another texel format makes it again.
  int16_t mTexelBytes = 0;
  uint8_t mColour[4] = {0, 0, 0, 0};
  UIPreDrawCallback mPreDraw = nullptr;
  SSpriteGameData mInstance;
  SSpriteGameData** mSlot = nullptr;
  SSpriteEngineData mEngineData;
  CSpriteList mSpriteList;

 protected:
  void SetAnchor();
  // False when the texture cannot follow the engine's texel format; nothing may be drawn into it then.
  bool MatchTexelFormat();
};

// The engine's texture format as a pixel format, which the interface draws its textures in.
XnPixFormat UI_TextureFormat();
// The interface's sprites go into the engine's third front list.
inline constexpr int32_t kUISpriteLinkCode = 48;

// A size in pixels of a rectangle in units, on the real screen.
int32_t UI_PixelWidth(int32_t units);
int32_t UI_PixelHeight(int32_t units);
size_t UI_LiveSpriteCount();
