// What one icon source may cost, within the import's budget: the readers of Mac resource forks and of
// Windows icon files and programs charge every entry they look at and every image they decode here.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "assets/formats/icon.h"

namespace kvl::assets {

// A real program or icon file holds at most a few hundred images; a crafted one may name the same
// directories, references and image from every one of thousands of entries, or images that overlap
// each other. So each image is decoded once, and the entries visited, the images decoded and the bytes
// they read and make are bounded for the source and charged to the import's budget as well. Once the
// entries are spent no more are looked at; what was gathered may still be decoded while images and
// bytes are left.
class IconSourceBudget {
 public:
  static constexpr uint64_t kMostEntries = 65536;
  static constexpr uint64_t kMostImages = 2048;
  static constexpr uint64_t kMostBytes = 256u << 20;

  explicit IconSourceBudget(IconBudget& import) : import_(import) {}

  // One more entry looked at; false once the source or the import has looked at all it may, or the
  // import was cancelled.
  bool Visit() {
    if (entriesSpent_) return false;
    ++import_.entries;
    if (++entries_ > kMostEntries || import_.EntriesSpent()) entriesSpent_ = true;
    return !entriesSpent_;
  }
  // A directory not read before.
  bool NewDirectory(uint64_t at) { return directories_.insert(at).second; }
  // Whether the image of `length` bytes at `at` of the source is to be decoded: not when it was decoded
  // already or the budget is spent, nor when reading it whole would spend it (it is then charged and
  // the source stops). An admitted image is charged once decoded, by Decoded.
  bool Admit(uint64_t at, uint64_t length) {
    if (Stopped() || !images_.insert({at, length}).second) return false;
    if (!Fits(1, length)) return Charge(1, length);
    return true;
  }
  // What an admitted image of `length` bytes cost: a picture, its count, its bytes and the picture
  // made; an image that yields none only the `looked` bytes its reader looked at before giving up, so
  // that unreadable images do not spend what a real icon after them needs.
  void Decoded(const IconImage& image, uint64_t length, uint64_t looked) {
    if (image.pixels.empty()) {
      Charge(0, looked < length ? looked : length);
      return;
    }
    Charge(1, length);
    Made(image);
  }
  // An image told by no offset of its own (an element of a Mac icon family), as Admit.
  bool AdmitElement(uint64_t length) { return !Stopped() && Charge(1, length); }
  // The bytes of a picture made.
  void Made(const IconImage& image) { Charge(0, image.pixels.size()); }
  // No more images are decoded.
  bool Stopped() const { return imagesSpent_ || import_.Cancelled(); }

 private:
  bool Fits(uint64_t images, uint64_t bytes) const {
    return imagesDecoded_ + images <= kMostImages && bytesDecoded_ + bytes <= kMostBytes &&
           import_.images + images < IconBudget::kMostImages && import_.bytes + bytes < IconBudget::kMostBytes;
  }
  bool Charge(uint64_t images, uint64_t bytes) {
    import_.images += images;
    import_.bytes += bytes;
    imagesDecoded_ += images;
    bytesDecoded_ += bytes;
    if (imagesDecoded_ > kMostImages || bytesDecoded_ > kMostBytes || import_.ImagesSpent()) imagesSpent_ = true;
    return !imagesSpent_;
  }

  IconBudget& import_;
  uint64_t entries_ = 0;
  uint64_t imagesDecoded_ = 0;
  uint64_t bytesDecoded_ = 0;
  bool entriesSpent_ = false;
  bool imagesSpent_ = false;
  std::set<uint64_t> directories_;
  std::set<std::pair<uint64_t, uint64_t>> images_;
};

}  // namespace kvl::assets
