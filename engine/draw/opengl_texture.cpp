/*
 * Builds RGBA textures by way of one staging buffer that all of them share. Initialise allocates
 * the buffer, Create defines the GL texture, Download converts 16-bit images into the buffer and
 * UnlockSurface uploads it. Because the buffer is shared, one texture's downloads must be uploaded
 * before another's begin, and whatever isn't overwritten stays from the last use. For drawing,
 * Select binds the texture and SetState sends just the parameters that differ from the cached
 * state.
 */
#include "engine/draw/opengl_texture.h"

#include <cstdlib>
#include <cstring>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/system.h"
#include "platform/gl_entry.h"

uint8_t* gOpenGLTextureData = nullptr;
void* gOpenGLTextureMemory = nullptr;

namespace kvl::glerrors {
int taken = 0;
}  // namespace kvl::glerrors

namespace {

constexpr size_t kBufferBytes = size_t{COpenGLTexture::kMaxSide} * COpenGLTexture::kMaxSide * 4;

// Red is the top four bits and alpha the lowest. Multiplying by 17 spreads 0 to 15 over 0 to 255
// exactly: 0xF80A becomes 255, 136, 0, 170.
inline void PutTexel(uint8_t* out, uint16_t texel) {
  out[0] = static_cast<uint8_t>((texel >> 12 & 0xF) * 17);
  out[1] = static_cast<uint8_t>((texel >> 8 & 0xF) * 17);
  out[2] = static_cast<uint8_t>((texel >> 4 & 0xF) * 17);
  out[3] = static_cast<uint8_t>((texel & 0xF) * 17);
}

}  // namespace

// Further calls do nothing while the buffer exists. If allocation fails both pointers stay null,
// and LockSurface, UnlockSurface and Download return 0.
void COpenGLTexture::Initialise() {
  if (gOpenGLTextureMemory) return;
  gOpenGLTextureMemory = std::aligned_alloc(16, kBufferBytes);
  if (!gOpenGLTextureMemory) return;
  std::memset(gOpenGLTextureMemory, 0, kBufferBytes);
  gOpenGLTextureData = static_cast<uint8_t*>(gOpenGLTextureMemory);
}

void COpenGLTexture::Cleanup() {
  std::free(gOpenGLTextureMemory);
  gOpenGLTextureMemory = nullptr;
  gOpenGLTextureData = nullptr;
}

COpenGLTexture::~COpenGLTexture() { Destroy(); }

int COpenGLTexture::Create(int32_t width, int32_t height, int32_t, int32_t mipmaps) {
  // A page larger than the shared buffer would be defined and uploaded from past its end.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return 0;
  if (!(gei_TextureSettings.mFlags & 2)) mipmaps = 0;
  mWidth = width;
  mHeight = height;
  mPitch = width * 4;
  md_Mipmaps = mipmaps;
  md_BytesPerPixel = 4;
  glGenTextures(1, &md_Name);
  if (glGetError() != GL_NO_ERROR) return 0;
  glBindTexture(GL_TEXTURE_2D, md_Name);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &md_Name);
    md_Name = 0;
    return 0;
  }
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // A mipmap filter is chosen just when mipmaps are wanted: with level 0 alone it would leave the
  // texture incomplete, and GL would draw as if untextured.
  md_MinFilter = mipmaps <= 0                        ? GL_LINEAR
                 : (gei_TextureSettings.mFlags & 8) ? GL_LINEAR_MIPMAP_LINEAR
                                                    : GL_LINEAR_MIPMAP_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(md_MinFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Must match the linear filter and repeat wrap set above, since SetState skips whatever the
  // cached state says is already in force.
  md_State = 0x400000;
  // Defines the storage that glTexSubImage2D later fills. The first contents are whatever the
  // buffer holds, or undefined if it is null.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, gOpenGLTextureData);
  return 1;
}

// Clearing the name makes a second call harmless, so the destructor may follow an explicit
// Destroy.
int COpenGLTexture::Destroy() {
  if (md_Name) {
    glDeleteTextures(1, &md_Name);
    md_Name = 0;
  }
  return glGetError() == GL_NO_ERROR;
}

// Takes no lock; it reports whether the shared buffer is there to write to.
int COpenGLTexture::LockSurface() { return gOpenGLTextureData ? 1 : 0; }

int COpenGLTexture::UnlockSurface() {
  if (!gOpenGLTextureData || !md_Name) return 0;
  // The texture stays bound afterwards, replacing whichever one was bound before.
  glBindTexture(GL_TEXTURE_2D, md_Name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (md_Mipmaps)
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, gOpenGLTextureData);
  else
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, gOpenGLTextureData);
  return glGetError() == GL_NO_ERROR;
}

int COpenGLTexture::Download(CTextureEntry* image, int32_t x, int32_t y) {
  const int32_t sw = image->mSrcWidth, sh = image->mSrcHeight, tw = image->mDestWidth, th = image->mDestHeight;
  // A place reaching past the shared buffer would be written past its end.
  if (!gOpenGLTextureData || x < 0 || y < 0 || tw < 1 || th < 1 ||
      (int64_t{y} + th - 1) * mPitch + (int64_t{x} + tw) * 4 > static_cast<int64_t>(kBufferBytes))
    return 0;
  const auto* texels = static_cast<const uint16_t*>(image->GetData());
  // An image without texels counts as done and leaves the buffer untouched.
  if (!texels || sw < 1 || sh < 1) return 1;
  bool flip = (image->md_Flags & TEFLAG_FLIP) != 0;
  // A stored flip and a requested flip cancel out.
  if ((image->md_Flags & TEFLAG_COMPRESSED) && static_cast<CCompBase*>(image->mData)->IsNaturallyFlipped()) flip = !flip;
  ptrdiff_t pitch = image->mRowLength > 0 ? image->mRowLength : sw;
  const uint16_t* source = texels;
  // Starts at the last row and walks upwards: with 4 rows and a pitch of 8 texels, reading begins
  // at texel 24 and steps by -8.
  if (flip) {
    source += pitch * (sh - 1);
    pitch = -pitch;
  }
  uint8_t* destination = gOpenGLTextureData + static_cast<ptrdiff_t>(y) * mPitch + x * 4;
  int32_t columns = tw, rows = th;
  // An image smaller than its place is centred, not stretched, on a clear transparent ground. A
  // 40-texel row in a place 64 wide starts 12 texels in; the other axis may still need shrinking
  // below.
  if (tw > sw || th > sh) {
    for (int32_t r = 0; r < th; ++r) std::memset(destination + static_cast<ptrdiff_t>(r) * mPitch, 0, tw * 4);
    image->md_Flags |= TEFLAG_CENTRE;
    if (tw > sw) {
      destination += (tw - sw) / 2 * 4;
      columns = sw;
    }
    if (th > sh) {
      destination += static_cast<ptrdiff_t>((th - sh) / 2) * mPitch;
      rows = sh;
    }
  }
  if (columns == sw && rows == sh) {
    for (int32_t r = 0; r < rows; ++r, source += pitch, destination += mPitch)
      for (int32_t c = 0; c < columns; ++c) PutTexel(destination + c * 4, source[c]);
    return 1;
  }
  // Point sampling: a running fraction steps the source by whole texels.
  const float stepX = static_cast<float>(sw) / static_cast<float>(columns);
  const float stepY = static_cast<float>(sh) / static_cast<float>(rows);
  float fractionY = 0;
  for (int32_t r = 0; r < rows; ++r, destination += mPitch) {
    const uint16_t* s = source;
    float fractionX = 0;
    for (int32_t c = 0; c < columns; ++c) {
      PutTexel(destination + c * 4, *s);
      // The step is at least 1, since larger places were cut to the source size above. Shrinking 6
      // texels to 4 steps by 1.5 and picks texels 0, 1, 3 and 4.
      fractionX += stepX;
      const int32_t whole = static_cast<int32_t>(fractionX);
      s += whole;
      fractionX -= static_cast<float>(whole);
    }
    fractionY += stepY;
    const int32_t whole = static_cast<int32_t>(fractionY);
    source += pitch * whole;
    fractionY -= static_cast<float>(whole);
  }
  return 1;
}

// Uploads the buffer 16 times over this texture's contents and returns texels per clock count,
// scaled by 16. Unsigned subtraction keeps the elapsed count right across one wrap of the 32-bit
// clock.
float COpenGLTexture::TestUploadSpeed() {
  const uint32_t start = static_cast<uint32_t>(CProfiler::GetClockCycleCount10h());
  for (int i = 0; i < 16; ++i) {
    LockSurface();
    UnlockSurface();
  }
  const uint32_t elapsed = static_cast<uint32_t>(CProfiler::GetClockCycleCount10h()) - start;
  return static_cast<float>(mWidth * mHeight * 16) / (static_cast<float>(elapsed) * 16.0f);
}

// Acts on whichever texture is bound, so this one must be bound first, as Select does.
void COpenGLTexture::SetState(uint32_t state) {
  const uint32_t changed = state ^ md_State;
  if (!changed) return;
  if (changed & 0x20000)
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (state & 0x20000) ? GL_NEAREST : GL_LINEAR);
  // The minifying filter depends on both bits, with 0x20000 winning. Going from 0x400000 to
  // 0x440000 changes this filter alone, to GL_LINEAR.
  if (changed & 0x60000) {
    const GLint filter = (state & 0x20000)   ? GL_NEAREST
                         : (state & 0x40000) ? GL_LINEAR
                                             : static_cast<GLint>(md_MinFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  }
  if (changed & 0x400000) {
    const GLint wrap = (state & 0x400000) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  }
  md_State = state;
}

void COpenGLTexture::Select(uint32_t state) {
  // Errors left by other GL calls would make the bind below look failed and turn texturing off, so
  // they are taken first. The limit of 16 ends the loop even if glGetError keeps reporting errors;
  // the first eight taken are logged.
  if (kvl::glerrors::drain)
    for (int i = 0; i < 16; ++i) {
      const GLenum error = glGetError();
      if (error == GL_NO_ERROR) break;
      ++kvl::glerrors::taken;
      if (kvl::glerrors::taken <= 8 && kvl::glerrors::log) kvl::glerrors::log(error, kvl::glerrors::taken);
    }
  glBindTexture(GL_TEXTURE_2D, md_Name);
  if (glGetError() != GL_NO_ERROR) {
    // Draws untextured rather than with the wrong texture. A later successful Select doesn't turn
    // texturing back on, so the caller has to.
    glDisable(GL_TEXTURE_2D);
    return;
  }
  SetState(state);
}
