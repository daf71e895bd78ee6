// The Vulkan renderer of the game's OpenGL 1.x subset: one record holding the device, its objects
// and the GL state, and the functions the GL entry points and the renderer choice call.
#pragma once

#define VK_NO_PROTOTYPES
#include <SDL3/SDL.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl_entry.h"
#include "platform/window.h"

namespace kvl::vkr {

// Names the functions that can be fetched before an instance exists. The lists take a macro X and
// apply it to each name, so declaring and loading can share them. vkEnumerateInstanceVersion is a
// separate member, as a Vulkan 1.0 loader does not have it.
#define KVL_VK_GLOBAL(X) \
  X(vkCreateInstance) X(vkEnumerateInstanceExtensionProperties) X(vkEnumerateInstanceLayerProperties)
// These need an instance to be looked up. The surface functions also need the surface extension
// enabled on that instance, and vkGetDeviceProcAddr is the way to the device list below.
#define KVL_VK_INSTANCE(X)                                                                                       \
  X(vkDestroyInstance) X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceProperties)                          \
  X(vkGetPhysicalDeviceQueueFamilyProperties) X(vkGetPhysicalDeviceMemoryProperties)                           \
  X(vkGetPhysicalDeviceFormatProperties) X(vkEnumerateDeviceExtensionProperties) X(vkCreateDevice)             \
  X(vkGetDeviceProcAddr) X(vkDestroySurfaceKHR) X(vkGetPhysicalDeviceSurfaceSupportKHR)                        \
  X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) X(vkGetPhysicalDeviceSurfaceFormatsKHR)                         \
  X(vkGetPhysicalDeviceSurfacePresentModesKHR)
// These belong to one VkDevice. The swapchain and present functions at the end exist only when the
// device was created with the swapchain extension.
#define KVL_VK_DEVICE(X)                                                                                         \
  X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkDeviceWaitIdle) X(vkQueueWaitIdle) X(vkQueueSubmit)               \
  X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkResetCommandPool) X(vkAllocateCommandBuffers)             \
  X(vkBeginCommandBuffer) X(vkEndCommandBuffer) X(vkCreateFence) X(vkDestroyFence) X(vkWaitForFences)          \
  X(vkResetFences) X(vkCreateSemaphore) X(vkDestroySemaphore) X(vkCreateImage) X(vkDestroyImage)               \
  X(vkGetImageMemoryRequirements) X(vkBindImageMemory) X(vkCreateImageView) X(vkDestroyImageView)              \
  X(vkCreateBuffer) X(vkDestroyBuffer) X(vkGetBufferMemoryRequirements) X(vkBindBufferMemory)                  \
  X(vkAllocateMemory) X(vkFreeMemory) X(vkMapMemory) X(vkUnmapMemory) X(vkCreateSampler) X(vkDestroySampler)   \
  X(vkCreateRenderPass) X(vkDestroyRenderPass) X(vkCreateFramebuffer) X(vkDestroyFramebuffer)                  \
  X(vkCreateShaderModule) X(vkDestroyShaderModule) X(vkCreateDescriptorSetLayout)                              \
  X(vkDestroyDescriptorSetLayout) X(vkCreatePipelineLayout) X(vkDestroyPipelineLayout)                         \
  X(vkCreateGraphicsPipelines) X(vkDestroyPipeline) X(vkCreateDescriptorPool) X(vkDestroyDescriptorPool)       \
  X(vkResetDescriptorPool) X(vkAllocateDescriptorSets) X(vkUpdateDescriptorSets) X(vkCmdPipelineBarrier)       \
  X(vkCmdBeginRenderPass) X(vkCmdEndRenderPass) X(vkCmdBindPipeline) X(vkCmdSetViewport) X(vkCmdSetScissor)    \
  X(vkCmdBindDescriptorSets) X(vkCmdPushConstants) X(vkCmdBindVertexBuffers) X(vkCmdBindIndexBuffer)           \
  X(vkCmdDraw) X(vkCmdDrawIndexed) X(vkCmdClearAttachments) X(vkCmdClearColorImage)                            \
  X(vkCmdClearDepthStencilImage) X(vkCmdCopyBufferToImage) X(vkCmdCopyImageToBuffer) X(vkCmdBlitImage)         \
  X(vkCreateSwapchainKHR) X(vkDestroySwapchainKHR) X(vkGetSwapchainImagesKHR) X(vkAcquireNextImageKHR)         \
  X(vkQueuePresentKHR)

// The entry points, loaded through the loader SDL found.
struct Api {
  PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
// Turns each listed name into a null function pointer of the same name: vkCreateFence becomes
// PFN_vkCreateFence vkCreateFence = nullptr. A name added to a list therefore gets its member
// without another edit.
#define KVL_VK_MEMBER(name) PFN_##name name = nullptr;
  KVL_VK_GLOBAL(KVL_VK_MEMBER)
  PFN_vkEnumerateInstanceVersion vkEnumerateInstanceVersion = nullptr;
  KVL_VK_INSTANCE(KVL_VK_MEMBER)
  KVL_VK_DEVICE(KVL_VK_MEMBER)
#undef KVL_VK_MEMBER
  bool LoadGlobal(PFN_vkGetInstanceProcAddr getProc);
  // The load steps have an order: vkCreateInstance comes from the global list and vkCreateDevice
  // from the instance list, so each stage supplies the call that creates the handle for the next.
  bool LoadInstance(VkInstance instance);
  bool LoadDevice(VkDevice device);
};

// A plain set of handles with no destructor: copying it duplicates the handles and not the image,
// and letting it go out of scope frees nothing.
struct Image {
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  uint32_t aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  uint32_t width = 0, height = 0;
  uint32_t levels = 1;
  // Vulkan offers no query for an image's current layout, so it has to be tracked here. A wrong
  // value would make the next barrier name the wrong old layout.
  VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
};

// Like Image, it frees nothing by itself, and a copy refers to the same buffer and memory.
struct Buffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  uint64_t size = 0;
  void* mapped = nullptr;
};

struct Texture {
  Image image;
  uint32_t filledLevels = 0;
  // These four defaults are OpenGL's own for a new texture object. This minifying filter reads
  // mipmaps, so under OpenGL's rules a texture with only its base level is incomplete until the
  // filter is changed.
  GLenum minFilter = GL_NEAREST_MIPMAP_LINEAR;
  GLenum magFilter = GL_LINEAR;
  GLenum wrapS = GL_REPEAT;
  GLenum wrapT = GL_REPEAT;
};

struct Target {
  Image colour;
  Image depth;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
};

// Column-major: element (row r, column c) at 4c + r.
struct Matrix {
  // A default matrix is the identity, with ones at 0, 5, 10 and 15. LoadIdentity, ResetState and
  // Ortho depend on that. Translation sits at 12, 13 and 14.
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
Matrix Multiply(const Matrix& a, const Matrix& b);

// PushAttrib saves this by plain copy, so it must stay free of pointers to things that can go
// away; the bound texture is held as a name for that matter. A new field also needs a line in
// PopAttrib under its group, or a pop will not restore it.
struct State {
  bool texture = false, depthTest = false, alphaTest = false, blend = false, cull = false, fog = false,
       lighting = false, dither = true, scissor = false, stencil = false;
  GLenum depthFunc = GL_LESS;
  bool depthWrite = true;
  GLenum alphaFunc = GL_ALWAYS;
  float alphaRef = 0;
  GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
  float clearColour[4] = {0, 0, 0, 0};
  uint8_t colourMask = 15;
  GLenum drawBuffer = GL_BACK;
  // Holds x, y, width and height. The size is zero until ResetState or Viewport fills it in.
  int32_t viewport[4] = {0, 0, 0, 0};
  GLenum matrixMode = GL_MODELVIEW;
  uint32_t boundTexture = 0;
  GLenum texEnvMode = GL_MODULATE;
  float colour[4] = {1, 1, 1, 1};
  float texCoord[2] = {0, 0};
  // Window coordinates, not object ones: x and y in pixels and depth from 0 to 1, as RasterPos3f
  // computes them.
  double rasterPos[3] = {0, 0, 0};
  // When false, rasterPos still holds the coordinates of an earlier call, so this has to be
  // checked before they are used.
  bool rasterValid = true;
  float pixelZoom[2] = {1, 1};
  GLenum readBuffer = GL_BACK;
  GLenum shadeModel = GL_SMOOTH;
  GLenum perspectiveHint = GL_DONT_CARE;
  GLenum frontFace = GL_CCW;
};

// The fields have no defaults and are filled by position from a braced list, so changing their
// order would silently break the pointer calls. In OpenGL a stride of 0 means tightly packed:
// three floats per vertex then step by 12 bytes.
struct ClientArray {
  GLint size;
  GLenum type;
  GLsizei stride;
  // Borrowed from the caller; nothing here owns or copies the array.
  const void* pointer;
};

struct ClientState {
  int32_t unpack[4] = {4, 0, 0, 0};  // alignment, row length, skip rows, skip pixels
  // Uses the same slot order as unpack. Alignment 4 means that, in OpenGL, each row starts on a
  // multiple of four bytes: three RGB pixels take 9 bytes and the next row begins at 12.
  int32_t pack[4] = {4, 0, 0, 0};
  ClientArray vertex{4, GL_FLOAT, 0, nullptr};
  ClientArray texCoord{2, GL_FLOAT, 0, nullptr};
  ClientArray colour{4, GL_UNSIGNED_BYTE, 0, nullptr};
  bool vertexOn = false, texCoordOn = false, colourOn = false;
};

// The only vertex format, 32 bytes.
struct Vertex {
  // The position fills bytes 0 to 15, the colour 16 to 19, the filler 20 to 23 and the texture
  // coordinates 24 to 31.
  float x, y, z, w;
  uint8_t rgba[4];
  // Keeps s at byte offset 24; removing it would move the texture coordinates and shrink the
  // vertex to 28 bytes.
  uint32_t zero;
  float s, t;
};
// Stops the build if a field change alters the size, which would break any stride or offset that
// counts on 32 bytes.
static_assert(sizeof(Vertex) == 32);

// The GL state functions read and write this record without a lock, so they must not run on two
// threads at once.
struct Renderer {
  Api api;
  // Device.
  SDL_Window* window = nullptr;
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties{};
  bool named = false;
  VkPhysicalDeviceMemoryProperties memory{};
  VkDevice device = VK_NULL_HANDLE;
  uint32_t queueFamily = 0;
  VkQueue queue = VK_NULL_HANDLE;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  std::string description;
  // Swapchain.
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  // Images obtained from a swapchain belong to it. They go away with it and must not be destroyed
  // one by one.
  std::vector<VkImage> swapImages;
  std::vector<VkSemaphore> presentSemaphores;
  VkSemaphore acquireSemaphore = VK_NULL_HANDLE;
  int swapWidth = 0, swapHeight = 0;
  VkFormat swapFormat = VK_FORMAT_UNDEFINED;
  bool rebuild = false;
  int swapInterval = 1;
  // Commands.
  VkCommandPool commandPool = VK_NULL_HANDLE;
  VkCommandBuffer drawBuffer = VK_NULL_HANDLE, presentBuffer = VK_NULL_HANDLE;
  VkFence fence = VK_NULL_HANDLE;
  bool recording = false;
  // Resources.
  std::vector<Buffer> ring;
  size_t ringIndex = 0;
  uint64_t ringOffset = 0;
  Buffer readBack;
  // Closures are held by value until they are run, so whatever one refers to must still exist
  // then.
  std::vector<std::function<void()>> deferred;
  VkRenderPass renderPass = VK_NULL_HANDLE;
  VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
  VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
  VkShaderModule vertexShader = VK_NULL_HANDLE, fragmentShader = VK_NULL_HANDLE;
  // The map compares nothing but the key, so two settings that need different pipelines must
  // differ in it.
  std::unordered_map<uint64_t, VkPipeline> pipelines;
  VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
  uint32_t descriptorPoolSets = 0;
  uint32_t descriptorSetsUsed = 0;  // sets taken from the pool this frame
  // Both handles take part in the comparison, so the same view with another sampler is a different
  // key.
  struct ViewSampler {
    VkImageView view;
    VkSampler sampler;
    bool operator==(const ViewSampler&) const = default;
  };
  struct ViewSamplerHash {
    // The map builds its hasher with this constructor unless it is given one, so ordinary use gets
    // the spreading hash.
    ViewSamplerHash() : oneBucket(false) {}
    explicit ViewSamplerHash(bool one) : oneBucket(one) {}
    bool oneBucket;  // every pair hashes alike: lets a test force collisions
    size_t operator()(const ViewSampler& k) const {
      // With one hash value for all pairs, only operator== tells entries apart: lookups stay
      // correct but become linear.
      if (oneBucket) return 0;
      // The multiplier keeps handles with equal values from cancelling out. View 7 and sampler 7
      // give 7000021 xor 7 = 7000018, where a plain xor would give 0. Overflow wraps around and
      // does no harm to a hash.
      return std::hash<uint64_t>()(reinterpret_cast<uint64_t>(k.sampler) ^
                                   (reinterpret_cast<uint64_t>(k.view) * 1000003u));
    }
  };
  // Keyed by the pair itself: two pairs never share a set, whatever their hashes.
  using DescriptorSets = std::unordered_map<ViewSampler, VkDescriptorSet, ViewSamplerHash>;
  // Resetting or destroying the pool frees its sets, so entries must not outlive that. They must
  // not outlive their view or sampler either, since Vulkan may give a new object the same handle
  // value.
  DescriptorSets descriptorSets;
  std::unordered_map<uint32_t, VkSampler> samplers;
  Texture white;
  // Targets.
  Target game, present;
  bool fit = false;
  int targetWidth = 0, targetHeight = 0;
  Target* current = nullptr;
  bool passOpen = false;
  Target* passTarget = nullptr;
  VkPipeline lastPipeline = VK_NULL_HANDLE;
  // GL state.
  State state;
  ClientState client;
  // Each entry pairs the mask given at the push with a full copy of the state at that time.
  std::vector<std::pair<uint32_t, State>> attribStack;
  std::vector<std::pair<uint32_t, ClientState>> clientStack;
  // Never empty: it starts with the identity, PopMatrix refuses to remove the last entry and
  // ResetState puts one back.
  std::vector<Matrix> projection{Matrix{}};
  std::vector<Matrix> modelView{Matrix{}};
  // References to the mapped textures survive insertions and rehashing, but not the erasing of
  // their own entry.
  std::unordered_map<uint32_t, Texture> textures;
  // Starts at 1 because OpenGL reserves name 0 for the default texture.
  uint32_t nextTexture = 1;
  // UnlockArrays clears only this flag and leaves the range below as it was, so the range means
  // something only while this is true.
  bool locked = false;
  int32_t lockFirst = 0, lockCount = 0;
  bool insideBegin = false;
  GLenum beginMode = 0;
  std::vector<Vertex> captured;
  // A single slot, not a queue; RecordError fills it only while it is empty.
  GLenum error = GL_NO_ERROR;
  bool failed = false;
};

extern Renderer gRenderer;

// A Vulkan info record with its type set and every other field zero.
template <typename T>
T Info(VkStructureType type) {
  // Empty braces zero every field, pNext among them, so a caller sets only what differs. The
  // compiler does not check that T and the type value belong together; a fence record, for
  // instance, needs VK_STRUCTURE_TYPE_FENCE_CREATE_INFO.
  T value{};
  value.sType = type;
  return value;
}

// Device and lifecycle.
bool Probe(int& largest);
std::string ProbedDevice();
bool ProbedSoftware();
SDL_WindowFlags WindowFlags();
bool Create(SDL_Window* window, bool fit, int width, int height);
void Destroy();
bool Created();
Renderer* Current();
std::string Description();
void Fail(const char* what, VkResult result);
const char* ResultWords(VkResult result);
VkCommandBuffer Cmd();
// Finish calls this only with a device present and failed not set.
void RunFrame();
// Largest frame edge of the device, 0 without one.
int32_t DeviceLimit();

// Resources.
bool CreateImage(Image& image, uint32_t width, uint32_t height, uint32_t levels, VkFormat format,
                 VkImageUsageFlags usage, uint32_t aspect);
void DestroyImage(Image& image);
void DeferDestroyImage(Image& image);
void EnsureLayout(Image& image, VkImageLayout layout);
bool CreateBuffer(Buffer& buffer, uint64_t size, VkBufferUsageFlags usage, bool hostVisible);
void DestroyBuffer(Buffer& buffer);
void* RingAlloc(uint64_t size, uint64_t alignment, VkBuffer& buffer, uint64_t& offset);
bool UploadPixels(Image& image, uint32_t level, int x, int y, int width, int height, const uint8_t* rgba);
bool ReadImage(Image& image, int x, int y, int width, int height, std::vector<uint8_t>& bytes);
uint32_t SamplerKey(const Texture& texture);
VkSampler SamplerFor(const Texture& texture);
VkDescriptorSet DescriptorSetFor(VkImageView view, VkSampler sampler);
VkPipeline PipelineFor(uint64_t key);
bool MakeDescriptorPool(uint32_t count);
bool MakeFixedObjects();  // set layout, pipeline layout, shader modules, white texture
void DestroyResources();

// Targets and presentation.
VkFormat DepthFormat();
bool MakeRenderPass();
void DestroyTarget(Target& target);
bool Fit(bool fit, int width, int height);
bool FitReady();
bool EnsurePass();
void EndPass();
void BeginPresent();
bool ReadPresent(uint8_t* rgb, int width, int height);
void EndPresent(const kvl::fit::PixelBox& box, int windowWidth, int windowHeight);
bool SetSwapInterval(int n);
bool MakeSwapchain(int width, int height);
void DestroySwapchain();

// GL state.
void RecordError(GLenum error);
void ResetState(int width, int height);
std::vector<Matrix>& CurrentStack();  // null-free: the model-view stack for GL_TEXTURE is never used

// Here params must bring its own parentheses, since it is placed straight after the name to form
// the declaration.
#define KVL_VKR_DECLARE_RULE(result, glName, name, params, args) result name params;
// Expands to nothing, so a SPECIAL entry gets no declaration from the table.
#define KVL_VKR_DECLARE_SPECIAL(result, glName, name, params, args)
// Pastes the kind onto the macro name to pick one of the two rules above. An entry of a third kind
// would fail to compile until a macro for it exists.
#define KVL_VKR_DECLARE(kind, result, glName, name, params, args) \
  KVL_VKR_DECLARE_##kind(result, glName, name, params, args)
KVL_GL_ENTRIES(KVL_VKR_DECLARE)
#undef KVL_VKR_DECLARE
#undef KVL_VKR_DECLARE_SPECIAL
#undef KVL_VKR_DECLARE_RULE

void DrawBuffer(GLenum mode);
void ReadBuffer(GLenum mode);
void Color4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a);

// Textures.
Texture& TextureObject(uint32_t name);
void DestroyTextures();
// Bytes of one client pixel in a format uploads read (one unsigned byte per component); 0 for any other format.
int UnpackBytesPerPixel(GLenum format);
// The client picture as RGBA rows, converted as OpenGL converts that format; all zero for an unknown format.
std::vector<uint8_t> UnpackRGBA(const void* source, int width, int height, GLenum format);
bool AllocateTexture(Texture& texture, int width, int height);
GLint BuildMipmaps(GLenum target, GLint internal, GLsizei width, GLsizei height, GLenum format, GLenum type,
                   const void* data);

// Drawing.
struct DrawSetup {
  // State has no topology field, so the draw carries it here, and PipelineKey likewise takes it as
  // a separate argument.
  uint32_t topology = 0;
  int32_t viewport[4] = {0, 0, 0, 0};
  // Points at a texture owned elsewhere, so that texture must last as long as the setup is in use.
  Texture* texture = nullptr;
  bool useTexture = false;
  bool forceReplace = false;
};
uint8_t ColourByte(float c);
// Converts a GL primitive mode and n vertices (or the given index list) into a topology and index list;
// false when the mode draws nothing indexed (the index list then stays empty when none was given).
uint32_t ConvertPrimitive(GLenum mode, uint32_t n, const std::vector<uint32_t>* given, std::vector<uint32_t>& out,
                          bool& indexed);
void DrawVertices(const DrawSetup& setup, const Vertex* vertices, uint32_t vertexCount, const uint32_t* indices,
                  uint32_t indexCount);
void ClearColourThroughMask(Renderer& r);
uint64_t PipelineKey(uint32_t topology, const State& state);

}  // namespace kvl::vkr
