// GL texture objects on the Vulkan renderer: names, binding, parameters, uploads and mipmaps.
#include <algorithm>
#include <cstring>

#include "platform/vk_renderer.h"

namespace kvl::vkr {

namespace {

// Keeps GL texture names as entries in the renderer's texture table and backs them with RGBA8
// images that have a full mip chain. An upload checks its arguments, finds the bound texture,
// turns the caller's pixels into tightly packed RGBA and hands them to UploadPixels. Storage comes
// from level 0 of TexImage2D or from BuildMipmaps; the other uploads need it to exist already.
// filledLevels counts the levels, from 0 up, that hold pictures. Without a working device nothing
// is uploaded, but names, binding and parameters still work.
Renderer& R() { return gRenderer; }

bool Drawable() { return R().device && !R().failed; }

Texture* Bound() {
  const uint32_t name = R().state.boundTexture;
  return name ? &TextureObject(name) : nullptr;
}

// Each level halves the one before, rounded down and never below 1: a width of 20 is 5 at level 2
// and 1 from level 4 on. Check level against the image first, since a shift of 32 or more is
// undefined.
uint32_t LevelSize(uint32_t size, uint32_t level) { return std::max<uint32_t>(1, size >> level); }

}  // namespace

Texture& TextureObject(uint32_t name) { return R().textures[name]; }

// Drops the images at once instead of deferring as DeleteTextures does. boundTexture keeps its
// value, so a name still bound gets a new, empty entry at its next use.
void DestroyTextures() {
  for (auto& [name, texture] : R().textures) DestroyImage(texture.image);
  R().textures.clear();
}

// Counts one byte per component. The 0 for other formats doubles as the validity test of the
// upload calls.
int UnpackBytesPerPixel(GLenum format) {
  switch (format) {
    case GL_RGB:
    case GL_BGR: return 3;
    case GL_RGBA:
    case GL_BGRA: return 4;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_LUMINANCE:
    case GL_ALPHA:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE: return 1;
    default: return 0;
  }
}

// The result is zero-filled at full size before anything is read, so a null source still gives a
// complete picture. TexImage2D relies on that when the caller only wants storage.
std::vector<uint8_t> UnpackRGBA(const void* source, int width, int height, GLenum format) {
  std::vector<uint8_t> out(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 4, 0);
  const size_t bpp = static_cast<size_t>(UnpackBytesPerPixel(format));
  // An unknown format is never read: its pixel size is not known, so any read could run past the caller's buffer.
  if (!source || out.empty() || bpp == 0) return out;
  // unpack holds the row alignment, the row length in pixels, the rows to skip and the pixels to
  // skip, in that order. Values of 0 or less fall back to 1, the picture's width, 0 and 0.
  const ClientState& c = R().client;
  const size_t alignment = c.unpack[0] > 0 ? static_cast<size_t>(c.unpack[0]) : 1;
  const size_t rowPixels = c.unpack[1] > 0 ? static_cast<size_t>(c.unpack[1]) : static_cast<size_t>(width);
  // Rounds a source row up to the alignment: 5 RGB pixels are 15 bytes, which at alignment 4 makes
  // a stride of 16.
  const size_t stride = (bpp * rowPixels + alignment - 1) / alignment * alignment;
  const uint8_t* first = static_cast<const uint8_t*>(source) + stride * static_cast<size_t>(std::max(c.unpack[2], 0)) +
                         bpp * static_cast<size_t>(std::max(c.unpack[3], 0));
  // Missing colour components become 0 and a missing alpha 255; luminance fills red, green and blue.
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = first + stride * y;
    uint8_t* to = &out[static_cast<size_t>(y) * width * 4];
    for (int x = 0; x < width; ++x, row += bpp, to += 4) {
      switch (format) {
        case GL_RGB: to[0] = row[0], to[1] = row[1], to[2] = row[2], to[3] = 255; break;
        case GL_BGR: to[0] = row[2], to[1] = row[1], to[2] = row[0], to[3] = 255; break;
        case GL_BGRA: to[0] = row[2], to[1] = row[1], to[2] = row[0], to[3] = row[3]; break;
        case GL_RGBA: std::memcpy(to, row, 4); break;
        case GL_LUMINANCE: to[0] = to[1] = to[2] = row[0], to[3] = 255; break;
        case GL_LUMINANCE_ALPHA: to[0] = to[1] = to[2] = row[0], to[3] = row[1]; break;
        // The colour bytes keep the 0 from the initial fill; the single-colour cases below count
        // on it too.
        case GL_ALPHA: to[3] = row[0]; break;
        case GL_RED: to[0] = row[0], to[3] = 255; break;
        case GL_GREEN: to[1] = row[0], to[3] = 255; break;
        case GL_BLUE: to[2] = row[0], to[3] = 255; break;
      }
    }
  }
  return out;
}

// A texture that already has this size keeps its image and its filledLevels. Otherwise the old
// picture is given up before the new size is checked, so a false return leaves filledLevels at 0.
bool AllocateTexture(Texture& texture, int width, int height) {
  if (texture.image.image && texture.image.width == static_cast<uint32_t>(width) &&
      texture.image.height == static_cast<uint32_t>(height))
    return true;
  // Vulkan requires an image to outlive submitted commands that use it, hence the deferred call.
  DeferDestroyImage(texture.image);
  texture.filledLevels = 0;
  if (width <= 0 || height <= 0) return false;
  if (std::max(width, height) > static_cast<int>(R().properties.limits.maxImageDimension2D)) {
    RecordError(GL_INVALID_VALUE);
    return false;
  }
  // Counts levels by the longer side down to 1: 20x6 goes 20, 10, 5, 2, 1 and gets 5 levels.
  uint32_t levels = 1;
  for (int side = std::max(width, height); side > 1; side >>= 1) ++levels;
  return CreateImage(texture.image, static_cast<uint32_t>(width), static_cast<uint32_t>(height), levels,
                     VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                     VK_IMAGE_ASPECT_COLOR_BIT);
}

void GenTextures(GLsizei n, GLuint* names) {
  if (n < 0) return RecordError(GL_INVALID_VALUE);
  for (GLsizei i = 0; i < n; ++i) names[i] = R().nextTexture++;
}

// Name 0, unknown names and repeats are skipped without an error. The bound name is also unbound,
// or Bound() would bring the erased entry back.
void DeleteTextures(GLsizei n, const GLuint* names) {
  if (n < 0) return RecordError(GL_INVALID_VALUE);
  for (GLsizei i = 0; i < n; ++i) {
    auto it = names[i] ? R().textures.find(names[i]) : R().textures.end();
    if (it == R().textures.end()) continue;
    DeferDestroyImage(it->second.image);
    R().textures.erase(it);
    if (R().state.boundTexture == names[i]) R().state.boundTexture = 0;
  }
}

// Binding creates the table entry, for a nonzero name that GenTextures never gave out as well.
void BindTexture(GLenum target, GLuint name) {
  if (target != GL_TEXTURE_2D) return RecordError(GL_INVALID_ENUM);
  R().state.boundTexture = name;
  if (name) TextureObject(name);
}

void TexParameteri(GLenum target, GLenum pname, GLint value) {
  if (target != GL_TEXTURE_2D) return RecordError(GL_INVALID_ENUM);
  // The field is chosen before the texture is looked up, so a bad pname is reported even with
  // nothing bound.
  GLenum Texture::*field = nullptr;
  switch (pname) {
    case GL_TEXTURE_MAG_FILTER: field = &Texture::magFilter; break;
    case GL_TEXTURE_MIN_FILTER: field = &Texture::minFilter; break;
    case GL_TEXTURE_WRAP_S: field = &Texture::wrapS; break;
    case GL_TEXTURE_WRAP_T: field = &Texture::wrapT; break;
    default: return RecordError(GL_INVALID_ENUM);
  }
  if (Texture* t = Bound()) t->*field = static_cast<GLenum>(value);
}

void TexImage2D(GLenum target, GLint level, GLint, GLsizei w, GLsizei h, GLint border, GLenum format, GLenum,
                const GLvoid* pixels) {
  if (target != GL_TEXTURE_2D) return RecordError(GL_INVALID_ENUM);
  if (level < 0 || w < 0 || h < 0 || border != 0) return RecordError(GL_INVALID_VALUE);
  if (!UnpackBytesPerPixel(format)) return RecordError(GL_INVALID_ENUM);
  Texture* t = Bound();
  if (!t || !Drawable()) return;
  if (level == 0) {
    if (!AllocateTexture(*t, w, h)) return;
    const std::vector<uint8_t> rgba = UnpackRGBA(pixels, w, h, format);
    // The count falls back to 1 even when the image was kept, because the smaller levels still
    // show the previous picture.
    if (UploadPixels(t->image, 0, 0, 0, w, h, rgba.data())) t->filledLevels = 1;
    return;
  }
  if (!t->image.image || static_cast<uint32_t>(level) >= t->image.levels || !pixels) return;
  // A level holds only its own size: a larger picture would be copied past its end.
  if (static_cast<uint32_t>(w) > LevelSize(t->image.width, level) ||
      static_cast<uint32_t>(h) > LevelSize(t->image.height, level))
    return RecordError(GL_INVALID_VALUE);
  const std::vector<uint8_t> rgba = UnpackRGBA(pixels, w, h, format);
  UploadPixels(t->image, static_cast<uint32_t>(level), 0, 0, w, h, rgba.data());
}

void TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum,
                   const GLvoid* pixels) {
  if (target != GL_TEXTURE_2D || !UnpackBytesPerPixel(format)) return RecordError(GL_INVALID_ENUM);
  Texture* t = Bound();
  if (!t || !Drawable() || !pixels) return;
  if (!t->image.image || level < 0 || static_cast<uint32_t>(level) >= t->image.levels)
    return RecordError(GL_INVALID_OPERATION);
  // The sums are made in 64 bits, so an x near the int limit plus w cannot wrap round and pass the
  // test.
  if (x < 0 || y < 0 || w < 0 || h < 0 ||
      static_cast<int64_t>(x) + w > static_cast<int64_t>(LevelSize(t->image.width, level)) ||
      static_cast<int64_t>(y) + h > static_cast<int64_t>(LevelSize(t->image.height, level)))
    return RecordError(GL_INVALID_VALUE);
  if (w == 0 || h == 0) return;
  const std::vector<uint8_t> rgba = UnpackRGBA(pixels, w, h, format);
  UploadPixels(t->image, static_cast<uint32_t>(level), x, y, w, h, rgba.data());
  if (level == 0) {
    if (t->filledLevels == 0) t->filledLevels = 1;
  } else if (t->filledLevels > 1) {
    t->filledLevels = std::max<uint32_t>(t->filledLevels, static_cast<uint32_t>(level) + 1);
  }
}

// Returns its error code, with 0 for success, where the other calls record theirs. With no bound
// texture or no device it also returns 0, having uploaded nothing.
GLint BuildMipmaps(GLenum target, GLint, GLsizei width, GLsizei height, GLenum format, GLenum, const void* data) {
  if (target != GL_TEXTURE_2D || !UnpackBytesPerPixel(format)) return GL_INVALID_ENUM;
  if (width <= 0 || height <= 0 || !data) return GL_INVALID_VALUE;
  Texture* t = Bound();
  if (!t || !Drawable()) return 0;
  if (!AllocateTexture(*t, width, height)) return GL_OUT_OF_MEMORY;
  std::vector<uint8_t> picture = UnpackRGBA(data, width, height, format);
  int w = width, h = height;
  // Each level is made from the one just uploaded, so HalfSizeRGBA has to return the same sizes as
  // the image's own levels. filledLevels is raised only after the last one, so a failure midway
  // does not count the unfinished chain.
  for (uint32_t level = 0; level < t->image.levels; ++level) {
    if (!UploadPixels(t->image, level, 0, 0, w, h, picture.data())) return GL_OUT_OF_MEMORY;
    if (level + 1 < t->image.levels) {
      int nw = 0, nh = 0;
      picture = kvl::gfx::HalfSizeRGBA(picture.data(), w, h, nw, nh);
      w = nw;
      h = nh;
    }
  }
  t->filledLevels = t->image.levels;
  return 0;
}

}  // namespace kvl::vkr
