// The game and present targets, the one render pass over them, and presentation through the
// swapchain: the game never draws into swapchain images.
#include <SDL3/SDL_vulkan.h>

#include <algorithm>

#include "base/log.h"
#include "platform/vk_renderer.h"

namespace kvl::vkr {

namespace {

// Keeps two off-screen targets of equal size, game and present, and brings the finished picture to
// the window. Fit makes the targets, after MakeRenderPass has made the pass their framebuffers
// need, and EnsurePass opens that pass on whichever target r.current names. BeginPresent copies
// game into present and makes present current, so that later draws go on top of the copy.
// EndPresent runs the recorded frame, makes game current again and blits present into a swapchain
// image. Layout changes and copies happen with the pass closed, and EnsurePass reopens it for the
// next draw.
Renderer& R() { return gRenderer; }

// MakeTarget needs this because barriers on a combined format must name the depth and stencil
// parts together.
bool HasStencil(VkFormat f) { return f == VK_FORMAT_D24_UNORM_S8_UINT || f == VK_FORMAT_D32_SFLOAT_S8_UINT; }

// The largest side a target may have: the smallest of the device's image and framebuffer limits.
// Including 0x7FFFFFFF keeps the result positive as a signed number.
int32_t FrameLimit() {
  const VkPhysicalDeviceLimits& l = R().properties.limits;
  return static_cast<int32_t>(
      std::min({l.maxImageDimension2D, l.maxFramebufferWidth, l.maxFramebufferHeight, uint32_t{0x7FFFFFFF}}));
}

// Replaces a target with a cleared one of the given size. The old one is destroyed at once, so Fit
// runs any pending frame first. On failure the target is left empty.
bool MakeTarget(Target& target, int width, int height) {
  Renderer& r = R();
  DestroyTarget(target);
  const VkFormat depthFormat = DepthFormat();
  const uint32_t depthAspect = VK_IMAGE_ASPECT_DEPTH_BIT | (HasStencil(depthFormat) ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  // The colour image is also a copy source and destination, because BeginPresent, ReadPresent and
  // EndPresent copy from or into it. If it cannot be made, the depth image is not tried.
  if (!CreateImage(target.colour, w, h, 1, VK_FORMAT_R8G8B8A8_UNORM,
                   VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                       VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                   VK_IMAGE_ASPECT_COLOR_BIT) ||
      !CreateImage(target.depth, w, h, 1, depthFormat,
                   VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, depthAspect)) {
    DestroyTarget(target);
    return false;
  }
  // The order must match the attachment numbers in MakeRenderPass: 0 is colour, 1 is depth.
  const VkImageView views[2] = {target.colour.view, target.depth.view};
  auto info = Info<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
  info.renderPass = r.renderPass;
  info.attachmentCount = 2;
  info.pAttachments = views;
  info.width = w;
  info.height = h;
  info.layers = 1;
  const VkResult result = r.api.vkCreateFramebuffer(r.device, &info, nullptr, &target.framebuffer);
  if (result != VK_SUCCESS) {
    target.framebuffer = VK_NULL_HANDLE;
    Fail("making a framebuffer", result);
    DestroyTarget(target);
    return false;
  }
  // The render pass loads the old contents, which are undefined in a new image, so both images are
  // cleared here with transfer commands. Those need this layout.
  EnsureLayout(target.colour, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  EnsureLayout(target.depth, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkCommandBuffer cmd = Cmd();
  const VkClearColorValue black{{0, 0, 0, 1}};
  // 1.0 is the far end of the depth range, so with a less-than comparison anything nearer passes.
  const VkClearDepthStencilValue far{1.0f, 0};
  const VkImageSubresourceRange colourRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  const VkImageSubresourceRange depthRange{depthAspect, 0, 1, 0, 1};
  r.api.vkCmdClearColorImage(cmd, target.colour.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &colourRange);
  r.api.vkCmdClearDepthStencilImage(cmd, target.depth.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &far, 1,
                                    &depthRange);
  // The render pass expects its attachments in these two layouts when it begins.
  EnsureLayout(target.colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  EnsureLayout(target.depth, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
  return !r.failed;
}

// Scales the whole source, from (0, 0) to (fw, fh), into the rectangle from (x0, y0) up to but not
// including (x1, y1). Both images must already be in the transfer layouts named in the call, and
// no pass may be open.
void Blit(VkCommandBuffer cmd, VkImage from, int fw, int fh, VkImage to, int x0, int y0, int x1, int y1,
          VkFilter filter) {
  VkImageBlit blit{};
  blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  blit.srcOffsets[1] = {fw, fh, 1};
  blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  blit.dstOffsets[0] = {x0, y0, 0};
  blit.dstOffsets[1] = {x1, y1, 1};
  R().api.vkCmdBlitImage(cmd, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                         &blit, filter);
}

// Records a barrier with everything spelled out by the caller. It serves the swapchain images,
// which have no Image to track their layout, so each caller must know the layout the image is in.
void Barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
             VkAccessFlags dstAccess, VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage) {
  auto b = Info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
  b.srcAccessMask = srcAccess;
  b.dstAccessMask = dstAccess;
  b.oldLayout = from;
  b.newLayout = to;
  b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  R().api.vkCmdPipelineBarrier(cmd, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

}  // namespace

// Picks the first format the device accepts as a depth attachment, trying the ones without stencil
// first, though the 16-bit one comes last. MakeRenderPass and MakeTarget each ask for themselves
// and must get the same answer, or the framebuffer would not match the pass.
VkFormat DepthFormat() {
  static constexpr VkFormat kCandidates[] = {VK_FORMAT_D32_SFLOAT, VK_FORMAT_X8_D24_UNORM_PACK32,
                                             VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT,
                                             VK_FORMAT_D16_UNORM};
  for (VkFormat f : kCandidates) {
    VkFormatProperties props{};
    R().api.vkGetPhysicalDeviceFormatProperties(R().physical, f, &props);
    if (props.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) return f;
  }
  return VK_FORMAT_D32_SFLOAT;
}

// Describes the one-subpass render pass shared by both targets and all pipelines. It must exist
// before any target or pipeline is made.
bool MakeRenderPass() {
  Renderer& r = R();
  VkAttachmentDescription attachments[2] = {};
  attachments[0].format = VK_FORMAT_R8G8B8A8_UNORM;
  attachments[1].format = DepthFormat();
  for (auto& a : attachments) {
    a.samples = VK_SAMPLE_COUNT_1_BIT;
    // A frame may be split over several passes, because an upload or a layout change ends the open
    // one. Loading and storing keep what was drawn before the break.
    a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // Stencil is not used, so its contents may be lost even when the depth format has it.
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  }
  // Starting and ending in the same layout means the pass changes none, so the layouts tracked by
  // EnsureLayout stay true.
  attachments[0].initialLayout = attachments[0].finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  attachments[1].initialLayout = attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
  VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
  VkSubpassDescription subpass{};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.colorAttachmentCount = 1;
  subpass.pColorAttachments = &colour;
  subpass.pDepthStencilAttachment = &depth;
  const VkAccessFlags rw = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  // The first dependency makes earlier writes, such as uploads and clears, visible to the pass.
  // The second makes the pass's writes visible to whatever follows. Both are deliberately broad,
  // so work in the same layout on either side of the pass needs no barrier of its own.
  VkSubpassDependency dependencies[2] = {
      {VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
       VK_ACCESS_MEMORY_WRITE_BIT, rw, 0},
      {0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
       VK_ACCESS_MEMORY_WRITE_BIT, rw, 0}};
  auto info = Info<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
  info.attachmentCount = 2;
  info.pAttachments = attachments;
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  info.dependencyCount = 2;
  info.pDependencies = dependencies;
  const VkResult result = r.api.vkCreateRenderPass(r.device, &info, nullptr, &r.renderPass);
  if (result != VK_SUCCESS) return r.renderPass = VK_NULL_HANDLE, Fail("making the render pass", result), false;
  return true;
}

// The framebuffer goes before the views it refers to. An empty target passes through without
// effect, and the GPU must be done with a full one.
void DestroyTarget(Target& target) {
  if (target.framebuffer && R().device) R().api.vkDestroyFramebuffer(R().device, target.framebuffer, nullptr);
  target.framebuffer = VK_NULL_HANDLE;
  DestroyImage(target.colour);
  DestroyImage(target.depth);
}

// Sets the size of both targets: the given size when fit is true, otherwise the window's size in
// pixels. It returns early when nothing changes, so it can be called often. A size of zero, as for
// a minimised window, or one above the device's limit is refused and the old targets stay.
bool Fit(bool fit, int width, int height) {
  Renderer& r = R();
  if (!r.device) return false;
  if (!fit) SDL_GetWindowSizeInPixels(r.window, &width, &height);
  if (width <= 0 || height <= 0) return false;
  const int32_t limit = FrameLimit();
  if (limit < std::max(width, height)) {
    kvl::Log("vulkan: %dx%d is larger than the device's %d-pixel frames", width, height, limit);
    return false;
  }
  r.fit = fit;
  if (width == r.targetWidth && height == r.targetHeight && r.game.framebuffer && r.present.framebuffer) return true;
  // The pass must be closed before the frame is run and its target destroyed.
  if (r.passOpen) EndPass();
  const int oldWidth = r.targetWidth, oldHeight = r.targetHeight;
  // The GPU may still read the old targets from recorded work.
  if (r.game.framebuffer || r.present.framebuffer) RunFrame();
  if (MakeTarget(r.game, width, height) && MakeTarget(r.present, width, height)) {
    r.current = &r.game;
    r.targetWidth = width;
    r.targetHeight = height;
    int32_t* v = r.state.viewport;
    // Both are zero on the first call and after a failed one, when there is no earlier viewport to
    // carry over.
    if (oldWidth == 0 && oldHeight == 0) {
      ResetState(width, height);
    } else if (v[0] == 0 && v[1] == 0 && v[2] == oldWidth && v[3] == oldHeight) {
      v[2] = width;
      v[3] = height;
    }
    return true;
  }
  // One target without the other is of no use. Clearing the size as well makes the next call build
  // both again.
  DestroyTarget(r.game);
  DestroyTarget(r.present);
  r.targetWidth = r.targetHeight = 0;
  r.current = nullptr;
  return false;
}

bool FitReady() { return R().fit && R().game.framebuffer != VK_NULL_HANDLE; }

// Makes sure the render pass is open on the current target, and is to be called before drawing. It
// returns false when there is nothing to draw on. Calling it again with the pass already open on
// that target costs nothing.
bool EnsurePass() {
  Renderer& r = R();
  if (!r.device || r.failed || !r.current || !r.current->framebuffer) return false;
  if (r.passOpen && r.passTarget == r.current) return true;
  if (r.passOpen) EndPass();
  // Both barriers must come before the pass begins, as EnsureLayout would close it again.
  EnsureLayout(r.current->colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  EnsureLayout(r.current->depth, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
  VkCommandBuffer cmd = Cmd();
  auto begin = Info<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
  begin.renderPass = r.renderPass;
  begin.framebuffer = r.current->framebuffer;
  begin.renderArea.extent = {static_cast<uint32_t>(r.targetWidth), static_cast<uint32_t>(r.targetHeight)};
  r.api.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
  r.passOpen = true;
  r.passTarget = r.current;
  // A new pass starts with no pipeline counted as bound, so that the next draw binds its own.
  r.lastPipeline = VK_NULL_HANDLE;
  return true;
}

// Closes the pass if one is open; otherwise it just resets the fields. It must run before copies,
// layout changes and submission.
void EndPass() {
  Renderer& r = R();
  if (r.passOpen) r.api.vkCmdEndRenderPass(r.drawBuffer);
  r.passOpen = false;
  r.passTarget = nullptr;
  r.lastPipeline = VK_NULL_HANDLE;
}

// Copies the finished game picture into the present target and sends later draws there. Those
// draws do not touch the game target, which keeps its picture for the next frame.
void BeginPresent() {
  Renderer& r = R();
  if (!r.device || r.failed || !r.game.framebuffer) return;
  if (r.passOpen) EndPass();
  EnsureLayout(r.game.colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  EnsureLayout(r.present.colour, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  // Both targets have the same size, so each pixel is copied one to one and NEAREST changes
  // nothing. The copy covers the whole target, so no clear is needed.
  Blit(Cmd(), r.game.colour.image, r.targetWidth, r.targetHeight, r.present.colour.image, 0, 0, r.targetWidth,
       r.targetHeight, VK_FILTER_NEAREST);
  // Both return to the attachment layout, ready for the next pass.
  EnsureLayout(r.game.colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  EnsureLayout(r.present.colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  r.current = &r.present;
}

// Reads the present target as three bytes per pixel with the rows in reverse order. The size must
// be exactly the target's, and rgb must hold width * height * 3 bytes. It is meant for the time
// between BeginPresent and EndPresent, and it runs the frame recorded so far.
bool ReadPresent(uint8_t* rgb, int width, int height) {
  Renderer& r = R();
  if (!r.device || r.failed || !r.present.framebuffer || width != r.targetWidth || height != r.targetHeight || !rgb)
    return false;
  std::vector<uint8_t> rgba;
  if (!ReadImage(r.present.colour, 0, 0, width, height, rgba)) return false;
  for (int i = 0; i < height; ++i) {
    // Row 0 of the output comes from the last image row: with a height of 480, i = 0 reads row 479
    // and i = 479 reads row 0.
    const uint8_t* from = &rgba[static_cast<size_t>(height - 1 - i) * width * 4];
    uint8_t* to = rgb + static_cast<size_t>(i) * width * 3;
    for (int x = 0; x < width; ++x) {
      to[x * 3] = from[x * 4];
      to[x * 3 + 1] = from[x * 4 + 1];
      to[x * 3 + 2] = from[x * 4 + 2];
    }
  }
  return true;
}

// Sets how many times EndPresent shows each frame. Values are held to 1 to 8, so 0 becomes 1 and
// waiting for the display cannot be turned off.
bool SetSwapInterval(int n) {
  R().swapInterval = std::clamp(n, 1, 8);
  return true;
}

// Waits for the device first, since the semaphores and images may still be in use by a frame being
// shown. The images belong to the swapchain, so their list is just emptied.
void DestroySwapchain() {
  Renderer& r = R();
  if (!r.device) return;
  r.api.vkDeviceWaitIdle(r.device);
  for (VkSemaphore s : r.presentSemaphores) r.api.vkDestroySemaphore(r.device, s, nullptr);
  r.presentSemaphores.clear();
  if (r.swapchain) r.api.vkDestroySwapchainKHR(r.device, r.swapchain, nullptr);
  r.swapchain = VK_NULL_HANDLE;
  r.swapImages.clear();
  r.swapWidth = r.swapHeight = 0;
}

// Builds the swapchain and its semaphores anew for a window size. False does not always mean an
// error: a window without area gives false too, and as r.swapchain is then null, EndPresent tries
// again on the next frame.
bool MakeSwapchain(int width, int height) {
  Renderer& r = R();
  Api& api = r.api;
  // The old swapchain must go first, because a surface can serve one at a time and may itself be
  // replaced below.
  DestroySwapchain();
  r.rebuild = false;
  if (width <= 0 || height <= 0) return false;
  VkSurfaceCapabilitiesKHR caps{};
  VkResult result = api.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(r.physical, r.surface, &caps);
  // A lost surface cannot be used again, so a new one is made from the window and asked once more.
  if (result == VK_ERROR_SURFACE_LOST_KHR) {
    SDL_Vulkan_DestroySurface(r.instance, r.surface, nullptr);
    r.surface = VK_NULL_HANDLE;
    if (!SDL_Vulkan_CreateSurface(r.window, r.instance, nullptr, &r.surface)) {
      r.surface = VK_NULL_HANDLE;
      kvl::Log("vulkan: the surface could not be made again: %s", SDL_GetError());
      r.failed = true;
      return false;
    }
    result = api.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(r.physical, r.surface, &caps);
  }
  if (result != VK_SUCCESS) return Fail("asking the surface's capabilities", result), false;
  // Frames reach the window by a clear and a blit, and both need this usage.
  if (!(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT)) {
    kvl::Log("vulkan: the surface's images cannot be copied into");
    r.failed = true;
    return false;
  }
  VkExtent2D extent = caps.currentExtent;
  // This special width means the surface takes its size from the swapchain. The window's size is
  // then used, held within the surface's limits: 5000 with a maximum of 4096 gives 4096.
  if (caps.currentExtent.width == 0xFFFFFFFFu) {
    extent.width = std::min(std::max(static_cast<uint32_t>(width), caps.minImageExtent.width), caps.maxImageExtent.width);
    extent.height =
        std::min(std::max(static_cast<uint32_t>(height), caps.minImageExtent.height), caps.maxImageExtent.height);
  }
  if (extent.width == 0 || extent.height == 0) return false;
  uint32_t formatCount = 0;
  api.vkGetPhysicalDeviceSurfaceFormatsKHR(r.physical, r.surface, &formatCount, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(formatCount);
  if (formatCount) api.vkGetPhysicalDeviceSurfaceFormatsKHR(r.physical, r.surface, &formatCount, formats.data());
  formats.resize(formatCount);
  VkSurfaceFormatKHR format{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  if (!formats.empty()) {
    format = formats[0];
    // The first plain 8-bit format is taken, so the blit stores the colours without sRGB encoding.
    // The red and blue order does not matter, since a blit converts between formats. If neither is
    // offered, the first format in the list stays.
    for (const auto& f : formats)
      if (f.format == VK_FORMAT_B8G8R8A8_UNORM || f.format == VK_FORMAT_R8G8B8A8_UNORM) {
        format = f;
        break;
      }
  }
  // Asks for at least two images, so one can be drawn while another is shown. A maximum of 0 means
  // no limit; a surface that allows just one gets one.
  uint32_t count = std::max(caps.minImageCount, 2u);
  if (caps.maxImageCount != 0) count = std::min(count, caps.maxImageCount);
  auto info = Info<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
  info.surface = r.surface;
  info.minImageCount = count;
  info.imageFormat = format.format;
  info.imageColorSpace = format.colorSpace;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
                          ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                          : caps.currentTransform;
  VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  if (!(caps.supportedCompositeAlpha & alpha)) {
    const uint32_t bits = caps.supportedCompositeAlpha;
    // Keeps the lowest set bit, which picks one supported mode. With bits = 12 (binary 1100),
    // ~bits + 1 ends in 0100 and the result is 4.
    alpha = static_cast<VkCompositeAlphaFlagBitsKHR>(bits & (~bits + 1));
  }
  info.compositeAlpha = alpha;
  // FIFO is the one mode every device must offer. It shows at most one image per screen refresh,
  // which is what makes r.swapInterval work.
  info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
  info.clipped = VK_TRUE;
  result = api.vkCreateSwapchainKHR(r.device, &info, nullptr, &r.swapchain);
  if (result != VK_SUCCESS) return r.swapchain = VK_NULL_HANDLE, Fail("making the swapchain", result), false;
  uint32_t imageCount = 0;
  api.vkGetSwapchainImagesKHR(r.device, r.swapchain, &imageCount, nullptr);
  r.swapImages.resize(imageCount);
  api.vkGetSwapchainImagesKHR(r.device, r.swapchain, &imageCount, r.swapImages.data());
  r.swapImages.resize(imageCount);
  // There is one semaphore per image, because presentation may hold on to a semaphore until its
  // image is acquired again.
  for (uint32_t i = 0; i < imageCount; ++i) {
    auto s = Info<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    VkSemaphore semaphore = VK_NULL_HANDLE;
    result = api.vkCreateSemaphore(r.device, &s, nullptr, &semaphore);
    if (result != VK_SUCCESS) return Fail("making a semaphore", result), false;
    r.presentSemaphores.push_back(semaphore);
  }
  // Set at the very end: after a failure above, the size is still 0 and does not match the window.
  r.swapWidth = static_cast<int>(extent.width);
  r.swapHeight = static_cast<int>(extent.height);
  r.swapFormat = format.format;
  return true;
}

// Submits the recorded frame, then shows the present target inside box, with black around it,
// r.swapInterval times. If no image can be had, the frame is dropped and the next call tries
// again. Drawing goes back to the game target once the frame has been run.
void EndPresent(const kvl::fit::PixelBox& box, int, int) {
  Renderer& r = R();
  Api& api = r.api;
  if (!r.device || r.failed || !r.present.framebuffer) return;
  if (r.passOpen) EndPass();
  // Recorded into the frame that RunFrame submits, so the image is already a blit source when the
  // separate command buffer below reads it.
  EnsureLayout(r.present.colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  RunFrame();
  r.current = &r.game;
  if (r.failed) return;
  int windowW = 0, windowH = 0;
  SDL_GetWindowSizeInPixels(r.window, &windowW, &windowH);
  if (!r.swapchain || r.rebuild || r.swapWidth != windowW || r.swapHeight != windowH) {
    if (!MakeSwapchain(windowW, windowH)) return;
  }
  // A blit may not reach outside its image, so the box is cut to the swapchain's size. In an image
  // 1920 wide, a left edge of -10 becomes 0 and a right edge of 1930 becomes 1920.
  const int x0 = std::clamp(box.left, 0, r.swapWidth), x1 = std::clamp(box.right, 0, r.swapWidth);
  const int y0 = std::clamp(box.top, 0, r.swapHeight), y1 = std::clamp(box.bottom, 0, r.swapHeight);
  // At equal size each pixel is copied as it is; otherwise linear filtering smooths the scaling.
  const VkFilter filter =
      (x1 - x0 == r.targetWidth && y1 - y0 == r.targetHeight) ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
  // Each round presents once and takes at least one refresh, so an interval of 2 on a 60 Hz screen
  // gives at most 30 frames a second. A presented image is no longer ours, so every round acquires
  // and draws a new one.
  for (int shown = 0; shown < r.swapInterval; ++shown) {
    uint32_t index = 0;
    VkResult result =
        api.vkAcquireNextImageKHR(r.device, r.swapchain, 1000000000ull, r.acquireSemaphore, VK_NULL_HANDLE, &index);
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
      if (!MakeSwapchain(windowW, windowH)) return;
      result =
          api.vkAcquireNextImageKHR(r.device, r.swapchain, 1000000000ull, r.acquireSemaphore, VK_NULL_HANDLE, &index);
    }
    // Suboptimal still delivers an image and signals the semaphore, so this image is drawn and
    // shown, and the rebuild waits for the next call.
    if (result == VK_SUBOPTIMAL_KHR) {
      r.rebuild = true;
    } else if (result == VK_ERROR_SURFACE_LOST_KHR || result == VK_ERROR_OUT_OF_DATE_KHR) {
      r.rebuild = true;
      return;
    } else if (result == VK_NOT_READY || result == VK_TIMEOUT) {
      return;
    } else if (result != VK_SUCCESS) {
      return Fail("taking a swapchain image", result);
    }
    VkCommandBuffer cmd = r.presentBuffer;
    auto begin = Info<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    api.vkBeginCommandBuffer(cmd, &begin);
    VkImage image = r.swapImages[index];
    // The old contents do not matter because the clear below covers the whole image, so UNDEFINED
    // fits whatever layout it was in.
    Barrier(cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
            VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkClearColorValue black{{0, 0, 0, 1}};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    api.vkCmdClearColorImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
    // An empty box, for example one lying wholly outside the window, leaves the image black.
    if (x0 < x1 && y0 < y1) {
      // The clear and the blit both write the image.
      Barrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
              VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
              VK_PIPELINE_STAGE_TRANSFER_BIT);
      Blit(cmd, r.present.colour.image, r.targetWidth, r.targetHeight, image, x0, y0, x1, y1, filter);
    }
    Barrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
            VK_ACCESS_TRANSFER_WRITE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    api.vkEndCommandBuffer(cmd);
    // The clear and the blit are transfer work, so that is the stage that waits until the acquired
    // image is free.
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    auto submit = Info<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &r.acquireSemaphore;
    submit.pWaitDstStageMask = &waitStage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    submit.signalSemaphoreCount = 1;
    // Chosen by image index, so presentation of this image waits for the commands that drew it.
    submit.pSignalSemaphores = &r.presentSemaphores[index];
    result = api.vkQueueSubmit(r.queue, 1, &submit, r.fence);
    if (result != VK_SUCCESS) return Fail("presenting a frame", result);
    auto present = Info<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &r.presentSemaphores[index];
    present.swapchainCount = 1;
    present.pSwapchains = &r.swapchain;
    present.pImageIndices = &index;
    result = api.vkQueuePresentKHR(r.queue, &present);
    // The wait comes before the present result is looked at, so every way out below leaves the
    // fence reset. It also frees the command buffer and the acquire semaphore, which the next
    // round uses again.
    api.vkWaitForFences(r.device, 1, &r.fence, VK_TRUE, UINT64_MAX);
    api.vkResetFences(r.device, 1, &r.fence);
    if (result == VK_SUBOPTIMAL_KHR || result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_ERROR_SURFACE_LOST_KHR) {
      r.rebuild = true;
      return;
    }
    if (result != VK_SUCCESS) return Fail("showing a frame", result);
  }
}

}  // namespace kvl::vkr
