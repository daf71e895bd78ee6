/*
 * Turns a requested style into a face, then measures and draws single-byte text with it through
 * stb_truetype. Faces come from two lists: those registered by AddFontFile, which keep their file
 * bytes, and those found by one scan of the host's font folders, which keep only a path that
 * FaceBytes reads again on demand. Font::Create searches the added list first, then the host's,
 * then substitutes; Font::Shared puts a small most-recently-used list in front of it. A finished
 * font holds its own reference to the file bytes, because the stb_truetype state points into them.
 * Adding faces empties the shared list, so the next request looks its name up again.
 */
#include "platform/gdi_text_stb.h"

#include <stb_truetype.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "base/log.h"
#include "host/resource_fork.h"

namespace fs = std::filesystem;

namespace kvl::gdi_text {

namespace {

// 64 MiB. ReadFileBytes refuses a larger file, and the shared fonts use the same figure as the
// limit for all their files together, so one file of the largest size still fits.
constexpr uint64_t kMaxFontFile = 0x4000000;

// Bytes 0x80 to 0xFF of Mac OS Roman, the revision with the euro sign at 0xDB.
constexpr uint16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// The text whose mean advance is a font's average width; 0xA3 is the pound sign in Mac OS Roman.
constexpr char kReference[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@\xA3$%^&*()_+-=[]{}()|;':?/<>,.";
constexpr int kReferenceLength = sizeof kReference - 1;
static_assert(kReferenceLength == 92);

// The tallest font made: far above anything drawn (a glyph past 8192 x 8192 pixels is not drawn), and
// low enough that every metric of the face stays a whole number an int holds.
constexpr int kMaxPixelHeight = 65536;

// Tried in this order, for a name that matches nothing and for a face without Cyrillic letters.
// The names must stay lower case, since FindFace compares them with lower-cased face names.
constexpr const char* kFallbackFaces[] = {"arial", "liberation sans", "arimo", "dejavu sans", "noto sans"};

// Returns 32 bits so that Be32 can shift the upper half left by 16 without reaching the sign bit
// of an int.
uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

// Folds ASCII letters only, whatever the locale; bytes of 0x80 and above pass unchanged, so
// accented letters in a face name still have to match exactly.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// stb_truetype trusts the table directory: refuse a font whose directory or tables leave the buffer.
bool DirectoryInside(const std::vector<uint8_t>& bytes, uint64_t offset) {
  // The header takes 12 bytes and each table record 16. A 100-byte buffer with the font at offset
  // 0 leaves 88 bytes for records: 5 tables need 80 and pass, 6 need 96 and are refused. The
  // comparisons subtract from n rather than add to the offset, so a huge value cannot wrap around.
  const uint64_t n = bytes.size();
  if (offset > n || n - offset < 12) return false;
  const uint64_t tables = Be16(bytes.data() + offset + 4);
  if (n - offset - 12 < tables * 16) return false;
  for (uint64_t i = 0; i < tables; ++i) {
    const uint8_t* rec = bytes.data() + offset + 12 + i * 16;
    // Table offsets count from the start of the buffer, not from this font's directory, which is
    // why they are compared with n alone. Fonts in a collection may therefore share tables.
    const uint64_t at = Be32(rec + 8), length = Be32(rec + 12);
    if (at > n || length > n - at) return false;
  }
  return true;
}

// Offset of a table inside the font, 0 when it has none.
uint32_t FindTable(const stbtt_fontinfo& info, const char* tag) {
  const uint8_t* start = info.data + info.fontstart;
  const uint32_t tables = Be16(start + 4);
  for (uint32_t i = 0; i < tables; ++i) {
    const uint8_t* rec = start + 12 + i * 16;
    if (rec[0] == static_cast<uint8_t>(tag[0]) && rec[1] == static_cast<uint8_t>(tag[1]) &&
        rec[2] == static_cast<uint8_t>(tag[2]) && rec[3] == static_cast<uint8_t>(tag[3])) {
      return Be32(rec + 8);
    }
  }
  return 0;
}

// On success info keeps a pointer into bytes, so the buffer must outlive every use of info and
// must not be resized.
bool InitAt(stbtt_fontinfo& info, const std::vector<uint8_t>& bytes, int offset) {
  if (offset < 0 || !DirectoryInside(bytes, static_cast<uint64_t>(offset))) return false;
  return stbtt_InitFont(&info, bytes.data(), offset) != 0;
}

// A collection states its count at byte 8, followed by one 4-byte offset per font. A count that
// the file has no room for gives 0: in a 20-byte file at most (20 - 12) / 4 = 2 fonts fit.
// Anything that is not a collection counts as one font.
int FontCount(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "ttcf", 4) == 0) {
    const uint64_t n = Be32(bytes.data() + 8);
    return n <= (bytes.size() - 12) / 4 ? static_cast<int>(n) : 0;
  }
  return 1;
}

int OffsetOf(const std::vector<uint8_t>& bytes, int index) {
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "ttcf", 4) == 0) {
    if (bytes.size() < 16 + static_cast<size_t>(index) * 4) return -1;
    // The mask clears the sign bit, so a value read from the file never becomes negative and -1
    // keeps its meaning of no such font. InitAt then checks the offset against the buffer.
    return static_cast<int>(Be32(bytes.data() + 12 + static_cast<size_t>(index) * 4) & 0x7FFFFFFF);
  }
  return index == 0 ? 0 : -1;
}

// Appends every face of one buffer that stb_truetype accepts and returns how many; a face that
// fails is skipped and the rest are still tried. All faces of a collection share the one buffer
// through the shared pointer.
int AddFaces(std::vector<Face>& target, const Bytes& bytes, const std::string& pathText, const std::string& suffix,
             bool log) {
  const int n = std::max(1, FontCount(*bytes));
  int added = 0;
  for (int i = 0; i < n; ++i) {
    const int offset = OffsetOf(*bytes, i);
    stbtt_fontinfo info;
    if (offset < 0 || !InitAt(info, *bytes, offset)) continue;
    Face face;
    face.family = NameOf(info, 1);
    face.fullName = NameOf(info, 4);
    face.postScriptName = NameOf(info, 6);
    // The style flags are the 16 bits at byte 44 of the head table, bit 0 for bold and bit 1 for
    // italic. If the table is too close to the end of the file, both flags stay false.
    if (info.head != 0 && static_cast<uint64_t>(info.head) + 46 <= bytes->size()) {
      const uint32_t macStyle = Be16(bytes->data() + info.head + 44);
      face.bold = macStyle & 1;
      face.italic = macStyle & 2;
    }
    face.bytes = bytes;
    face.offset = offset;
    if (log) {
      kvl::Log("gdi: font file %s%s: family \"%s\", name \"%s\", PostScript \"%s\"", pathText.c_str(), suffix.c_str(),
               face.family.c_str(), face.fullName.c_str(), face.postScriptName.c_str());
    }
    target.push_back(std::move(face));
    ++added;
  }
  return added;
}

// Allocated once and never destroyed, so it remains usable while other statics are torn down at
// exit. Appending may move the elements: a Face pointer taken from this list holds only until the
// next AddFontFile.
std::vector<Face>& AddedFaces() {
  static auto* faces = new std::vector<Face>;
  return *faces;
}

// Null means that SystemFaces scans the folders of FontFolders().
std::vector<std::string>* gTestFolders = nullptr;

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Both tables start at byte 0x80, so byte 0xC6 reads entry 70 of whichever one is chosen; bytes
// below 0x80 are their own code point in both encodings.
uint32_t CodePointOf(uint8_t byte, bool cyrillic) {
  if (byte < 0x80) return byte;
  return cyrillic ? kCp1251High[byte - 0x80] : kMacRomanHigh[byte - 0x80];
}

}  // namespace

// Windows-1251 for bytes 0x80 to 0xFF. Byte 0x98 has no character there and gives the replacement
// character 0xFFFD. The extern declaration in the header is what lets other files link to this
// const table.
const uint16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

namespace {
std::set<std::string>& LoggedKeys() {
  static auto* seen = new std::set<std::string>;
  return *seen;
}
}  // namespace

// The key alone decides: a later message under a key already seen is dropped even if its text
// differs.
void LogOnce(const std::string& key, const std::string& message) {
  if (LoggedKeys().insert(key).second) kvl::Log("gdi: %s", message.c_str());
}

// Declared ahead because its body needs the shared list, which is defined further down.
void ForgetSharedFonts();

void ForgetLoggedOnceForTests() {
  LoggedKeys().clear();
  // A shared font would skip the lookup that logs.
  ForgetSharedFonts();
}

bool LooksLikeSfnt(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 4) return false;
  const uint8_t* p = bytes.data();
  return (p[0] == 0 && p[1] == 1 && p[2] == 0 && p[3] == 0) || std::memcmp(p, "true", 4) == 0 ||
         std::memcmp(p, "OTTO", 4) == 0 || std::memcmp(p, "ttcf", 4) == 0;
}

// False leaves bytes untouched, for a file that is missing, unreadable or over the limit. A read
// that comes up short still returns true, with bytes cut to what arrived, so callers check the
// content themselves.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  std::error_code ec;
  const uint64_t size = fs::file_size(path, ec);
  if (ec || size > kMaxFontFile) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.resize(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return true;
}

// Prefers the Microsoft English name, stored as big-endian 16-bit units, and converts it to UTF-8:
// the unit 0x00E9 becomes the bytes 0xC3 0xA9. Without one it returns the Macintosh Roman name
// with its bytes unconverted, and an empty string if there is neither.
std::string NameOf(const stbtt_fontinfo& font, int nameId) {
  int length = 0;
  const char* s = stbtt_GetFontNameString(&font, &length, STBTT_PLATFORM_ID_MICROSOFT, STBTT_MS_EID_UNICODE_BMP,
                                          STBTT_MS_LANG_ENGLISH, nameId);
  std::string out;
  if (s) {
    // Each 16-bit unit on its own: surrogate halves are not joined.
    for (int i = 0; i + 1 < length; i += 2) {
      const uint32_t u = static_cast<uint32_t>(static_cast<uint8_t>(s[i])) << 8 | static_cast<uint8_t>(s[i + 1]);
      if (u < 0x80) {
        out += static_cast<char>(u);
      } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | u >> 6);
        out += static_cast<char>(0x80 | (u & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | u >> 12);
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
      }
    }
    return out;
  }
  s = stbtt_GetFontNameString(&font, &length, STBTT_PLATFORM_ID_MAC, STBTT_MAC_EID_ROMAN, 0, nameId);
  if (s) out.assign(s, static_cast<size_t>(length));
  return out;
}

const std::vector<Face>& Faces() { return AddedFaces(); }

// Remembers the result for each path, failures included: a second call returns the same number
// without reading the file or adding its faces twice.
int AddFontFile(const std::string& path) {
  static auto* added = new std::map<std::string, int>;
  if (auto it = added->find(path); it != added->end()) return it->second;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  // The result can be ignored because a failed read leaves the buffer empty, and an empty buffer
  // is not an sfnt. Such a path goes on to the resource fork beside it, which may hold the fonts
  // instead.
  ReadFileBytes(path, *bytes);
  int result = 0;
  if (LooksLikeSfnt(*bytes)) {
    result = AddFaces(AddedFaces(), bytes, path, "", true);
    if (result == 0) LogOnce("nofaces:" + path, "AddFontResource: no faces in " + path);
  } else {
    const std::string forkPath = path + ".rsrc";
    if (!IsRegularFile(forkPath)) {
      LogOnce("nofaces:" + path, "AddFontResource: no faces in " + path);
    } else {
      std::vector<uint8_t> fork;
      if (ReadFileBytes(forkPath, fork)) {
        constexpr uint32_t kSfnt = 's' << 24 | 'f' << 16 | 'n' << 8 | 't';
        for (const ForkResource& r : FindResources(fork.data(), fork.size(), kSfnt)) {
          // Each resource is copied into a buffer of its own, since the faces outlive fork, which
          // ends with this block.
          auto data = std::make_shared<std::vector<uint8_t>>(r.data, r.data + r.size);
          const int n = AddFaces(AddedFaces(), data, path,
                                 " (sfnt " + std::to_string(r.id) + " of its resource fork)", true);
          if (n == 0) {
            LogOnce("badsfnt:" + path, "AddFontResource: sfnt resource " + std::to_string(r.id) + " of " + path +
                                           " is not a font stb_truetype can read");
          }
          result += n;
        }
      }
      if (result == 0) LogOnce("nofaces:" + path, "AddFontResource: no sfnt resource in " + path + ".rsrc");
    }
  }
  (*added)[path] = result;
  // Comes after the faces are in the list, so that a font made from now on can pick them. Fonts
  // already handed out keep the face they have.
  if (result > 0) ForgetSharedFonts();
  return result;
}

// The order matters, because FindFace settles ties in favour of the earlier face and the scan
// keeps folder order. A non-empty XDG_DATA_HOME replaces ~/.local/share, while ~/.fonts is added
// whenever HOME is set.
std::vector<std::string> FontFolders() {
  std::vector<std::string> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
  if (const char* dirs = std::getenv("XDG_DATA_DIRS")) {
    std::string all = dirs;
    size_t start = 0;
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      // Empty entries are skipped: "/a::/b" yields /a/fonts and /b/fonts.
      if (end > start) folders.push_back((fs::path(all.substr(start, end - start)) / "fonts").string());
      start = end + 1;
    }
  }
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome) {
    folders.push_back((fs::path(dataHome) / "fonts").string());
  } else if (home) {
    folders.push_back((fs::path(home) / ".local" / "share" / "fonts").string());
  }
  if (home) folders.push_back((fs::path(home) / ".fonts").string());
  return folders;
}

void UseFontFoldersForTests(std::vector<std::string> folders) {
  gTestFolders = new std::vector<std::string>(std::move(folders));
}

// The list is built once and never changes afterwards, so pointers into it stay valid for the life
// of the process.
const std::vector<Face>& SystemFaces() {
  static const std::vector<Face>* faces = [] {
    auto* list = new std::vector<Face>;
    for (const std::string& folder : gTestFolders ? *gTestFolders : FontFolders()) {
      std::error_code ec;
      fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
      // A folder that cannot be opened sets ec and is passed over; an error in the middle of a
      // walk ends that folder only, and the faces found so far are kept.
      for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string ext = Lower(it->path().extension().string());
        if (ext != ".ttf" && ext != ".otf" && ext != ".ttc") continue;
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        if (!ReadFileBytes(it->path().string(), *bytes) || bytes->size() <= 3 || !LooksLikeSfnt(*bytes)) continue;
        const size_t first = list->size();
        AddFaces(*list, bytes, it->path().string(), "", false);
        // The file was read only for its names and style flags. Dropping the bytes here keeps the
        // whole font collection of the host out of memory; the path lets FaceBytes fetch the file
        // again.
        for (size_t i = first; i < list->size(); ++i) {
          (*list)[i].bytes.reset();
          (*list)[i].path = it->path().string();
        }
      }
    }
    return list;
  }();
  return *faces;
}

// An added face returns its own bytes. A system face goes through a map of weak pointers, so fonts
// of the same file share one buffer while anyone holds it, and the file is read again only after
// the last holder lets go. Null means the file can no longer be read or is no longer a font.
Bytes FaceBytes(const Face& face) {
  if (face.bytes) return face.bytes;
  static auto* open = new std::unordered_map<std::string, std::weak_ptr<const std::vector<uint8_t>>>;
  // The files read last stay held after their fonts go: text is often measured through a font made
  // for the call, and reading the file again for each call made drawing a sign take seconds. A few
  // files, and only small ones, so that the memory held stays small.
  static auto* recent = new std::vector<Bytes>;
  constexpr size_t kRecentFiles = 4;
  constexpr size_t kRecentFileBytes = 8u << 20;
  auto& entry = (*open)[face.path];
  Bytes held = entry.lock();
  if (!held) {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!ReadFileBytes(face.path, *bytes) || !LooksLikeSfnt(*bytes)) return nullptr;
    entry = bytes;
    held = bytes;
  }
  // Moves the file to the front of the list, or puts it there, and drops what falls behind the
  // fourth place. That holds at most 4 x 8 MiB = 32 MiB; a larger file lives only as long as its
  // users.
  if (held->size() <= kRecentFileBytes) {
    recent->erase(std::remove(recent->begin(), recent->end(), held), recent->end());
    recent->insert(recent->begin(), held);
    if (recent->size() > kRecentFiles) recent->resize(kRecentFiles);
  }
  return held;
}

bool HasCyrillic(const Face& face) {
  static auto* cache = new std::unordered_map<std::string, bool>;
  // System faces differ by path and have no bytes, while added faces have no path and differ by
  // the address of their buffer. That address is never reused, because the list of added faces
  // keeps the buffers. The offset tells the faces of a collection apart.
  const std::string id = face.path + "#" + std::to_string(face.offset) + "#" +
                         std::to_string(reinterpret_cast<uintptr_t>(face.bytes.get()));
  if (auto it = cache->find(id); it != cache->end()) return it->second;
  bool yes = false;
  if (Bytes bytes = FaceBytes(face)) {
    stbtt_fontinfo info;
    // Two letters stand for the alphabet, one capital and one small; a face must have both. A file
    // that cannot be read is remembered as having none.
    yes = InitAt(info, *bytes, face.offset) && stbtt_FindGlyphIndex(&info, 0x0416) != 0 &&
          stbtt_FindGlyphIndex(&info, 0x044F) != 0;
  }
  (*cache)[id] = yes;
  return yes;
}

// Expects lowerName already lower-cased. A match on the full or PostScript name wins at once,
// whatever style was asked for; otherwise the family member closest in style is taken. The result
// points into faces.
const Face* FindFace(const std::vector<Face>& faces, const std::string& lowerName, bool bold, bool italic) {
  for (const Face& f : faces) {
    // A regular face's full name is often just the family name: that is a family match, which
    // weighs the style, or asking for the bold of such a family would give the regular face.
    const std::string full = Lower(f.fullName);
    if ((full == lowerName && full != Lower(f.family)) || Lower(f.postScriptName) == lowerName) return &f;
  }
  const Face* best = nullptr;
  int bestScore = -1;
  for (const Face& f : faces) {
    if (Lower(f.family) != lowerName) continue;
    // Bold outweighs italic. For a bold italic request, a regular face scores 0, an italic one 1
    // and a bold one 2, so the bold face is taken. Equal scores keep the earlier face, and
    // starting from -1 lets even a score of 0 win over no face.
    const int score = (f.bold == bold ? 2 : 0) + (f.italic == italic ? 1 : 0);
    if (score > bestScore) {
      best = &f;
      bestScore = score;
    }
  }
  return best;
}

// What a made font needs to measure and draw. info points into face.bytes, so the two must stay
// together.
struct Font::Record {
  Face face;
  stbtt_fontinfo info{};
  float scale = 0;
  bool underline = false;
  bool cyrillic = false;
  int ascent = 0;
  int averageWidth = 0;

  // A character the face lacks gives glyph 0, the font's missing-glyph shape, which is measured
  // and drawn like any other.
  int GlyphOf(uint8_t byte) const { return stbtt_FindGlyphIndex(&info, static_cast<int>(CodePointOf(byte, cyrillic))); }
  // In unscaled font units; callers multiply by scale to get pixels.
  int AdvanceOf(int glyph) const {
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&info, glyph, &advance, &lsb);
    return advance;
  }
};

// Defined here, where Record is complete, because destroying the unique_ptr to it needs the full
// type.
Font::Font() = default;
Font::~Font() = default;

// Looks among the added faces, then the host's, then the fallback names, and finally takes the
// first face there is. Returns null only if no face exists at all or the chosen one cannot be read
// or initialised.
std::unique_ptr<Font> Font::Create(const Style& style) {
  const int64_t height = style.height;
  // The sign of the height is ignored, so -16 and 16 both give an em of 16 pixels, and 0 means 12.
  // Widening to 64 bits first keeps the absolute value of the smallest 32-bit number
  // representable.
  const int px = height == 0 ? 12 : static_cast<int>(std::min<int64_t>(std::llabs(height), kMaxPixelHeight));
  const std::string lower = Lower(style.name);
  const bool bold = style.weight > 699;
  const bool italic = style.italic;

  const Face* chosen = FindFace(Faces(), lower, bold, italic);
  if (!chosen) chosen = FindFace(SystemFaces(), lower, bold, italic);
  if (!chosen) {
    for (const char* name : kFallbackFaces) {
      if ((chosen = FindFace(SystemFaces(), name, bold, italic))) break;
    }
    if (!chosen) chosen = !SystemFaces().empty() ? &SystemFaces()[0] : !Faces().empty() ? &Faces()[0] : nullptr;
    LogOnce("face:" + lower, "no font named \"" + style.name + "\", using " +
                                 (chosen ? "\"" + chosen->family + "\"" : std::string("nothing")));
    if (!chosen) return nullptr;
  }
  // Char set 204 makes the text Windows-1251, so a face without Cyrillic letters is exchanged for
  // a fallback that has them. If none does, the first choice stays.
  if (style.charSet == 204 && !HasCyrillic(*chosen)) {
    const Face* replacement = nullptr;
    for (const char* name : kFallbackFaces) {
      const Face* f = FindFace(SystemFaces(), name, bold, italic);
      if (f && HasCyrillic(*f)) {
        replacement = f;
        break;
      }
    }
    LogOnce("cyrillic:" + lower, "\"" + style.name + "\" has no Cyrillic letters, using " +
                                     (replacement ? "\"" + replacement->family + "\"" : std::string("it all the same")));
    if (replacement) chosen = replacement;
  }
  if ((bold && !chosen->bold) || (italic && !chosen->italic)) {
    LogOnce("style:" + lower, "\"" + style.name + "\" has no bold or italic variant, drawn regular");
  }

  auto font = std::make_unique<Font>();
  font->mRecord = std::make_unique<Record>();
  Record& r = *font->mRecord;
  // A copy, since chosen points into a list that may move its elements. Filling in the bytes of a
  // system face makes this font an owner of the file until it is destroyed.
  r.face = *chosen;
  r.face.bytes = FaceBytes(*chosen);
  if (!r.face.bytes) {
    LogOnce("file:" + r.face.path, "the font file " + r.face.path + " could not be read");
    return nullptr;
  }
  if (!InitAt(r.info, *r.face.bytes, r.face.offset)) return nullptr;
  r.scale = stbtt_ScaleForMappingEmToPixels(&r.info, static_cast<float>(px));
  r.cyrillic = style.charSet == 204;
  r.underline = style.underline;
  int ascender = 0, descender = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&r.info, &ascender, &descender, &lineGap);
  // Rounded up to whole pixels: with 2048 units to the em and a height of 16, an ascender of 1854
  // is 14.48 pixels and gives 15.
  r.ascent = static_cast<int>(std::ceil(ascender * r.scale));
  double sum = 0;
  for (int i = 0; i < kReferenceLength; ++i) {
    sum += r.AdvanceOf(r.GlyphOf(static_cast<uint8_t>(kReference[i]))) * static_cast<double>(r.scale);
  }
  // Truncates twice, first the sum and then the quotient: a sum of 736.9 gives 736 / 92 = 8, while
  // 735.9 gives 735 / 92 = 7.
  r.averageWidth = static_cast<int>(sum) / kReferenceLength;
  return font;
}

namespace {

struct SharedFonts {
  static constexpr size_t kMost = 8;
  static constexpr uint64_t kMostBytes = kMaxFontFile;
  std::mutex lock;
  // Most recently used last.
  std::vector<std::pair<Style, std::shared_ptr<const Font>>> fonts;
};

SharedFonts& TheSharedFonts() {
  static auto* shared = new SharedFonts;
  return *shared;
}

// Compares the request as written, not the face it leads to: heights -16 and 16, or names that
// differ only in case, take separate entries. A new field in Style that affects the font must be
// added here too.
bool SameStyle(const Style& a, const Style& b) {
  return a.name == b.name && a.height == b.height && a.weight == b.weight && a.italic == b.italic &&
         a.underline == b.underline && a.charSet == b.charSet;
}

}  // namespace

void ForgetSharedFonts() {
  SharedFonts& shared = TheSharedFonts();
  const std::lock_guard<std::mutex> hold(shared.lock);
  shared.fonts.clear();
}

std::shared_ptr<const Font> Font::Shared(const Style& style) {
  SharedFonts& shared = TheSharedFonts();
  {
    const std::lock_guard<std::mutex> hold(shared.lock);
    for (auto it = shared.fonts.begin(); it != shared.fonts.end(); ++it) {
      if (!SameStyle(it->first, style)) continue;
      // Copied before the rotate, after which it refers to another entry. With A, B, C, D and a
      // hit on B, the list becomes A, C, D, B.
      std::shared_ptr<const Font> font = it->second;
      std::rotate(it, it + 1, shared.fonts.end());
      return font;
    }
  }
  // Runs without the lock, which guards only the list. A null result is not stored, so the next
  // request for that style tries again.
  std::shared_ptr<const Font> font = Create(style);
  if (!font) return nullptr;
  const std::lock_guard<std::mutex> hold(shared.lock);
  shared.fonts.emplace_back(style, font);
  // Kept by count and by the bytes of the font files they hold (a file shared by several counts once).
  for (;;) {
    // Counted afresh after each removal, because dropping a font frees nothing while another entry
    // uses the same file. Three fonts on separate 30 MiB files make 90 MiB, so the oldest goes and
    // 60 MiB stays. The newest entry is never removed, and callers still holding a removed font
    // keep it alive.
    std::set<const std::vector<uint8_t>*> files;
    uint64_t bytes = 0;
    for (const auto& [kept, f] : shared.fonts) {
      const auto* file = f->mRecord->face.bytes.get();
      if (file && files.insert(file).second) bytes += file->size();
    }
    if (shared.fonts.size() <= 1 || (shared.fonts.size() <= SharedFonts::kMost && bytes <= SharedFonts::kMostBytes)) break;
    shared.fonts.erase(shared.fonts.begin());
  }
  return font;
}

int Font::Ascent() const { return mRecord ? mRecord->ascent : 0; }
int Font::AverageWidth() const { return mRecord ? mRecord->averageWidth : 0; }
std::string Font::FamilyName() const { return mRecord ? mRecord->face.family : std::string(); }

// The width in fractional pixels, without kerning and before any horizontal stretch; rounding is
// left to the caller.
double Font::Advance(const uint8_t* text, int count) const {
  if (!mRecord || !text || count < 1) return 0;
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    sum += mRecord->AdvanceOf(mRecord->GlyphOf(text[i])) * static_cast<double>(mRecord->scale);
  }
  return sum;
}

// Only ever writes 255 and never clears, so the caller supplies a buffer with its background
// already set. baseline is a row counted from the top, and xScale stretches widths but not
// heights.
void Font::Draw(uint8_t* coverage, int width, int height, int x, int baseline, double xScale, const uint8_t* text,
                int count) const {
  if (!mRecord || !coverage || !text || count < 1 || width < 1 || height < 1) return;
  const Record& r = *mRecord;
  const double sx = r.scale * xScale;
  const double sy = r.scale;
  const bool finite = std::isfinite(sx) && std::isfinite(sy);
  std::vector<uint8_t> scratch;
  double pen = x;
  for (int i = 0; i < count; ++i) {
    const int glyph = r.GlyphOf(text[i]);
    // The pen keeps its fraction from glyph to glyph, so rounding errors do not add up along the
    // line. At 10.25 the glyph is placed at column 10 and rasterized with a shift of 0.25.
    const double ix = std::floor(pen);
    const float shift = static_cast<float>(pen - ix);
    int left = 0, top = 0, right = 0, bottom = 0;
    if (finite) {
      stbtt_GetGlyphBitmapBoxSubpixel(&r.info, glyph, static_cast<float>(sx), static_cast<float>(sy), shift, 0, &left,
                                      &top, &right, &bottom);
    }
    // 64 bits, because the product of two large int sides could overflow. An oversized glyph is
    // left out but still moves the pen, so the text after it keeps its place.
    const int64_t gw = static_cast<int64_t>(right) - left, gh = static_cast<int64_t>(bottom) - top;
    if (!finite || gw * gh > 0x4000000) {
      LogOnce("hugeglyph", "a glyph " + std::to_string(gw) + " x " + std::to_string(gh) + " pixels is not drawn");
    } else if (gw >= 1 && gh >= 1) {
      // Only the rows and columns that land on the picture are kept. A glyph wholly off it is not
      // rasterized, and one that runs past its bottom stops at the last row on it: the rasterizer
      // works from the top row down, so the rows above come out the same. A face as tall as a
      // settings file may ask for (tens of thousands of pixels) then costs no more than the picture.
      const int64_t firstRow = static_cast<int64_t>(baseline) + top;
      const int64_t firstColumn = static_cast<int64_t>(ix) + left;
      // With a picture 100 rows high, a baseline of 90 and a top of -20, the glyph starts at row
      // 70, so at most 30 of its rows are rasterized. Rows above the picture are still rasterized
      // and skipped in the copy below.
      const int64_t rows = std::min<int64_t>(gh, static_cast<int64_t>(height) - firstRow);
      if (rows < 1 || firstRow + gh <= 0 || firstColumn >= width || firstColumn + gw <= 0) {
        pen += r.AdvanceOf(glyph) * sx;
        continue;
      }
      scratch.assign(static_cast<size_t>(gw * rows), 0);
      stbtt_MakeGlyphBitmapSubpixel(&r.info, scratch.data(), static_cast<int>(gw), static_cast<int>(rows),
                                    static_cast<int>(gw), static_cast<float>(sx), static_cast<float>(sy), shift, 0,
                                    glyph);
      for (int64_t row = 0; row < rows; ++row) {
        const int64_t by = static_cast<int64_t>(baseline) + top + row;
        if (by < 0 || by >= height) continue;
        for (int64_t col = 0; col < gw; ++col) {
          const int64_t bx = static_cast<int64_t>(ix) + left + col;
          // Coverage of 128 or more out of 255 sets the pixel and less leaves it, which gives hard
          // edges without grey.
          if (bx < 0 || bx >= width || scratch[static_cast<size_t>(row * gw + col)] < 128) continue;
          coverage[by * width + bx] = 255;
        }
      }
    }
    pen += r.AdvanceOf(glyph) * sx;
  }
  if (!r.underline) return;
  // In font units, used when the font has no readable post table; a negative position lies below
  // the baseline.
  double position = -100, thickness = 50;
  if (const uint32_t post = FindTable(r.info, "post");
      post != 0 && static_cast<uint64_t>(post) + 12 <= r.face.bytes->size()) {
    position = static_cast<int16_t>(Be16(r.info.data + post + 8));
    thickness = static_cast<int16_t>(Be16(r.info.data + post + 10));
  }
  // A line is at least one row thick. At a scale of 16 / 2048, a position of -217 rounds to -2 and
  // a thickness of 150 to 1; with the baseline at 20 the centre is 22, the bounds 21.5 and 22.5
  // round to 22 and 23, and row 22 alone is filled.
  const long t = std::lround(thickness * r.scale);
  const double half = t > 1 ? t * 0.5 : 0.5;
  const double centre = baseline - std::lround(position * r.scale);
  const long rowFrom = std::max<long>(0, std::lround(centre - half));
  const long rowTo = std::min<long>(height, std::lround(centre + half));
  const long colFrom = std::max<long>(0, x);
  // Ends where the pen ends, so the line also runs under spaces and under glyphs that were not
  // drawn.
  const long colTo = std::min<long>(width, std::lround(Advance(text, count) * xScale + x));
  for (long row = rowFrom; row < rowTo; ++row) {
    for (long col = colFrom; col < colTo; ++col) coverage[row * width + col] = 255;
  }
}

}  // namespace kvl::gdi_text
