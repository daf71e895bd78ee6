// The GL 1.x state the Vulkan renderer keeps itself: enables, functions, stacks, matrices and errors.
#include <algorithm>
#include <cmath>

#include "platform/vk_renderer.h"

namespace kvl::vkr {

namespace {

// Limits both the attribute stack and the client attribute stack: with 16 entries held, a further
// push records an error and saves nothing.
constexpr size_t kAttribDepth = 16;
// The count includes the current matrix. A stack starts with one entry, so 31 pushes succeed and
// the next one is refused.
constexpr size_t kMatrixDepth = 32;

Renderer& R() { return gRenderer; }

// Gives Enable and Disable one shared table from capability to field. A capability outside it
// yields null, which both callers take as nothing to do, so the call is ignored and no error is
// recorded.
bool* EnableFlag(State& s, GLenum cap) {
  switch (cap) {
    case GL_TEXTURE_2D: return &s.texture;
    case GL_DEPTH_TEST: return &s.depthTest;
    case GL_ALPHA_TEST: return &s.alphaTest;
    case GL_BLEND: return &s.blend;
    case GL_CULL_FACE: return &s.cull;
    case GL_FOG: return &s.fog;
    case GL_LIGHTING: return &s.lighting;
    case GL_DITHER: return &s.dither;
    case GL_SCISSOR_TEST: return &s.scissor;
    case GL_STENCIL_TEST: return &s.stencil;
    default: return nullptr;
  }
}

// Works as a range test because the eight comparison enums are consecutive, from GL_NEVER (0x0200)
// to GL_ALWAYS (0x0207).
bool CompareFunc(GLenum f) { return f >= GL_NEVER && f <= GL_ALWAYS; }

// GL_ZERO and GL_ONE are 0 and 1, outside the consecutive run from 0x0300 to 0x0308, so they need
// their own tests.
bool BlendFactor(GLenum f) { return f == GL_ZERO || f == GL_ONE || (f >= GL_SRC_COLOR && f <= GL_SRC_ALPHA_SATURATE); }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// GL_TEXTURE mode has no stack of its own: the matrix calls do nothing there.
bool MatrixCallsApply() { return R().state.matrixMode != GL_TEXTURE; }

}  // namespace

// Computes a times b, so a vector meets b first and a second. The result is built in a separate
// matrix, which lets a caller assign it back over one of the operands, as Ortho does.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[4 * k + r] * b.m[4 * c + k];
      out.m[4 * c + r] = sum;
    }
  return out;
}

// Keeps the first error until GetError clears it; later ones are dropped, so the caller sees the
// original cause.
void RecordError(GLenum error) {
  if (R().error == GL_NO_ERROR) R().error = error;
}

// Any mode but GL_PROJECTION falls through to the model-view stack, GL_TEXTURE included. Callers
// that change a matrix must therefore test MatrixCallsApply first, or a texture-mode call would
// alter the model-view matrix.
std::vector<Matrix>& CurrentStack() {
  return R().state.matrixMode == GL_PROJECTION ? R().projection : R().modelView;
}

void ResetState(int width, int height) {
  Renderer& r = R();
  r.state = State{};
  r.state.viewport[2] = width;
  r.state.viewport[3] = height;
  r.client = ClientState{};
  r.attribStack.clear();
  r.clientStack.clear();
  // Each matrix stack restarts with one identity rather than empty, because back() is called on it
  // without a check.
  r.projection.assign(1, Matrix{});
  r.modelView.assign(1, Matrix{});
  r.captured.clear();
  r.insideBegin = false;
}

void Enable(GLenum cap) {
  if (bool* flag = EnableFlag(R().state, cap)) *flag = true;
}

void Disable(GLenum cap) {
  if (bool* flag = EnableFlag(R().state, cap)) *flag = false;
}

void DepthFunc(GLenum func) {
  if (!CompareFunc(func)) return RecordError(GL_INVALID_ENUM);
  R().state.depthFunc = func;
}

void DepthMask(GLboolean flag) { R().state.depthWrite = flag != 0; }

void AlphaFunc(GLenum func, GLclampf ref) {
  if (!CompareFunc(func)) return RecordError(GL_INVALID_ENUM);
  R().state.alphaFunc = func;
  R().state.alphaRef = Clamp01(ref);
}

void BlendFunc(GLenum s, GLenum d) {
  // Both factors are checked before either is stored, so one bad value leaves the previous pair
  // whole.
  if (!BlendFactor(s) || !BlendFactor(d)) return RecordError(GL_INVALID_ENUM);
  R().state.blendSrc = s;
  R().state.blendDst = d;
}

void ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
  float* c = R().state.clearColour;
  c[0] = Clamp01(r);
  c[1] = Clamp01(g);
  c[2] = Clamp01(b);
  c[3] = Clamp01(a);
}

void ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  // Packs one bit per channel: red 1, green 2, blue 4, alpha 8. Red and alpha alone give 9, and
  // all four give 15, the default.
  R().state.colourMask = static_cast<uint8_t>((r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0) | (a ? 8 : 0));
}

void Viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  // Only the size is checked; a negative origin is accepted. On an error the old viewport stays.
  if (w < 0 || h < 0) return RecordError(GL_INVALID_VALUE);
  int32_t* v = R().state.viewport;
  v[0] = x;
  v[1] = y;
  v[2] = w;
  v[3] = h;
}

void MatrixMode(GLenum mode) {
  // GL_TEXTURE is accepted and stored without an error, and from then on the matrix calls do
  // nothing until another mode is set.
  if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) return RecordError(GL_INVALID_ENUM);
  R().state.matrixMode = mode;
}

void LoadIdentity() {
  if (MatrixCallsApply()) CurrentStack().back() = Matrix{};
}

void PushMatrix() {
  if (!MatrixCallsApply()) return;
  auto& stack = CurrentStack();
  if (stack.size() >= kMatrixDepth) return RecordError(GL_INVALID_OPERATION);
  // Duplicates the top, so the current matrix is unchanged by the push and later edits touch only
  // the copy.
  stack.push_back(stack.back());
}

void PopMatrix() {
  if (!MatrixCallsApply()) return;
  auto& stack = CurrentStack();
  // The last matrix is never popped, which keeps back() valid for the other matrix calls and for
  // RasterPos3f.
  if (stack.size() <= 1) return RecordError(GL_INVALID_OPERATION);
  stack.pop_back();
}

void Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  // Equal bounds would divide by zero below. This test comes before the mode test, so bad bounds
  // record an error in texture mode too.
  if (l == r || b == t || n == f) return RecordError(GL_INVALID_VALUE);
  if (!MatrixCallsApply()) return;
  Matrix o;
  // Only the cells that differ from identity are written. With l=0, r=640, b=480, t=0, n=-1, f=1,
  // m[0] is 0.003125 and m[12] is -1, so x=640 maps to 1; m[5] is -1/240 and m[13] is 1, so y=0
  // maps to 1, the top edge.
  o.m[0] = 2 / (r - l);
  o.m[5] = 2 / (t - b);
  o.m[10] = -2 / (f - n);
  o.m[12] = -(r + l) / (r - l);
  o.m[13] = -(t + b) / (t - b);
  o.m[14] = -(f + n) / (f - n);
  CurrentStack().back() = Multiply(CurrentStack().back(), o);
}

void FrontFace(GLenum mode) { R().state.frontFace = mode; }
void ShadeModel(GLenum mode) { R().state.shadeModel = mode; }
void DrawBuffer(GLenum mode) { R().state.drawBuffer = mode; }
void ReadBuffer(GLenum mode) { R().state.readBuffer = mode; }

void Hint(GLenum target, GLenum mode) {
  if (target == GL_PERSPECTIVE_CORRECTION_HINT) R().state.perspectiveHint = mode;
}

void TexEnvi(GLenum target, GLenum pname, GLint value) {
  if (target != GL_TEXTURE_ENV || pname != GL_TEXTURE_ENV_MODE) return RecordError(GL_INVALID_ENUM);
  R().state.texEnvMode = static_cast<GLenum>(value);
}

void PixelStorei(GLenum pname, GLint value) {
  ClientState& c = R().client;
  // The slot numbers follow the order of the unpack and pack arrays in ClientState: alignment, row
  // length, skipped rows, skipped pixels.
  switch (pname) {
    case GL_UNPACK_ALIGNMENT: c.unpack[0] = value; break;
    case GL_UNPACK_ROW_LENGTH: c.unpack[1] = value; break;
    case GL_UNPACK_SKIP_ROWS: c.unpack[2] = value; break;
    case GL_UNPACK_SKIP_PIXELS: c.unpack[3] = value; break;
    case GL_PACK_ALIGNMENT: c.pack[0] = value; break;
    case GL_PACK_ROW_LENGTH: c.pack[1] = value; break;
    case GL_PACK_SKIP_ROWS: c.pack[2] = value; break;
    case GL_PACK_SKIP_PIXELS: c.pack[3] = value; break;
    default: RecordError(GL_INVALID_ENUM);
  }
}

void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  float* c = R().state.colour;
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}

void Color4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  // Dividing by 255 rather than 256 makes a full byte exactly 1.0; 51 becomes 0.2.
  Color4f(static_cast<float>(r / 255.0), static_cast<float>(g / 255.0), static_cast<float>(b / 255.0),
          static_cast<float>(a / 255.0));
}

void TexCoord2f(GLfloat s, GLfloat t) {
  R().state.texCoord[0] = s;
  R().state.texCoord[1] = t;
}

// Takes the point through model-view, projection and viewport at once, using the state of this
// moment. Later matrix or viewport changes do not move the stored position.
void RasterPos3f(GLfloat x, GLfloat y, GLfloat z) {
  State& s = R().state;
  const Matrix pv = Multiply(R().projection.back(), R().modelView.back());
  const double in[4] = {x, y, z, 1.0};
  double c[4] = {0, 0, 0, 0};
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 4; ++k) c[row] += pv.m[4 * k + row] * in[k];
  const double aw = std::fabs(c[3]);
  // A point outside the clip volume only clears the valid flag; the old coordinates remain.
  // Testing for a zero w here also protects the divisions below.
  if (c[3] == 0 || std::fabs(c[0]) > aw || std::fabs(c[1]) > aw || std::fabs(c[2]) > aw) {
    s.rasterValid = false;
    return;
  }
  // Maps -1..1 to the viewport. With identity matrices and a 640 by 480 viewport at the origin,
  // the point (0.5, 0, 0) lands at x = 1.5 / 2 * 640 = 480, y = 240 and depth 0.5.
  s.rasterPos[0] = (1 + c[0] / c[3]) / 2 * s.viewport[2] + s.viewport[0];
  s.rasterPos[1] = (1 + c[1] / c[3]) / 2 * s.viewport[3] + s.viewport[1];
  s.rasterPos[2] = (c[2] / c[3] + 1) / 2;
  s.rasterValid = true;
}

// Sets window coordinates directly, past the matrices, the viewport and the clip test, so the
// position is valid even when it lies off screen.
void WindowPos2i(GLint x, GLint y) {
  State& s = R().state;
  s.rasterPos[0] = x;
  s.rasterPos[1] = y;
  s.rasterPos[2] = 0;
  s.rasterValid = true;
}

void PixelZoom(GLfloat xf, GLfloat yf) {
  R().state.pixelZoom[0] = xf;
  R().state.pixelZoom[1] = yf;
}

void VertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
  // Only the description and the address are kept; no vertex is read here, so the caller's memory
  // must still be there when a draw uses it.
  R().client.vertex = {size, type, stride, p};
}
void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
  R().client.texCoord = {size, type, stride, p};
}
void ColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
  R().client.colour = {size, type, stride, p};
}

void EnableClientState(GLenum cap) {
  ClientState& c = R().client;
  switch (cap) {
    case GL_VERTEX_ARRAY: c.vertexOn = true; break;
    case GL_COLOR_ARRAY: c.colourOn = true; break;
    case GL_TEXTURE_COORD_ARRAY: c.texCoordOn = true; break;
    default: RecordError(GL_INVALID_ENUM);
  }
}

void LockArrays(GLint first, GLsizei count) {
  R().locked = true;
  R().lockFirst = first;
  R().lockCount = count;
}

void UnlockArrays() { R().locked = false; }

// Saves the whole State whatever the mask says. The mask is stored beside it and decides only in
// PopAttrib which groups come back.
void PushAttrib(GLbitfield mask) {
  if (R().attribStack.size() >= kAttribDepth) return RecordError(GL_INVALID_OPERATION);
  R().attribStack.emplace_back(mask, R().state);
}

// Copies back the groups named by the saved mask and leaves the rest at their present values.
// After a push with GL_ENABLE_BIT alone, a changed depth test flag is restored but a changed depth
// function stays. The matrix stacks are not part of State and are not touched.
void PopAttrib() {
  auto& stack = R().attribStack;
  if (stack.empty()) return RecordError(GL_INVALID_OPERATION);
  const uint32_t mask = stack.back().first;
  // A reference into the stack's top entry, so the pop has to stay the last step.
  const State& o = stack.back().second;
  State& s = R().state;
  if (mask & GL_ENABLE_BIT) {
    s.texture = o.texture, s.depthTest = o.depthTest, s.alphaTest = o.alphaTest, s.blend = o.blend;
    s.cull = o.cull, s.fog = o.fog, s.lighting = o.lighting, s.dither = o.dither, s.scissor = o.scissor;
    s.stencil = o.stencil;
  }
  // Some flags belong to two groups, as texture does here and under GL_ENABLE_BIT. With both bits
  // set the field is written twice from the same saved value, so the order of the groups does not
  // matter.
  if (mask & GL_TEXTURE_BIT) s.texture = o.texture, s.boundTexture = o.boundTexture, s.texEnvMode = o.texEnvMode;
  if (mask & GL_DEPTH_BUFFER_BIT) s.depthTest = o.depthTest, s.depthFunc = o.depthFunc, s.depthWrite = o.depthWrite;
  if (mask & GL_COLOR_BUFFER_BIT) {
    s.alphaTest = o.alphaTest, s.blend = o.blend, s.dither = o.dither;
    s.alphaFunc = o.alphaFunc, s.alphaRef = o.alphaRef, s.blendSrc = o.blendSrc, s.blendDst = o.blendDst;
    std::copy(o.clearColour, o.clearColour + 4, s.clearColour);
    s.colourMask = o.colourMask, s.drawBuffer = o.drawBuffer;
  }
  if (mask & GL_POLYGON_BIT) s.cull = o.cull, s.frontFace = o.frontFace;
  if (mask & GL_FOG_BIT) s.fog = o.fog;
  if (mask & GL_LIGHTING_BIT) s.lighting = o.lighting, s.shadeModel = o.shadeModel;
  if (mask & GL_SCISSOR_BIT) s.scissor = o.scissor;
  if (mask & GL_VIEWPORT_BIT) std::copy(o.viewport, o.viewport + 4, s.viewport);
  if (mask & GL_TRANSFORM_BIT) s.matrixMode = o.matrixMode;
  if (mask & GL_CURRENT_BIT) {
    std::copy(o.colour, o.colour + 4, s.colour);
    std::copy(o.texCoord, o.texCoord + 2, s.texCoord);
    std::copy(o.rasterPos, o.rasterPos + 3, s.rasterPos);
    s.rasterValid = o.rasterValid;
  }
  if (mask & GL_PIXEL_MODE_BIT) s.pixelZoom[0] = o.pixelZoom[0], s.pixelZoom[1] = o.pixelZoom[1], s.readBuffer = o.readBuffer;
  if (mask & GL_HINT_BIT) s.perspectiveHint = o.perspectiveHint;
  stack.pop_back();
}

void PushClientAttrib(GLbitfield mask) {
  if (R().clientStack.size() >= kAttribDepth) return RecordError(GL_INVALID_OPERATION);
  R().clientStack.emplace_back(mask, R().client);
}

// Works as PopAttrib does, for the client side: the saved entry is read by reference and popped
// last. Array pointers come back as addresses, not as copies of the data.
void PopClientAttrib() {
  auto& stack = R().clientStack;
  if (stack.empty()) return RecordError(GL_INVALID_OPERATION);
  const uint32_t mask = stack.back().first;
  const ClientState& o = stack.back().second;
  ClientState& c = R().client;
  if (mask & GL_CLIENT_PIXEL_STORE_BIT) {
    std::copy(o.unpack, o.unpack + 4, c.unpack);
    std::copy(o.pack, o.pack + 4, c.pack);
  }
  if (mask & GL_CLIENT_VERTEX_ARRAY_BIT) {
    c.vertex = o.vertex, c.texCoord = o.texCoord, c.colour = o.colour;
    c.vertexOn = o.vertexOn, c.texCoordOn = o.texCoordOn, c.colourOn = o.colourOn;
  }
  stack.pop_back();
}

// Reading clears the slot, so a second call returns GL_NO_ERROR unless something failed in
// between.
GLenum GetError() {
  const GLenum e = R().error;
  R().error = GL_NO_ERROR;
  return e;
}

const GLubyte* GetString(GLenum name) {
  // Stays null for an unknown name, and that null is returned along with the recorded error. The
  // other results are literals, which the caller may keep but must not free.
  const char* text = nullptr;
  switch (name) {
    case GL_VENDOR: text = "kvl-port"; break;
    case GL_RENDERER: text = "kvl-port Vulkan renderer"; break;
    case GL_VERSION: text = "1.1 kvl-port"; break;
    case GL_EXTENSIONS: text = "GL_EXT_compiled_vertex_array"; break;
    default: RecordError(GL_INVALID_ENUM);
  }
  return reinterpret_cast<const GLubyte*>(text);
}

void GetIntegerv(GLenum pname, GLint* out) {
  if (!out) return;
  const GLint limit = DeviceLimit();
  switch (pname) {
    case GL_MAX_TEXTURE_SIZE:
    case GL_MAX_RENDERBUFFER_SIZE_EXT: out[0] = limit; break;
    // Writes two values, width and height, so the caller's array needs room for both.
    case GL_MAX_VIEWPORT_DIMS: out[0] = out[1] = limit; break;
    default: RecordError(GL_INVALID_ENUM);
  }
}

void Flush() {}

void Finish() {
  if (R().device && !R().failed) RunFrame();
}

}  // namespace kvl::vkr
