// Converting the PlayStation 2 characters: their textures (read, repeated, shrunk and written as TGA),
// one model pack per character built by posing every frame of every clip, and the driver that builds
// the whole set in a staging folder, moves it into place and stamps it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assets/ps2/ps2_disc.h"
#include "assets/ps2/ps2_model.h"
#include "assets/ps2/ps2_pack.h"

namespace kvl::assets {

// A picture as R, G, B, A per pixel, rows from the top.
struct Ps2Image {
  int32_t width = 0;
  int32_t height = 0;
  bool alpha = false;  // came from, or goes to, a 32-bit TGA
  std::vector<uint8_t> pixels;
};

bool DecodePs2Tga(const std::vector<uint8_t>& bytes, Ps2Image& image, std::string& error);
std::vector<uint8_t> EncodePs2Tga(const Ps2Image& image);
// The picture repeated ru x rv times, then halved while its larger side is above 256.
Ps2Image TilePs2Image(const Ps2Image& image, int32_t ru, int32_t rv);

// Texture name to (repeats in u, repeats in v).
using Ps2Tiling = std::map<std::string, std::pair<int32_t, int32_t>>;
void MergePs2Tiling(const Ps2Mps& model, Ps2Tiling& tiling);

namespace ps2 {
// A triangle's u0, v0, u1, v1, u2, v2 moved by whole units so that the smallest u and v lie in [0, 1).
void Shift(const Ps2Triangle& triangle, float out[6]);
}  // namespace ps2

// A character that can lend its clips to another of the same skeleton.
struct Ps2Donor {
  std::string name;
  const Ps2Mps* mps = nullptr;
  const Ps2Aps* aps = nullptr;
};

// A character's model pack. What a pack cannot hold (more than 65,535 vertices or triangles, 1,024 texture
// names or clips, or frames past the 4 GiB its 32-bit offsets reach) is refused, naming the excess, before
// any frame is posed. BuildPs2Pack holds the whole pack in memory. BuildPs2PackFile writes it to path
// (under path + ".part", renamed into place when whole, never through a link), leaving `pack` without
// frames: until the scale is known, posed frames past keepBytes wait in an unlinked file beside the pack,
// so its memory stays near keepBytes whatever the character's size. Both give the same bytes. A set
// cancel flag stops BuildPs2PackFile between frames with kPs2Cancelled, its ".part" file removed.
constexpr uint64_t kPs2PackKeepBytes = 128ull << 20;
bool BuildPs2Pack(const Ps2Mps& model, const Ps2Aps& set, const std::vector<Ps2Donor>& donors,
                  const Ps2Tiling& tiling, Ps2Pack& pack, std::vector<std::string>& notes, std::string& error);
bool BuildPs2PackFile(const Ps2Mps& model, const Ps2Aps& set, const std::vector<Ps2Donor>& donors,
                      const Ps2Tiling& tiling, const std::string& path, Ps2Pack& pack,
                      std::vector<std::string>& notes, std::string& error, uint64_t keepBytes = kPs2PackKeepBytes,
                      const std::atomic<bool>* cancel = nullptr);
// What a conversion stopped by its cancel flag gives as its error.
inline constexpr char kPs2Cancelled[] = "the conversion was cancelled";

// data folder/assets/ps2 and its stamp "converter.txt".
std::string Ps2ContentPath(const std::string& dataFolder);
std::string Ps2ConverterStampPath(const std::string& dataFolder);
// The stamp's number; 0 when missing, unreadable, not a number or negative. The set is current at 1.
int32_t ReadPs2ConverterStamp(const std::string& dataFolder);
constexpr int32_t kPs2ConverterVersion = 1;

// Moves the staging folder in place of the content folder. The old set is renamed aside (content + ".old")
// first and put back when the new one cannot be moved in, so a failure never loses the set the player
// had; a set left aside by an interrupted run is put back, or dropped when a newer one is in place.
bool InstallPs2Content(const std::string& staging, const std::string& content, std::string& error);

// Converts every character of a recognised disc into data folder/assets/ps2; notes get one line per
// character and per remark. A set cancel flag is seen between the disc's files, textures, characters and
// frames: the conversion then stops with kPs2Cancelled, publishing nothing and leaving no staging
// folder or partial pack behind (as any other failure does); the set already in place stays.
bool ConvertPs2(const Ps2Disc& disc, const std::string& dataFolder, std::vector<std::string>& notes,
                std::string& error, const std::atomic<bool>* cancel = nullptr);

}  // namespace kvl::assets
