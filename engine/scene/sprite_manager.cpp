/*
 * Gathers the sprites wanted in a frame and draws them with their shadows. Lists hand themselves
 * to the manager, whose Prepare has each sprite work out its clip position, ask for its texture
 * and add itself to the sprites or the partial pictures; Render then draws from those two arrays.
 * Drawing relies on the clip position and handed-in flag left by that preparation, so the order is
 * Reset, lists, Prepare, Render. Sprites are normally chained into groups of equal page and
 * blending, which the shadow pass walks again, and partial pictures are drawn last.
 */
#include "engine/scene/sprite_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/matrix.h"
#include "engine/core/module_instance.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/draw_primitive_opengl.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_load.h"
#include "engine/scene/particle.h"
#include "engine/scene/sprite_models.h"
#include "engine/terrain/bkw_tunnel.h"
#include "engine/terrain/hfield.h"
#include "host/arena.h"
#include "host/content_overlays.h"

CSpriteManager* gei_SpriteManager = nullptr;
// The pointer's place in the same x/w, y/w terms that SetupVertices uses for its pick. gHotSprite
// holds the best hit so far and is cleared at the start of RenderSprites.
float gSpriteHotX = 0, gSpriteHotY = 0;
SSpriteGameData* gHotSprite = nullptr;

namespace kvl {
// Chooses the heights a shadow falls on: the field's own, or the tunnel floor's for a sprite below
// the tunnel top. A missing piece or a position outside the 128 by 128 cells falls back to the
// field's own; only a missing field gives null.
const float* BkwShadowHeights(float x, float y, float z) {
  const CHField* field = gei_HField;
  if (!field) return nullptr;
  const float* own = field->mHeights;
  const sHField* floor = gBkwTunnelFloorSource;
  if (!floor || !floor->heights || !gBkwTunnelFloorMode || !field->mRecord || field->mRecord != gBkwTunnelTopField)
    return own;
  const float* floorHeights = reinterpret_cast<const float*>(gArenaBase + floor->heights);
  const BkwTunnelTop& t = gBkwTunnelTop;
  // Written as a negated test so that a NaN height also takes the field's own heights.
  if (!(y < t.top - 1)) return own;
  const int64_t cx = static_cast<int64_t>((x - field->mRecord->originX) * field->mRecipX);
  const int64_t cz = static_cast<int64_t>((z - field->mRecord->originZ) * field->mRecipZ);
  if (cx < 0 || cz < 0 || cx >= 128 || cz >= 128) return own;
  const int32_t c = static_cast<int32_t>(cx), r = static_cast<int32_t>(cz);
  const int32_t mode = gBkwTunnelFloorMode(c, r);
  if (!gModBkwWorlds || !gBkwThemeIsMod) return own;
  const bool inTunnel = c >= t.areaX && c < t.areaX + t.areaWidth && r >= t.areaZ && r < t.areaZ + t.areaHeight;
  if (mode == 30 && inTunnel) return floorHeights;
  if (gBkwTunnelTopOpen && c >= t.holeX && c < t.holeX + t.holeWidth && r >= t.holeZ && r < t.holeZ + t.holeHeight) {
    // The mask has one bit a cell, row by row: in a hole 4 wide, column 1 of row 2 is bit 9. Only
    // 64 cells fit, so later ones count as not covered.
    const int64_t bit = int64_t{r - t.holeZ} * t.holeWidth + (c - t.holeX);
    if (bit >= 0 && bit < 64 && ((t.coveredMask >> bit) & 1)) return floorHeights;
  }
  return own;
}
}  // namespace kvl

int SpriteManager_Init() { return MakeInstance(gei_SpriteManager); }
int SpriteManager_Close() { return FreeInstance(gei_SpriteManager); }

namespace {

// A whole picture's mTexture is an array of tiles, not one texture, so it counts as none here.
CTextureEntry* FrameTexture(const SSpriteGameData* sprite) {
  return sprite->mFrame && !sprite->mFrame->IsWholePicture() ? sprite->mFrame->mTexture : nullptr;
}
// The page is taken only while the cache holds the entry; otherwise null stands for no page, which
// is also a valid group key.
CTextureBase* PageOf(const CTextureEntry* entry) {
  return entry && (entry->md_Flags & TEFLAG_HELD) ? entry->mPageTexture : nullptr;
}
void WantTexture(CTextureEntry* entry, float distance) {
  if (entry && gei_TCache) gei_TCache->Prepare(entry, distance);
}
void SetRectangle(SSpriteDrawParameters* p, const CTextureEntry* entry) {
  p->u0 = entry->mUVOriginU;
  p->v0 = entry->mUVOriginV;
  p->u1 = p->u0 + entry->mUVExtentU;
  p->v1 = p->v0 + entry->mUVExtentV;
}
// Truncation toward zero that saturates outside the 32-bit range.
int32_t SaturatingCell(float value) {
  // The negated comparison catches NaN as well, which then becomes 0. Casting such values or ones
  // out of range straight to int would be undefined.
  if (!(value > -2147483648.0f)) return value != value ? 0 : INT32_MIN;
  if (value >= 2147483647.0f) return INT32_MAX;
  return static_cast<int32_t>(value);
}
void ToClip(float* out, float x, float y, float z) {
  const float in[3] = {x, y, z};
  if (gei_FinalMatrix)
    gei_FinalMatrix->TransformVertex(out, in, 0);
  else
    out[0] = x, out[1] = y, out[2] = z, out[3] = 1;
}

// A node of the tree in BuildGroups. The links are indices into gGroups, -1 for none: the first
// leads to greater keys, the second to smaller ones.
struct SSpriteGroup {
  int32_t links[2];
  CTextureBase* page;
  SSpriteGameData* head;
  uint32_t blending;
};
// At worst each sprite has a group of its own, and AddSprite stops at kSprites, so the array
// cannot overflow.
SSpriteGroup gGroups[CSpriteManager::kSprites];
int32_t gGroupCount = 0;

// This key only sorts sprites into groups; the blending they are drawn with comes from
// CalcRegular. A fixed blend ignores the texture's mode. Without a texture, flag 0x4000 turns
// 0x1256 into 0x1a56.
uint32_t GroupBlending(const SSpriteGameData* s) {
  const CTextureEntry* tex = FrameTexture(s);
  uint32_t key;
  if (s->mFlags & SPRITE_FIXED_BLEND)
    key = (s->mFlags & 0x2000) ? 0x200552 : 0x200522;
  else
    key = tex ? tex->GetBlendingMode() : 0x1256;
  if (s->mFlags & 0x200000) key |= 0x200000;
  if (s->mFlags & 0x20000) key |= 0x20000;
  if (s->mFlags & 0x4000) key |= 0x800;
  if (s->mFlags & 0x10000) key |= 0x8000000;
  return key;
}

// Groups by page and blending in a binary tree; each chain runs far to near.
void BuildGroups(SSpriteGameData** sprites, int32_t count) {
  gGroupCount = 0;
  for (int32_t i = count - 1; i >= 0; --i) {
    SSpriteGameData* s = sprites[i];
    CTextureBase* page = PageOf(FrameTexture(s));
    const uint32_t key = GroupBlending(s);
    int32_t at = gGroupCount ? 0 : -1;
    int32_t* link = nullptr;
    while (at >= 0) {
      SSpriteGroup& g = gGroups[at];
      if (g.page == page && g.blending == key) break;
      const bool greater = page > g.page || (page == g.page && key > g.blending);
      // Pages compare first and blending only within one page. The link is remembered so that a
      // new node can be hung on it once the search runs out; it stays valid because the array
      // never moves.
      link = &g.links[greater ? 0 : 1];
      at = *link;
    }
    if (at < 0) {
      at = gGroupCount++;
      gGroups[at] = {{-1, -1}, page, nullptr, key};
      if (link) *link = at;
    }
    // Inserts behind the sprites that are strictly farther. As the outer loop runs from the last
    // sprite to the first, sprites of equal depth end up in the order they were handed in.
    SSpriteGameData** place = &gGroups[at].head;
    while (*place && (*place)->mClip[2] > s->mClip[2]) place = &(*place)->mGroupNext;
    s->mGroupNext = *place;
    *place = s;
  }
}

// A console character model stands in for the sprite: it is only picked, not drawn (and in the
// fringe pass, which draws sprites a second time, left out).
bool Modelled(const SSpriteGameData* s) { return gModPs2Characters && gPs2Runtime.isModel(s); }

int AddOrClaim(SSpriteGameData* s) {
  if (Modelled(s)) return kvl::spritefringe::pass == 2 ? 1 : gPs2Runtime.pickOnly(s);
  return s->AddRegular();
}

// Puts NaN depths last and treats them as equal to each other. With a bare comparison they would
// break the consistent ordering that std::stable_sort requires.
bool FartherFirst(const SSpriteGameData* a, const SSpriteGameData* b) {
  const float za = a->mClip[2], zb = b->mClip[2];
  if (std::isnan(za)) return false;
  if (std::isnan(zb)) return true;
  return za > zb;
}

}  // namespace

// Follows the slopes from the cell's first corner along x and z; the fourth corner plays no part.
// With heights 10, 14 along x and 12 along z, fractions 0.5 and 0.25 give 10 + 2 + 0.5 = 12.5.
// Without a field or heights the result is 0.
float SpriteTerrainHeight(const float* heights, float x, float z) {
  const CHField* field = gei_HField;
  if (!field || !field->mRecord || !heights) return 0;
  const sHField& r = *field->mRecord;
  const int32_t across = static_cast<int32_t>(r.across), down = static_cast<int32_t>(r.down);
  const float gx = (x - r.originX) * field->mRecipX, gz = (z - r.originZ) * field->mRecipZ;
  int32_t ix = SaturatingCell(gx), iz = SaturatingCell(gz);
  const float fx = gx - static_cast<float>(ix), fz = gz - static_cast<float>(iz);
  // The cell itself is kept inside the grid too, so a sprite beyond the far edge reads the edge.
  ix = std::clamp(ix, 0, across);
  iz = std::clamp(iz, 0, down);
  // Heights sit on cell corners, so 128 cells across have 129 heights a row. On the far edge the
  // neighbour is the same corner, which makes that slope 0.
  const int32_t row = across + 1;
  const float h00 = heights[iz * row + ix];
  const float hx = heights[iz * row + std::min(ix + 1, across)];
  const float hz = heights[std::min(iz + 1, down) * row + ix];
  return h00 + (hx - h00) * fx + (hz - h00) * fz;
}

// Sprite instances.

void SSpriteGameData::SetUsedPosition(uint16_t x, uint16_t y) {
  // Tiles point at fixed places in the picture, so moving the shown part discards them; the next
  // Prepare finds none and cuts new ones.
  if ((x != mShownX || y != mShownY) && mFrame && mFrame->TileCount()) mFrame->DestroyPartialTexture();
  mShownX = x;
  mShownY = y;
}

void SSpriteGameData::SetUsedSize(uint16_t width, uint16_t height) {
  if ((width != mShownWidth || height != mShownHeight) && mFrame && mFrame->TileCount())
    mFrame->DestroyPartialTexture();
  mShownWidth = width;
  mShownHeight = height;
}

// Returns 1 on all paths: a full manager or a failed tiling just leaves the sprite out of this
// frame. Whole pictures go to the partial list, the rest to the sprite list.
int SSpriteGameData::Prepare() {
  if (mFlags & SPRITE_HIDDEN) {
    // Without this flag ShadowQuads draws nothing, so a hidden sprite or one outside the view
    // casts no shadow.
    mFlags &= ~SPRITE_HANDED_IN;
    return 1;
  }
  if (!mFrame) return 1;
  CSpriteManager* manager = gei_SpriteManager;
  if (mFrame->IsWholePicture()) {
    if (!mShownWidth || !mShownHeight) return 1;
    if (!mFrame->TileCount() || mFrame->mCanvasWidth != mShownWidth || mFrame->mCanvasHeight != mShownHeight) {
      mFrame->DestroyPartialTexture();
      // The used size has to be set before the tiles are cut, because GeneratePartialTexture reads
      // its grid from it.
      mFrame->SetUsedPart(mShownWidth, mShownHeight);
      if (!mFrame->GeneratePartialTexture(mShownX, mShownY)) return 1;
    }
    for (int32_t i = 0; i < mFrame->TileCount(); ++i) WantTexture(&mFrame->mTexture[i], 0.1f);
    if (manager) manager->AddPartialSprite(this);
    return 1;
  }
  if (mFlags & SPRITE_SCREEN) {
    mFlags |= SPRITE_HANDED_IN;
    // Its depth orders it among the other sprites.
    mClip[0] = mX, mClip[1] = mY, mClip[2] = mZ, mClip[3] = 1;
    WantTexture(mFrame->mTexture, 0.5f);
    if (manager) manager->AddSprite(this);
    return 1;
  }
  ToClip(mClip, mX, mY, mZ);
  const float x = mClip[0], y = mClip[1], z = mClip[2], w = mClip[3];
  // The view test allows for the sprite's extent, since a quad can still show when its centre is
  // off the screen: size 0.5 widens each side by 10. SetupVertices uses the same 20 * mSize as its
  // default height.
  const float m = 20 * mSize;
  // Any NaN coordinate fails these comparisons, so such a sprite is not handed in.
  if (0 < z && z < w && -w - m < x && x < w + m && -w - m < y && y < w + m) {
    if (manager) manager->AddSprite(this);
    mFlags |= SPRITE_HANDED_IN;
    WantTexture(mFrame->mTexture, z);
  } else {
    mFlags &= ~SPRITE_HANDED_IN;
  }
  return 1;
}

// Lays the four corners around p and returns whether the quad comes out mirrored. Corners 0 and 3
// are on the left, 1 and 2 on the right, 0 and 1 at y0. An extent of 0 asks for the default size.
// A caller passing outLeft must pass the other three outputs too.
bool SSpriteGameData::SetupVertices(SVertex* c, const SVertex& p, float sx, float sy, float* outLeft,
                                    float* outRight, float* outY0, float* outY1) {
  const float a = gei_Display.md_Aspect;
  if (sx == 0) sx = 20 * mSize * a;
  if (sy == 0) sy = 20 * mSize;
  const SSpriteEngineData& f = *mFrame;
  const float cw = f.mCanvasWidth ? f.mCanvasWidth : 1, ch = f.mCanvasHeight ? f.mCanvasHeight : 1;
  // Scales the frame's rectangle within its canvas to the wanted extent: offset -16 and width 32
  // on a canvas of 64 with sx 20 give -5 to 5.
  float left = f.mXOffset / cw * sx, right = (f.mXOffset + f.mWidth) / cw * sx;
  float y0 = f.mYOffset / ch * sy, y1 = (f.mYOffset + f.mHeight) / ch * sy;
  const bool mirrorX = mFlags & SPRITE_MIRROR_X, mirrorY = mFlags & SPRITE_MIRROR_Y;
  if (mirrorX) left = -left, right = -right;
  if (mirrorY) y0 = -y0, y1 = -y1;
  // Mirroring along both axes amounts to a half turn, so the two cancel out.
  bool mirrored = mirrorX != mirrorY;
  for (int k = 0; k < 4; ++k) c[k] = p;
  c[0].x = c[3].x = p.x + left;
  c[1].x = c[2].x = p.x + right;
  // Picks by the squared distance from the pointer to the quad's left edge at p's height, compared
  // with a small share of the squared diagonal. Among sprites in reach the smallest clip w wins,
  // whatever the drawing order.
  if ((mFlags & SPRITE_SHADOWED) && (gei_Display.md_Flags & DISPLAY_PICKING) && p.w != 0) {
    const float fw = (a > 0 && a < 0.75f) ? 0.75f / a : 1.0f;
    const float dx = (p.x + left) / p.w - gSpriteHotX, dy = p.y / p.w - gSpriteHotY;
    const float q = (fw * dx) * (fw * dx) + dy * dy;
    const float s = ((right - left) * fw) * ((right - left) * fw) + (y1 - y0) * (y1 - y0);
    if (q < 0.0002f * s && (!gHotSprite || gHotSprite->mClip[3] > mClip[3])) gHotSprite = this;
  }
  if (!(mFlags & SPRITE_GROUND)) {
    c[0].y = c[1].y = p.y + y0;
    c[2].y = c[3].y = p.y + y1;
    if (mFlags & SPRITE_ROTATED) RotateVertex_Y(c, mAngle / (2 * std::numbers::pi_v<float>), nullptr);
    if (mFlags & SPRITE_VIEW_TURNED) RotateVertex_Y(c, gViewAngle, &p);
  } else {
    // A ground sprite lies flat: its vertical extents run along z, and the lift keeps it above the
    // ground. Laying it down turns the mirrored result round once more.
    for (int k = 0; k < 4; ++k) c[k].y = p.y + gei_Display.md_GroundLift;
    c[0].z = c[1].z = p.z + y0;
    c[2].z = c[3].z = p.z + y1;
    if (mFlags & SPRITE_ROTATED) RotateVertex_Z(c, mAngle);
    mirrored = !mirrored;
  }
  if (outLeft) *outLeft = left, *outRight = right, *outY0 = y0, *outY1 = y1;
  return mirrored;
}

// Fills the drawing parameters without changing the sprite's position. It relies on Prepare's clip
// position for sprites facing the viewer; without a frame the parameters stay empty.
int SSpriteGameData::CalcRegular(SSpriteDrawParameters* p) {
  *p = {};
  if (!mFrame) return 1;
  CTextureEntry* tex = FrameTexture(this);
  p->texture = tex;
  if (tex) {
    p->page = PageOf(tex);
    p->blending = tex->GetBlendingMode();
    SetRectangle(p, tex);
  } else {
    p->blending = 0x1256;
  }
  // Raised on a working copy, so a sprite computed twice in a frame is raised once.
  float y = mY;
  if (mFlags & SPRITE_ON_TERRAIN) y += SpriteTerrainHeight(gei_HField ? gei_HField->mHeights : nullptr, mX, mZ) + gei_Display.md_GroundLift;
  const float a = gei_Display.md_Aspect;
  bool mirrored;
  if (mFlags & SPRITE_SCREEN) {
    const float z = mZ > 0.00125f ? mZ - 0.00125f : mZ;
    // Screen sprites skip the final matrix, so their extents are given outright: at size 1 and
    // aspect 0.75 that is 0.0375 by 0.05. The y coordinate changes sign here.
    mirrored = SetupVertices(p->corners, {mX, -y, z, 1}, a * 0.05f * mSize, 0.05f * mSize, nullptr, nullptr, nullptr,
                             nullptr);
    p->projection = 2;
  } else if (mFlags & SPRITE_GROUND) {
    mirrored = SetupVertices(p->corners, {mX, y, mZ, 1}, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // A ground quad is built in world space and each corner is transformed separately, giving it
    // perspective. The other sprites spread out around one clip position and so face the viewer.
    for (SVertex& c : p->corners) {
      float out[4];
      ToClip(out, c.x, c.y, c.z);
      c = {out[0], out[1], out[2], out[3]};
    }
    p->blending |= 0x800;
  } else {
    SVertex at = {mClip[0], mClip[1], mClip[2], mClip[3]};
    // Prepare's clip position does not include the terrain height, so a sprite on the terrain is
    // transformed anew with the raised y.
    if (mFlags & SPRITE_ON_TERRAIN) ToClip(&at.x, mX, y, mZ);
    mirrored = SetupVertices(p->corners, at, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if ((mFlags & SPRITE_SHADOWED) && !(gei_Display.md_Flags & DISPLAY_SPRITE_NEAR_OFF)) {
      // Brings a shadowed sprite slightly nearer, and by less the farther off it is: 0.1 at depth
      // 1, 0.02 at depth 9. All four corners take the depth of the last one.
      const float z3 = p->corners[3].z;
      for (SVertex& c : p->corners) c.z = z3 - 0.2f / (1 + z3);
    }
  }
  p->colour = mColour;
  if (mirrored) p->flags |= 0x2;
  if (mFlags & SPRITE_FLIP_V) std::swap(p->v0, p->v1);
  return 1;
}

namespace {
// A sprite drawn at once, or added to the open primitive; 1 without a back end.
int DrawQuad(SSpriteDrawParameters& p) { return gei_DrawPrimitive ? gei_DrawPrimitive->DrawSprite(&p, -1) : 1; }
int AddQuad(SSpriteDrawParameters& p) { return gei_DrawPrimitive ? gei_DrawPrimitive->AddSprite(&p, -1) : 1; }
// Closes the open primitive (drawn at once or left for the end of the window).
int CloseQuads() { return gei_DrawPrimitive ? gei_DrawPrimitive->ExecuteCurrentPrimitive(-1) : 1; }
SPrimitive* OpenQuads() { return gei_DrawPrimitive ? gei_DrawPrimitive->mps_Current : nullptr; }
}  // namespace

int SSpriteGameData::DrawRegular() {
  SSpriteDrawParameters p;
  CalcRegular(&p);
  return DrawQuad(p);
}

// Adds the sprite to the open primitive. Pass 0 is the plain way; pass 1 adds all sprites and
// marks the fringe ones opaque, and pass 2 adds only the fringe ones again as translucent.
int SSpriteGameData::AddRegular() {
  SSpriteDrawParameters p;
  CalcRegular(&p);
  using namespace kvl::spritefringe;
  // Bits outside the mask do not matter: 0x1556 counts as fringe, while 0x1256 leaves 0x256 and
  // does not.
  const bool fringe = (p.blending & 0x8fff) == 0x556 && !(mFlags & SPRITE_SCREEN);
  if (pass == 0) return AddQuad(p);
  if (pass == 2 && !fringe) return 1;
  if (SPrimitive* current = OpenQuads()) {
    const bool marked = current->md_Flags & (PRIMFLAG_FRINGEOPAQUE | PRIMFLAG_FRINGETRANSLUCENT);
    // The fringe mark applies to a whole primitive, so it must be closed before a sprite of the
    // other kind joins, just as for a new page or blending. Differences in the 0x180000 bits are
    // ignored.
    if (current->mp_Texture != p.page || ((current->md_BlendMode ^ p.blending) & ~0x180000u) || marked != fringe)
      if (!CloseQuads()) return 0;
  }
  SPrimitive* before = OpenQuads();
  // Kept so that the new sprite's share of the depth total can be told apart after it has been
  // added.
  const int32_t countBefore = before ? before->md_NumVertices : 0;
  const float totalBefore = before ? before->mf_Depth : 0;
  if (!AddQuad(p)) return 0;
  if (!fringe) return 1;
  SPrimitive* b = OpenQuads();
  if (!b) return 1;  // render memory is full: nothing was added
  // Set only now, because AddQuad may have started a new primitive.
  b->md_Flags |= pass == 2 ? PRIMFLAG_FRINGETRANSLUCENT : PRIMFLAG_FRINGEOPAQUE;
  if (pass == 1 && b->md_NumVertices > countBefore) {
    const bool started = b != before || countBefore == 0;
    float far;
    if (started) {
      far = b->mf_Depth / b->md_NumVertices;
    } else {
      // The depth field is a total over the vertices. If 4 vertices with total 40 grow to 8 with
      // total 60, the new sprite's average is 20 / 4 = 5.
      const float average = (b->mf_Depth - totalBefore) / (b->md_NumVertices - countBefore);
      far = b == lastWidened ? std::max(average, farthest) : average;
    }
    // Stores the farthest depth times the vertex count, so that dividing gives the farthest sprite
    // and not the mean: with 10 so far and 5 new, 8 vertices store 80.
    b->mf_Depth = far * b->md_NumVertices;
    lastWidened = b;
    farthest = far;
  }
  return 1;
}

// Draws a whole picture tile by tile at whole screen pixels, using the tiles Prepare cut.
int SSpriteGameData::DrawPartial() {
  if (!mFrame || !mFrame->IsWholePicture() || !mFrame->mTexture) return 1;
  const SSpriteEngineData& f = *mFrame;
  const float W = static_cast<float>(gei_Display.md_ScreenWidth), H = static_cast<float>(gei_Display.md_ScreenHeight);
  if (W <= 0 || H <= 0) return 1;
  const float a = gei_Display.md_Aspect, s = mSize;
  const float sw = mShownWidth, sh = mShownHeight;
  float x = mX, y = mY;
  // Height in units where the screen spans 2: size 1 with 200 of 400 rows shown gives 1, half the
  // screen. The alignment flags shift by this and by the matching width.
  const float g = f.mHeight ? s / f.mHeight * sh * 2 : 0;
  if (mFlags & SPRITE_CENTRE_Y) y -= g / 2;
  if (mFlags & SPRITE_BOTTOM) y -= g;
  const float top = y + (2 * s / H) * sh;
  const float u = f.mWidth ? sw * (s / f.mWidth) * a * 2 : 0;
  if (mFlags & SPRITE_CENTRE_X) x -= u / 2;
  if (mFlags & SPRITE_RIGHT) x -= u;
  constexpr int32_t T = 16;
  const int32_t usedW = f.mCanvasWidth, usedH = f.mCanvasHeight;
  const int32_t columns = (usedW + T - 1) / T, rows = (usedH + T - 1) / T;
  // The grid is counted with tiles of 16, while GeneratePartialTexture takes its size from the
  // cache. If larger tiles left fewer entries, nothing is drawn, as indexing would run past the
  // array.
  if (columns * rows > f.TileCount()) return 1;
  // Turns -1 to 1 coordinates into pixels with rows counted from the top: top 0.5 on 480 rows
  // starts at row 120. Starting on a whole pixel lets neighbouring tiles share their edges
  // exactly.
  int32_t r = static_cast<int32_t>((1 - top) * H / 2);
  const int32_t c0 = static_cast<int32_t>((x + 1) * W / 2);
  for (int32_t row = 0; row < rows; ++row, r += T) {
    int32_t c = c0;
    const int32_t th = std::min(T, usedH - row * T);
    for (int32_t column = 0; column < columns; ++column, c += T) {
      const int32_t tw = std::min(T, usedW - column * T);
      CTextureEntry& tile = f.mTexture[row * columns + column];
      SSpriteDrawParameters p = {};
      const float px[2] = {2.0f * c / W - 1, 2.0f * (c + tw) / W - 1};
      const float py[2] = {2.0f * r / H - 1, 2.0f * (r + th) / H - 1};
      p.corners[0] = {px[0], py[0], mZ, 1};
      p.corners[1] = {px[1], py[0], mZ, 1};
      p.corners[2] = {px[1], py[1], mZ, 1};
      p.corners[3] = {px[0], py[1], mZ, 1};
      p.blending = 0x7060556;
      p.flags = 0x400 | ((tile.md_Flags & TEFLAG_BLEND_MASK) ? 0x4 : 0);
      p.colour = mColour;
      p.projection = 2;
      p.texture = &tile;
      p.page = PageOf(&tile);
      SetRectangle(&p, &tile);
      // A failed tile ends this picture but still reports 1, so RenderPartialSprites goes on with
      // the next.
      if (!DrawQuad(p)) return 1;
    }
  }
  return 1;
}

// Builds the shadow quad of the current light in clip space and returns that light's strength. It
// stands a quad at the sprite's base, projects it with the shadow matrix and lays each corner on
// the terrain.
int32_t SSpriteGameData::CreateShadow(SVertex* corners, const float* shadowMatrix, float sx, float sy) {
  const float a = gei_Display.md_Aspect;
  if (sx == 0) sx = 20 * mSize * a;
  float left, right, y0, y1;
  const uint32_t saved = mFlags;
  // Only the extents are wanted here, worked out at the origin: the pointer pick belongs to the
  // sprite's own quad, where it stands, not to its shadow's set-up at the world's origin.
  mFlags &= ~(SPRITE_GROUND | SPRITE_ROTATED | SPRITE_VIEW_TURNED | SPRITE_SHADOWED);
  SetupVertices(corners, {0, 0, 0, 1}, sx, sy, &left, &right, &y0, &y1);
  mFlags = saved;
  // The current light's side vector (up x its direction); the quad stands upright at the sprite's base.
  const float* side = gShadow.mSide[std::clamp(gShadow.mIndex, 0, CShadow::kLights - 1)];
  const float sideX = side[0], sideZ = side[2];
  const float upY = gUpVector[1];
  const float height = (y1 - y0) * upY;
  // Only the quad's height is used, not its offset, so the shadow starts at the sprite's foot.
  // Flag 0x20 turns it upside down.
  float bottom = 0, topY = height;
  if (mFlags & 0x20) std::swap(bottom, topY);
  const float xs[4] = {left, right, right, left};
  const float ys[4] = {bottom, bottom, topY, topY};
  for (int k = 0; k < 4; ++k) corners[k] = {mX + sideX * xs[k], ys[k], mZ + sideZ * xs[k], 1};
  if (mFlags & SPRITE_ROTATED) RotateVertex_Z(corners, -mAngle);
  const float* heights = kvl::BkwShadowHeights(mX, mY, mZ);
  for (int k = 0; k < 4; ++k) {
    // The matrix works relative to the sprite's x and z, which are added back afterwards. The
    // projected height is dropped: each corner gets the terrain's height at its own place, so the
    // shadow follows slopes.
    float in[3] = {corners[k].x - mX, corners[k].y, corners[k].z - mZ}, out[4];
    static_cast<const CMatrix*>(reinterpret_cast<const sMatrix*>(shadowMatrix))->TransformVertex(out, in, 0);
    const float wx = out[0] + mX, wz = out[2] + mZ;
    float wy = SpriteTerrainHeight(heights, wx, wz) + gei_Display.md_GroundLift;
    if (mFlags & SPRITE_SHADOW_RAISED) wy += mShadowHeight;
    ToClip(out, wx, wy, wz);
    corners[k] = {out[0], out[1], out[2], out[3]};
  }
  return static_cast<int32_t>(gShadow.mStrength[std::clamp(gShadow.mIndex, 0, CShadow::kLights - 1)]);
}

namespace {

// One shadow quad a light, drawn at once or added.
int ShadowQuads(SSpriteGameData* s, CTextureEntry* given, bool add) {
  // Both flags are needed: the sprite must cast a shadow and have been handed in by the last
  // Prepare.
  if ((s->mFlags & (SPRITE_SHADOWED | SPRITE_HANDED_IN)) != (SPRITE_SHADOWED | SPRITE_HANDED_IN)) return 1;
  // Shadow sets, with a picture for each light, serve only shadows drawn at once.
  const bool sets = !add && (gei_Display.md_Flags & DISPLAY_SHADOW_SETS);
  CTextureEntry* tex = add && given ? given : FrameTexture(s);
  SSpriteDrawParameters p = {};
  if (!(gei_Display.md_Flags & DISPLAY_SHADOW_SETS)) {
    if (s->mFlags & 0x20000)
      p.blending = (tex ? tex->GetBlendingMode() : 0x1256) | 0x20800;
    else
      p.blending = tex ? tex->GetBlendingMode() | 0x800 : 0x1a56;
    if (tex) {
      p.texture = tex;
      p.page = PageOf(tex);
      SetRectangle(&p, tex);
    }
  } else {
    p.blending = (s->mFlags & 0x20000) ? 0x20800 : 0x800;
  }
  // Stepping through the matrices goes along with gShadow.mIndex, which CreateShadow also reads
  // for the side vector and strength, so the quad must be built before the next step.
  for (const float* matrix = gShadow.GetFirstShadowMatrix(); matrix; matrix = gShadow.GetNextShadowMatrix()) {
    const int32_t light = gShadow.mIndex;
    if (sets && s->mShadowSet) {
      const int32_t number = s->mShadowBase + s->mShadowOffsets[light];
      // A number past the end of the set falls back to its first frame: base 8 plus offset 3 is
      // 11, which in a set of 10 gives frame 0.
      const int32_t frame = number < s->mShadowSet->mFrameCount ? number : 0;
      CTextureEntry* t = s->mShadowSet->mFrameCount ? s->mShadowSet->mFrames[frame].mTexture : nullptr;
      p.texture = t;
      p.page = PageOf(t);
      p.blending = t ? t->GetBlendingMode() : 0x1256;
      if (t) SetRectangle(&p, t);
    }
    const int32_t strength = s->CreateShadow(p.corners, matrix, 0, 0);
    // Works on a copy so that p keeps its texture and blending for the next light.
    SSpriteDrawParameters q = p;
    q.blending &= ~0x200u;
    q.colour = static_cast<uint32_t>(strength);  // black with the light's strength as alpha
    if (!(add ? AddQuad(q) : DrawQuad(q))) return 0;
  }
  return 1;
}

}  // namespace

int SSpriteGameData::DrawRegularShadow() { return ShadowQuads(this, nullptr, false); }
int SSpriteGameData::AddRegularShadow(CTextureEntry* entry) { return ShadowQuads(this, entry, true); }

// Lists.

CSpriteList::~CSpriteList() { Close(); }

// A capacity of 0 or less returns null and leaves the list as it was; otherwise the old storage
// goes first. Neither the slots nor mCount are set here.
SSpriteGameData** CSpriteList::Init(int32_t capacity) {
  if (capacity <= 0) return nullptr;
  Close();
  mSprites = static_cast<SSpriteGameData**>(gMalloc(static_cast<uint32_t>(capacity * sizeof(SSpriteGameData*))));
  if (mSprites) mCapacity = capacity;
  return mSprites;
}

int CSpriteList::Close() {
  if (mSprites) EngineFree(mSprites);
  mSprites = nullptr;
  mCapacity = 0;
  return 1;
}

// Hands the list to the manager once a frame, however often it is called. The stamp is taken only
// after the manager accepts, so a refused list can try again in the same frame.
int32_t CSpriteList::Prepare() {
  const uint32_t stamp[2] = {gei_Display.md_FrameCounter, gei_Display.md_PerFrameCounter};
  if (stamp[0] == mStamp[0] && stamp[1] == mStamp[1]) return 1;
  if (!gei_SpriteManager || !gei_SpriteManager->AddList(this)) return 0;
  mStamp[0] = stamp[0];
  mStamp[1] = stamp[1];
  return 1;
}

// The manager.

int CSpriteManager::LoadBlobShadow(const char* path) {
  // The old shadow is released before anything can fail, so a failed load leaves none.
  if (mBlobShadow) {
    mBlobShadow->Close();
    delete[] mBlobShadow;
    mBlobShadow = nullptr;
  }
  if (!path || !gei_TLoadManager) return 0;
  mBlobShadow = gei_TLoadManager->LoadFile(path);
  if (!mBlobShadow) return 0;
  // In effect this sets bits 0x40000 and 0x40, clears 0x80 and keeps the rest.
  mBlobShadow->md_Flags = (mBlobShadow->md_Flags & ~0x400c0u) | 0x40040u;
  return 1;
}

int CSpriteManager::Close() {
  if (mBlobShadow) {
    mBlobShadow->Close();
    delete[] mBlobShadow;
    mBlobShadow = nullptr;
  }
  return 1;
}

// Starts a new collection by resetting the counts alone, and asks again for the blob shadow's
// texture, which no sprite requests for itself.
void CSpriteManager::Reset() {
  mSpriteCount = mPartialCount = mListCount = 0;
  WantTexture(mBlobShadow, 0);
}

// Keeps only the pointer, so the sprite must outlive the rendering. A full array refuses it with
// 0.
int CSpriteManager::AddSprite(SSpriteGameData* sprite) {
  if (mSpriteCount >= kSprites) return 0;
  mSprites[mSpriteCount++] = sprite;
  return 1;
}
int CSpriteManager::AddPartialSprite(SSpriteGameData* sprite) {
  if (mPartialCount >= kPartials) return 0;
  mPartials[mPartialCount++] = sprite;
  return 1;
}
int CSpriteManager::AddList(CSpriteList* list) {
  if (mListCount >= kLists) return 0;
  mLists[mListCount++] = list;
  return 1;
}

int CSpriteManager::Prepare() {
  for (int32_t l = mListCount - 1; l >= 0; --l) {
    CSpriteList* list = mLists[l];
    // mCount is set from outside, so it is held to the storage actually allocated; empty slots are
    // skipped below.
    const int32_t count = std::min(list->mCount, list->mCapacity);
    for (int32_t i = count - 1; i >= 0; --i)
      if (list->mSprites[i]) list->mSprites[i]->Prepare();
  }
  // Comes after the loop because it needs the finished sprite array.
  if (gModPs2Characters) gPs2Runtime.prepare(mSprites, mSpriteCount);
  return 1;
}

// Draws the sprites in one of two ways: at once, each followed by its shadow, or grouped by page
// and blending with the shadows afterwards. With the fringe enabled the grouped way runs twice.
int CSpriteManager::RenderSprites() {
  using namespace kvl::spritefringe;
  gHotSprite = nullptr;
  const uint32_t display = gei_Display.md_Flags;
  if (display & DISPLAY_SPRITES_IMMEDIATE) {
    for (int32_t i = mSpriteCount - 1; i >= 0; --i) {
      SSpriteGameData* s = mSprites[i];
      if (Modelled(s)) {
        if (!gPs2Runtime.pickOnly(s)) return 0;
        continue;
      }
      if (!s->DrawRegular()) return 0;
      if (!(display & DISPLAY_NO_SHADOWS) && !s->DrawRegularShadow()) return 0;
    }
    if (gModPs2Characters) return gPs2Runtime.draw(mSprites, mSpriteCount);
    return 1;
  }
  BuildGroups(mSprites, mSpriteCount);
  const int32_t saved = pass;
  auto groupsPass = [&]() {
    for (int32_t g = 0; g < gGroupCount; ++g) {
      for (SSpriteGameData* s = gGroups[g].head; s; s = s->mGroupNext)
        if (!AddOrClaim(s)) return 0;
      // Closing after each group keeps its page and blending apart from the next.
      if (!CloseQuads()) return 0;
    }
    return 1;
  };
  int ok;
  if (!enabled) {
    pass = 0;
    ok = groupsPass();
  } else {
    pass = 1;
    // Forgets the last frame's primitive, so that a new one at the same address does not inherit
    // its farthest depth.
    lastWidened = nullptr;
    ok = groupsPass();
    if (ok) {
      pass = 2;
      // The translucent fringes must run from far to near across group borders, so a sorted copy
      // is used. The group chains stay as they are for the shadows.
      std::vector<SSpriteGameData*> sorted(mSprites, mSprites + mSpriteCount);
      std::stable_sort(sorted.begin(), sorted.end(), FartherFirst);
      for (SSpriteGameData* s : sorted)
        if (!(ok = AddOrClaim(s))) break;
      if (ok) ok = CloseQuads();
    }
  }
  // Restored before the result is looked at, so a failed pass does not leave the shared setting
  // changed.
  pass = saved;
  if (!ok) return 0;
  if (gModPs2Characters && !gPs2Runtime.draw(mSprites, mSpriteCount)) return 0;
  if (display & DISPLAY_NO_SHADOWS) return 1;
  if ((display & DISPLAY_BLOB_SHADOWS) && mBlobShadow) {
    // All blob shadows share one texture, so a single close after the last group is enough.
    for (int32_t g = 0; g < gGroupCount; ++g)
      for (SSpriteGameData* s = gGroups[g].head; s; s = s->mGroupNext)
        if (!s->AddRegularShadow(mBlobShadow)) return 0;
    return CloseQuads();
  }
  for (int32_t g = 0; g < gGroupCount; ++g) {
    for (SSpriteGameData* s = gGroups[g].head; s; s = s->mGroupNext)
      if (!s->AddRegularShadow()) return 0;
    // Neighbouring groups on the same page stay in one run, and the last group is always closed.
    // Groups stand in the order they were created, so equal pages further apart are closed
    // separately.
    if (g + 1 == gGroupCount || gGroups[g + 1].page != gGroups[g].page)
      if (!CloseQuads()) return 0;
  }
  return 1;
}

int CSpriteManager::RenderPartialSprites() {
  for (int32_t i = mPartialCount - 1; i >= 0; --i)
    if (!mPartials[i]->DrawPartial()) return 0;
  return 1;
}

int CSpriteManager::Render() {
  // Partial pictures come after the sprites and their shadows; if those fail, the pictures are not
  // drawn.
  if (!RenderSprites()) return 0;
  return RenderPartialSprites();
}
