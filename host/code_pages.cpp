/*
 * Converts text and file names between the game's bytes, UTF-16 and UTF-8; iconv does the work for
 * nonzero pages, and page 0 is plain one-byte widening. One global page, set directly or from a
 * language id, steers the game-facing functions. The exact conversions check a nonzero page by
 * converting back. The narrowing and widening of game text goes character by character instead,
 * with two locked caches and a substitute for what fails. The file name functions build on the
 * exact conversions and hand back their input when these fail.
 */
#include "host/code_pages.h"

#include <iconv.h>

#include <mutex>
#include <unordered_map>

namespace kvl {

namespace {

uint32_t gCodePage = 0;

// Guards both maps. The page is part of each key, so switching pages needs no clearing.
std::mutex gCacheLock;
std::unordered_map<uint64_t, std::string> gNarrowed;  // (page << 16) | unit; empty: no representation
// The 32-bit key leaves 16 bits for the page, so page numbers must stay below 65536. Zero can mark
// a failure because bytes up to 0x7F do not reach this map.
std::unordered_map<uint32_t, char16_t> gWidened;      // (page << 16) | piece; 0: does not decode

struct LanguagePage {
  uint32_t languageId;
  uint32_t codePage;
};
constexpr LanguagePage kLanguagePages[] = {
    {1037, 1255},  // Hebrew
    {17, 932},     // Japanese, primary id only
    {1028, 950},   // Chinese, Traditional
    {1042, 949},   // Korean
    {2052, 936},   // Chinese, Simplified
};

struct LeadRange {
  uint32_t codePage;
  uint8_t first;
  uint8_t last;
};
// Page 932 has two ranges because the bytes 0xA0 to 0xDF between them are not lead bytes. A page
// without a row, such as 1255 or 0, has no lead bytes.
constexpr LeadRange kLeadRanges[] = {
    {932, 0x81, 0x9F}, {932, 0xE0, 0xFC}, {936, 0x81, 0xFE}, {949, 0x81, 0xFE}, {950, 0x81, 0xFE},
};

std::string IconvName(uint32_t codePage) { return "CP" + std::to_string(codePage); }

// Opens and closes its own descriptor, so calls share no conversion state. If the descriptor
// cannot be opened, out is untouched; if the conversion fails, out holds what was produced up to
// there.
bool Iconv(const std::string& target, const std::string& source, const char* input, size_t length,
           std::string& out) {
  iconv_t cd = iconv_open(target.c_str(), source.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(4 * length + 4, '\0');
  char* in = const_cast<char*>(input);
  size_t inLeft = length;
  char* to = out.data();
  size_t outLeft = out.size();
  bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  // Null input makes iconv write out any pending shift sequence or held-back character.
  if (ok) ok = iconv(cd, nullptr, nullptr, &to, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return ok;
}

bool HostEncode(uint32_t codePage, const std::u16string& text, std::string& out) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  // Naming the byte order keeps byte order marks out of the conversion; the loop above puts the
  // low byte first to match, whatever the host's own order.
  return Iconv(IconvName(codePage), "UTF-16LE", bytes.data(), bytes.size(), out);
}

bool HostDecode(uint32_t codePage, const std::string& bytes, std::u16string& out) {
  std::string produced;
  if (!Iconv("UTF-16LE", IconvName(codePage), bytes.data(), bytes.size(), produced)) return false;
  out.clear();
  for (size_t i = 0; i + 1 < produced.size(); i += 2)
    out += static_cast<char16_t>(static_cast<uint8_t>(produced[i]) | (static_cast<uint8_t>(produced[i + 1]) << 8));
  return true;
}

std::string Utf8Of(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = text[i];
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += static_cast<char>(0xC0 | (unit >> 6));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
      const uint32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
      ++i;
    } else {
      out += static_cast<char>(0xE0 | (unit >> 12));
      out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

// Strict RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
bool Utf16Of(const std::string& bytes, std::u16string& out) {
  out.clear();
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    int more;
    uint32_t cp;
    uint32_t least;
    // 0xC0 and 0xC1 could start only overlong forms, so the two-byte leads begin at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, cp = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + more >= bytes.size()) return false;  // cut off by the end
    for (int k = 1; k <= more; ++k) {
      const uint8_t c = static_cast<uint8_t>(bytes[i + k]);
      if (c < 0x80 || c > 0xBF) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The byte ranges alone do not rule out bad values: E0 80 80 passes them, gives 0 and fails
    // here for being below 0x800.
    if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += more + 1;
  }
  return true;
}

bool IsAscii(const std::string& bytes) {
  for (char c : bytes)
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  return true;
}

}  // namespace

uint32_t CodePageOfLanguage(uint32_t languageId) {
  for (const LanguagePage& row : kLanguagePages)
    if (row.languageId == languageId) return row.codePage;
  return 0;
}

void UseCodePageOfLanguage(uint32_t languageId) { gCodePage = CodePageOfLanguage(languageId); }
void SetGameCodePage(uint32_t codePage) { gCodePage = codePage; }
uint32_t GameCodePage() { return gCodePage; }

bool IsLeadByte(uint32_t codePage, uint8_t byte) {
  for (const LeadRange& range : kLeadRanges)
    if (range.codePage == codePage && byte >= range.first && byte <= range.last) return true;
  return false;
}

bool IsGameLeadByte(uint8_t byte) { return IsLeadByte(gCodePage, byte); }

bool EncodeCodePage(uint32_t codePage, const std::u16string& text, std::string& out) {
  if (codePage == 0) {
    out.clear();
    for (char16_t unit : text) {
      if (unit > 0xFF) return false;
      out += static_cast<char>(unit);
    }
    return true;
  }
  if (!HostEncode(codePage, text, out)) return false;
  // A best-fit mapping encodes but does not come back: it is not exact.
  std::u16string back;
  return HostDecode(codePage, out, back) && back == text;
}

// Converting back also refuses a second spelling: when two byte pairs decode to one character,
// only the pair the encoder chooses passes.
bool DecodeCodePage(uint32_t codePage, const std::string& bytes, std::u16string& out) {
  if (codePage == 0) {
    out.clear();
    for (char c : bytes) out += static_cast<char16_t>(static_cast<uint8_t>(c));
    return true;
  }
  if (!HostDecode(codePage, bytes, out)) return false;
  std::string back;
  return HostEncode(codePage, out, back) && back == bytes;
}

std::string NarrowGameText(const char16_t* units, size_t count, char replacement, bool& lossy) {
  lossy = false;
  std::string result;
  for (size_t i = 0; i < count; ++i) {
    const char16_t unit = units[i];
    if (unit <= 0x7F) {
      result += static_cast<char>(unit);
      continue;
    }
    std::string bytes;
    {
      std::lock_guard<std::mutex> lock(gCacheLock);
      const uint64_t key = (static_cast<uint64_t>(gCodePage) << 16) | unit;
      auto found = gNarrowed.find(key);
      if (found != gNarrowed.end()) {
        bytes = found->second;
      } else {
        // A failure is cached as an empty string, so the unit is not converted again. Units are
        // looked up singly, so each half of a surrogate pair comes out as the replacement.
        if (!EncodeCodePage(gCodePage, std::u16string(1, unit), bytes)) bytes.clear();
        gNarrowed.emplace(key, bytes);
      }
    }
    if (bytes.empty()) {
      result += replacement;
      lossy = true;
    } else {
      result += bytes;
    }
  }
  return result;
}

std::u16string WidenGameText(const char* bytes, size_t count) {
  std::u16string result;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte <= 0x7F) {
      result += static_cast<char16_t>(byte);
      continue;
    }
    // A lead byte at the end of the text or before a zero byte is taken on its own, so a
    // terminator is not swallowed as a trail byte.
    const bool pair = IsGameLeadByte(byte) && i + 1 < count && bytes[i + 1] != 0;
    // The pair 82 A0 makes the piece 0x82A0. Pairs start at 0x8100 and single bytes stay below
    // 0x100, so the two cannot collide as keys.
    const uint32_t piece = pair ? (byte << 8) | static_cast<uint8_t>(bytes[i + 1]) : byte;
    char16_t unit;
    {
      std::lock_guard<std::mutex> lock(gCacheLock);
      const uint32_t key = (gCodePage << 16) | piece;
      auto found = gWidened.find(key);
      if (found != gWidened.end()) {
        unit = found->second;
      } else {
        std::u16string text;
        const std::string raw = pair ? std::string(bytes + i, 2) : std::string(1, static_cast<char>(byte));
        // A character that decodes to two units counts as a failure, since the map holds one.
        unit = DecodeCodePage(gCodePage, raw, text) && text.size() == 1 ? text[0] : 0;
        gWidened.emplace(key, unit);
      }
    }
    if (unit != 0) {
      result += unit;
      if (pair) ++i;
    } else {
      result += u'?';  // the trail byte of a failed pair is read again on its own
    }
  }
  return result;
}

// A name that is not strict UTF-8, or that the page cannot hold exactly, keeps its host bytes.
std::string GameNameOf(const std::filesystem::path& hostPath) {
  const std::string& bytes = hostPath.native();
  if (IsAscii(bytes)) return bytes;
  std::u16string text;
  if (!Utf16Of(bytes, text)) return bytes;
  std::string game;
  return EncodeCodePage(gCodePage, text, game) ? game : bytes;
}

std::filesystem::path HostNameOf(const std::string& gameName) {
  if (IsAscii(gameName)) return gameName;
  std::u16string text;
  if (gCodePage != 0) {
    if (!DecodeCodePage(gCodePage, gameName, text)) return gameName;
    return Utf8Of(text);
  }
  // Page 0 turns any bytes into text, so the UTF-8 test has to come first: C3 A9 is kept as it is,
  // while a lone E9 is not UTF-8 and becomes C3 A9.
  if (Utf16Of(gameName, text)) return gameName;  // already a UTF-8 name
  DecodeCodePage(0, gameName, text);
  return Utf8Of(text);
}

}  // namespace kvl
