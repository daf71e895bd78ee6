// Drawing the game's GL primitives on Vulkan: immediate mode, client arrays, clears, read-back and
// pixel rectangles all end in one draw routine.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vk_renderer.h"

namespace kvl::vkr {

namespace {

// Turns GL-style calls into Vulkan draws that follow the current GL state in gRenderer. Begin,
// Vertex4f and End collect vertices, and DrawElements gathers them from client arrays; both pass
// through ConvertPrimitive, which rewrites the modes Vulkan lacks as index lists. DrawPixels and a
// colour clear under a partial mask build a quad of their own and swap the matrices for the time
// of the draw. All of these end in DrawVertices, which picks pipeline, viewport, texture and
// constants and copies the data into ring memory. ReadPixels goes the other way, copying the
// target back to the caller.
Renderer& R() { return gRenderer; }

// After a failure this stays false until the renderer is made anew, so calls become no-ops instead
// of using broken objects.
bool CanDraw() { return R().device && !R().failed && R().current && R().current->framebuffer; }

// Pushed byte for byte, so order and sizes must match the shaders' block. flags holds textured,
// replace and the alpha function; params[0] is the alpha reference. The remaining slots stay zero.
struct Constants {
  float mvp[16];
  int32_t flags[4];
  float params[4];
};
// 64 + 16 + 16 bytes, under the 128 that every Vulkan device accepts as push constants.
static_assert(sizeof(Constants) == 96);

Vertex MakeVertex(float x, float y, float z, float w, const float colour[4], float s, float t) {
  Vertex v{};
  v.x = x, v.y = y, v.z = z, v.w = w;
  for (int i = 0; i < 4; ++i) v.rgba[i] = ColourByte(colour[i]);
  v.s = s, v.t = t;
  return v;
}

// Vulkan topology per GL mode, points to polygon.
constexpr uint32_t kTopology[10] = {0, 1, 2, 2, 3, 4, 5, 3, 3, 5};

// Reads component i of a client array element. The copy through memcpy allows for strides that
// leave floats or doubles unaligned.
double Component(const uint8_t* p, int i, bool isDouble) {
  if (isDouble) {
    double d;
    std::memcpy(&d, p + 8 * i, 8);
    return d;
  }
  float f;
  std::memcpy(&f, p + 4 * i, 4);
  return f;
}

}  // namespace

uint8_t ColourByte(float c) {
  // Written as a negated test so that NaN, which fails every comparison, also gives 0. In-range
  // values are rounded: 0.5 gives 127.5 and so 128.
  if (!(c >= 0)) return 0;
  if (c > 1) return 255;
  return static_cast<uint8_t>(std::lround(c * 255.0f));
}

// Returns the Vulkan topology and fills out with the indices to draw. A null given means the
// vertices are taken in order. When indexed comes back true with out empty, there were too few
// vertices and nothing is to be drawn. The mode indexes kTopology unchecked, so callers must have
// refused anything above GL_POLYGON.
uint32_t ConvertPrimitive(GLenum mode, uint32_t n, const std::vector<uint32_t>* given, std::vector<uint32_t>& out,
                          bool& indexed) {
  out.clear();
  auto at = [&](uint32_t i) { return given ? (*given)[i] : i; };
  indexed = given != nullptr;
  switch (mode) {
    // Becomes a line strip that returns to its start: three vertices give 0 1 2 0. A single vertex
    // isn't repeated.
    case GL_LINE_LOOP:
      for (uint32_t i = 0; i < n; ++i) out.push_back(at(i));
      if (n > 1) out.push_back(at(0));
      indexed = true;
      break;
    // Two triangles for each full quad, so the second quad gives 4 5 6 and 4 6 7. Left-over
    // vertices are dropped: six vertices make one quad.
    case GL_QUADS:
      for (uint32_t q = 0; q + 4 <= n; q += 4)
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) out.push_back(at(q + k));
      indexed = true;
      break;
    // Strip vertices zigzag, so a quad's outline runs 0 1 3 2 and its triangles are 0 1 3 and 0 3
    // 2. The next quad starts two further on, with 2 3 5 and 2 5 4. An odd last vertex is ignored.
    case GL_QUAD_STRIP:
      for (uint32_t i = 0; n >= 4 && i + 4 <= n; i += 2)
        for (uint32_t k : {0u, 1u, 3u, 0u, 3u, 2u}) out.push_back(at(i + k));
      indexed = true;
      break;
    default:
      if (given) out = *given;
  }
  return kTopology[mode];
}

// Packs all state that is fixed inside a pipeline: topology in bits 0-3, blend switch 4, source
// factor 5-8, destination factor 9-12, depth test 13, depth write 14, depth function 15-17, colour
// mask 18-21. Triangles blended with GL_SRC_ALPHA (code 4) and GL_ONE_MINUS_SRC_ALPHA (code 5)
// give 3 + 16 + 128 + 2560 = 2707 in the low 13 bits. Code that unpacks the key must use the same
// places.
uint64_t PipelineKey(uint32_t topology, const State& s) {
  auto factorCode = [](GLenum f) -> uint64_t {
    if (f == GL_ZERO) return 0;
    // Codes run from 2 to 10 here, which still fits the four bits each factor has.
    if (f >= GL_SRC_COLOR && f <= GL_SRC_ALPHA_SATURATE) return f - GL_SRC_COLOR + 2;
    return 1;
  };
  // An unknown function falls back to 1, the code of GL_LESS.
  const uint64_t depthOp = (s.depthFunc >= GL_NEVER && s.depthFunc <= GL_ALWAYS) ? s.depthFunc - GL_NEVER : 1;
  return (topology & 15) | (uint64_t{s.blend} << 4) | (factorCode(s.blendSrc) << 5) | (factorCode(s.blendDst) << 9) |
         (uint64_t{s.depthTest} << 13) | (uint64_t{s.depthWrite} << 14) | (depthOp << 15) |
         (uint64_t{s.colourMask & 15u} << 18);
}

// Null indices draw the vertices in order. The data is copied into ring memory, so the caller's
// arrays may go once this returns. If the pass, pipeline, sampler, descriptor set or memory can't
// be had, the draw is skipped.
void DrawVertices(const DrawSetup& setup, const Vertex* vertices, uint32_t vertexCount, const uint32_t* indices,
                  uint32_t indexCount) {
  Renderer& r = R();
  if (vertexCount == 0 || !EnsurePass()) return;
  VkCommandBuffer cmd = Cmd();
  const State& s = r.state;
  VkPipeline pipeline = PipelineFor(PipelineKey(setup.topology, s));
  if (!pipeline) return;
  // Skips a repeated bind within one recording; Cmd clears lastPipeline whenever it begins a new
  // one.
  if (pipeline != r.lastPipeline) {
    r.api.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    r.lastPipeline = pipeline;
  }
  // GL rows count upwards from the bottom. The viewport goes to Vulkan as given, also where it reaches past
  // the target, and the scissor cuts the picture at the target's edges: the picture OpenGL draws.
  const VkPhysicalDeviceLimits& limits = r.properties.limits;
  // As in OpenGL, a side larger than the device allows is cut to the largest one.
  const int64_t vw = std::min<int64_t>(std::max(setup.viewport[2], 0), limits.maxViewportDimensions[0]);
  const int64_t vh = std::min<int64_t>(std::max(setup.viewport[3], 0), limits.maxViewportDimensions[1]);
  // Turns the GL bottom edge into a distance from the top: with a target 600 high, a viewport at y
  // 50 and 400 high starts at 600 - 50 - 400 = 150. The sums are 64-bit so that extreme viewport
  // values can't overflow.
  const int64_t left = setup.viewport[0], top = int64_t{r.targetHeight} - setup.viewport[1] - vh;
  // The part that lies on the target: left -20 and width 100 on a 640 wide target give 0 to 80.
  // This becomes the scissor, while the viewport keeps its full size so the picture isn't
  // squeezed.
  const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + vw, r.targetWidth);
  const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + vh, r.targetHeight);
  if (x0 >= x1 || y0 >= y1) return;  // nothing of it is on the target
  // Vulkan's viewport bounds reach at least twice the largest viewport past each edge, so a viewport that
  // touches the target lies within them; the clamp only guards a device that reports less.
  const double lowest = limits.viewportBoundsRange[0], highest = limits.viewportBoundsRange[1];
  const double vx = std::clamp<double>(static_cast<double>(left), lowest, highest - static_cast<double>(vw));
  const double vy = std::clamp<double>(static_cast<double>(top), lowest, highest - static_cast<double>(vh));
  VkViewport viewport{static_cast<float>(vx), static_cast<float>(vy), static_cast<float>(vw), static_cast<float>(vh),
                      0.0f, 1.0f};
  r.api.vkCmdSetViewport(cmd, 0, 1, &viewport);
  VkRect2D scissor{{static_cast<int32_t>(x0), static_cast<int32_t>(y0)},
                   {static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)}};
  r.api.vkCmdSetScissor(cmd, 0, 1, &scissor);

  // White stands in when nothing is textured, so there is still an image to bind. A texture in
  // setup takes precedence over the GL binding, and without useTexture it means an untextured
  // draw.
  const Texture* texture = &r.white;
  bool textured = false;
  if (setup.texture) {
    if (setup.useTexture && setup.texture->image.image) texture = setup.texture, textured = true;
  } else if (s.texture && s.boundTexture) {
    // A bound texture with no image or no filled level is drawn as untextured.
    auto it = r.textures.find(s.boundTexture);
    if (it != r.textures.end() && it->second.image.image && it->second.filledLevels != 0)
      texture = &it->second, textured = true;
  }
  VkSampler sampler = SamplerFor(*texture);
  VkDescriptorSet set = sampler ? DescriptorSetFor(texture->image.view, sampler) : VK_NULL_HANDLE;
  if (!set) return;
  r.api.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelineLayout, 0, 1, &set, 0, nullptr);

  Constants c{};
  const Matrix mvp = Multiply(r.projection.back(), r.modelView.back());
  for (int i = 0; i < 16; ++i) c.mvp[i] = static_cast<float>(mvp.m[i]);
  c.flags[0] = textured ? 1 : 0;
  c.flags[1] = (setup.forceReplace || s.texEnvMode == GL_REPLACE) ? 1 : 0;
  // Passes 0 to 7 for GL_NEVER to GL_ALWAYS, so GL_GREATER is 4; 8 stands for no test and also
  // covers an unknown function.
  c.flags[2] = !s.alphaTest ? 8 : (s.alphaFunc >= GL_NEVER && s.alphaFunc <= GL_ALWAYS ? s.alphaFunc - GL_NEVER : 8);
  c.params[0] = s.alphaRef;
  r.api.vkCmdPushConstants(cmd, r.pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           sizeof c, &c);

  VkBuffer buffer = VK_NULL_HANDLE;
  uint64_t offset = 0;
  void* to = RingAlloc(uint64_t{vertexCount} * sizeof(Vertex), 16, buffer, offset);
  if (!to) return;
  std::memcpy(to, vertices, size_t{vertexCount} * sizeof(Vertex));
  r.api.vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &offset);
  if (indices) {
    if (indexCount == 0) return;
    // Reusing buffer and offset is fine, as the vertex bind above has already recorded their
    // values.
    to = RingAlloc(uint64_t{indexCount} * 4, 16, buffer, offset);
    if (!to) return;
    std::memcpy(to, indices, size_t{indexCount} * 4);
    r.api.vkCmdBindIndexBuffer(cmd, buffer, offset, VK_INDEX_TYPE_UINT32);
    r.api.vkCmdDrawIndexed(cmd, indexCount, 1, 0, 0, 0);
  } else {
    r.api.vkCmdDraw(cmd, vertexCount, 1, 0, 0);
  }
}

void Begin(GLenum mode) {
  Renderer& r = R();
  if (r.insideBegin) return RecordError(GL_INVALID_OPERATION);
  // GL_POLYGON is the highest mode, so this also keeps beginMode inside kTopology.
  if (mode > GL_POLYGON) return RecordError(GL_INVALID_ENUM);
  r.insideBegin = true;
  r.beginMode = mode;
  r.captured.clear();
}

// Takes the colour and texture coordinates current at this moment, so changing them later affects
// only the vertices that follow.
void Vertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  Renderer& r = R();
  if (!r.insideBegin) return RecordError(GL_INVALID_OPERATION);
  r.captured.push_back(MakeVertex(x, y, z, w, r.state.colour, r.state.texCoord[0], r.state.texCoord[1]));
}

void End() {
  Renderer& r = R();
  if (!r.insideBegin) return RecordError(GL_INVALID_OPERATION);
  // Cleared before any early return, so an empty or undrawable block doesn't leave the next Begin
  // refused.
  r.insideBegin = false;
  std::vector<Vertex> vertices = std::move(r.captured);
  r.captured.clear();
  if (vertices.empty() || !CanDraw()) return;
  std::vector<uint32_t> list;
  bool indexed = false;
  DrawSetup setup;
  setup.topology = ConvertPrimitive(r.beginMode, static_cast<uint32_t>(vertices.size()), nullptr, list, indexed);
  std::copy(r.state.viewport, r.state.viewport + 4, setup.viewport);
  // An empty vector may hand out a null pointer, which DrawVertices would take as a plain draw of
  // all the vertices. Three vertices in GL_QUADS end here.
  if (indexed && list.empty()) return;
  DrawVertices(setup, vertices.data(), static_cast<uint32_t>(vertices.size()), indexed ? list.data() : nullptr,
               static_cast<uint32_t>(list.size()));
}

// Converts vertices 0 up to the largest index used into one format, then draws through the index
// list. The arrays must therefore be readable from their start up to that index, even where the
// indices skip elements.
void DrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  Renderer& r = R();
  if (count < 0) return RecordError(GL_INVALID_VALUE);
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT)
    return RecordError(GL_INVALID_ENUM);
  if (mode > GL_POLYGON) return RecordError(GL_INVALID_ENUM);
  const ClientState& c = r.client;
  if (count == 0 || !indices || !c.vertex.pointer || !CanDraw()) return;
  std::vector<uint32_t> given(static_cast<size_t>(count));
  uint32_t largest = 0;
  for (GLsizei i = 0; i < count; ++i) {
    uint32_t v;
    if (type == GL_UNSIGNED_BYTE) {
      v = static_cast<const uint8_t*>(indices)[i];
    } else if (type == GL_UNSIGNED_SHORT) {
      uint16_t s;
      // Copied bytewise because the index pointer need not be aligned for its type.
      std::memcpy(&s, static_cast<const uint8_t*>(indices) + 2 * i, 2);
      v = s;
    } else {
      std::memcpy(&v, static_cast<const uint8_t*>(indices) + 4 * size_t(i), 4);
    }
    given[i] = v;
    largest = std::max(largest, v);
  }
  // Indices 3, 7 and 5 need vertices 0 to 7, so 8 are converted.
  uint64_t count64 = uint64_t{largest} + 1;
  // A lock that starts at 0 can raise the count to the whole locked range but never lowers it
  // below what the indices need.
  if (r.locked && r.lockFirst == 0 && r.lockCount > 0) count64 = std::max<uint64_t>(count64, r.lockCount);
  const uint32_t vertexCount = static_cast<uint32_t>(count64);
  std::vector<Vertex> vertices(vertexCount);
  const bool posDouble = c.vertex.type == GL_DOUBLE;
  const int posSize = std::clamp(c.vertex.size, 2, 4);
  // A stride of 0 means tightly packed: three floats take 12 bytes, three doubles 24.
  const size_t posStride = c.vertex.stride > 0 ? size_t(c.vertex.stride) : size_t(posSize) * (posDouble ? 8 : 4);
  const bool texDouble = c.texCoord.type == GL_DOUBLE;
  const size_t texStride = c.texCoord.stride > 0 ? size_t(c.texCoord.stride)
                                                 : size_t(std::clamp(c.texCoord.size, 1, 4)) * (texDouble ? 8 : 4);
  const int colourSize = std::max(c.colour.size, 3);
  // Types other than unsigned byte and double are read as 4-byte floats.
  const size_t colourComponent = c.colour.type == GL_UNSIGNED_BYTE ? 1 : c.colour.type == GL_DOUBLE ? 8 : 4;
  const size_t colourStride =
      c.colour.stride > 0 ? size_t(c.colour.stride) : size_t(std::clamp(colourSize, 3, 4)) * colourComponent;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    Vertex& v = vertices[i];
    const uint8_t* p = static_cast<const uint8_t*>(c.vertex.pointer) + posStride * i;
    v.x = static_cast<float>(Component(p, 0, posDouble));
    v.y = static_cast<float>(Component(p, 1, posDouble));
    // Missing components take GL's defaults: z 0 and w 1 here, alpha 255 and t 0 below.
    v.z = c.vertex.size >= 3 ? static_cast<float>(Component(p, 2, posDouble)) : 0.0f;
    v.w = c.vertex.size >= 4 ? static_cast<float>(Component(p, 3, posDouble)) : 1.0f;
    if (c.colour.pointer) {
      const uint8_t* q = static_cast<const uint8_t*>(c.colour.pointer) + colourStride * i;
      if (c.colour.type == GL_UNSIGNED_BYTE) {
        v.rgba[0] = q[0], v.rgba[1] = q[1], v.rgba[2] = q[2];
        v.rgba[3] = colourSize >= 4 ? q[3] : 255;
      } else {
        const bool d = c.colour.type == GL_DOUBLE;
        for (int k = 0; k < 3; ++k) v.rgba[k] = ColourByte(static_cast<float>(Component(q, k, d)));
        v.rgba[3] = colourSize >= 4 ? ColourByte(static_cast<float>(Component(q, 3, d))) : 255;
      }
    } else {
      // With no colour array, each vertex gets the current colour; texture coordinates do the
      // same.
      for (int k = 0; k < 4; ++k) v.rgba[k] = ColourByte(r.state.colour[k]);
    }
    if (c.texCoord.pointer) {
      const uint8_t* q = static_cast<const uint8_t*>(c.texCoord.pointer) + texStride * i;
      v.s = static_cast<float>(Component(q, 0, texDouble));
      v.t = c.texCoord.size >= 2 ? static_cast<float>(Component(q, 1, texDouble)) : 0.0f;
    } else {
      v.s = r.state.texCoord[0];
      v.t = r.state.texCoord[1];
    }
  }
  std::vector<uint32_t> list;
  bool indexed = false;
  DrawSetup setup;
  setup.topology = ConvertPrimitive(mode, static_cast<uint32_t>(count), &given, list, indexed);
  std::copy(r.state.viewport, r.state.viewport + 4, setup.viewport);
  if (list.empty()) return;
  DrawVertices(setup, vertices.data(), vertexCount, list.data(), static_cast<uint32_t>(list.size()));
}

// Clears by drawing a quad, since vkCmdClearAttachments ignores the colour write mask while a
// pipeline obeys it. The state and both matrices are put back afterwards, because a clear must not
// change them.
void ClearColourThroughMask(Renderer& r) {
  const State saved = r.state;
  const Matrix savedProjection = r.projection.back(), savedModelView = r.modelView.back();
  State& s = r.state;
  // Switches off what could reject or blend the quad, and depth writes so that the depth buffer
  // stays as it is. The colour mask is left alone, being the reason for this path.
  s.texture = s.depthTest = s.alphaTest = s.blend = s.scissor = s.depthWrite = false;
  // The corners are already in clip space from -1 to 1, so this needs Matrix{} to be the identity.
  r.projection.back() = Matrix{};
  r.modelView.back() = Matrix{};
  const Vertex quad[4] = {MakeVertex(-1, -1, 0, 1, saved.clearColour, 0, 0),
                          MakeVertex(1, -1, 0, 1, saved.clearColour, 0, 0),
                          MakeVertex(1, 1, 0, 1, saved.clearColour, 0, 0),
                          MakeVertex(-1, 1, 0, 1, saved.clearColour, 0, 0)};
  const uint32_t list[6] = {0, 1, 2, 0, 2, 3};
  DrawSetup setup;
  setup.topology = 3;
  setup.viewport[2] = r.targetWidth;
  setup.viewport[3] = r.targetHeight;
  setup.texture = &r.white;
  DrawVertices(setup, quad, 4, list, 6);
  r.state = saved;
  r.projection.back() = savedProjection;
  r.modelView.back() = savedModelView;
}

void Clear(GLbitfield mask) {
  Renderer& r = R();
  const bool colour = mask & GL_COLOR_BUFFER_BIT;
  // As in OpenGL, switching depth writes off also protects the depth buffer from a clear.
  const bool depth = (mask & GL_DEPTH_BUFFER_BIT) && r.state.depthWrite;
  if (!(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)) || !EnsurePass()) return;
  const VkClearRect rect{{{0, 0}, {static_cast<uint32_t>(r.targetWidth), static_cast<uint32_t>(r.targetHeight)}}, 0, 1};
  VkClearAttachment attachments[2] = {};
  uint32_t count = 0;
  auto clearDepth = [&] {
    attachments[count].aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
    // A combined depth and stencil image has its stencil cleared to 0 along with the depth.
    if (r.game.depth.aspect & VK_IMAGE_ASPECT_STENCIL_BIT) attachments[count].aspectMask |= VK_IMAGE_ASPECT_STENCIL_BIT;
    attachments[count].clearValue.depthStencil = {1.0f, 0};
    ++count;
  };
  const uint8_t m = r.state.colourMask;
  // With all four channels writable, one call can clear colour and depth together.
  if (colour && m == 15) {
    attachments[count].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    attachments[count].colorAttachment = 0;
    std::copy(r.state.clearColour, r.state.clearColour + 4, attachments[count].clearValue.color.float32);
    ++count;
    if (depth) clearDepth();
    r.api.vkCmdClearAttachments(Cmd(), count, attachments, 1, &rect);
    return;
  }
  if (depth) {
    clearDepth();
    r.api.vkCmdClearAttachments(Cmd(), count, attachments, 1, &rect);
  }
  // A mask of 0 leaves no channel to write, so the quad is skipped.
  if (colour && m != 0) ClearColourThroughMask(r);
}

// Copies the part of the rectangle that lies on the target; memory for pixels outside it is left
// untouched. Nothing is written either if the read-back fails.
void ReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid* pixels) {
  Renderer& r = R();
  if (w < 0 || h < 0) return RecordError(GL_INVALID_VALUE);
  if (type != GL_UNSIGNED_BYTE || (format != GL_RGB && format != GL_RGBA && format != GL_BGR && format != GL_BGRA))
    return RecordError(GL_INVALID_ENUM);
  if (!pixels || w == 0 || h == 0 || !CanDraw()) return;
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + w, r.targetWidth);
  const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t{y} + h, r.targetHeight);
  if (x0 >= x1 || y0 >= y1) return;
  const int cw = static_cast<int>(x1 - x0), ch = static_cast<int>(y1 - y0);
  std::vector<uint8_t> rgba;
  // The image's rows start at the top: on a target 600 high, GL rows 0 to 99 begin at image row
  // 600 - 100 = 500.
  if (!ReadImage(r.current->colour, static_cast<int>(x0), static_cast<int>(r.targetHeight - y1), cw, ch, rgba)) return;
  const ClientState& c = r.client;
  const size_t bpp = (format == GL_RGB || format == GL_BGR) ? 3 : 4;
  const size_t alignment = c.pack[0] > 0 ? size_t(c.pack[0]) : 1;
  const size_t rowPixels = c.pack[1] > 0 ? size_t(c.pack[1]) : size_t(w);
  // Rounds each row up to the pack alignment: five RGB pixels take 15 bytes and, at alignment 4, a
  // stride of 16.
  const size_t stride = (bpp * rowPixels + alignment - 1) / alignment * alignment;
  uint8_t* out = static_cast<uint8_t*>(pixels);
  for (int64_t gy = y0; gy < y1; ++gy) {
    // Image rows run top-down; GL rows bottom-up.
    const uint8_t* row = &rgba[size_t(y1 - 1 - gy) * cw * 4];
    // Clipped pixels keep their place in the caller's rectangle: with x at -10, the first one
    // written goes to column 10, after any skipped rows and pixels.
    uint8_t* to = out + stride * size_t(std::max(c.pack[2], 0) + (gy - y)) + bpp * size_t(std::max(c.pack[3], 0) + (x0 - x));
    for (int i = 0; i < cw; ++i, to += bpp) {
      const uint8_t* p = row + i * 4;
      switch (format) {
        case GL_RGB: to[0] = p[0], to[1] = p[1], to[2] = p[2]; break;
        case GL_BGR: to[0] = p[2], to[1] = p[1], to[2] = p[0]; break;
        case GL_BGRA: to[0] = p[2], to[1] = p[1], to[2] = p[0], to[3] = p[3]; break;
        default: std::memcpy(to, p, 4);
      }
    }
  }
}

// Uploads the pixels to a temporary texture and draws it as a quad at the raster position.
// Blending, depth test, alpha test and colour mask of the current state still apply.
void DrawPixels(GLsizei w, GLsizei h, GLenum format, GLenum, const GLvoid* pixels) {
  Renderer& r = R();
  if (w < 0 || h < 0) return RecordError(GL_INVALID_VALUE);
  if (!UnpackBytesPerPixel(format)) return RecordError(GL_INVALID_ENUM);
  const State& s = r.state;
  if (!s.rasterValid || w == 0 || h == 0 || !pixels || !CanDraw()) return;
  const std::vector<uint8_t> rgba = UnpackRGBA(pixels, w, h, format);
  Texture temp;
  // Nearest filtering keeps the pixels sharp under zoom, without blending neighbours.
  temp.minFilter = temp.magFilter = GL_NEAREST;
  temp.wrapS = temp.wrapT = GL_CLAMP;
  temp.filledLevels = 1;
  if (!CreateImage(temp.image, uint32_t(w), uint32_t(h), 1, VK_FORMAT_R8G8B8A8_UNORM,
                   VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT))
    return;
  if (!UploadPixels(temp.image, 0, 0, 0, w, h, rgba.data())) {
    DestroyImage(temp.image);
    return;
  }
  const double W = r.targetWidth, H = r.targetHeight;
  // Maps window to clip coordinates: on a 640 wide target, raster x 160 gives 2 * 160 / 640 - 1 =
  // -0.5. With 80 pixels at zoom 2 the right edge lies at x 320, which is 0. A negative zoom
  // mirrors the picture.
  const float left = static_cast<float>(2 * s.rasterPos[0] / W - 1);
  const float right = static_cast<float>(2 * (s.rasterPos[0] + w * double(s.pixelZoom[0])) / W - 1);
  const float bottom = static_cast<float>(2 * s.rasterPos[1] / H - 1);
  const float top = static_cast<float>(2 * (s.rasterPos[1] + h * double(s.pixelZoom[1])) / H - 1);
  // Window depth 0 to 1 becomes GL's clip range -1 to 1, so 0.25 gives -0.5.
  const float z = static_cast<float>(2 * s.rasterPos[2] - 1);
  const float white[4] = {1, 1, 1, 1};
  // The first row of pixels is t = 0 and sits at the bottom, as GL counts picture rows upwards.
  const Vertex quad[4] = {MakeVertex(left, bottom, z, 1, white, 0, 0), MakeVertex(right, bottom, z, 1, white, 1, 0),
                          MakeVertex(right, top, z, 1, white, 1, 1), MakeVertex(left, top, z, 1, white, 0, 1)};
  const uint32_t list[6] = {0, 1, 2, 0, 2, 3};
  DrawSetup setup;
  setup.topology = 3;
  setup.viewport[2] = r.targetWidth;
  setup.viewport[3] = r.targetHeight;
  setup.texture = &temp;
  setup.useTexture = true;
  // Shows the pixels' own colours whatever texture environment mode is set.
  setup.forceReplace = true;
  const Matrix projection = r.projection.back(), modelView = r.modelView.back();
  r.projection.back() = Matrix{};
  r.modelView.back() = Matrix{};
  DrawVertices(setup, quad, 4, list, 6);
  r.projection.back() = projection;
  r.modelView.back() = modelView;
  // The recorded draw still reads this image, so it has to live until the frame has run;
  // destroying it here would leave the command buffer with a dead handle.
  DeferDestroyImage(temp.image);
}

}  // namespace kvl::vkr
