/*
 * Reads and builds the property lists of application bundles, checks whether a bundle runs a given
 * program, and turns an icon into a text key or an ICNS file. The lists are handled by plain text
 * search in PlistString, on which GamePlist, LauncherBundlePlist and AppRunsProgram rest, so no
 * XML parser is involved. For an ICNS file EncodeIcns has ResampleIcon make each size and packs
 * the results as PNG blocks. The functions keep no state between calls and report failure through
 * empty or false results.
 */
#include "launcher/bundle_plist.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/small_file.h"
#include "launcher/app_identity.h"

namespace kvl::launcher {

namespace {

// The same text as the prefix in GameAppId, so both give the same game identifier when the
// launcher's list has none.
constexpr char kDefaultIdentifier[] = "org.kvl-port.launcher";
// A property list is a few kilobytes of text; a mebibyte is far beyond any real one.
constexpr uint64_t kPlistLimit = 1 << 20;

// Nothing is escaped here, so key and value must already be valid XML text. Values taken by
// PlistString are, since it returns them with their entities undecoded.
void Entry(std::string& out, const std::string& key, const std::string& value) {
  out += "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
}

// The type has room for four letters and the terminator; just the letters go into the file. Some
// edges occur under two types, and each gets a block of its own.
struct IcnsElement {
  char type[5];
  int edge;
};

constexpr IcnsElement kElements[] = {{"icp4", 16},  {"ic11", 32},  {"icp5", 32},  {"ic12", 64},  {"ic07", 128},
                                     {"ic13", 256}, {"ic08", 256}, {"ic14", 512}, {"ic09", 512}, {"ic10", 1024}};

// Overwrites four bytes that must already exist in the vector, highest first: 264 is stored as 0,
// 0, 1, 8.
void PutBe32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint8_t RoundedByte(double value) {
  const double rounded = std::round(value);
  // Clamped before the cast, because converting a double outside the byte's range is undefined.
  return static_cast<uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

}  // namespace

std::string PlistString(const std::string& plist, const std::string& key) {
  const std::string keyElement = "<key>" + key + "</key>";
  const size_t keyAt = plist.find(keyElement);
  if (keyAt == std::string::npos) return "";
  const size_t after = keyAt + keyElement.size();
  const size_t open = plist.find("<string>", after);
  const size_t nextKey = plist.find("<key>", after);
  // A <key> before the next <string> means that this key's value is of another kind. Without the
  // test, asking for a key followed by <true/> would return the string of a later key.
  if (open == std::string::npos || (nextKey != std::string::npos && nextKey < open)) return "";
  const size_t valueAt = open + 8;
  const size_t close = plist.find("</string>", valueAt);
  if (close == std::string::npos) return "";
  return plist.substr(valueAt, close - valueAt);
}

std::string GamePlist(bool us, const std::string& launcherPlist) {
  std::string identifier = PlistString(launcherPlist, "CFBundleIdentifier");
  std::string version = PlistString(launcherPlist, "CFBundleShortVersionString");
  if (identifier.empty()) identifier = kDefaultIdentifier;
  if (version.empty()) version = "0";
  const std::string title = GameAppName(us);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- The game's application, written by the launcher beside its own (launcher/game_app): its program is the\n"
      "     launcher's, hard-linked under the game's name, and the Dock, Cmd-Tab, Force Quit and Activity Monitor name\n"
      "     the game being played after this file. -->\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n";
  Entry(out, "CFBundleDevelopmentRegion", "en");
  Entry(out, "CFBundleExecutable", title);
  Entry(out, "CFBundleIconFile", "icon");
  Entry(out, "CFBundleIdentifier", identifier + (us ? ".vla" : ".kvl"));
  Entry(out, "CFBundleInfoDictionaryVersion", "6.0");
  Entry(out, "CFBundleName", title);
  Entry(out, "CFBundleDisplayName", title);
  Entry(out, "CFBundlePackageType", "APPL");
  Entry(out, "CFBundleShortVersionString", version);
  Entry(out, "CFBundleVersion", version);
  out += "\t<key>NSHighResolutionCapable</key>\n\t<true/>\n";
  out += "\t<key>NSSupportsAutomaticGraphicsSwitching</key>\n\t<true/>\n";
  out += "</dict>\n</plist>\n";
  return out;
}

std::string LauncherBundlePlist(const std::string& launcherPlist) {
  if (!PlistString(launcherPlist, "CFBundleIconFile").empty()) return launcherPlist;
  // Nested dictionaries close earlier, so the last closing tag belongs to the outermost one, where
  // the entry has to go.
  const size_t end = launcherPlist.rfind("</dict>");
  if (end == std::string::npos) return launcherPlist;
  std::string out = launcherPlist;
  out.insert(end, "\t<key>CFBundleIconFile</key>\n\t<string>icon</string>\n");
  return out;
}

bool AppRunsProgram(const std::string& bundle, const std::string& program) {
  namespace fs = std::filesystem;
  // A property list is a small text file; a pipe, a device or a huge file in its place is refused.
  std::string plist;
  if (!ReadFileUpTo((fs::path(bundle) / "Contents" / "Info.plist").string(), kPlistLimit, plist))
    return false;
  const std::string name = PlistString(plist, "CFBundleExecutable");
  // The name must be a plain file name; with a slash it could lead out of the MacOS folder.
  if (name.empty() || name.find('/') != std::string::npos) return false;
  std::error_code ec;
  // Compares the files themselves and not their paths, so a hard link under another name matches.
  // A missing file sets ec and counts as no match.
  const bool same = fs::equivalent(fs::path(bundle) / "Contents" / "MacOS" / name, program, ec);
  return same && !ec;
}

std::string IconKey(const assets::IconImage& image) {
  // A 64-bit FNV-1a hash over width, height and pixel bytes. With the size included, a 2 x 8 and a
  // 4 x 4 icon of equal bytes have different input; the depth is left out.
  uint64_t hash = 0xcbf29ce484222325ull;
  auto mix = [&hash](uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  };
  // Explicit shifts feed the low byte first, so the key is the same on hosts of either byte order.
  for (int32_t value : {image.width, image.height})
    for (int i = 0; i < 4; ++i) mix(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
  for (uint8_t byte : image.pixels) mix(byte);
  // Sixteen hexadecimal digits, padded with zeros, and the terminator.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

assets::IconImage ResampleIcon(const assets::IconImage& image, int edge) {
  assets::IconImage out;
  out.width = out.height = edge;
  out.depth = image.depth;
  if (edge < 1 || image.width < 1 || image.height < 1 ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4) {
    // A zero size with no pixels marks failure; EncodeIcns tests the width for it.
    out.width = out.height = 0;
    return out;
  }
  out.pixels.assign(static_cast<size_t>(edge) * edge * 4, 0);
  // Source pixels per target pixel. Going from 48 to 32 gives 1.5, so target column 1 covers 1.5
  // to 3.0: half of source column 1 and the whole of column 2. When enlarging, the ratio is below
  // 1 and a target pixel may lie within a single source pixel.
  const double sx = static_cast<double>(image.width) / edge, sy = static_cast<double>(image.height) / edge;
  for (int y = 0; y < edge; ++y) {
    const double top = y * sy, bottom = (y + 1) * sy;
    for (int x = 0; x < edge; ++x) {
      const double left = x * sx, right = (x + 1) * sx;
      double sums[3] = {0, 0, 0}, alphaSum = 0, area = 0;
      for (int r = static_cast<int>(std::floor(top)); r < bottom && r < image.height; ++r) {
        const double down = std::min(r + 1.0, bottom) - std::max<double>(r, top);
        if (down <= 0) continue;
        for (int c = static_cast<int>(std::floor(left)); c < right && c < image.width; ++c) {
          const double across = std::min(c + 1.0, right) - std::max<double>(c, left);
          if (across <= 0) continue;
          const double w = across * down;
          const uint8_t* p = &image.pixels[(static_cast<size_t>(r) * image.width + c) * 4];
          const double a = p[3] / 255.0;
          // Colour counts by its opacity, so the hidden colour of clear pixels does not bleed into
          // edges. Opaque red averaged with an equal area of clear stays at red 255 and gets alpha
          // 127.5, rounded to 128.
          for (int ch = 0; ch < 3; ++ch) sums[ch] += p[ch] * a * w;
          alphaSum += a * w;
          area += w;
        }
      }
      // A fully clear area keeps the zeros it was filled with, which also avoids a division by
      // zero.
      if (alphaSum <= 0 || area <= 0) continue;
      uint8_t* o = &out.pixels[(static_cast<size_t>(y) * edge + x) * 4];
      for (int ch = 0; ch < 3; ++ch) o[ch] = RoundedByte(sums[ch] / alphaSum);
      o[3] = RoundedByte(alphaSum / area * 255);
    }
  }
  return out;
}

std::vector<uint8_t> EncodeIcns(const assets::IconImage& image) {
  // The last four bytes hold the place of the total length, known only after the blocks are
  // written.
  std::vector<uint8_t> out = {'i', 'c', 'n', 's', 0, 0, 0, 0};
  for (const IcnsElement& element : kElements) {
    const assets::IconImage sized = ResampleIcon(image, element.edge);
    if (sized.width == 0) return {};
    const std::vector<uint8_t> png = assets::EncodeIconPng(sized, "");
    // One size that fails gives up the whole file, so the caller gets no partial icon.
    if (png.empty()) return {};
    const size_t at = out.size();
    out.insert(out.end(), element.type, element.type + 4);
    out.resize(out.size() + 4);
    // The stored length includes the block's own 8-byte header, so a PNG of 100 bytes is entered
    // as 108.
    PutBe32(out, at + 4, static_cast<uint32_t>(png.size() + 8));
    out.insert(out.end(), png.begin(), png.end());
  }
  PutBe32(out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

}  // namespace kvl::launcher
