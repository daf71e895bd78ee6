/*
 * Draws the batcher's primitives through OpenGL vertex arrays. Execute sets the blend mode, then
 * the texture, then draws, in that order because selecting a texture reads the recorded blend
 * state. md_BlendState and mp_BoundTexture record what OpenGL is set to, so unchanged settings
 * cost no calls; code that calls OpenGL directly has to correct the record or restore the state.
 * The box, wireframe and test methods build their own vertices and share the same indexed draw.
 */
#include "engine/draw/draw_primitive_opengl.h"

#include <cstring>
#include <new>

#include "base/game_switches.h"
#include "base/log.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/opengl_texture.h"
#include "platform/gamework.h"
#include "platform/gl_entry.h"

uint32_t gOpenGLBlendModes[12];
COpenGLDrawPrimitive* gOpenGLDrawPrimitive = nullptr;

namespace {

constexpr int kProbeDraws = 5, kProbeVertices = 6;
// The state of a fringe sprite: 0x400 alpha test, 0x100 blending and factors 0x56. The mask also
// requires 0x8000, 0x800 and 0x200 to be clear, so depth test and depth writes are on and the
// alpha function is greater than 0.
constexpr uint32_t kFringeMask = 0x8FFF, kFringeState = 0x556;
constexpr unsigned kSecondPass = 0x8000, kFinish = 0x1;

// Types already reported: a bad type comes with every frame, so each is logged once a back end (the
// first 32 of them; any more are not logged, rather than every frame).
struct LoggedTypes {
  uint32_t seen[32];
  int count = 0;
  bool First(uint32_t type) {
    for (int i = 0; i < count; ++i)
      if (seen[i] == type) return false;
    if (count == 32) return false;
    seen[count++] = type;
    return true;
  }
};
LoggedTypes gBadPrimitiveTypes, gBadVertexTypes;

// Colours hold red in the top byte and alpha in the lowest, while OpenGL reads red first.
// 0x11223344 lies in little-endian memory as 44 33 22 11 and after the swap as 11 22 33 44. A
// second call undoes the first. The step of 32 fits FVF_TLCTEX only.
void SwapColours(uint8_t* vertices, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    auto* v = reinterpret_cast<SFVF_TLCTEX*>(vertices + i * 32);
    v->diffuse = __builtin_bswap32(v->diffuse);
    v->fog = __builtin_bswap32(v->fog);
  }
}

// A factor index of a blend mode's low byte; bit 0x80 (added by the render list) is dropped and
// indices past the table read as zero.
GLenum Factor(uint32_t index) { return index < 12 ? gOpenGLBlendModes[index] : GL_ZERO; }

// The argument is what to return when an error was reported, so the caller decides whether its own
// call fails with it.
int ReportResult(int failed) {
  if (!gDDResult) return 1;
  gei_ErrorHandler.Push(2, static_cast<uint32_t>(gDDResult));
  return failed;
}

void SetVertex(SFVF_TLCTEX& v, float x, float y, float z, uint32_t colour, float u, float t) {
  std::memset(&v, 0, sizeof v);
  v.x = x;
  v.y = y;
  v.z = z;
  v.w = 1.0f;
  v.diffuse = colour;
  v.uv[0][0] = u;
  v.uv[0][1] = t;
}

}  // namespace

namespace kvl::spritefringe {
int32_t pass = 0;
SPrimitive* lastWidened = nullptr;
float farthest = 0;

// Puts back what the fringe state stands for, alpha greater than 0 and depth writes on, so
// md_BlendState stays true. Being a destructor, it also covers the early returns of
// DrawIndexedPrimitive.
DrawState::~DrawState() {
  if (!mArmed) return;
  glAlphaFunc(GL_GREATER, 0.0f);
  if (mDepthWritesOff) glDepthMask(GL_TRUE);
}
}  // namespace kvl::spritefringe

// No texture has this address, so the first SetTexture is not taken for a repeat, even with null.
COpenGLDrawPrimitive::COpenGLDrawPrimitive() : mp_BoundTexture(reinterpret_cast<void*>(~uintptr_t{0})) {
  // Primitives with bit 0x1000 or 0x2000 are drawn as soon as they are executed.
  md_InstantModes = 0x3000;
  // The place in the table is the factor number in a blend mode: 0x56 picks entry 5, source alpha,
  // and entry 6, one minus source alpha.
  const uint32_t factors[12] = {GL_ZERO,      GL_ZERO,           GL_ONE,       GL_SRC_COLOR,
                                GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
  std::memcpy(gOpenGLBlendModes, factors, sizeof factors);
}

int COpenGLDrawPrimitive::Init() {
  glShadeModel(GL_SMOOTH);
  glDisable(GL_CULL_FACE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glDisable(GL_DITHER);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GEQUAL, 1.0f);
  glEnable(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  if (gei_DDraw && gei_DDraw->ms_DeviceIdentifier.dwVendorId == 0x1002 &&
      gei_DDraw->ms_DeviceIdentifier.dwDeviceId == 0x4742)
    gei_Display.md_Flags |= 0x8000000;
  gei_Display.md_Flags |= 0x20000000;
  // A record with all bits set differs from mode 0 in the tracked settings, so the next call
  // really issues them instead of trusting an unknown state.
  md_BlendState = 0xFFFFFFFF;
  SetBlendingMode(0);
  return glGetError() == GL_NO_ERROR;
}

int COpenGLDrawPrimitive::SetBlendingMode(int blendMode) {
  const uint32_t mode = static_cast<uint32_t>(blendMode);
  uint32_t& s = md_BlendState;
  // Besides comparing, this flips the bit in the record, so each use must be followed by the
  // matching OpenGL call.
  const auto differs = [&](uint32_t bit) {
    if (!((s ^ mode) & bit)) return false;
    s ^= bit;
    return true;
  };
  if (differs(0x400)) (mode & 0x400) ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
  if (differs(0x200)) (mode & 0x200) ? glAlphaFunc(GL_GEQUAL, 1.0f) : glAlphaFunc(GL_GREATER, 0.0f);
  if (differs(0x8000)) (mode & 0x8000) ? glDisable(GL_DEPTH_TEST) : glEnable(GL_DEPTH_TEST);
  if (differs(0x800)) glDepthMask((mode & 0x800) ? GL_FALSE : GL_TRUE);
  if (differs(0x1000000)) (mode & 0x1000000) ? glDisable(GL_DITHER) : glEnable(GL_DITHER);
  if (differs(0x4000000))
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, (mode & 0x4000000) ? GL_DONT_CARE : GL_NICEST);
  // These bits have no OpenGL call here; they are only recorded and reach the texture through
  // Select.
  s = (s & ~0x460000u) | (mode & 0x460000u);
  if (gei_Display.md_Flags & 0x80000000u) {
    // The second eye of colour-filter stereo adds its picture onto the first.
    if (!(s & 0x100)) {
      glEnable(GL_BLEND);
      s |= 0x100;
    }
    // 0x52 keeps source alpha as the source factor; other modes become 0x22, one plus one. The
    // mode's own factors and blend bit would undo the adding, so this path returns before them.
    if ((mode & 0xFF) == 0x52) {
      if ((s & 0xFF) != 0x52) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        s = (s & ~0xFFu) | 0x52;
      }
    } else if ((s & 0xFF) != 0x22) {
      glBlendFunc(GL_ONE, GL_ONE);
      s = (s & ~0xFFu) | 0x22;
    }
    return 1;
  }
  if (s == mode) return 1;
  if ((s ^ mode) & 0xFF) {
    // The upper digit is the source factor and the lower one the destination. The record keeps bit
    // 0x80, so 0xD6 and 0x56 count as different although both set the same factors.
    const uint32_t low = mode & 0x7F;
    glBlendFunc(Factor(low >> 4), Factor(low & 0xF));
    s = (s & ~0xFFu) | (mode & 0xFF);
  }
  if (differs(0x100)) (mode & 0x100) ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
  return 1;
}

// The void pointer must have been made from a CTextureBase pointer, since it is cast back to that
// before the type check. Null, or a texture of another back end, turns texturing off and is
// recorded as null.
int COpenGLDrawPrimitive::SetTexture(int, void* texture) {
  if (texture != mp_BoundTexture) {
    auto* page = texture ? dynamic_cast<COpenGLTexture*>(static_cast<CTextureBase*>(texture)) : nullptr;
    if (page) {
      if (!mp_BoundTexture) glEnable(GL_TEXTURE_2D);
      page->Select(md_BlendState);
    } else {
      glDisable(GL_TEXTURE_2D);
      texture = nullptr;
    }
    mp_BoundTexture = texture;
  }
  return glGetError() == GL_NO_ERROR;
}

int COpenGLDrawPrimitive::SetFogParameters(float start, float end, unsigned colour) {
  gei_Display.SetFogColor(colour);
  gei_Display.SetFogSpace(start, end);
  // Red is the top byte: 0x336699FF gives 0.2, 0.4, 0.6 and 1. Clearing to the fog colour lets the
  // empty background match full fog.
  glClearColor(static_cast<float>(colour >> 24) / 255, static_cast<float>(colour >> 16 & 0xFF) / 255,
               static_cast<float>(colour >> 8 & 0xFF) / 255, static_cast<float>(colour & 0xFF) / 255);
  return 1;
}

int COpenGLDrawPrimitive::BeginDraw() {
  glDisable(GL_TEXTURE_2D);
  // Forgetting the texture makes the next textured primitive enable texturing and select its page
  // again.
  mp_BoundTexture = nullptr;
  return glGetError() == GL_NO_ERROR;
}

int COpenGLDrawPrimitive::EndDraw() {
  glFlush();
  return glGetError() == GL_NO_ERROR;
}

int COpenGLDrawPrimitive::Execute(SPrimitive* p) {
  using namespace kvl::spritefringe;
  const int32_t saved = pass;
  // The pass tells DrawIndexedPrimitive which half of a fringe to draw. It is put back afterwards
  // because the boxes and test shapes go through the same method.
  pass = !enabled                          ? 0
         : (p->md_Flags & PRIMFLAG_FRINGEOPAQUE)      ? 1
         : (p->md_Flags & PRIMFLAG_FRINGETRANSLUCENT) ? 2
                                                      : 0;
  SetBlendingMode(static_cast<int>(p->md_BlendMode));
  SetTexture(0, p->mp_Texture);
  DrawIndexedPrimitive(p->md_PrimitiveType, p->md_VertexType, p->mps_Vertices, static_cast<unsigned>(p->md_NumVertices),
                       p->mps_Indices, static_cast<unsigned>(p->md_NumIndices),
                       (p->md_BlendMode & BLEND_SPECULAR) ? kSecondPass : 0);
  pass = saved;
  return ReportResult(0);
}

void COpenGLDrawPrimitive::DrawIndexedPrimitive(int primitiveType, unsigned vertexType, void* vertices,
                                                unsigned vertexCount, uint16_t* indices, unsigned indexCount,
                                                unsigned flags) {
  ++kvl_probe::gCounters[kProbeDraws];
  kvl_probe::gCounters[kProbeVertices] += vertexCount;
  kvl::spritefringe::DrawState fringeState;
  const bool fringe = (md_BlendState & kFringeMask) == kFringeState;
  // A fringe sprite is drawn in two halves. Pass 1 draws only full alpha, with depth writes and
  // without the fog layer; pass 2 draws only alpha below 1 and writes no depth. Primitives in
  // another state are drawn as usual in pass 1 and dropped in pass 2.
  if (kvl::spritefringe::pass == 2) {
    if (!fringe) return;
    glAlphaFunc(GL_LESS, 1.0f);
    glDepthMask(GL_FALSE);
    fringeState.Arm(true);
  } else if (kvl::spritefringe::pass == 1 && fringe) {
    glAlphaFunc(GL_GEQUAL, 1.0f);
    flags &= ~kSecondPass;
    fringeState.Arm(false);
  }
  GLenum mode;
  if (primitiveType == PRIMITIVE_TRIANGLELIST) {
    mode = GL_TRIANGLES;
  } else if (primitiveType == PRIMITIVE_LINESTRIP) {
    mode = GL_LINE_STRIP;
  } else {
    if (gBadPrimitiveTypes.First(static_cast<uint32_t>(primitiveType)))
      KellsUtilities::UDebug("bad primitive type: %d", primitiveType);
    return;
  }
  // The pointers below are fixed to the 32-byte layout, so other formats must leave here, before
  // any colour is swapped.
  if (vertexType != FVF_TLCTEX) {
    if (gBadVertexTypes.First(vertexType)) KellsUtilities::UDebug("bad vertex type: %d", static_cast<int>(vertexType));
    return;
  }
  auto* bytes = static_cast<uint8_t*>(vertices);
  auto* first = static_cast<SFVF_TLCTEX*>(vertices);
  SwapColours(bytes, vertexCount);
  glVertexPointer(4, GL_FLOAT, 32, &first->x);
  glTexCoordPointer(2, GL_FLOAT, 32, first->uv);
  glColorPointer(4, GL_UNSIGNED_BYTE, 32, &first->diffuse);
  glLockArraysEXT(0, static_cast<GLsizei>(vertexCount));
  glDrawElements(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
  if (flags & kSecondPass) {
    // The fog layer repeats the triangles untextured in their fog colours, mixed by alpha. Pushing
    // and popping all attributes keeps md_BlendState and mp_BoundTexture correct.
    glPushAttrib(0xFFFFF);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorPointer(4, GL_UNSIGNED_BYTE, 32, &first->fog);
    glDrawElements(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
    glPopAttrib();
  }
  glUnlockArraysEXT();
  // The vertices may be drawn again, so their colours go back to the stored order.
  SwapColours(bytes, vertexCount);
  if (flags & kFinish) glFinish();
}

int COpenGLDrawPrimitive::DrawFilledBox(float x0, float y0, float x1, float y1, int colour, CTextureBase* texture) {
  const float sx = gei_Display.md_ScaleX, sy = gei_Display.md_ScaleY;
  // Screen units become -1 to 1, with y turned over because OpenGL's y grows upwards. With
  // md_ScaleX at 0.003125, x = 320 gives 1 - 1 = 0; y = 0 gives 1, the top edge.
  const float X0 = sx * x0 - 1, Y0 = -(sy * y0 - 1), X1 = sx * x1 - 1, Y1 = -(sy * y1 - 1);
  const uint32_t c = static_cast<uint32_t>(colour);
  SFVF_TLCTEX v[4];
  SetVertex(v[0], X0, Y0, 0.001f, c, 0, 0);
  SetVertex(v[1], X1, Y0, 0.001f, c, 1, 0);
  SetVertex(v[2], X1, Y1, 0.001f, c, 1, 1);
  SetVertex(v[3], X0, Y1, 0.001f, c, 0, 1);
  uint16_t triangles[6] = {0, 2, 1, 0, 3, 2};
  uint32_t& s = md_BlendState;
  // Only a colour with alpha below 255 needs blending. Each direct call is mirrored in the record:
  // 0x156 is the blend bit 0x100 with factors 0x56.
  if ((c & 0xFF) != 0xFF) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    s = (s & ~0xFFu) | 0x156;
    if (s & 0x200) {
      glAlphaFunc(GL_GREATER, 0.0f);
      s &= ~0x200u;
    }
  } else {
    glDisable(GL_BLEND);
    s &= ~0x100u;
  }
  // With the depth test off OpenGL writes no depth either, so the box covers the picture and
  // leaves the depth buffer alone.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  s = (s | 0x8000) & ~0x400u;
  SetTexture(0, texture);
  DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, FVF_TLCTEX, v, 4, triangles, 6, 0);
  return ReportResult(0);
}

int COpenGLDrawPrimitive::DrawEdgeBox() {
  SetTexture(0, nullptr);
  // The mode holds 0x8000 and 0x800 for no depth test or writes, 0x400 for the alpha test, and
  // 0x100 with 0x56 for blending.
  SetBlendingMode(0x9D56);
  const float ix = 5 * gei_Display.md_ScaleX, iy = 5 * gei_Display.md_ScaleY;
  SFVF_TLCTEX v[8];
  const float corners[8][2] = {{-1, -1},          {-1 + ix, -1 + iy}, {1 - ix, -1 + iy}, {1, -1},
                               {-1, 1},           {-1 + ix, 1 - iy},  {1 - ix, 1 - iy},  {1, 1}};
  // The outer corners are opaque black and the inner ones, 5 units in, have alpha 0, so the border
  // fades inwards. The 24 indices below make two triangles for each of the four sides.
  for (int i = 0; i < 8; ++i) {
    const bool outer = i == 0 || i == 3 || i == 4 || i == 7;
    SetVertex(v[i], corners[i][0], corners[i][1], 0.0001f, outer ? 0x000000FFu : 0u, 0, 0);
  }
  uint16_t triangles[24] = {0, 3, 2, 0, 2, 1, 2, 3, 7, 2, 7, 6, 5, 6, 7, 5, 7, 4, 0, 1, 5, 0, 5, 4};
  DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, FVF_TLCTEX, v, 8, triangles, 24, 0);
  ReportResult(1);
  return 1;
}

int COpenGLDrawPrimitive::DrawPoly(XZType*, int, int, float) {
  SetTexture(0, nullptr);
  return ReportResult(0);
}

// White, red, green and blue corners make a wrong byte order or a flipped axis visible. The blend
// mode is whatever was set before.
int COpenGLDrawPrimitive::DrawTestPoly() {
  BeginDraw();
  SetTexture(0, nullptr);
  SFVF_TLCTEX v[4];
  SetVertex(v[0], -0.9f, -0.9f, 0.5f, 0xFFFFFFFFu, 0, 0);
  SetVertex(v[1], 0.9f, -0.9f, 0.5f, 0xFF0000FFu, 0, 0);
  SetVertex(v[2], 0.9f, 0.9f, 0.5f, 0x00FF00FFu, 0, 0);
  SetVertex(v[3], -0.9f, 0.9f, 0.5f, 0x0000FFFFu, 0, 0);
  uint16_t triangles[6] = {0, 2, 1, 0, 3, 2};
  DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, FVF_TLCTEX, v, 4, triangles, 6, 0);
  return EndDraw();
}

float COpenGLDrawPrimitive::GetPixelFillRate() {
  SFVF_TLCTEX v[4];
  SetVertex(v[0], -1, -1, 0.5f, 0xFFFFFF80u, 0, 0);
  SetVertex(v[1], 1, -1, 0.5f, 0xFFFFFF80u, 1, 0);
  SetVertex(v[2], 1, 1, 0.5f, 0xFFFFFF80u, 1, 1);
  SetVertex(v[3], -1, 1, 0.5f, 0xFFFFFF80u, 0, 1);
  uint16_t triangles[48];
  for (int i = 0; i < 8; ++i) {
    const uint16_t pair[6] = {0, 2, 1, 0, 3, 2};
    std::memcpy(triangles + i * 6, pair, sizeof pair);
  }
  BeginDraw();
  SetBlendingMode(0x9256);
  const uint64_t start = CProfiler::GetClockCycleCount10h();
  for (int i = 0; i < 3; ++i) {
    // Each call covers the screen 8 times, so the three calls fill it 24 times. kFinish waits
    // until OpenGL is done, so the clock measures drawing and not just queueing.
    DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, FVF_TLCTEX, v, 4, triangles, 48, kFinish);
    if (gDDResult) return 0;
  }
  const uint64_t end = CProfiler::GetClockCycleCount10h();
  EndDraw();
  const uint32_t elapsed = static_cast<uint32_t>(end - start);
  // A span too short to measure gives 0 instead of a division by zero.
  if (!elapsed) return 0;
  return static_cast<float>(gei_Display.md_ScreenWidth) * static_cast<float>(gei_Display.md_ScreenHeight) * 50.0f /
         (static_cast<float>(elapsed) * 16.0f);
}

int COpenGLDrawPrimitive::DrawWiredframedBoundingBox(SVertex* corners, int, int faces) {
  if (!gei_MathUnit || !corners) return 0;
  SFVF_TLCTEX v[8];
  for (int i = 0; i < 8; ++i) SetVertex(v[i], corners[i].x, corners[i].y, corners[i].z, 0xFFFFFFFFu, 0, 0);
  // The bits of a corner's number give its side on three axes: faces 0x1 and 0x2 take bit 0 clear
  // and set, 0x20 and 0x10 bit 1, 0x4 and 0x8 bit 2. A corner turns red if a marked face touches
  // it.
  const struct {
    int bit;
    int corners[4];
  } marks[6] = {{0x1, {0, 2, 4, 6}}, {0x2, {1, 3, 5, 7}},  {0x4, {0, 1, 2, 3}},
                {0x8, {4, 5, 6, 7}}, {0x10, {2, 3, 6, 7}}, {0x20, {0, 1, 4, 5}}};
  for (const auto& m : marks)
    if (faces & m.bit)
      for (int c : m.corners) v[c].diffuse = 0xFF0000FFu;
  gei_MathUnit->Project(v, 32, 8, 0);
  SetTexture(0, nullptr);
  SetBlendingMode(0x56);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  md_BlendState &= ~(0x80000u | 0x100000u);
  // The 15 segments cover all 12 edges in one strip; 4-6, 1-5 and 2-3 are walked twice to get
  // there.
  uint16_t strip[16] = {0, 2, 6, 4, 0, 1, 5, 4, 6, 7, 5, 1, 3, 2, 3, 7};
  DrawIndexedPrimitive(PRIMITIVE_LINESTRIP, FVF_TLCTEX, v, 8, strip, 16, kFinish);
  return 1;
}

int COpenGLDrawPrimitive::GetPixel(int x, int y, unsigned* out) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  // Rows count from the bottom. The bytes arrive red first, so on a little-endian machine red is
  // the lowest byte of the result, the reverse of a vertex colour.
  glReadPixels(x + 1, y + 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
  return glGetError() == GL_NO_ERROR;
}

int COpenGLDrawPrimitive::DrawDetectPoly(float size, int colour, int, float u0, float v0, float u1, float v1) {
  const float sx = gei_Display.md_ScaleX, sy = gei_Display.md_ScaleY;
  const auto X = [sx](float p) { return sx * p - 1; };
  // Unlike in DrawFilledBox, y is not turned over, so the triangle sits in the lower left corner,
  // where glReadPixels also starts counting.
  const auto Y = [sy](float p) { return sy * p - 1; };
  const uint32_t rgba = __builtin_bswap32(static_cast<uint32_t>(colour));
  GLubyte bytes[4];
  std::memcpy(bytes, &rgba, 4);
  glDrawBuffer(GL_BACK);
  glBegin(GL_TRIANGLES);
  glColor4ubv(bytes);
  glTexCoord2f(u0, v0);
  glVertex4f(X(0.5f), Y(0.5f), 1.0f, 1.0f);
  glTexCoord2f(u1, v0);
  glVertex4f(X(size + 0.5f), Y(0.5f), 1.0f, 1.0f);
  glTexCoord2f(u0, v1);
  glVertex4f(X(0.5f), Y(size + 0.5f), 1.0f, 1.0f);
  glEnd();
  glFlush();
  return glGetError() == GL_NO_ERROR;
}

int DrawPrimitiveOpenGL_Init() {
  if (gOpenGLDrawPrimitive) return 0;
  gOpenGLDrawPrimitive = new (std::nothrow) COpenGLDrawPrimitive;
  if (!gOpenGLDrawPrimitive) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  COpenGLTexture::Initialise();
  // Init sets a blend mode from the factor table, which the constructor has filled by now. If it
  // fails, the object stays, so DrawPrimitiveOpenGL_Close has to run before another attempt.
  return gOpenGLDrawPrimitive->Init();
}

int DrawPrimitiveOpenGL_Close() {
  if (!gOpenGLDrawPrimitive) return 0;
  // Cleared before the deletion so that nothing draws through a deleted back end; a pointer to
  // another back end is left alone.
  if (gei_DrawPrimitive == gOpenGLDrawPrimitive) gei_DrawPrimitive = nullptr;
  delete gOpenGLDrawPrimitive;
  gOpenGLDrawPrimitive = nullptr;
  COpenGLTexture::Cleanup();
  // The next back end reports its bad types afresh.
  gBadPrimitiveTypes = {};
  gBadVertexTypes = {};
  return 1;
}
