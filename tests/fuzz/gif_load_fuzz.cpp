// GIF pictures from outside through their loader: the pixels into an 8-, 16- or 32-bit target,
// picked by the first byte, whose other bits also size the target.
#include "tests/fuzz/picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kvl::fuzz::LoadPicture<XnGIFLoader>(data, size);
}
