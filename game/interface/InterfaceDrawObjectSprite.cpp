/*
 * Shows a window as one engine sprite with a texture of its own. The first rectangle sent through
 * Change fixes the pixel size and makes the texture; showing then links the sprite's one-entry
 * list into the engine, and hiding or destroying unlinks it. Before pixels are refreshed or handed
 * out, the texture is matched to the engine's present texel format. With live resolution on,
 * sprites are remembered by unit size and text, so that a new screen size can resize and redraw
 * them.
 */
#include "game/interface/InterfaceDrawObjectSprite.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "engine/core/display.h"
#include "engine/draw/texture_entry.h"
#include "engine/terrain/map_who.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "host/arena.h"

namespace {

// The size is kept in units from the first rectangle, so the pixel size can be worked out again
// for another screen.
struct LiveSprite {
  int32_t width;
  int32_t height;
  bool hasText;
  std::u16string text;
};

std::map<InterfaceDrawObjectSprite*, LiveSprite>& LiveSprites() {
  static auto* map = new std::map<InterfaceDrawObjectSprite*, LiveSprite>();
  return *map;
}

}  // namespace

// On a 1280-pixel screen 1024 units give 640. Multiplying before dividing keeps the fraction until
// the end.
int32_t UI_PixelWidth(int32_t units) { return units * gUIRealScreenWidth / 2048; }
int32_t UI_PixelHeight(int32_t units) { return units * gUIRealScreenHeight / 1536; }
size_t UI_LiveSpriteCount() { return LiveSprites().size(); }

XnPixFormat UI_TextureFormat() {
  const CTextureSettings& t = gei_TextureSettings;
  const uint32_t bits = static_cast<uint32_t>(TextureBytesPerPixel() * 8);
  // The settings' masks describe the 16-bit texel. A 32-bit texel format given no masks of its own
  // holds red, green, blue and alpha bytes in that order, as the engine reads its 32-bit texels.
  if (bits == 32 && ((t.mRedMask | t.mGreenMask | t.mBlueMask | t.mAlphaMask) >> 16) == 0) return gColourFormatRGBA8888;
  return XnPixFormat{t.mRedMask, t.mGreenMask, t.mBlueMask, t.mAlphaMask, bits, 0};
}

InterfaceDrawObjectSprite::InterfaceDrawObjectSprite(void* resource) : InterfaceDrawObject(resource) {
  mSlot = mSpriteList.Init(1);
  if (mSlot) {
    *mSlot = &mInstance;
    mSpriteList.mCount = 1;
  }
  mInstance.SetUsedPosition(0, 0);
  mInstance.mFlags = 0x30000;
  mInstance.mSize = 1.0f;
  mInstance.mFrame = &mEngineData;
  mTexturesMade = 0;
  mPreDraw = nullptr;
}

InterfaceDrawObjectSprite::~InterfaceDrawObjectSprite() {
  LiveSprites().erase(this);
  // The engine's list keeps no dangling link.
  if (mShown && gei_MapWho) gei_MapWho->Unlink(&mSpriteList, kUISpriteLinkCode);
}

// Turns units into -1..1: left 0 gives x -1, and half the unit width gives 0. The anchor is the
// rectangle's bottom left corner, and y is flipped because units count down.
void InterfaceDrawObjectSprite::SetAnchor() {
  mInstance.mZ = 1.0f - static_cast<float>(mDepth) / 40.0f;
  mInstance.mX = 2.0f * mPosition.left / static_cast<float>(gUIUnitWidth) - 1.0f;
  mInstance.mY = 1.0f - 2.0f * mPosition.bottom / static_cast<float>(gUIUnitHeight);
}

void InterfaceDrawObjectSprite::Change(uint32_t mask, DOChange* change) {
  if (!change || !mask) return;
  if ((mask & 0x10) && change->position) {
    mPosition = *change->position;
    // The first rectangle fixes the texture size; later ones just move the sprite, until
    // PortFollowScreen resizes it. Before that first rectangle, other changes are ignored.
    if (!mTexturesMade) {
      mPixelWidth = static_cast<int16_t>(UI_PixelWidth(int32_t(mPosition.right) - mPosition.left));
      mPixelHeight = static_cast<int16_t>(UI_PixelHeight(int32_t(mPosition.bottom) - mPosition.top));
      CreateTextures(nullptr);
      if (gPortLiveResolution) {
        LiveSprites()[this] = LiveSprite{int32_t(mPosition.right) - mPosition.left,
                                         int32_t(mPosition.bottom) - mPosition.top, false, {}};
      }
    }
  } else if (!mTexturesMade) {
    return;
  }
  // Depth is at least 1, so z stays at or below 0.975.
  if (mask & 0x2) mDepth = std::max<int16_t>(1, change->depth);
  if (mask & 0x4) mZRot = change->zRot;
  if (mask & (0x10 | 0x2)) SetAnchor();
}

void InterfaceDrawObjectSprite::Show(int16_t shown) {
  if (!mTexturesMade || (shown != 0) == (mShown != 0)) return;
  if (gei_MapWho) {
    if (shown) {
      gei_MapWho->Link(&mSpriteList, kUISpriteLinkCode);
    } else {
      gei_MapWho->Unlink(&mSpriteList, kUISpriteLinkCode);
    }
  }
  mShown = shown;
}

void InterfaceDrawObjectSprite::Refresh() {
  MatchTexelFormat();
  mEngineData.RefreshPartialTexture();
}

// The qualified call keeps a derived class's Refresh from being entered through here.
void InterfaceDrawObjectSprite::UpdateTextures(const char16_t*) { InterfaceDrawObjectSprite::Refresh(); }

void InterfaceDrawObjectSprite::CreateTextures(const char16_t*) {
  if (mTexturesMade) return;
  mEngineData.Init(mPixelWidth, mPixelHeight);
  mTexelBytes = static_cast<int16_t>(TextureBytesPerPixel());
  mInstance.SetUsedSize(static_cast<uint16_t>(mPixelWidth), static_cast<uint16_t>(mPixelHeight));
  mTexturesMade = 1;
}

// The texture's pixels were sized for the texel format of their making; drawn in a wider format
// they would be overrun, so a texture made in another format is made again, cleared, in the current one.
bool InterfaceDrawObjectSprite::MatchTexelFormat() {
  const int32_t bytes = TextureBytesPerPixel();
  if (!mTexturesMade || mTexelBytes == bytes) return mTexturesMade != 0;
  if (!mEngineData.mPixels || !mEngineData.Init(mEngineData.mWidth, mEngineData.mHeight)) return false;
  std::memset(mEngineData.mPixels, 0, size_t{mEngineData.mWidth} * mEngineData.mHeight * static_cast<size_t>(bytes));
  // Set after success, so a failed attempt is tried again on the next call.
  mTexelBytes = static_cast<int16_t>(bytes);
  return true;
}

void* InterfaceDrawObjectSprite::GetWritableDataArea(int32_t* width, int32_t* height) {
  if (!mTexturesMade || !width || !height || !MatchTexelFormat()) return nullptr;
  *width = mEngineData.mWidth;
  *height = mEngineData.mHeight;
  // A 32-bit arena reference: the window adds the arena base back.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mEngineData.mPixels))));
}

void InterfaceDrawObjectSprite::PortRememberText(const char16_t* text) {
  if (!gPortLiveResolution || !text) return;
  auto it = LiveSprites().find(this);
  if (it == LiveSprites().end()) return;
  it->second.hasText = true;
  if (it->second.text != text) it->second.text = text;
}

void InterfaceDrawObjectSprite::PortFollowScreen() {
  // The sprites are listed first and looked up again, because UpdateTextures is virtual and may
  // change the map.
  std::vector<InterfaceDrawObjectSprite*> sprites;
  for (auto& [sprite, entry] : LiveSprites()) sprites.push_back(sprite);
  for (InterfaceDrawObjectSprite* sprite : sprites) {
    auto it = LiveSprites().find(sprite);
    if (it == LiveSprites().end()) continue;
    LiveSprite& entry = it->second;
    const CoolRect& r = sprite->mPosition;
    // A window one unit narrower than the full unit width follows that width, so its stored size
    // is refreshed; others keep the width they were made with.
    if (int32_t(r.right) - r.left == gUIUnitWidth - 1) entry.width = int32_t(r.right) - r.left;
    if (!sprite->MatchTexelFormat()) continue;
    const int32_t w = entry.width * gUIRealScreenWidth / 2048;
    const int32_t h = gUIRealScreenHeight * entry.height / 1536;
    SSpriteEngineData& data = sprite->mEngineData;
    if (w != data.mWidth || h != data.mHeight) {
      const int32_t oldW = data.mWidth, oldH = data.mHeight;
      if (data.PortResize(w, h)) {
        sprite->mPixelWidth = static_cast<int16_t>(w);
        sprite->mPixelHeight = static_cast<int16_t>(h);
        SSpriteGameData& in = sprite->mInstance;
        if (oldW > 0 && oldH > 0) {
          // The shown part keeps its share of the texture: an offset of 10 in a width of 100
          // becomes 20 when the width is 200.
          in.SetUsedPosition(static_cast<uint16_t>(in.mShownX * w / oldW), static_cast<uint16_t>(in.mShownY * h / oldH));
          in.SetUsedSize(static_cast<uint16_t>(in.mShownWidth * w / oldW), static_cast<uint16_t>(in.mShownHeight * h / oldH));
        } else {
          in.SetUsedPosition(0, 0);
          in.SetUsedSize(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
        }
      }
    }
    sprite->SetAnchor();
    if (entry.hasText) {
      // The copy keeps the characters alive should UpdateTextures reassign or drop the entry.
      const std::u16string text = entry.text;
      sprite->UpdateTextures(text.c_str());
    } else {
      sprite->Refresh();
    }
  }
}
