// The renderer's GPU objects: images, buffers, the upload ring, layout changes, uploads, read-backs,
// deferred destruction and the sampler, descriptor-set and pipeline caches.
#include <algorithm>
#include <cstdint>  // the generated shader headers use it without including it
#include <cstring>

#include "kvl_frag.h"
#include "kvl_vert.h"
#include "platform/vk_renderer.h"

namespace kvl::vkr {

namespace {

// Creates and frees the Vulkan objects held in the shared gRenderer, records the copies that fill
// and read images, and makes samplers, descriptor sets and pipelines on first use. An upload goes
// from caller memory into a mapped ring buffer through RingAlloc, then by a recorded copy into the
// image, with EnsureLayout placing a barrier before and after. A read-back runs the other way and
// ends in RunFrame, since the bytes must arrive before they are read. Image::layout holds true as
// long as layout changes are recorded in order through EnsureLayout.
constexpr uint64_t kRingMinimum = 8u * 1024 * 1024;

Renderer& R() { return gRenderer; }

// Memory type: for images and device buffers the first allowed DEVICE_LOCAL type, else the first
// allowed one; host buffers need HOST_VISIBLE and HOST_COHERENT with no fallback.
int MemoryType(uint32_t allowed, bool hostVisible) {
  // Bit i of allowed stands for memory type i, as in VkMemoryRequirements::memoryTypeBits. With
  // allowed = 6 (types 1 and 2) and DEVICE_LOCAL on types 0 and 2, the first loop skips type 0 and
  // returns 2.
  const VkPhysicalDeviceMemoryProperties& m = R().memory;
  const VkMemoryPropertyFlags want = hostVisible
                                         ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                         : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  for (uint32_t i = 0; i < m.memoryTypeCount; ++i)
    if ((allowed & (1u << i)) && (m.memoryTypes[i].propertyFlags & want) == want) return static_cast<int>(i);
  // Host memory has no fallback because CreateBuffer maps it and callers write through the pointer
  // without flushing, which needs both flags.
  if (hostVisible) return -1;
  for (uint32_t i = 0; i < m.memoryTypeCount; ++i)
    if (allowed & (1u << i)) return static_cast<int>(i);
  return -1;
}

// What the GPU does with an image while it is in one layout. EnsureLayout uses one of these for
// the layout being left and one for the layout being entered.
struct LayoutUse {
  VkAccessFlags access;
  VkPipelineStageFlags stage;
};

// The stages must cover every use this code makes of a layout, because EnsureLayout waits for
// nothing else. A new kind of use, such as sampling in the vertex shader, needs its stage added
// here as well.
LayoutUse UseOf(VkImageLayout layout) {
  switch (layout) {
    // Nothing has to be waited for or kept: a change from UNDEFINED lets the driver discard the
    // old contents.
    case VK_IMAGE_LAYOUT_UNDEFINED: return {0, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT};
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
      return {VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
              VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    // Depth is tested and written before or after the fragment shader, so both test stages are
    // named.
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
      return {VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
              VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT};
    // The fragment stage is enough because the set layout from MakeFixedObjects shows the texture
    // to that stage alone.
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
      return {VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL: return {VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL: return {VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR: return {0, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT};
    default: return {0, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT};
  }
}

// Takes plain handles, so that a deferred closure can hold them after the Image is reset. The view
// goes before its image and the image before its memory, and null handles are skipped, which lets
// a half-made image be cleaned up here too.
void DestroyImageObjects(VkImageView view, VkImage image, VkDeviceMemory memory) {
  Api& api = R().api;
  VkDevice d = R().device;
  if (!d) return;
  if (view) api.vkDestroyImageView(d, view, nullptr);
  if (image) api.vkDestroyImage(d, image, nullptr);
  if (memory) api.vkFreeMemory(d, memory, nullptr);
}

// Turns a four-bit code from the pipeline key into a blend factor by table position: 4 gives
// SRC_ALPHA and 5 gives ONE_MINUS_SRC_ALPHA. The table ends at 10, so codes 11 to 15 are clamped
// to SRC_ALPHA_SATURATE instead of reading past it.
VkBlendFactor Factor(uint32_t code) {
  static constexpr VkBlendFactor kFactors[] = {
      VK_BLEND_FACTOR_ZERO,      VK_BLEND_FACTOR_ONE,           VK_BLEND_FACTOR_SRC_COLOR,
      VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
      VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA, VK_BLEND_FACTOR_DST_COLOR,
      VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE};
  return kFactors[std::min<uint32_t>(code, 10)];
}

bool MakeShader(const uint32_t* words, size_t bytes, VkShaderModule& module) {
  auto info = Info<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
  // Vulkan wants the size in bytes although the code is passed as 32-bit words.
  info.codeSize = bytes;
  info.pCode = words;
  const VkResult result = R().api.vkCreateShaderModule(R().device, &info, nullptr, &module);
  // The comma expression runs left to right: the handle is nulled, the failure reported, and false
  // returned. The null matters because DestroyResources decides by it whether there is a module to
  // destroy.
  if (result != VK_SUCCESS) return module = VK_NULL_HANDLE, Fail("making a shader", result), false;
  return true;
}

}  // namespace

// Makes the image, binds memory of its own to it and makes one view over all its levels. The old
// value of image is overwritten without being freed, so the caller must have destroyed or deferred
// it first. On failure, whatever was made is released.
bool CreateImage(Image& image, uint32_t width, uint32_t height, uint32_t levels, VkFormat format,
                 VkImageUsageFlags usage, uint32_t aspect) {
  Api& api = R().api;
  VkDevice d = R().device;
  image = Image{};
  image.format = format;
  image.aspect = aspect;
  image.width = width;
  image.height = height;
  image.levels = levels;
  auto info = Info<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {width, height, 1};
  info.mipLevels = levels;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // The pixels are undefined until something is uploaded or cleared into them.
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  VkResult result = api.vkCreateImage(d, &info, nullptr, &image.image);
  if (result != VK_SUCCESS) return image.image = VK_NULL_HANDLE, Fail("making an image", result), false;
  VkMemoryRequirements need{};
  api.vkGetImageMemoryRequirements(d, image.image, &need);
  const int type = MemoryType(need.memoryTypeBits, false);
  auto alloc = Info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
  alloc.allocationSize = need.size;
  alloc.memoryTypeIndex = static_cast<uint32_t>(type);
  // When no memory type fits, type is -1 and the index above is meaningless, so the allocation is
  // not tried and the error path below runs instead.
  result = type < 0 ? VK_ERROR_UNKNOWN : api.vkAllocateMemory(d, &alloc, nullptr, &image.memory);
  if (result == VK_SUCCESS) result = api.vkBindImageMemory(d, image.image, image.memory, 0);
  if (result != VK_SUCCESS) {
    Fail("giving an image its memory", result);
    DestroyImage(image);
    return false;
  }
  auto view = Info<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
  view.image = image.image;
  view.viewType = VK_IMAGE_VIEW_TYPE_2D;
  view.format = format;
  // The view covers levels 0 to levels - 1 of the one layer. For a depth format with stencil,
  // aspect has to name both parts, as MakeTarget arranges.
  view.subresourceRange = {aspect, 0, levels, 0, 1};
  result = api.vkCreateImageView(d, &view, nullptr, &image.view);
  if (result != VK_SUCCESS) {
    image.view = VK_NULL_HANDLE;
    Fail("making an image view", result);
    DestroyImage(image);
    return false;
  }
  return true;
}

// Destroys at once, so no submitted or recorded command may still use the image. DeferDestroyImage
// is for the case where one might.
void DestroyImage(Image& image) {
  DestroyImageObjects(image.view, image.image, image.memory);
  image = Image{};
}

// Queues the handles for destruction and resets image right away, so the caller can reuse the
// variable for a new image while recorded commands go on using the old one.
void DeferDestroyImage(Image& image) {
  if (image.image || image.memory || image.view) {
    const VkImageView view = image.view;
    const VkImage img = image.image;
    const VkDeviceMemory memory = image.memory;
    // The handles are captured by value; a reference to image would see the reset below.
    R().deferred.push_back([view, img, memory] { DestroyImageObjects(view, img, memory); });
  }
  image = Image{};
}

// Moves all levels of an image to a layout by recording a barrier from its tracked layout. Nothing
// is recorded when the layouts already match, so two writes in the same layout are not put in
// order here and need a barrier of their own.
void EnsureLayout(Image& image, VkImageLayout layout) {
  if (!image.image || image.layout == layout) return;
  // A layout change of this kind is not allowed inside the render pass. A caller that still wants
  // to draw has to go through EnsurePass again.
  if (R().passOpen) EndPass();
  VkCommandBuffer cmd = Cmd();
  const LayoutUse from = UseOf(image.layout), to = UseOf(layout);
  auto barrier = Info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
  barrier.srcAccessMask = from.access;
  barrier.dstAccessMask = to.access;
  barrier.oldLayout = image.layout;
  barrier.newLayout = layout;
  // There is no change of queue family, so ownership is not transferred.
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image.image;
  barrier.subresourceRange = {image.aspect, 0, image.levels, 0, 1};
  R().api.vkCmdPipelineBarrier(cmd, from.stage, to.stage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
  // The layout is updated when the barrier is recorded, not when the GPU reaches it. It therefore
  // describes the image at the end of the commands recorded so far.
  image.layout = layout;
}

// Makes a buffer with memory of its own. A host-visible one is also mapped here and stays mapped
// until DestroyBuffer. As with CreateImage, the old value is overwritten without being freed, and
// a failure leaves an empty Buffer.
bool CreateBuffer(Buffer& buffer, uint64_t size, VkBufferUsageFlags usage, bool hostVisible) {
  Api& api = R().api;
  VkDevice d = R().device;
  buffer = Buffer{};
  auto info = Info<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  VkResult result = api.vkCreateBuffer(d, &info, nullptr, &buffer.buffer);
  if (result != VK_SUCCESS) return buffer.buffer = VK_NULL_HANDLE, Fail("making a buffer", result), false;
  VkMemoryRequirements need{};
  api.vkGetBufferMemoryRequirements(d, buffer.buffer, &need);
  const int type = MemoryType(need.memoryTypeBits, hostVisible);
  auto alloc = Info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
  alloc.allocationSize = need.size;
  alloc.memoryTypeIndex = static_cast<uint32_t>(type);
  result = type < 0 ? VK_ERROR_UNKNOWN : api.vkAllocateMemory(d, &alloc, nullptr, &buffer.memory);
  if (result == VK_SUCCESS) result = api.vkBindBufferMemory(d, buffer.buffer, buffer.memory, 0);
  if (result != VK_SUCCESS) {
    Fail("giving a buffer its memory", result);
    DestroyBuffer(buffer);
    return false;
  }
  if (hostVisible) {
    // The memory is host-coherent, so writes through this pointer need no flush before the
    // commands that read them are submitted.
    result = api.vkMapMemory(d, buffer.memory, 0, VK_WHOLE_SIZE, 0, &buffer.mapped);
    if (result != VK_SUCCESS) {
      buffer.mapped = nullptr;
      Fail("mapping a buffer", result);
      DestroyBuffer(buffer);
      return false;
    }
  }
  // This is the size asked for, not the possibly larger allocation, so RingAlloc never places data
  // past the end of the VkBuffer.
  buffer.size = size;
  return true;
}

// Destroys at once, so the GPU must be done with the buffer. Without a device only the struct is
// reset.
void DestroyBuffer(Buffer& buffer) {
  Api& api = R().api;
  VkDevice d = R().device;
  if (d) {
    if (buffer.mapped) api.vkUnmapMemory(d, buffer.memory);
    if (buffer.buffer) api.vkDestroyBuffer(d, buffer.buffer, nullptr);
    if (buffer.memory) api.vkFreeMemory(d, buffer.memory, nullptr);
  }
  buffer = Buffer{};
}

// Hands out mapped memory by moving an offset forward through the ring's buffers, adding a buffer
// when none has room. The caller writes through the returned pointer and gives the GPU buffer and
// offset. The bytes must stay untouched until the commands that read them have run. On failure it
// returns null and leaves buffer and offset as they were.
void* RingAlloc(uint64_t size, uint64_t alignment, VkBuffer& buffer, uint64_t& offset) {
  Renderer& r = R();
  if (alignment == 0) alignment = 1;
  for (;;) {
    while (r.ringIndex < r.ring.size()) {
      Buffer& b = r.ring[r.ringIndex];
      // Rounds up to a multiple of alignment, which need not be a power of two. With ringOffset
      // 100 and alignment 16 this gives 115 / 16 * 16 = 112; a 64-byte request then moves
      // ringOffset to 176.
      const uint64_t aligned = (r.ringOffset + alignment - 1) / alignment * alignment;
      if (aligned + size <= b.size) {
        r.ringOffset = aligned + size;
        buffer = b.buffer;
        offset = aligned;
        return static_cast<uint8_t*>(b.mapped) + aligned;
      }
      // The rest of this buffer is passed over, even for later requests that would have fitted
      // there.
      ++r.ringIndex;
      r.ringOffset = 0;
    }
    Buffer fresh;
    // A request over 8 MiB gets a buffer of its own size plus alignment; smaller ones share an 8
    // MiB buffer. Either way the request fits, so the next turn of the loop succeeds.
    if (!CreateBuffer(fresh, std::max(size + alignment, kRingMinimum),
                      VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                          VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                      true))
      return nullptr;
    // ringIndex already equals the old count, so the loop goes on in this new buffer. Earlier
    // buffers are not moved or freed, and offsets handed out before stay good.
    r.ring.push_back(fresh);
  }
}

// Copies a tightly packed block of four-byte pixels into one level of an image, with the position
// and size counted in that level's pixels. It closes any open render pass and leaves the image
// ready for sampling. The source is copied before returning, so the caller may free rgba at once.
bool UploadPixels(Image& image, uint32_t level, int x, int y, int width, int height, const uint8_t* rgba) {
  if (width <= 0 || height <= 0 || !image.image) return false;
  // Widening the first factor makes the whole product 64-bit. A 64 by 64 block takes 16384 bytes.
  const uint64_t bytes = static_cast<uint64_t>(width) * height * 4;
  VkBuffer buffer = VK_NULL_HANDLE;
  uint64_t offset = 0;
  // Vulkan wants the copy offset to be a multiple of the four-byte pixel, which 16 satisfies.
  void* to = RingAlloc(bytes, 16, buffer, offset);
  if (!to) return false;
  std::memcpy(to, rgba, bytes);
  // Copies are not allowed inside a render pass.
  if (R().passOpen) EndPass();
  EnsureLayout(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkCommandBuffer cmd = Cmd();
  // The row length and image height stay zero, which tells Vulkan that the rows follow each other
  // without padding.
  VkBufferImageCopy copy{};
  copy.bufferOffset = offset;
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
  copy.imageOffset = {x, y, 0};
  copy.imageExtent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  R().api.vkCmdCopyBufferToImage(cmd, buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  // All levels change layout together, including those not written here, so the whole image can be
  // sampled afterwards.
  EnsureLayout(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  return !R().failed;
}

// Copies a rectangle of level 0 into bytes, four per pixel, top image row first. It runs the frame
// recorded so far, so it costs a full wait and the copy sees everything drawn before it. On
// failure bytes is left empty.
bool ReadImage(Image& image, int x, int y, int width, int height, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!image.image || width <= 0 || height <= 0) return false;
  Renderer& r = R();
  const uint64_t size = static_cast<uint64_t>(width) * height * 4;
  // The buffer is kept between calls and only grows. The old one can be destroyed at once because
  // each copy into it was followed by RunFrame.
  if (r.readBack.size < size) {
    DestroyBuffer(r.readBack);
    if (!CreateBuffer(r.readBack, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true)) return false;
  }
  const VkImageLayout earlier = image.layout;
  if (r.passOpen) EndPass();
  EnsureLayout(image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  VkCommandBuffer cmd = Cmd();
  VkBufferImageCopy copy{};
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  copy.imageOffset = {x, y, 0};
  copy.imageExtent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  r.api.vkCmdCopyImageToBuffer(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, r.readBack.buffer, 1, &copy);
  // Puts the image back to how a draw expects it. Other layouts are left at TRANSFER_SRC, which
  // image.layout records; UNDEFINED in particular is not a layout an image can be moved to.
  if (earlier == VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL || earlier == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
    EnsureLayout(image, earlier);
  // The copy is only recorded so far. It has to have finished on the GPU before the mapped bytes
  // are read below.
  RunFrame();
  if (r.failed) return false;
  const uint8_t* from = static_cast<const uint8_t*>(r.readBack.mapped);
  bytes.assign(from, from + size);
  return true;
}

// Packs the sampling state into six bits so that textures with equal settings share a sampler. A
// texture with GL_LINEAR_MIPMAP_LINEAR, linear magnification, repeat on both axes and all its
// levels filled gives 1 + 2 + 4 + 8 + 16 + 32 = 63.
uint32_t SamplerKey(const Texture& t) {
  const GLenum min = t.minFilter;
  const bool mipFilter = min == GL_NEAREST_MIPMAP_NEAREST || min == GL_LINEAR_MIPMAP_NEAREST ||
                         min == GL_NEAREST_MIPMAP_LINEAR || min == GL_LINEAR_MIPMAP_LINEAR;
  uint32_t key = 0;
  // Mipmapping is allowed only when every level has been filled, so that undefined levels are not
  // sampled. The same texture with a level missing gives 62 and stays on level 0.
  if (t.image.levels > 1 && t.filledLevels == t.image.levels && mipFilter) key |= 1;
  if (min == GL_LINEAR || min == GL_LINEAR_MIPMAP_NEAREST || min == GL_LINEAR_MIPMAP_LINEAR) key |= 2;
  if (min == GL_NEAREST_MIPMAP_LINEAR || min == GL_LINEAR_MIPMAP_LINEAR) key |= 4;
  if (t.magFilter != GL_NEAREST) key |= 8;
  if (t.wrapS == GL_REPEAT) key |= 16;
  if (t.wrapT == GL_REPEAT) key |= 32;
  return key;
}

// Finds or makes the sampler for a texture's settings. The key has 64 possible values, so the
// table stays small and samplers are kept until DestroyResources. The key is worked out anew on
// each call, so filling the last level switches a texture to another sampler.
VkSampler SamplerFor(const Texture& texture) {
  Renderer& r = R();
  const uint32_t key = SamplerKey(texture);
  if (auto it = r.samplers.find(key); it != r.samplers.end()) return it->second;
  auto info = Info<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
  info.magFilter = (key & 8) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.minFilter = (key & 2) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  // Bits 1 and 4 must both be set: blending between levels has no meaning while mipmapping is off.
  info.mipmapMode = (key & 5) == 5 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = (key & 16) ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeV = (key & 32) ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.maxAnisotropy = 1.0f;
  // 1000 is above any real level number, so the image's own level count is the limit.
  info.maxLod = (key & 1) ? 1000.0f : 0.0f;
  info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
  VkSampler sampler = VK_NULL_HANDLE;
  const VkResult result = r.api.vkCreateSampler(r.device, &info, nullptr, &sampler);
  if (result != VK_SUCCESS) return Fail("making a sampler", result), VK_NULL_HANDLE;
  r.samplers[key] = sampler;
  return sampler;
}

// Makes a pool for count sets of one texture each and puts it in place of the current one. The new
// pool is made first, so a failure leaves the old one in use.
bool MakeDescriptorPool(uint32_t count) {
  Renderer& r = R();
  VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, count};
  auto info = Info<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
  info.maxSets = count;
  info.poolSizeCount = 1;
  info.pPoolSizes = &size;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  const VkResult result = r.api.vkCreateDescriptorPool(r.device, &info, nullptr, &pool);
  if (result != VK_SUCCESS) return Fail("making a descriptor pool", result), false;
  // Recorded draws may still use sets from the old pool, and destroying a pool frees its sets, so
  // this waits on the deferred list.
  if (VkDescriptorPool old = r.descriptorPool)
    r.deferred.push_back([old] { R().api.vkDestroyDescriptorPool(R().device, old, nullptr); });
  r.descriptorPool = pool;
  r.descriptorPoolSets = count;
  r.descriptorSetsUsed = 0;
  return true;
}

// Finds or makes the set that binds one view with one sampler. A set is written once, right after
// it is allocated, and not changed later, because a recorded draw may already be using it.
VkDescriptorSet DescriptorSetFor(VkImageView view, VkSampler sampler) {
  Renderer& r = R();
  const Renderer::ViewSampler key{view, sampler};
  if (auto it = r.descriptorSets.find(key); it != r.descriptorSets.end()) return it->second;
  auto alloc = Info<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
  alloc.descriptorSetCount = 1;
  alloc.pSetLayouts = &r.setLayout;
  alloc.descriptorPool = r.descriptorPool;
  VkDescriptorSet set = VK_NULL_HANDLE;
  // Taking a set from a full pool is not allowed in Vulkan 1.0: grow before it runs out.
  const bool full = r.descriptorSetsUsed >= r.descriptorPoolSets;
  // A full pool skips the allocation attempt. Any other failure, such as fragmentation, takes the
  // same path to a pool twice as large.
  if (full || r.api.vkAllocateDescriptorSets(r.device, &alloc, &set) != VK_SUCCESS) {
    if (!MakeDescriptorPool(r.descriptorPoolSets * 2)) return VK_NULL_HANDLE;
    // The cached sets belong to the pool now waiting to be destroyed, so none may be handed out
    // again. Each pair gets a new set when it is next asked for.
    r.descriptorSets.clear();
    alloc.descriptorPool = r.descriptorPool;
    const VkResult result = r.api.vkAllocateDescriptorSets(r.device, &alloc, &set);
    if (result != VK_SUCCESS) return Fail("making a descriptor set", result), VK_NULL_HANDLE;
  }
  // The image must really be in this layout when the draw runs; UploadPixels leaves it so.
  VkDescriptorImageInfo image{sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  auto write = Info<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
  write.dstSet = set;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  write.pImageInfo = &image;
  r.api.vkUpdateDescriptorSets(r.device, 1, &write, 0, nullptr);
  ++r.descriptorSetsUsed;
  r.descriptorSets.emplace(key, set);
  return set;
}

// Finds or makes the pipeline for a packed draw state. Bits 0-3 hold the topology, 4 blending, 5-8
// and 9-12 the source and destination factors, 13 depth test, 14 depth write, 15-17 the comparison
// and 18-21 the colour mask. A triangle list (3) with blending (16), factors 4 (128) and 5 (2560)
// and a full mask (3932160) has key 3934867. A failure is not stored, so the next call tries
// again.
VkPipeline PipelineFor(uint64_t key) {
  Renderer& r = R();
  if (auto it = r.pipelines.find(key); it != r.pipelines.end()) return it->second;
  VkPipelineShaderStageCreateInfo stages[2] = {Info<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
                                               Info<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = r.vertexShader;
  stages[0].pName = "main";
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = r.fragmentShader;
  stages[1].pName = "main";
  VkVertexInputBindingDescription binding{0, sizeof(Vertex), VK_VERTEX_INPUT_RATE_VERTEX};
  // The offsets must match Vertex and the locations must match the vertex shader's inputs. The
  // four bytes of location 1 are read as 0.0 to 1.0, so 255 becomes 1.0.
  VkVertexInputAttributeDescription attributes[3] = {{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
                                                     {1, 0, VK_FORMAT_R8G8B8A8_UNORM, 16},
                                                     {2, 0, VK_FORMAT_R32G32_SFLOAT, 24}};
  auto input = Info<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
  input.vertexBindingDescriptionCount = 1;
  input.pVertexBindingDescriptions = &binding;
  input.vertexAttributeDescriptionCount = 3;
  input.pVertexAttributeDescriptions = attributes;
  auto assembly = Info<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
  assembly.topology = static_cast<VkPrimitiveTopology>(key & 15);
  // Just the counts are fixed here. The rectangles are dynamic state, so one pipeline serves every
  // target size, and they must be set in the command buffer before drawing.
  auto viewport = Info<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  auto raster = Info<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  // Nothing is culled, so the winding order below has no effect on what is drawn.
  raster.cullMode = VK_CULL_MODE_NONE;
  raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  raster.lineWidth = 1.0f;
  auto multisample = Info<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  auto depth = Info<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
  depth.depthTestEnable = (key >> 13) & 1;
  // Vulkan writes no depth while the depth test is off, so bit 14 takes effect only together with
  // bit 13.
  depth.depthWriteEnable = (key >> 14) & 1;
  // Three bits give 0 to 7, exactly the range of VkCompareOp from NEVER to ALWAYS.
  depth.depthCompareOp = static_cast<VkCompareOp>((key >> 15) & 7);
  VkPipelineColorBlendAttachmentState attachment{};
  attachment.blendEnable = (key >> 4) & 1;
  attachment.srcColorBlendFactor = attachment.srcAlphaBlendFactor = Factor((key >> 5) & 15);
  attachment.dstColorBlendFactor = attachment.dstAlphaBlendFactor = Factor((key >> 9) & 15);
  attachment.colorBlendOp = attachment.alphaBlendOp = VK_BLEND_OP_ADD;
  // The bits are red 1, green 2, blue 4 and alpha 8. Zero leaves the colour target unchanged while
  // depth can still be written.
  attachment.colorWriteMask = static_cast<VkColorComponentFlags>((key >> 18) & 15);
  auto blend = Info<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
  blend.attachmentCount = 1;
  blend.pAttachments = &attachment;
  const VkDynamicState dynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  auto dynamic = Info<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamicStates;
  auto info = Info<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
  info.stageCount = 2;
  info.pStages = stages;
  info.pVertexInputState = &input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depth;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic;
  info.layout = r.pipelineLayout;
  // The pipeline can be used only in passes compatible with this one, so MakeRenderPass must have
  // run first.
  info.renderPass = r.renderPass;
  VkPipeline pipeline = VK_NULL_HANDLE;
  const VkResult result = r.api.vkCreateGraphicsPipelines(r.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
  if (result != VK_SUCCESS) return Fail("making a pipeline", result), VK_NULL_HANDLE;
  r.pipelines[key] = pipeline;
  return pipeline;
}

// Makes the objects that do not depend on draw state: set layout, pipeline layout, both shaders
// and a one-pixel white texture. The order matters, as the pipeline layout refers to the set
// layout. After a failure the objects already made stay in the renderer for DestroyResources to
// release.
bool MakeFixedObjects() {
  Renderer& r = R();
  VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                                       nullptr};
  auto layout = Info<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
  layout.bindingCount = 1;
  layout.pBindings = &binding;
  VkResult result = r.api.vkCreateDescriptorSetLayout(r.device, &layout, nullptr, &r.setLayout);
  if (result != VK_SUCCESS)
    return r.setLayout = VK_NULL_HANDLE, Fail("making the descriptor set layout", result), false;
  // The 96 bytes are visible to both stages, so a push has to name both stage flags. Vulkan
  // guarantees room for at least 128.
  VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 96};
  auto pipelineLayout = Info<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
  pipelineLayout.setLayoutCount = 1;
  pipelineLayout.pSetLayouts = &r.setLayout;
  pipelineLayout.pushConstantRangeCount = 1;
  pipelineLayout.pPushConstantRanges = &range;
  result = r.api.vkCreatePipelineLayout(r.device, &pipelineLayout, nullptr, &r.pipelineLayout);
  if (result != VK_SUCCESS)
    return r.pipelineLayout = VK_NULL_HANDLE, Fail("making the pipeline layout", result), false;
  if (!MakeShader(k_kvl_vert, sizeof k_kvl_vert, r.vertexShader) ||
      !MakeShader(k_kvl_frag, sizeof k_kvl_frag, r.fragmentShader))
    return false;
  r.white = Texture{};
  r.white.minFilter = r.white.magFilter = GL_NEAREST;
  if (!CreateImage(r.white.image, 1, 1, 1, VK_FORMAT_R8G8B8A8_UNORM,
                   VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT))
    return false;
  // Each channel reads as 1.0, so multiplying by this texture changes nothing.
  const uint8_t pixel[4] = {255, 255, 255, 255};
  if (!UploadPixels(r.white.image, 0, 0, 0, 1, 1, pixel)) return false;
  // Set after the upload, when level 0 really has its pixel.
  r.white.filledLevels = 1;
  return true;
}

// Releases the caches, the layouts, the render pass and the buffers. The device must still exist
// and the GPU must have finished, since nothing here waits.
void DestroyResources() {
  Renderer& r = R();
  Api& api = r.api;
  VkDevice d = r.device;
  for (auto& [key, pipeline] : r.pipelines) api.vkDestroyPipeline(d, pipeline, nullptr);
  r.pipelines.clear();
  for (auto& [key, sampler] : r.samplers) api.vkDestroySampler(d, sampler, nullptr);
  r.samplers.clear();
  // The sets themselves go when their pool is destroyed.
  r.descriptorSets.clear();
  // The list is moved out first, so a closure that touched r.deferred would not disturb the loop.
  auto deferred = std::move(r.deferred);
  r.deferred.clear();
  for (auto& fn : deferred) fn();
  if (r.descriptorPool) api.vkDestroyDescriptorPool(d, r.descriptorPool, nullptr);
  if (r.vertexShader) api.vkDestroyShaderModule(d, r.vertexShader, nullptr);
  if (r.fragmentShader) api.vkDestroyShaderModule(d, r.fragmentShader, nullptr);
  if (r.pipelineLayout) api.vkDestroyPipelineLayout(d, r.pipelineLayout, nullptr);
  if (r.setLayout) api.vkDestroyDescriptorSetLayout(d, r.setLayout, nullptr);
  if (r.renderPass) api.vkDestroyRenderPass(d, r.renderPass, nullptr);
  // Nulling the handles lets a second call pass over them and lets MakeFixedObjects start afresh.
  r.descriptorPool = VK_NULL_HANDLE;
  r.vertexShader = r.fragmentShader = VK_NULL_HANDLE;
  r.pipelineLayout = VK_NULL_HANDLE;
  r.setLayout = VK_NULL_HANDLE;
  r.renderPass = VK_NULL_HANDLE;
  for (auto& b : r.ring) DestroyBuffer(b);
  r.ring.clear();
  DestroyBuffer(r.readBack);
}

}  // namespace kvl::vkr
