// A theme descriptor's reader over any bytes: it never reads outside them, and what it reports
// comes from inside one line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/lobby/lobby_descriptors.h"

namespace {

class Checker : public ThemeDescriptorSink {
 public:
  explicit Checker(size_t size) : size_(size) {}
  void Island(int, const std::string& file, const std::string& isle, const std::string& gate,
              const std::u16string& name, float, float) override {
    // The strings together, not just each alone, must fit in the input's length; the name counts
    // in UTF-16 units.
    Check(file.size() + isle.size() + gate.size() + name.size());
    // A line break in the joined names would mean that the parser ran on into the next line.
    for (char c : file + isle + gate)
      if (c == '\n') abort();
  }
  void FlyingMesh(const std::string& file, const std::string& mesh, int, float, float, float, float) override {
    Check(file.size() + mesh.size());
  }
  void Lightning(int) override {}
  void Rainy(int) override {}
  void SkyColour(int, int, int) override {}

 private:
  void Check(size_t length) const {
    if (length > size_) abort();
  }
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  // A heap block of exactly the input's length with no zero after it, so a memory checker can
  // catch a read past the end. Empty input still gets one byte, as malloc(0) may return null.
  char* bytes = static_cast<char*>(std::malloc(size ? size : 1));
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(data[i]);
  Checker checker(size);
  ParseThemeDescriptorText(bytes, size, checker);
  std::free(bytes);
  return 0;
}
