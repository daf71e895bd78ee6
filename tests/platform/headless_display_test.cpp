// The headless display that window tests run on: OpenGL through llvmpipe, Vulkan through lavapipe.
#include <SDL3/SDL.h>
#include <SDL3/SDL_vulkan.h>
#include <gtest/gtest.h>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <string>
#include <vector>

namespace {

// Checks that the display offers a software OpenGL renderer and a software Vulkan device. The
// fixture starts SDL video before each test and quits it afterwards, so the tests share no window
// or library state. Both reach the driver through function pointers looked up at run time.
class HeadlessDisplay : public testing::Test {
 protected:
  // A fatal failure here skips the test body, but TearDown still runs.
  void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }
};

TEST_F(HeadlessDisplay, OpenGLWindowDrawsThroughMesa) {
  SDL_Window* window = SDL_CreateWindow("gl", 320, 240, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_GLContext context = SDL_GL_CreateContext(window);
  ASSERT_NE(context, nullptr) << SDL_GetError();
  using GetString = const unsigned char* (*)(unsigned int);
  // The lookup and the call come after the context is created, which also makes it current;
  // glGetString needs a current context.
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  ASSERT_NE(getString, nullptr);
  const unsigned int kRenderer = 0x1F01;
  const char* renderer = reinterpret_cast<const char*>(getString(kRenderer));
  ASSERT_NE(renderer, nullptr);
  EXPECT_NE(std::string(renderer).find("llvmpipe"), std::string::npos) << renderer;
  SDL_GL_DestroyContext(context);
  SDL_DestroyWindow(window);
}

TEST_F(HeadlessDisplay, VulkanFindsASoftwareDevice) {
  ASSERT_TRUE(SDL_Vulkan_LoadLibrary(nullptr)) << SDL_GetError();
  auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
  ASSERT_NE(getProc, nullptr);
  // vkCreateInstance is looked up with a null instance because none exists yet; the later
  // functions are looked up through the created one.
  auto createInstance = reinterpret_cast<PFN_vkCreateInstance>(getProc(nullptr, "vkCreateInstance"));
  ASSERT_NE(createInstance, nullptr);
  Uint32 extensionCount = 0;
  // The array belongs to SDL and is not freed here. It names the instance extensions that SDL
  // needs for making window surfaces.
  const char* const* extensions = SDL_Vulkan_GetInstanceExtensions(&extensionCount);
  ASSERT_NE(extensions, nullptr) << SDL_GetError();
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.apiVersion = VK_API_VERSION_1_0;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &app;
  info.enabledExtensionCount = extensionCount;
  info.ppEnabledExtensionNames = extensions;
  VkInstance instance = VK_NULL_HANDLE;
  ASSERT_EQ(createInstance(&info, nullptr, &instance), VK_SUCCESS);
  auto enumerate =
      reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(getProc(instance, "vkEnumeratePhysicalDevices"));
  auto properties =
      reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(getProc(instance, "vkGetPhysicalDeviceProperties"));
  auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(getProc(instance, "vkDestroyInstance"));
  uint32_t count = 0;
  // The first call only asks for the number of devices, the second fills the array sized from it.
  enumerate(instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  enumerate(instance, &count, devices.data());
  bool software = false;
  for (VkPhysicalDevice device : devices) {
    VkPhysicalDeviceProperties p{};
    properties(device, &p);
    // A software rasteriser reports itself as a CPU device; one among several devices is enough.
    if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) software = true;
  }
  EXPECT_TRUE(software) << count << " devices, none of them a CPU device";
  // The instance goes before the library is unloaded, because the destroy function lives in what
  // that library loaded.
  destroy(instance, nullptr);
  SDL_Vulkan_UnloadLibrary();
}

}  // namespace
