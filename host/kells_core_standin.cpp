// Stand-in: the few string operations the Mac file calls use.
#include "host/kells_core_standin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace KellsUtilities {

namespace {
// Shared text of the empty strings, so Text() has something to point at without a heap block. The
// destructor and Assign compare against this address to know whether there is a block to free.
char gEmptyText[1] = {0};
}

UProcess gThisProcess;

UString::UString() : text_(gEmptyText) {}
UString::UString(const char* text) : text_(gEmptyText) { Assign(text, text ? std::strlen(text) : 0); }
UString::UString(const char* text, uint32_t length) : text_(gEmptyText) { Assign(text, text ? length : 0); }
UString::UString(const UString& other) : text_(gEmptyText) { Assign(other.text_, other.length_); }

UString& UString::operator=(const UString& other) {
  if (this != &other) Assign(other.text_, other.length_);
  return *this;
}

UString::~UString() {
  if (text_ != gEmptyText) std::free(text_);
}

// The copy is made before the old block is freed, so text may point into this string's own buffer.
void UString::Assign(const char* text, uint32_t length) {
  char* copy = gEmptyText;
  if (length != 0) {
    copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = 0;
  }
  if (text_ != gEmptyText) std::free(text_);
  text_ = copy;
  length_ = length;
}

void UString::c2pcpy(unsigned char* destination, const char* text) {
  // The length byte can count no further than 255, so longer text is cut. The destination needs up
  // to 256 bytes and gets no terminator.
  const size_t length = std::min<size_t>(std::strlen(text), 255);
  destination[0] = static_cast<unsigned char>(length);
  std::memcpy(destination + 1, text, length);
}

}  // namespace KellsUtilities
