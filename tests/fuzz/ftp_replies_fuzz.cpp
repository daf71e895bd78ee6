// What an FTP server sends, through the park download's reply, PASV and listing readers over a
// transport that plays the bytes: up to the first zero byte is the control connection's stream,
// the rest what every data connection carries. A connect, a download and a quit each end with a
// result within a bounded time, and no park is written from bytes the checks refuse.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "online/loom_ftp.h"
#include "online/loom_lines.h"
#include "online/loom_pump.h"
#include "online/loom_transport.h"

namespace {

namespace loom = kvl::online::loom;

class Played : public loom::Transport {
 public:
  explicit Played(std::string bytes) : bytes_(std::move(bytes)) {}
  bool Open(const std::string&, uint16_t, const std::atomic<bool>&) override { return true; }
  int Wait(bool want_write, int) override { return want_write ? 2 : 1; }
  ssize_t Send(const unsigned char*, size_t size) override { return static_cast<ssize_t>(size); }
  ssize_t Receive(unsigned char* buffer, size_t size) override {
    const size_t n = std::min(size, bytes_.size() - at_);
    for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(bytes_[at_ + i]);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  void Close() override {}

 private:
  std::string bytes_;
  size_t at_ = 0;
};

int gResults = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string control = input.substr(0, split);
  const std::string carried = split == std::string::npos ? std::string() : input.substr(split + 1);
  bool first = true;
  loom::SetTransportMaker([&first, control, carried]() -> std::unique_ptr<loom::Transport> {
    const bool is_control = first;
    first = false;
    return std::make_unique<Played>(is_control ? control : carried);
  });
  loom::SetServer("server.test");
  namespace ftp = kvl::online::loom::ftp;
  ftp::SetReports({nullptr, [](void*, int, int) { ++gResults; }});
  gResults = 0;
  const auto folder = std::filesystem::temp_directory_path() / "kvl_ftp_fuzz" / "0123abcd-4567-89ab-c";
  std::filesystem::create_directories(folder);
  const std::string local = (folder / "def-0123456789AB.LAYS").string();
  static int owner;
  ftp::Connect(&owner, "anonymous", "x");
  ftp::Download(&owner, "0123abcd-4567-89ab-cdef-0123456789AB", local);
  ftp::Quit(&owner);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (gResults < 3) {
    if (std::chrono::steady_clock::now() > deadline) abort();
    loom::Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ftp::End(&owner);
  // The worker reads the transport maker, which the next input replaces: it ends first.
  if (!ftp::WaitForWorkers(10000)) abort();
  std::error_code ignored;
  std::filesystem::remove_all(folder.parent_path(), ignored);
  loom::SetServer("");
  loom::SetTransportMaker({});
  return 0;
}
