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
//
// A source's share is a sixteenth of each of the import's counts (its bytes together with the at most
// 16 MB read of it and the one picture of at most 4 MB that may end its share). Within its floor a
// source is never cut for what the sources before it spent: 4,096 entries, 128 images and, of bytes
// read and made, 64 KB and 16 for each byte of the source, at most 4 MB. A real icon source needs far
// less, so however many crafted sources come first the real icon is still taken; and what a drop of
// them costs beyond the import's budget is bounded by their count and their bytes.
class IconSourceBudget {
 public:
  static constexpr uint64_t kShares = 16;
  static constexpr uint64_t kMostEntries = IconBudget::kMostEntries / kShares - 1;
  static constexpr uint64_t kMostImages = IconBudget::kMostImages / kShares - 1;
  static constexpr uint64_t kMostBytes = IconBudget::kMostBytes / kShares - (16u << 20) - (4u << 20);
  static constexpr uint64_t kFloorEntries = 4096;
  static constexpr uint64_t kFloorImages = 128;
  static constexpr uint64_t kFloorBaseBytes = 64u << 10;
  static constexpr uint64_t kFloorBytesPerByte = 16;
  static constexpr uint64_t kFloorMostBytes = 4u << 20;

  // sourceBytes: the size of the source, which sets its floor of bytes.
  IconSourceBudget(IconBudget& import, uint64_t sourceBytes)
      : import_(import),
        floorBytes_(sourceBytes < (kFloorMostBytes - kFloorBaseBytes) / kFloorBytesPerByte
                        ? kFloorBaseBytes + kFloorBytesPerByte * sourceBytes
                        : kFloorMostBytes) {
    import_.lastCut = IconBudget::Cut::None;
  }

  // One more entry looked at; false once the source has looked at all it may, or at its floor when the
  // import has looked at all it may, or once the import was cancelled.
  bool Visit() {
    if (entriesSpent_) return false;
    ++import_.entries;
    ++entries_;
    if (import_.Cancelled()) {
      Stop(entriesSpent_, IconBudget::Cut::None);
    } else if (entries_ > kMostEntries) {
      Stop(entriesSpent_, IconBudget::Cut::Entries);
    } else if (entries_ > kFloorEntries && import_.entries >= IconBudget::kMostEntries) {
      Stop(entriesSpent_, IconBudget::Cut::ImportSpent);
    }
    return !entriesSpent_;
  }
  // A directory not read before.
  bool NewDirectory(uint64_t at) { return directories_.insert(at).second; }
  // Whether the image of `length` bytes at `at` of the source is to be decoded: not when it was decoded
  // already or the budget is spent, nor when reading it whole would spend it (the source then stops).
  // An admitted image is charged once decoded, by Decoded.
  bool Admit(uint64_t at, uint64_t length) {
    if (Stopped() || !images_.insert({at, length}).second) return false;
    return Fits(length);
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
  // An image told by no offset of its own (an element of a Mac icon family), as Admit, charged at once.
  bool AdmitElement(uint64_t length) { return !Stopped() && Fits(length) && Charge(1, length); }
  // The bytes of a picture made.
  void Made(const IconImage& image) { Charge(0, image.pixels.size()); }
  // No more images are decoded.
  bool Stopped() const { return imagesSpent_ || import_.Cancelled(); }

 private:
  // Whether one more image of `bytes` bytes fits the source's share, and its floor or the import's
  // budget; when it does not, the source stops decoding, and the import's budget is left for the
  // sources after it.
  bool Fits(uint64_t bytes) {
    if (imagesDecoded_ + 1 > kMostImages || bytesDecoded_ + bytes > kMostBytes) {
      Stop(imagesSpent_, IconBudget::Cut::Images);
    } else if (!WithinFloor(1, bytes) &&
               (import_.images + 1 > IconBudget::kMostImages || import_.bytes + bytes > IconBudget::kMostBytes)) {
      Stop(imagesSpent_, IconBudget::Cut::ImportSpent);
    }
    return !imagesSpent_;
  }
  bool Charge(uint64_t images, uint64_t bytes) {
    import_.images += images;
    import_.bytes += bytes;
    imagesDecoded_ += images;
    bytesDecoded_ += bytes;
    if (imagesSpent_) return false;
    if (imagesDecoded_ > kMostImages || bytesDecoded_ > kMostBytes) {
      Stop(imagesSpent_, IconBudget::Cut::Images);
    } else if (!WithinFloor(0, 0) &&
               (import_.images >= IconBudget::kMostImages || import_.bytes >= IconBudget::kMostBytes)) {
      Stop(imagesSpent_, IconBudget::Cut::ImportSpent);
    }
    return !imagesSpent_;
  }
  // Whether the source, with `images` images and `bytes` bytes more, stays within its floor.
  bool WithinFloor(uint64_t images, uint64_t bytes) const {
    return imagesDecoded_ + images <= kFloorImages && bytesDecoded_ + bytes <= floorBytes_;
  }
  // The source stops looking (entries) or decoding (images); the import keeps the first reason a
  // source stopped for, unless the import was cancelled.
  void Stop(bool& spent, IconBudget::Cut why) {
    spent = true;
    if (import_.lastCut == IconBudget::Cut::None && !import_.Cancelled()) import_.lastCut = why;
  }

  IconBudget& import_;
  const uint64_t floorBytes_;
  uint64_t entries_ = 0;
  uint64_t imagesDecoded_ = 0;
  uint64_t bytesDecoded_ = 0;
  bool entriesSpent_ = false;
  bool imagesSpent_ = false;
  std::set<uint64_t> directories_;
  std::set<std::pair<uint64_t, uint64_t>> images_;
};

}  // namespace kvl::assets
