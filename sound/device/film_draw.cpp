// One film picture as a textured quad over the whole cleared surface, leaving the game's GL state
// as it was.
#include "platform/gl_entry.h"
#include "sound/device/movie.h"

namespace kvl::film {

// Needs a current GL context, tightly packed RGB bytes and a box in surface pixels measured from
// the top left. Bad input returns before the first push, which keeps the attribute stacks
// balanced.
void Draw(Texture& texture, const uint8_t* bytes, int width, int height, const Box& box, int sw, int sh) {
  if (sw <= 0 || sh <= 0 || !bytes || width <= 0 || height <= 0) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // Pixel store settings are client state, which glPushAttrib does not save.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST, GL_LIGHTING, GL_FOG, GL_SCISSOR_TEST, GL_STENCIL_TEST,
                     GL_CULL_FACE})
    glDisable(cap);
  glDepthMask(GL_FALSE);
  // glClear obeys the colour mask and the scissor test, so both are opened up before it.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDrawBuffer(GL_BACK);
  glViewport(0, 0, sw, sh);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  // Rows have no padding: a picture 5 wide has 15-byte rows, which the default alignment of 4
  // would read as 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glEnable(GL_TEXTURE_2D);
  if (texture.name == 0) glGenTextures(1, &texture.name);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A picture of the same size reuses the texture's storage; a new size allocates it again.
  if (width == texture.width && height == texture.height) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bytes);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, bytes);
    texture.width = width;
    texture.height = height;
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1, 1, 1, 1);

  // Matrices are not part of the saved attributes, so both stacks are pushed and popped by hand.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Puts y = 0 at the top, so the first row of bytes, at texture coordinate 0, is drawn uppermost.
  glOrtho(0, sw, sh, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  const float x = float(box.x), y = float(box.y), w = float(box.width), h = float(box.height);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x, y);
  glTexCoord2f(1, 0);
  glVertex2f(x + w, y);
  glTexCoord2f(1, 1);
  glVertex2f(x + w, y + h);
  glTexCoord2f(0, 1);
  glVertex2f(x, y + h);
  glEnd();

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
}

// Needs the GL context once a texture exists. The zeroed size makes a later Draw allocate storage
// afresh.
void Release(Texture& texture) {
  if (texture.name != 0) glDeleteTextures(1, &texture.name);
  texture = {};
}

}  // namespace kvl::film
