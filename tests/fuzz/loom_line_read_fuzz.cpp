// What a server sends, through a news line's read path over a scripted transport: the first byte
// sets the size of the pieces the bytes arrive in, the rest is the stream, then the server closes.
// Three requests wait. Whatever arrives, the line ends within a bounded time with one end notice
// (request 0: no reply of the server can name it), and nothing reaches the game after it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "online/loom_lines.h"
#include "online/loom_pump.h"
#include "online/loom_requests.h"
#include "tests/kit/scripted_transport.h"

namespace {

int gNotices = 0;
int gAfterNotice = 0;

void Answer(int code, int request, void*, void*) {
  if (gNotices) ++gAfterNotice;
  if (code == -4 && request == 0) ++gNotices;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  namespace loom = kvl::online::loom;
  auto script = std::make_shared<kvl::kit::TransportScript>();
  script->piece = data[0] == 0 ? 1 : data[0];
  script->incoming.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  script->closed = true;
  loom::SetTransportMaker(kvl::kit::ScriptedMaker(script));
  loom::SetServer("server.test");
  gNotices = gAfterNotice = 0;
  static int key;
  if (!loom::Connect(&key, loom::Kind::News, nullptr, 1, Answer)) abort();
  for (int i = 0; i < 3; ++i) loom::News(&key, 4, 0, nullptr, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (gNotices == 0) {
    if (std::chrono::steady_clock::now() > deadline) abort();
    loom::Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  loom::Pump();
  if (gNotices != 1 || gAfterNotice != 0) abort();
  loom::Release(&key);
  loom::SetServer("");
  loom::SetTransportMaker({});
  return 0;
}
