// Textures one mesh instance owns: ride bases (the terrain cells under a ride drawn with the ride's
// base over the ground) and ride-sign copies the game draws into. Both replace texture-object slots
// of the model's records and remember what they replaced, so deleting them puts the model back.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/log.h"
#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_entry.h"
#include "engine/scene/mesh.h"
#include "engine/terrain/hfield.h"
#include "engine/terrain/proc_texture.h"
#include "host/arena.h"
#include "host/msl.h"

namespace {

// Indexed by the texel format setting; the entries are the values Overlay puts in a tile overlay's
// bpp field.
constexpr uint32_t kOverlayFormat[6] = {2, 2, 2, 4, 2, 4};

// A setting outside 0 to 5 falls back to 2 instead of reading past the table: format 3 gives 4,
// format 7 gives 2.
uint32_t OverlayFormat() {
  const int32_t f = gei_TextureSettings.mTexelFormat;
  return f >= 0 && f < 6 ? kOverlayFormat[f] : 2;
}

// Null when there is no object or it has no entry list; the first entry itself may also be null,
// so callers test the result.
CTextureEntry* FirstImage(const CsTexture* object) {
  return object && object->mpps_TEntry ? object->mpps_TEntry[0] : nullptr;
}

// The handler takes the picture's corrected pixels itself, just before it paints the tile, as it does
// for the terrain's own overlay cells: it is handed the picture, not its pixels.
sTileOverlay Overlay(CTextureEntry* source, uint32_t cellFlags) {
  // Starts zeroed, so a null source leaves a 0 by 0 overlay that still carries the cell flags and
  // format.
  sTileOverlay o = {};
  o.texture = source;
  o.width = source ? static_cast<uint32_t>(source->GetSrcWidth()) : 0;
  o.height = source ? static_cast<uint32_t>(source->GetSrcHeight()) : 0;
  o.bpp = OverlayFormat();
  o.flags = cellFlags;
  return o;
}

// The base address itself does not count as inside, which fits the slots' use of offset 0 for "no
// object".
bool InArena(const void* p) {
  const char* c = static_cast<const char*>(p);
  return c && c > kvl::gArenaBase && c < kvl::gArenaBase + 0xF0000000u;
}

// The game draws into a sign copy through an arena offset, so its pixels move into the arena.
bool MoveToArena(CTextureEntry* image) {
  // Pixels already in the arena count as success; a missing image or one without pixels is a
  // failure.
  if (!image || !image->mData || InArena(image->mData)) return image && image->mData;
  const size_t bytes = size_t(image->GetSrcWidth()) * size_t(image->GetSrcHeight()) * size_t(TextureBytesPerPixel());
  void* block = kvl::ArenaAllocZeroed(bytes ? bytes : 1);
  // On failure the image keeps its old pixels, as nothing has been freed yet.
  if (!block) return false;
  std::memcpy(block, image->mData, bytes);
  std::free(image->mData);
  // From here the pixels must go back through ArenaFree, not free; ReleaseArenaPixels sees to
  // that.
  image->mData = block;
  return true;
}

// Gives a sign copy's arena pixels back before the entry frees what it holds.
void ReleaseArenaPixels(CTextureEntry* image) {
  // Clearing mData afterwards keeps the entry from freeing an arena block as ordinary heap memory.
  if (!image || !InArena(image->mData)) return;
  kvl::ArenaFree(image->mData);
  image->mData = nullptr;
}

// Both bits must be set: flags 0x2C0 pass, 0x200 alone does not.
bool RideBaseCell(const sHFieldQuad& cell) { return (cell.flags & 0x280) == 0x280; }

}  // namespace

// Undoes the first count replacements and leaves both array pointers null, ready for another
// generate. It runs backwards because two cells may name the same texture: the second pair's old
// object is then the first one's replacement, and only undoing the second before the first ends at
// the model's own object. All records are put back before any object is destroyed, so none is left
// naming a dead one.
void CMesh::RestoreSlots(STexturePair*& pairs, CsTexture*& objects, int32_t count) {
  for (int32_t k = count - 1; pairs && k >= 0; --k)
    if (pairs[k].record) pairs[k].record->p_Texture = pairs[k].old ? kvl::ArenaOffset(pairs[k].old) : 0;
  for (int32_t k = count - 1; objects && k >= 0; --k) {
    CsTexture& object = objects[k];
    if (!object.mpps_TEntry) continue;
    // A ride base object was loaded from a bare image and has no mpTexture, so its image is
    // deleted here, after Close. The pointer is read first, while the entry list is still there.
    CTextureEntry* image = object.mpTexture ? nullptr : object.mpps_TEntry[0];
    // Arena pixels are given back only by the holder of the last reference, and before Close lets
    // go of the entry.
    if (object.mpTexture && object.mRefCount == 1) ReleaseArenaPixels(object.mpps_TEntry[0]);
    object.Close();
    delete image;
  }
  if (objects) delete[] objects;
  objects = nullptr;
  delete[] pairs;
  pairs = nullptr;
}

// Replaces the texture of each ride base cell in the inclusive rectangle, first counting the cells
// to size the arrays, then filling them. Both passes must apply the same cell test, or k and count
// would disagree. With no field or no matching cell it still succeeds, with a count of 0.
int CMesh::GenerateRideBase(int32_t x0, int32_t z0, int32_t x1, int32_t z1, int) {
  if (!((mps_OldRideBases == nullptr) && (mps_NewRideBases == nullptr) &&
        (md_Flags & CMESHFLAGS__INTERNAL__INITIALIZED)))
    msl_assertion_failed(
        "(mps_OldRideBases==NULL) && (mps_NewRideBases==NULL) && (md_Flags&CMESHFLAGS__INTERNAL__INITIALIZED)",
        "xn_mesh_exttexture", 40);
  CHField* field = gei_HField;
  const uint32_t textureCount = mps_data->us_NumTextures;
  sTexture* textures = V3E2At<sTexture>(mps_data->p_Textures);
  int32_t count = 0;
  if (field && field->Ready()) {
    // The rectangle is clipped to the field; a cell naming a texture the model lacks is skipped.
    x0 = std::max(x0, 0), z0 = std::max(z0, 0);
    // A row of 129 vertices has 128 cells, so the last cell index is 127, the vertex count minus
    // 2. The second pass walks the same clipped bounds.
    x1 = std::min(x1, field->mVerticesPerRow - 2), z1 = std::min(z1, field->mVertexRows - 2);
    for (int32_t z = z0; z <= z1; ++z)
      for (int32_t x = x0; x <= x1; ++x) {
        const sHFieldQuad& cell = field->Cell(x, z);
        if (RideBaseCell(cell) && cell.texture < textureCount) ++count;
      }
  }
  md_RideBaseCount = count;
  // At least one element is allocated, so the pointers are non-null even for a count of 0. The
  // pairs start zeroed, and RestoreSlots skips a pair with a null record.
  mps_OldRideBases = new (std::nothrow) STexturePair[count > 0 ? count : 1]();
  mps_NewRideBases = new CsTexture[count > 0 ? count : 1];
  if (!mps_OldRideBases || !mps_NewRideBases) {
    delete[] mps_OldRideBases;
    if (mps_NewRideBases) delete[] mps_NewRideBases;
    mps_OldRideBases = nullptr, mps_NewRideBases = nullptr;
    md_RideBaseCount = 0;
    gei_ErrorHandler.Push(2, kErrOutOfMemory);
    return 0;
  }
  for (int32_t k = 0; k < count; ++k) mps_NewRideBases[k].Reset();
  bool ok = true;
  int32_t k = 0;
  for (int32_t z = z0; k < count && z <= z1; ++z)
    for (int32_t x = x0; k < count && x <= x1; ++x) {
      const sHFieldQuad& cell = field->Cell(x, z);
      if (!RideBaseCell(cell) || cell.texture >= textureCount) continue;
      sTexture& record = textures[cell.texture];
      CsTexture* old = V3E2At<CsTexture>(record.p_Texture);
      CTextureEntry* current = FirstImage(old);
      CTextureEntry* image = new (std::nothrow) CTextureEntry;
      if (!image) {
        gei_ErrorHandler.Push(2, kErrOutOfMemory);
        // Only the k slots already replaced are undone; this cell's record has not been touched.
        RestoreSlots(mps_OldRideBases, mps_NewRideBases, k);
        md_RideBaseCount = 0;
        return 0;
      }
      sTileOverlay overlay = Overlay(current, cell.flags);
      // A failed tile does not end the loop; the slot is filled as usual and everything is undone
      // together after it.
      if (!(field->mProcHandler && field->mProcHandler->CreateProcTexture(image, x, z, &overlay))) ok = false;
      if (current && gei_TCache) gei_TCache->Remove(current);
      mps_NewRideBases[k].Load(image);
      mps_OldRideBases[k] = {old, &record};
      // The record now refers into the mps_NewRideBases array, so that array must not move or be
      // freed before RestoreSlots has run.
      record.p_Texture = kvl::ArenaOffset(&mps_NewRideBases[k]);
      ++k;
    }
  if (!ok) {
    RestoreSlots(mps_OldRideBases, mps_NewRideBases, k);
    md_RideBaseCount = 0;
    return 0;
  }
  // Set only on full success; DeleteRideBase restores nothing without it.
  md_Flags |= CMESHFLAGS__RIDEBASES;
  return 1;
}

// Paints a single cell into an image the caller supplies, without replacing any slot or touching
// the instance's arrays. Returns 0 without a field, a handler or a target.
int CMesh::GenerateRideBase(CTextureEntry* target, CTextureEntry* source, int32_t x, int32_t z, uint32_t cellFlags) {
  sTileOverlay overlay = Overlay(source, cellFlags);
  CHField* field = gei_HField;
  if (!field || !field->mProcHandler || !target) return 0;
  return field->mProcHandler->CreateProcTexture(target, x, z, &overlay);
}

// Returns 1 even when there is nothing to delete, so it may be called at any time.
int CMesh::DeleteRideBase() {
  if (md_Flags & CMESHFLAGS__RIDEBASES) {
    RestoreSlots(mps_OldRideBases, mps_NewRideBases, md_RideBaseCount);
    md_Flags &= ~CMESHFLAGS__RIDEBASES;
  }
  md_RideBaseCount = 0;
  return 1;
}

// The indices array is both input and output: on success each texture index has been overwritten
// with the arena offset of its copy's pixels, or 0 if there are none. Callers that need the
// indices later must keep their own copy.
int CMesh::GenerateRideSign(uint32_t* indices, int32_t count) {
  if (!((mps_NewRideSign == nullptr) && (mps_OldRideSign == nullptr)))
    msl_assertion_failed("(mps_NewRideSign==NULL) && (mps_OldRideSign==NULL)", "xn_mesh_exttexture", 150);
  if (!mps_data || !indices || count < 0) return 0;
  sTexture* textures = V3E2At<sTexture>(mps_data->p_Textures);
  // Indices come from ride data: a bad one refuses the sign and leaves the instance unchanged.
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t t = indices[i];
    // The index is checked against the model's texture count before the record is read.
    const CsTexture* object = t < mps_data->us_NumTextures ? V3E2At<CsTexture>(textures[t].p_Texture) : nullptr;
    if (!object || !object->mpTexture || !(object->mpTexture->us_TextureFlags & TF_IsGeneratedTexture)) {
      kvl::LogRawF("engine: ride sign texture %u of \"%.20s\" refused (not a generated texture of the model)\n", t,
                   mps_data->ac_Name);
      return 0;
    }
  }
  mps_OldRideSign = new (std::nothrow) STexturePair[count > 0 ? count : 1]();
  mps_NewRideSign = new CsTexture[count > 0 ? count : 1];
  if (!mps_OldRideSign || !mps_NewRideSign) {
    delete[] mps_OldRideSign;
    if (mps_NewRideSign) delete[] mps_NewRideSign;
    mps_OldRideSign = nullptr, mps_NewRideSign = nullptr;
    return 0;
  }
  md_RideSignCount = count;
  for (int32_t i = 0; i < count; ++i) mps_NewRideSign[i].Reset();
  for (int32_t i = 0; i < count; ++i) {
    sTexture& record = textures[indices[i]];
    CsTexture* old = V3E2At<CsTexture>(record.p_Texture);
    // ReLoad builds the copy from the object in the slot; if it fails, the slots replaced before
    // this one are put back.
    if (!mps_NewRideSign[i].ReLoad(old)) {
      RestoreSlots(mps_OldRideSign, mps_NewRideSign, i);
      md_RideSignCount = 0;
      return 0;
    }
    mps_OldRideSign[i] = {old, &record};
    record.p_Texture = kvl::ArenaOffset(&mps_NewRideSign[i]);
    CTextureEntry* image = FirstImage(&mps_NewRideSign[i]);
    // The offset is taken after the move, since MoveToArena changes mData.
    indices[i] = MoveToArena(image) ? kvl::ArenaOffset(image->mData) : 0;
  }
  md_Flags |= CMESHFLAGS__RIDESIGN;
  return 1;
}

// The flag guards the restore, so a second call does nothing and still returns 1.
int CMesh::DeleteRideSign() {
  if (md_Flags & CMESHFLAGS__RIDESIGN) {
    RestoreSlots(mps_OldRideSign, mps_NewRideSign, md_RideSignCount);
    md_Flags &= ~CMESHFLAGS__RIDESIGN;
    md_RideSignCount = 0;
  }
  return 1;
}

// Reads whatever object the slot holds now: between GenerateRideSign and DeleteRideSign a sign
// texture gives the copy's pixels, not the model's. Null when the slot has no image.
void* CMesh::GetTexturePointer(int32_t texture) {
  if (!(mps_data && (texture >= 0 && static_cast<uint32_t>(texture) < mps_data->us_NumTextures)))
    msl_assertion_failed("mps_data && (texture<mps_data->us_NumTextures)", "xn_mesh_exttexture", 230);
  const sTexture* record = V3E2At<sTexture>(mps_data->p_Textures) + texture;
  CTextureEntry* image = FirstImage(V3E2At<CsTexture>(record->p_Texture));
  return image ? image->GetData() : nullptr;
}
