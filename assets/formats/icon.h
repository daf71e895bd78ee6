// The game's icon: the picture record, which files can hold it, the choice between two pictures, the
// decoders of the icon sources found in a user's copy (Mac resource forks, Windows icon files and
// programs), and the PNG and ICO files the launcher keeps and writes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::assets {

struct IconImage {
  int32_t width = 0;
  int32_t height = 0;
  // Bits per pixel of the picture it was made from; breaks ties between pictures of equal size.
  int32_t depth = 0;
  // width x height x 4 bytes: red, green, blue, alpha (not premultiplied), rows from the top.
  std::vector<uint8_t> pixels;
};

enum class IconFile : uint8_t {
  None = 0,
  ResourceFork = 1,  // the resource fork of a Mac file
  Ico = 2,           // a Windows icon file
  Exe = 3,           // a Windows program with icon resources
};

// Whether a container entry can hold the game's icon, told by its name alone ('/' separators).
IconFile IconFileKind(const std::string& path, bool resourceFork);

// The candidate replaces the best when it is usable and the best is not, or it has more pixels, or as
// many at a greater depth; a full tie keeps the picture found first.
bool BetterIcon(const IconImage& candidate, const IconImage& best);
// Moves the candidate into the best when it is better.
void Consider(IconImage& best, IconImage&& candidate);

// What the icon work of a whole import may cost. A real copy of the game holds a handful of icon
// sources of a few hundred images at most; a crafted source may name one image from thousands of
// entries, and a drop may hold many such sources. The import counts the entries looked at, the images
// decoded and the bytes read and made for them over all its sources, and once one count is spent a
// source is read no further than its floor, which a real icon source never needs to pass. Each source
// may take only a share of each count (IconSourceBudget), so that the sources read first, however
// crafted, leave room for a real icon after them. A set cancel flag stops the work between entries.
struct IconBudget {
  static constexpr uint64_t kMostEntries = 262144;
  static constexpr uint64_t kMostImages = 4096;
  static constexpr uint64_t kMostBytes = 512u << 20;

  // Why the source read last was cut short: it used up its share of entries or of images and bytes, or
  // its floor once the import's budget had run out (a cancel is none of these).
  enum class Cut : uint8_t { None, Entries, Images, ImportSpent };

  explicit IconBudget(const std::atomic<bool>* cancelFlag = nullptr) : cancel(cancelFlag) {}
  bool Cancelled() const { return cancel != nullptr && cancel->load(); }

  const std::atomic<bool>* cancel;
  uint64_t entries = 0;
  uint64_t images = 0;
  uint64_t bytes = 0;
  Cut lastCut = Cut::None;
};

// The best picture of one icon source; false (and the picture untouched) when it holds none. The
// source's work is charged to the budget; the form without one gives the source a budget of its own.
bool DecodeIcon(IconFile kind, const uint8_t* bytes, size_t size, IconImage& image, IconBudget& budget);
bool DecodeIcon(IconFile kind, const uint8_t* bytes, size_t size, IconImage& image,
                const std::atomic<bool>* cancel = nullptr);
// One bitmap icon image of a Windows icon file or program; the empty picture when it cannot be read.
IconImage DecodeDib(const uint8_t* bytes, size_t size);

// An 8-bit RGBA PNG with a "Source" text (the source, then the size and depth); empty when the
// picture cannot be written.
std::vector<uint8_t> EncodeIconPng(const IconImage& image, const std::string& source);
bool WriteIconPng(const std::string& path, const IconImage& image, const std::string& source, std::string& error);
// Reads what EncodeIconPng writes and other plain 8-bit RGBA PNG files; the depth comes back from the
// source text. The source text keeps only printable ASCII.
bool DecodeIconPng(const uint8_t* bytes, size_t size, IconImage& image, std::string* source = nullptr);
bool ReadIconPng(const std::string& path, IconImage& image, std::string* source = nullptr);
// Writes the bytes through "<path>.part" and one rename, so the target is replaced whole or not at all.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// A Windows icon file with the standard sizes up to the picture's own (bitmaps to 128, PNG above);
// empty for a picture it cannot hold (more than 256 pixels across or down).
std::vector<uint8_t> EncodeIco(const IconImage& image);
bool WriteIconIco(const std::string& path, const IconImage& image, std::string& error);

}  // namespace kvl::assets
