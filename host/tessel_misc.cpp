// Windows string helpers and the text conversions between UTF-16 and the game's code page.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/code_pages.h"
#include "host/tessel_system.h"

namespace NS_Tessel {

namespace {

// Returns -1, 0 or 1 at the first folded difference. It stops at a shared terminator or after n
// units, so SIZE_MAX means terminated texts of any length.
template <typename Unit, typename Fold>
int CompareFolded(const Unit* a, const Unit* b, size_t n, Fold fold) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t x = fold(static_cast<uint32_t>(a[i])), y = fold(static_cast<uint32_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

uint32_t FoldAscii(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Adds the accented capitals to the ASCII ones: 0xC9 folds to 0xE9. 0xD7 is the multiplication
// sign and has no lower case.
uint32_t FoldLatin1(uint32_t c) { return c >= 0xC0 && c <= 0xDE && c != 0xD7 ? c + 32 : FoldAscii(c); }

template <typename Unit>
Unit* DecimalInto(int value, Unit* buffer) {
  char text[16];
  // Negating as unsigned keeps the lowest int defined: -2147483648 gives 2147483648, printed after
  // the "-".
  const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  snprintf(text, sizeof text, "%s%u", value < 0 ? "-" : "", magnitude);
  size_t i = 0;
  for (; text[i]; ++i) buffer[i] = static_cast<Unit>(text[i]);
  buffer[i] = 0;
  return buffer;
}

}  // namespace

char* _strdup(const char* s) {
  const size_t n = strlen(s) + 1;
  char* copy = static_cast<char*>(malloc(n));
  if (copy) memcpy(copy, s, n);
  return copy;
}

int _stricmp(const char* a, const char* b) {
  // Read as unsigned bytes, so characters from 0x80 up sort after ASCII whether or not char is
  // signed.
  return CompareFolded(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), SIZE_MAX, FoldAscii);
}

int _strnicmp(const char* a, const char* b, size_t n) {
  return CompareFolded(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), n, FoldAscii);
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) { return CompareFolded(a, b, SIZE_MAX, FoldAscii); }

// Folds accented Latin-1 letters too, which _wcsicmp does not, so the two can differ on the same
// texts.
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) { return CompareFolded(a, b, n, FoldLatin1); }

// Only radix 10 is ever asked for.
char* _itoa(int value, char* buffer, int) { return DecimalInto(value, buffer); }
WCHAR* _itow(int value, WCHAR* buffer, int) { return DecimalInto(value, buffer); }

BOOL IsDBCSLeadByte(BYTE b) { return kvl::IsGameLeadByte(b) ? 1 : 0; }

int WideCharToMultiByte(UINT, DWORD, const WCHAR* src, int srcLen, char* dst, int dstLen, const char* defaultChar,
                        BOOL* usedDefault) {
  // A negative length means a terminated text. The terminator is counted and converted with it;
  // with an explicit length none is added.
  if (srcLen < 0) srcLen = static_cast<int>(std::char_traits<char16_t>::length(src)) + 1;
  if (usedDefault) *usedDefault = 0;
  const char replacement = defaultChar ? defaultChar[0] : '?';
  // A negative room is a bad argument in every page; it must never become a huge copy length.
  if (dstLen < 0) return 0;
  if (kvl::GameCodePage() != 0) {
    bool lossy = false;
    const std::string text = kvl::NarrowGameText(src, static_cast<size_t>(srcLen), replacement, lossy);
    if (lossy && usedDefault) *usedDefault = 1;
    const int n = static_cast<int>(text.size());
    // A room of 0 asks for the size needed and writes nothing.
    if (dstLen == 0) return n;
    memcpy(dst, text.data(), static_cast<size_t>(std::min(n, dstLen)));
    // A short room still receives what fits, but the answer is 0: 5 bytes into a room of 3 copies
    // 3 and returns 0.
    return dstLen < n ? 0 : n;
  }
  if (dstLen == 0) return srcLen;
  if (srcLen <= 0 || dstLen <= 0) return 0;
  const int count = std::min(srcLen, dstLen);
  for (int i = 0; i < count; ++i) {
    // Without a game code page, units below 256 become the byte of the same value and the rest
    // become the replacement.
    if (src[i] < 256) {
      dst[i] = static_cast<char>(src[i]);
    } else {
      dst[i] = replacement;
      if (usedDefault) *usedDefault = 1;
    }
  }
  return dstLen < srcLen ? 0 : count;
}

int MultiByteToWideChar(UINT, DWORD, const char* src, int srcLen, WCHAR* dst, int dstLen) {
  if (srcLen < 0) srcLen = static_cast<int>(strlen(src)) + 1;
  if (dstLen < 0) return 0;
  if (kvl::GameCodePage() != 0) {
    const std::u16string text = kvl::WidenGameText(src, static_cast<size_t>(srcLen));
    const int n = static_cast<int>(text.size());
    if (dstLen == 0) return n;
    if (n < dstLen) {
      memcpy(dst, text.data(), static_cast<size_t>(n) * sizeof(WCHAR));
      return n;
    }
    memcpy(dst, text.data(), static_cast<size_t>(dstLen) * sizeof(WCHAR));
    // Exactly full is still success; only a longer text, cut to dstLen units, answers 0.
    return n == dstLen ? n : 0;
  }
  if (dstLen == 0) return srcLen;
  if (srcLen <= 0 || dstLen <= 0) return 0;
  const int count = std::min(srcLen, dstLen);
  // Through uint8_t first, so byte 0xE9 becomes 0x00E9 and is not sign-extended to 0xFFE9.
  for (int i = 0; i < count; ++i) dst[i] = static_cast<WCHAR>(static_cast<uint8_t>(src[i]));
  return dstLen < srcLen ? 0 : count;
}

}  // namespace NS_Tessel
