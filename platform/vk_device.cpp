// Brings the Vulkan renderer up and down: loader, instance, surface, device choice, command buffer,
// the frame's submit, and the one-line failure rule.
#include <SDL3/SDL_vulkan.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "platform/vk_renderer.h"

namespace kvl::vkr {

// Builds the renderer in a fixed order, with each stage using what the one before it made: loader,
// instance, surface, device, command objects, then targets and swapchain. The handles live in one
// shared gRenderer, which Shutdown empties again. Probe makes a trial run on a hidden window and
// keeps just the findings in gProbe, while Create does the lasting run on the real window. After
// that Cmd opens the draw buffer on first use, and RunFrame submits it, waits for the GPU and
// recycles the frame's storage. A failure reported through Fail stays set until Shutdown.
Renderer gRenderer;

namespace {

// Outlives Shutdown, which wipes gRenderer; whatever is wanted from the trial run has to be copied
// here first.
struct ProbeResult {
  bool probed = false;
  bool ok = false;
  int largest = 0;
  std::string device;
  bool software = false;
};
ProbeResult gProbe;

Renderer& R() { return gRenderer; }

// A higher score is preferred when ChooseDevice compares devices; the name is for log lines and
// the description.
struct Kind {
  int score;
  const char* name;
};

Kind KindOf(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return {4, "discrete"};
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return {3, "integrated"};
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return {2, "virtual"};
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return {1, "software"};
    default: return {0, "other"};
  }
}

// An empty string counts as no number.
bool AllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// A request made of digits alone is taken as a device index and not looked for in names: "1" means
// device 1, even if another device has a 1 in its name. Other text matches as a case-sensitive
// part of the name. A null or empty request matches nothing.
bool MatchesRequest(const char* request, uint32_t index, const char* name) {
  if (!request || !*request) return false;
  // A number too large for strtoull comes back as its largest value, which no 32-bit index can
  // equal.
  if (AllDigits(request)) return std::strtoull(request, nullptr, 10) == index;
  return std::strstr(name, request) != nullptr;
}

bool HasSwapchain(VkPhysicalDevice device) {
  uint32_t count = 0;
  if (R().api.vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr) != VK_SUCCESS) return false;
  std::vector<VkExtensionProperties> list(count);
  // Only negative codes are errors. VK_INCOMPLETE is positive, so a list that grew between the two
  // calls is still searched as far as it was filled.
  if (R().api.vkEnumerateDeviceExtensionProperties(device, nullptr, &count, list.data()) < 0) return false;
  for (const auto& e : list)
    if (std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0) return true;
  return false;
}

// Needs the instance and the surface, since a device counts only if it can present to this window.
// Stores the winner's handle, properties, queue family and whether it was asked for by name.
bool ChooseDevice(bool logLines) {
  Api& api = R().api;
  uint32_t count = 0;
  api.vkEnumeratePhysicalDevices(R().instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  if (count) api.vkEnumeratePhysicalDevices(R().instance, &count, devices.data());
  // The second call may report fewer devices than the first, so the unused null handles at the end
  // are dropped.
  devices.resize(count);
  if (devices.empty()) {
    kvl::Log("vulkan: no device");
    return false;
  }
  const char* request = std::getenv("KVL_VULKAN_DEVICE");
  int best = -1;
  for (uint32_t i = 0; i < devices.size(); ++i) {
    VkPhysicalDeviceProperties props{};
    api.vkGetPhysicalDeviceProperties(devices[i], &props);
    const Kind kind = KindOf(props.deviceType);
    uint32_t familyCount = 0;
    api.vkGetPhysicalDeviceQueueFamilyProperties(devices[i], &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    api.vkGetPhysicalDeviceQueueFamilyProperties(devices[i], &familyCount, families.data());
    bool usable = false;
    uint32_t family = 0;
    // Looks at the first graphics family alone: the break ends the search there whether or not
    // that family can present. One family must do both jobs, because MakeLogicalDevice creates a
    // single queue.
    for (uint32_t f = 0; f < familyCount; ++f) {
      if (!(families[f].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
      VkBool32 present = VK_FALSE;
      if (api.vkGetPhysicalDeviceSurfaceSupportKHR(devices[i], f, R().surface, &present) == VK_SUCCESS && present) {
        family = f;
        usable = HasSwapchain(devices[i]);
      }
      break;
    }
    const bool named = MatchesRequest(request, i, props.deviceName);
    // The bonus outweighs any difference in kind: a requested software device scores 1 + 100 = 101
    // and beats a discrete one at 4. It can't rescue a device that isn't usable.
    const int score = kind.score + (named ? 100 : 0);
    if (logLines)
      kvl::Log("vulkan: device %u: \"%s\" (%s, Vulkan %u.%u)%s%s", i, props.deviceName, kind.name,
               VK_API_VERSION_MAJOR(props.apiVersion), VK_API_VERSION_MINOR(props.apiVersion),
               usable ? "" : " (cannot draw to the window)", named ? " (KVL_VULKAN_DEVICE)" : "");
    // The strict comparison keeps the earlier device on a tie. As best starts at -1, a device of
    // kind "other" with score 0 can still be chosen.
    if (usable && score > best) {
      best = score;
      R().physical = devices[i];
      R().properties = props;
      R().queueFamily = family;
      R().named = named;
    }
  }
  if (best < 0) {
    kvl::Log("vulkan: no device can draw to the window");
    return false;
  }
  api.vkGetPhysicalDeviceMemoryProperties(R().physical, &R().memory);
  return true;
}

bool MakeLogicalDevice() {
  Api& api = R().api;
  const float priority = 1.0f;
  auto queue = Info<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
  queue.queueFamilyIndex = R().queueFamily;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  const char* extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
  // Left all false, so no optional device feature is switched on; code that comes to need one must
  // set it here.
  VkPhysicalDeviceFeatures features{};
  auto info = Info<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue;
  info.enabledExtensionCount = 1;
  info.ppEnabledExtensionNames = &extension;
  info.pEnabledFeatures = &features;
  const VkResult result = api.vkCreateDevice(R().physical, &info, nullptr, &R().device);
  if (result != VK_SUCCESS) {
    // Shutdown and Created both judge by this handle, so it must be null after a failed creation.
    R().device = VK_NULL_HANDLE;
    kvl::Log("vulkan: no device (%s)", ResultWords(result));
    return false;
  }
  if (!api.LoadDevice(R().device)) {
    kvl::Log("vulkan: the driver lacks a device call");
    return false;
  }
  api.vkGetDeviceQueue(R().device, R().queueFamily, 0, &R().queue);
  const VkPhysicalDeviceProperties& p = R().properties;
  char text[512];
  // Splits the driver version in Vulkan's own layout, with the minor part from bit 12 and the
  // patch in the low 12 bits: 0x402003 prints as 1.2.3.
  std::snprintf(text, sizeof text, "Vulkan %u.%u on %s (%s; driver %u.%u.%u)", VK_API_VERSION_MAJOR(p.apiVersion),
                VK_API_VERSION_MINOR(p.apiVersion), p.deviceName, KindOf(p.deviceType).name,
                (p.driverVersion >> 22) & 0x7F, (p.driverVersion >> 12) & 0x3FF, p.driverVersion & 0xFFF);
  R().description = text;
  return true;
}

// Runs the stages up to the logical device and stops at the first that fails. A false result can
// leave earlier handles in gRenderer, so the caller must follow it with Shutdown, as Probe and
// Create do.
bool BringUp(SDL_Window* window, bool logLines) {
  Renderer& r = R();
  r.window = window;
  // SDL has the loader's entry point once a window with SDL_WINDOW_VULKAN exists, so the window
  // must be made before this call.
  auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
  if (!getProc || !r.api.LoadGlobal(getProc)) {
    kvl::Log("vulkan: no loader (%s)", SDL_GetError());
    return false;
  }
  Uint32 extensionCount = 0;
  const char* const* extensions = SDL_Vulkan_GetInstanceExtensions(&extensionCount);
  if (!extensions) {
    kvl::Log("vulkan: SDL names no instance extensions (%s)", SDL_GetError());
    return false;
  }
  const char* layer = "VK_LAYER_KHRONOS_validation";
  uint32_t layerCount = 0;
  // Any value switches this on, even an empty one. The installed layers are searched first because
  // vkCreateInstance fails when asked for a missing layer; without it layerCount stays 0 and
  // start-up goes on.
  if (std::getenv("KVL_VULKAN_VALIDATION")) {
    uint32_t count = 0;
    r.api.vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    if (count) r.api.vkEnumerateInstanceLayerProperties(&count, layers.data());
    for (uint32_t i = 0; i < count && i < layers.size(); ++i)
      if (std::strcmp(layers[i].layerName, layer) == 0) layerCount = 1;
    kvl::Log("vulkan: validation layer %s", layerCount ? "on" : "asked for but not installed");
  }
  auto app = Info<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
  app.pApplicationName = "kvl_launcher";
  app.pEngineName = "kvl-port";
  app.apiVersion = VK_API_VERSION_1_0;
  auto info = Info<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
  info.pApplicationInfo = &app;
  info.enabledLayerCount = layerCount;
  info.ppEnabledLayerNames = layerCount ? &layer : nullptr;
  info.enabledExtensionCount = extensionCount;
  info.ppEnabledExtensionNames = extensions;
  const VkResult result = r.api.vkCreateInstance(&info, nullptr, &r.instance);
  if (result != VK_SUCCESS) {
    r.instance = VK_NULL_HANDLE;
    kvl::Log("vulkan: no instance (%s)", ResultWords(result));
    return false;
  }
  if (!r.api.LoadInstance(r.instance)) {
    kvl::Log("vulkan: the loader lacks an instance call");
    return false;
  }
  if (!SDL_Vulkan_CreateSurface(window, r.instance, nullptr, &r.surface)) {
    r.surface = VK_NULL_HANDLE;
    kvl::Log("vulkan: no surface on the window (%s)", SDL_GetError());
    return false;
  }
  return ChooseDevice(logLines) && MakeLogicalDevice();
}

// Takes things down in reverse order of dependence: what the device owns, the device, the surface,
// then the instance. The null tests let it clean up after a start that stopped halfway.
void Shutdown() {
  Renderer& r = R();
  Api& api = r.api;
  if (r.device) {
    // Vulkan forbids destroying objects that the GPU is still using.
    api.vkDeviceWaitIdle(r.device);
    DestroySwapchain();
    DestroyTextures();
    DestroyImage(r.white.image);
    DestroyTarget(r.game);
    DestroyTarget(r.present);
    DestroyResources();
    if (r.acquireSemaphore) api.vkDestroySemaphore(r.device, r.acquireSemaphore, nullptr);
    if (r.fence) api.vkDestroyFence(r.device, r.fence, nullptr);
    if (r.commandPool) api.vkDestroyCommandPool(r.device, r.commandPool, nullptr);
    api.vkDestroyDevice(r.device, nullptr);
  }
  if (r.instance) {
    if (r.surface) SDL_Vulkan_DestroySurface(r.instance, r.surface, nullptr);
    if (api.vkDestroyInstance) api.vkDestroyInstance(r.instance, nullptr);
  }
  // Puts every field back to its default, including the failure flag and the description, so the
  // next BringUp starts fresh. Deferred functions still waiting would be dropped unrun, which is
  // why Destroy and a repeated Create call RunFrame first.
  r = Renderer{};
}

bool MakeCommandObjects() {
  Renderer& r = R();
  Api& api = r.api;
  auto pool = Info<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
  // Lets Cmd begin the same draw buffer again each frame, as beginning it then resets its old
  // contents.
  pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool.queueFamilyIndex = r.queueFamily;
  VkResult result = api.vkCreateCommandPool(r.device, &pool, nullptr, &r.commandPool);
  // The comma chain nulls the handle, reports the failure and returns false; the null keeps
  // Shutdown from destroying a pool that was never made.
  if (result != VK_SUCCESS) return r.commandPool = VK_NULL_HANDLE, Fail("making the command pool", result), false;
  auto alloc = Info<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
  alloc.commandPool = r.commandPool;
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 2;
  VkCommandBuffer buffers[2] = {};
  result = api.vkAllocateCommandBuffers(r.device, &alloc, buffers);
  if (result != VK_SUCCESS) return Fail("making the command buffers", result), false;
  r.drawBuffer = buffers[0];
  r.presentBuffer = buffers[1];
  // Made unsignalled, because RunFrame hands it to a submit before it waits on it.
  auto fence = Info<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
  result = api.vkCreateFence(r.device, &fence, nullptr, &r.fence);
  if (result != VK_SUCCESS) return r.fence = VK_NULL_HANDLE, Fail("making the fence", result), false;
  auto semaphore = Info<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
  result = api.vkCreateSemaphore(r.device, &semaphore, nullptr, &r.acquireSemaphore);
  if (result != VK_SUCCESS) return r.acquireSemaphore = VK_NULL_HANDLE, Fail("making a semaphore", result), false;
  return true;
}

}  // namespace

bool Api::LoadGlobal(PFN_vkGetInstanceProcAddr getProc) {
  vkGetInstanceProcAddr = getProc;
  bool all = getProc != nullptr;
  if (!getProc) return false;
// The load stands before "&& all", so the remaining names are still fetched after one is missing.
#define KVL_VK_LOAD(name) all = ((name = reinterpret_cast<PFN_##name>(getProc(nullptr, #name))) != nullptr) && all;
  KVL_VK_GLOBAL(KVL_VK_LOAD)
#undef KVL_VK_LOAD
  vkEnumerateInstanceVersion =
      reinterpret_cast<PFN_vkEnumerateInstanceVersion>(getProc(nullptr, "vkEnumerateInstanceVersion"));
  // vkEnumerateInstanceVersion doesn't count towards the result: a Vulkan 1.0 loader lacks it, and
  // the pointer is then null.
  return all;
}

bool Api::LoadInstance(VkInstance instance) {
  bool all = true;
#define KVL_VK_LOAD(name) \
  all = ((name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(instance, #name))) != nullptr) && all;
  KVL_VK_INSTANCE(KVL_VK_LOAD)
#undef KVL_VK_LOAD
  return all;
}

// Goes through vkGetDeviceProcAddr, so LoadInstance must have run. The pointers belong to this one
// device and have to be loaded again for another.
bool Api::LoadDevice(VkDevice device) {
  bool all = true;
#define KVL_VK_LOAD(name) \
  all = ((name = reinterpret_cast<PFN_##name>(vkGetDeviceProcAddr(device, #name))) != nullptr) && all;
  KVL_VK_DEVICE(KVL_VK_LOAD)
#undef KVL_VK_LOAD
  return all;
}

const char* ResultWords(VkResult result) {
  switch (result) {
    case VK_TIMEOUT: return "a timeout";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "out of host memory";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "out of device memory";
    case VK_ERROR_INITIALIZATION_FAILED: return "initialisation failed";
    case VK_ERROR_DEVICE_LOST: return "the device was lost";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "an extension is missing";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "a feature is missing";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "no compatible driver";
    case VK_ERROR_SURFACE_LOST_KHR: return "the surface was lost";
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR: return "the window is in use";
    case VK_ERROR_OUT_OF_DATE_KHR: return "the swapchain is out of date";
    default: return "an error";
  }
}

// Logs just the first failure, as later ones tend to follow from it. The flag stays up until
// Shutdown, and meanwhile CanDraw refuses work and RunFrame submits nothing.
void Fail(const char* what, VkResult result) {
  if (!R().failed) kvl::Log("vulkan: %s failed (%s); nothing more is drawn", what, ResultWords(result));
  R().failed = true;
  R().error = GL_OUT_OF_MEMORY;
}

// Does the work once and then answers from gProbe, also after a failure, when largest is 0. The
// first call uses gRenderer and ends in Shutdown, so it must come before Create.
bool Probe(int& largest) {
  largest = 0;
  if (gProbe.probed) {
    largest = gProbe.largest;
    return gProbe.ok;
  }
  gProbe.probed = true;
  SDL_Window* window = SDL_CreateWindow("", 1, 1, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
  if (!window) {
    kvl::Log("vulkan: no Vulkan window (%s)", SDL_GetError());
    return false;
  }
  const bool ok = BringUp(window, true);
  if (ok) {
    const VkPhysicalDeviceLimits& l = R().properties.limits;
    // Capped so the cast to int can't turn negative: a limit of 0xFFFFFFFF becomes 2147483647.
    gProbe.largest = static_cast<int>(
        std::min({l.maxImageDimension2D, l.maxFramebufferWidth, l.maxFramebufferHeight, uint32_t{0x7FFFFFFF}}));
    gProbe.device = R().properties.deviceName;
    // A software device that the user asked for by name isn't reported as software.
    gProbe.software = R().properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU && !R().named;
    kvl::Log("vulkan: %s; frames up to %d pixels", R().description.c_str(), gProbe.largest);
  }
  // The surface belongs to the window, so it has to go before the window does.
  Shutdown();
  SDL_DestroyWindow(window);
  gProbe.ok = ok;
  largest = gProbe.largest;
  return ok;
}

std::string ProbedDevice() { return gProbe.ok ? gProbe.device : std::string(); }
bool ProbedSoftware() { return gProbe.ok && gProbe.software; }

SDL_WindowFlags WindowFlags() { return SDL_WINDOW_VULKAN; }

// Replaces a renderer that already exists. On false nothing is left behind, because each failing
// path ends in Shutdown.
bool Create(SDL_Window* window, bool fit, int width, int height) {
  if (R().device) {
    RunFrame();
    Shutdown();
  }
  // Lists the devices only if Probe hasn't already logged them.
  if (!BringUp(window, !gProbe.probed) || !MakeCommandObjects() || !MakeDescriptorPool(1024) || !MakeRenderPass() ||
      !MakeFixedObjects()) {
    Shutdown();
    return false;
  }
  // With fit set, a failed first try is repeated without it; with fit clear there is one try.
  if (!Fit(fit, width, height) && (!fit || !Fit(false, width, height))) {
    Shutdown();
    return false;
  }
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window, &w, &h);
  MakeSwapchain(w, h);
  // Runs whatever the set-up has recorded, so that a failure in it shows in the flag tested next.
  RunFrame();
  if (R().failed) {
    Shutdown();
    return false;
  }
  return true;
}

void Destroy() {
  if (!R().device) return;
  RunFrame();
  Shutdown();
}

bool Created() { return R().device != VK_NULL_HANDLE; }

Renderer* Current() { return R().device ? &R() : nullptr; }

std::string Description() { return R().description; }

int32_t DeviceLimit() {
  if (!R().device) return 0;
  const VkPhysicalDeviceLimits& l = R().properties.limits;
  return static_cast<int32_t>(std::min({l.maxImageDimension2D, l.maxFramebufferWidth, uint32_t{0x7FFFFFFF}}));
}

// The returned buffer is good until the next RunFrame, which ends it; fetch it anew for each use
// instead of keeping it.
VkCommandBuffer Cmd() {
  Renderer& r = R();
  if (!r.recording) {
    auto begin = Info<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    const VkResult result = r.api.vkBeginCommandBuffer(r.drawBuffer, &begin);
    if (result != VK_SUCCESS) Fail("beginning the command buffer", result);
    r.recording = true;
    // Bound state doesn't carry over into a newly begun buffer, so the first draw must bind its
    // pipeline again.
    r.lastPipeline = VK_NULL_HANDLE;
  }
  return r.drawBuffer;
}

// Blocks until the GPU has finished, and everything after the wait relies on that. Without a
// recording it still resets the frame's storage and runs the deferred functions.
void RunFrame() {
  Renderer& r = R();
  if (!r.device) return;
  // A render pass must be closed before its command buffer may end.
  if (r.passOpen) EndPass();
  if (r.recording) {
    r.recording = false;
    VkResult result = r.api.vkEndCommandBuffer(r.drawBuffer);
    if (result != VK_SUCCESS) {
      Fail("ending the command buffer", result);
    } else if (!r.failed) {
      auto submit = Info<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
      submit.commandBufferCount = 1;
      submit.pCommandBuffers = &r.drawBuffer;
      result = r.api.vkQueueSubmit(r.queue, 1, &submit, r.fence);
      if (result == VK_SUCCESS) result = r.api.vkWaitForFences(r.device, 1, &r.fence, VK_TRUE, UINT64_MAX);
      if (result != VK_SUCCESS) Fail("running the frame", result);
      // A fence must be unsignalled again before the next submit can use it.
      r.api.vkResetFences(r.device, 1, &r.fence);
    }
  }
  r.ringIndex = 0;
  r.ringOffset = 0;
  // Resetting the pool frees its sets, so the cached handles must go with it or a later draw would
  // bind a dead one.
  r.descriptorSets.clear();
  r.descriptorSetsUsed = 0;
  if (r.descriptorPool) r.api.vkResetDescriptorPool(r.device, r.descriptorPool, 0);
  // Moved out before running, so a function that defers more work adds to a fresh list for the
  // next RunFrame and not to the one being walked.
  auto deferred = std::move(r.deferred);
  r.deferred.clear();
  for (auto& fn : deferred) fn();
}

}  // namespace kvl::vkr
