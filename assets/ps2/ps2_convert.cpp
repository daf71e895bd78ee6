/*
 * Turns the character models, animations and textures of a PS2 disc into packs and TGA files, then
 * swaps the finished set in for the former one. ConvertPs2 parses all characters first, because
 * texture repeats and lent animation keys are shared between them, then fills a staging folder,
 * installs it and stamps it last. A pack takes two steps: a plan fixes its triangles, clips and
 * size, then its frames are posed, scaled and handed to a sink. One tiling table must serve
 * textures and packs alike, as it sets both the picture repeats and the divisors of the texture
 * coordinates.
 */
#include "assets/ps2/ps2_convert.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "assets/containers/cancel_point.h"
#include "assets/formats/tga_head.h"
#include "base/errno_text.h"
#include "base/new_file.h"
#include "base/small_file.h"

namespace kvl::assets {

namespace fs = std::filesystem;

namespace {

// Changes A to Z alone, whatever the locale, so bytes of 0x80 and above pass through unchanged.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The length is compared first because the subtraction is unsigned and would wrap for a text
  // shorter than the suffix.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Made new: a link or file already of the name is removed, never written through.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  const int fd = OpenNewFile(path, O_WRONLY);
  bool ok = fd >= 0 && WriteAll(fd, bytes.data(), bytes.size());
  // The reason is taken before close and unlink run, since either may overwrite errno. A failing
  // close counts as a failed write too, as some file systems report a full disk only then, but it
  // does not replace an earlier reason.
  int reason = ok ? 0 : errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  if (!ok) {
    // Removes the half-written file, but only when this call opened it; if the open failed,
    // whatever stands at the path is left alone.
    if (fd >= 0) ::unlink(path.c_str());
    error = "cannot write " + path + ": " + ErrnoText(reason);
    return false;
  }
  return true;
}

bool Cancelled(const std::atomic<bool>* cancel) { return CancelRequested(cancel); }

// Stores a coordinate as a multiple of scale. With a scale of 0.02, 100.0 becomes 5000. The clamp
// keeps rounding noise at the largest coordinate inside 16 bits, and -32768 is never produced. NaN
// is caught before the clamp, which would let it through to lround, whose result for it is
// unspecified.
int16_t Quantise(float x, float scale) {
  float c = x / scale;
  if (std::isnan(c)) return 32767;
  c = std::clamp(c, -32767.0f, 32767.0f);
  return static_cast<int16_t>(std::lround(c));
}

// A texture name becomes a file in "tex": it must stay there, and fit the pack's 31-byte name field
// that the game looks it up by.
bool UsableTextureName(const std::string& name) {
  if (name.size() > kPs2PackNameBytes - 1 || name == "." || name == "..") return false;
  // The byte is read as unsigned so that those of 0x80 and above are not taken for negative values
  // and refused by the test against 0x20.
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

namespace ps2 {

void Shift(const Ps2Triangle& triangle, float out[6]) {
  float minU = triangle.corners[0].u, minV = triangle.corners[0].v;
  for (const Ps2Corner& corner : triangle.corners) {
    minU = std::min(minU, corner.u);
    minV = std::min(minV, corner.v);
  }
  // The small margin treats a minimum just under a whole number as that number: 0.99995 is shifted
  // by 1, not 0, which would otherwise cost a needless second repeat. The result may therefore lie
  // a hair below zero.
  const float du = std::floor(minU + 0.0001f), dv = std::floor(minV + 0.0001f);
  for (int k = 0; k < 3; ++k) {
    out[2 * k] = triangle.corners[k].u - du;
    out[2 * k + 1] = triangle.corners[k].v - dv;
  }
}

}  // namespace ps2

bool DecodePs2Tga(const std::vector<uint8_t>& bytes, Ps2Image& image, std::string& error) {
  image = Ps2Image{};
  error.clear();
  // Accepts plain true-colour files only: no colour map, image type 2, 24 or 32 bits a pixel. The
  // size test comes first because the header bytes are read straight after it.
  if (bytes.size() < 18 || bytes[1] != 0 || bytes[2] != 2 || (bytes[16] != 24 && bytes[16] != 32)) {
    error = "not a 24- or 32-bit uncompressed TGA";
    return false;
  }
  const int32_t width = bytes[12] | bytes[13] << 8, height = bytes[14] | bytes[15] << 8;
  const uint64_t depth = bytes[16] / 8;
  // The pixels follow the 18-byte header and an optional identification field whose length is in
  // byte 0.
  const uint64_t start = 18ull + bytes[0];
  // The limit of 4096 a side bounds the memory a damaged header can ask for to 64 MiB, and the
  // length test covers all the pixels, so the loops below need no checks of their own. Bytes after
  // the pixels are ignored.
  if (width < 1 || width > 4096 || height < 1 || height > 4096 ||
      bytes.size() < start + uint64_t(width) * uint64_t(height) * depth) {
    error = "a TGA cut short";
    return false;
  }
  image.width = width;
  image.height = height;
  image.alpha = depth == 4;
  image.pixels.resize(4ull * width * height);
  // Bit 0x20 of the descriptor says that the top row is stored first; without it the rows run from
  // the bottom up. The decoded image is top row first in either case, with the file's blue, green,
  // red turned to red, green, blue.
  const bool topFirst = (bytes[17] & 0x20) != 0;
  for (int32_t row = 0; row < height; ++row) {
    const int32_t stored = topFirst ? row : height - 1 - row;
    const uint8_t* in = bytes.data() + start + uint64_t(stored) * width * depth;
    uint8_t* out = image.pixels.data() + 4ull * row * width;
    for (int32_t x = 0; x < width; ++x, in += depth, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = depth == 4 ? in[3] : 255;
    }
  }
  return true;
}

// The reverse of DecodePs2Tga: rows go out bottom first and colours as blue, green, red. The alpha
// byte is written only when image.alpha is set, in step with the depth given to TgaHead.
std::vector<uint8_t> EncodePs2Tga(const Ps2Image& image) {
  std::vector<uint8_t> out = TgaHead(uint32_t(image.width), uint32_t(image.height), image.alpha ? 32 : 24,
                                     image.alpha ? 8 : 0);
  out.reserve(18 + uint64_t(image.width) * image.height * (image.alpha ? 4 : 3));
  for (int32_t row = image.height - 1; row >= 0; --row)
    for (int32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = image.pixels.data() + 4 * (uint64_t(row) * image.width + x);
      out.insert(out.end(), {p[2], p[1], p[0]});
      if (image.alpha) out.push_back(p[3]);
    }
  return out;
}

// Lays the picture out ru times across and rv times down, then halves the result until its longer
// side is at most 256. A 128 x 128 picture with 4 x 2 repeats makes 512 x 256 and ends as 256 x
// 128. Coordinates are fractions of the whole picture, so halving does not disturb them.
Ps2Image TilePs2Image(const Ps2Image& image, int32_t ru, int32_t rv) {
  Ps2Image out;
  out.alpha = image.alpha;
  out.width = ru * image.width;
  out.height = rv * image.height;
  out.pixels.resize(4ull * out.width * out.height);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x)
      std::copy_n(image.pixels.data() + 4 * (uint64_t(y % image.height) * image.width + x % image.width), 4,
                  out.pixels.data() + 4 * (uint64_t(y) * out.width + x));
  // Pictures that were not repeated are halved as well. The loop also ends when a side is down to
  // one pixel, so a 300 x 1 picture keeps its size; an odd last row or column is dropped by the
  // halving.
  while (std::max(out.width, out.height) > 256 && out.width >= 2 && out.height >= 2) {
    Ps2Image half;
    half.alpha = out.alpha;
    half.width = out.width / 2;
    half.height = out.height / 2;
    half.pixels.resize(4ull * half.width * half.height);
    for (int32_t y = 0; y < half.height; ++y)
      for (int32_t x = 0; x < half.width; ++x)
        for (int c = 0; c < 4; ++c) {
          auto at = [&](int32_t px, int32_t py) { return out.pixels[4 * (uint64_t(py) * out.width + px) + c]; };
          // Adding 2 before dividing by 4 rounds to the nearest: 10, 11, 11 and 11 sum to 43 and
          // give 11, where plain division would give 10.
          half.pixels[4 * (uint64_t(y) * half.width + x) + c] = static_cast<uint8_t>(
              (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4);
        }
    out = std::move(half);
  }
  return out;
}

// Raises each texture's repeat counts to what this model needs and never lowers them, so calling
// it for one model after another gathers the largest need of all. The table must be complete
// before any pack is planned or texture written.
void MergePs2Tiling(const Ps2Mps& model, Ps2Tiling& tiling) {
  // Repeats are 1, 2 or 4: a largest coordinate of 1.75 needs 2, and 2.5 needs 4. Anything beyond
  // 4 still gets 4, and PlanPs2Pack then holds the scaled coordinate at 1.
  auto needed = [](float most) { return most <= 1.0001f ? 1 : most <= 2.0001f ? 2 : 4; };
  for (const Ps2Triangle& triangle : model.triangles) {
    float uv[6];
    ps2::Shift(triangle, uv);
    const float mu = std::max({uv[0], uv[2], uv[4]}), mv = std::max({uv[1], uv[3], uv[5]});
    auto& entry = tiling.try_emplace(triangle.texture, 0, 0).first->second;
    entry.first = std::max(entry.first, needed(mu));
    entry.second = std::max(entry.second, needed(mv));
  }
}

namespace {

struct UsedClip {
  // A copy of its own, because a clip with shared keys is replaced by a donor's clip with its
  // shared mark set again.
  Ps2Clip clip;
  uint8_t kind;
};

// What a pack's frames are posed from: the clips kept, in pack order, and those skeletal clips that lend
// keys to bones another clip leaves unkeyed.
struct PackPlan {
  std::vector<UsedClip> used;
  // These point into used, so used must not grow once they are set, and a copied plan would still
  // point into the one it was copied from.
  std::vector<const Ps2Clip*> references;
};

// Everything of a pack but its scale, rest positions and frames. What a pack cannot hold is refused here,
// before any frame is posed.
bool PlanPs2Pack(const Ps2Mps& model, const Ps2Aps& set, const std::vector<Ps2Donor>& donors,
                 const Ps2Tiling& tiling, Ps2Pack& pack, PackPlan& plan, std::vector<std::string>& notes,
                 std::string& error) {
  pack = Ps2Pack{};
  plan = PackPlan{};
  error.clear();
  if (model.skin.empty() || model.skin.size() > 65535 || model.triangles.empty()) {
    error = "the model has no vertices or triangles, or too many vertices";
    return false;
  }
  // The game takes at most these many triangles, texture names and clips.
  const auto tooLarge = [&](const std::string& what) {
    error = "the character is too large for a model pack: " + what;
    pack = Ps2Pack{};
    return false;
  };
  if (model.triangles.size() > 65535)
    return tooLarge(std::to_string(model.triangles.size()) + " triangles, at most 65535");
  const uint32_t vertices = static_cast<uint32_t>(model.skin.size());
  pack.vertexCount = vertices;

  pack.triangles.reserve(model.triangles.size());
  for (const Ps2Triangle& triangle : model.triangles) {
    Ps2PackTriangle out;
    const auto known = std::find(pack.textures.begin(), pack.textures.end(), triangle.texture);
    // For a name not seen before, this index is the size of the list, which is just where the name
    // is added below. Textures are thus numbered in order of first use.
    out.textureIndex = static_cast<uint16_t>(known - pack.textures.begin());
    if (known == pack.textures.end()) {
      if (pack.textures.size() == 1024) return tooLarge("more than 1024 textures");
      pack.textures.push_back(triangle.texture);
    }
    out.v0 = static_cast<uint16_t>(triangle.corners[0].vertex);
    out.v1 = static_cast<uint16_t>(triangle.corners[1].vertex);
    out.v2 = static_cast<uint16_t>(triangle.corners[2].vertex);
    ps2::Shift(triangle, out.uv);
    int32_t ru = 1, rv = 1;
    if (const auto entry = tiling.find(triangle.texture); entry != tiling.end()) {
      ru = std::max(1, entry->second.first);
      rv = std::max(1, entry->second.second);
    }
    for (int k = 0; k < 3; ++k) {
      // Rescales to the tiled picture: with two repeats, 1.75 becomes 0.875. The upper limit
      // catches coordinates past the last repeat and the margin allowed when repeats are counted.
      out.uv[2 * k] = std::min(out.uv[2 * k] / static_cast<float>(ru), 1.0f);
      out.uv[2 * k + 1] = std::min(out.uv[2 * k + 1] / static_cast<float>(rv), 1.0f);
    }
    pack.triangles.push_back(out);
  }

  std::vector<UsedClip>& used = plan.used;
  for (const Ps2Clip& clip : set.clips) {
    const std::string tag = "g" + std::to_string(clip.group) + " c" + std::to_string(clip.index);
    // The keys of such a clip must come from another character. A donor fits if it has the same
    // number of bones and a skeletal clip of the same group, index and length that holds its own
    // keys. The first fitting donor in list order wins, and within it the last matching clip.
    // Without one the clip is left out with a note, and the pack is still built.
    if (clip.skeletal && clip.shared) {
      const Ps2Clip* lent = nullptr;
      std::string from;
      for (const Ps2Donor& donor : donors) {
        if (!donor.mps || !donor.aps || donor.mps->bones.size() != model.bones.size() || donor.aps->clips.empty())
          continue;
        for (const Ps2Clip& other : donor.aps->clips)
          if (other.group == clip.group && other.index == clip.index && other.skeletal && !other.shared &&
              !other.tracks.empty() && other.length == clip.length)
            lent = &other;
        if (lent) {
          from = donor.name;
          break;
        }
      }
      if (!lent) {
        notes.push_back(tag + ": shared keys, no donor; left out");
        continue;
      }
      Ps2Clip copy = *lent;
      copy.shared = true;
      used.push_back({std::move(copy), kPs2ClipShared});
      notes.push_back(tag + ": keys from " + from);
    } else if (clip.skeletal) {
      // Clips without any tracks are dropped here without a note, as are vertex clips without
      // tracks below.
      if (!clip.tracks.empty()) used.push_back({clip, kPs2ClipSkeletal});
    } else if (!clip.vertexTracks.empty()) {
      used.push_back({clip, kPs2ClipVertex});
    }
  }
  if (used.size() > 1024) return tooLarge(std::to_string(used.size()) + " clips, at most 1024");

  // Adds up the file in advance: header, names, triangles, clip rows, then 6 bytes a vertex (three
  // 16-bit values) for the rest positions and for each frame. With 1000 vertices, a clip of 30
  // frames adds 180,000 bytes.
  uint64_t fileSize = kPs2PackHeader + uint64_t{kPs2PackNameBytes} * pack.textures.size() +
                      uint64_t{kPs2PackTriangleBytes} * pack.triangles.size() +
                      uint64_t{kPs2PackClipBytes} * used.size() + 6ull * vertices;
  uint64_t allFrames = 0;
  for (const UsedClip& u : used) {
    Ps2PackClip out;
    out.group = static_cast<uint8_t>(u.clip.group);
    out.clip = static_cast<uint8_t>(u.clip.index);
    // Held to 65534 because a skeletal clip has one frame more than its length, both ends being
    // posed, and that count must still fit 16 bits.
    out.length = static_cast<uint16_t>(std::min<uint32_t>(u.clip.length, 65534));
    if (u.clip.skeletal) {
      out.frameCount = static_cast<uint16_t>(out.length + 1);
    } else {
      uint64_t frames = 65535;
      // A vertex clip is as long as its shortest track: 600 values for 20 vertices are 10 frames.
      // Tracks without vertices are passed over, which also avoids dividing by zero.
      for (const Ps2NodeTrack& track : u.clip.vertexTracks)
        if (track.vertexCount != 0) frames = std::min<uint64_t>(frames, track.values.size() / 3 / track.vertexCount);
      out.frameCount = static_cast<uint16_t>(frames == 0 ? 1 : frames);
    }
    fileSize += 6ull * out.frameCount * vertices;
    allFrames += out.frameCount;
    pack.clips.push_back(out);
  }
  // Every offset of a pack is 32-bit.
  if (fileSize > 0xFFFFFFFFull)
    return tooLarge(std::to_string(vertices) + " vertices in " + std::to_string(allFrames) +
                    " frames come to " + std::to_string(fileSize >> 20) + " MiB, past the 4 GiB a pack can address");
  // Done only after the loop above has finished with used, so the addresses taken here stay good.
  for (const UsedClip& u : used)
    if (u.clip.skeletal) plan.references.push_back(&u.clip);
  return true;
}

// Reads exactly size bytes at offset; false on an error or a short file.
bool ReadAllAt(int fd, uint8_t* data, size_t size, uint64_t offset) {
  while (size > 0) {
    const ssize_t done = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    // The end of the file is no error to pread and leaves errno as it was; setting it gives the
    // caller's message a reason.
    if (done == 0) errno = EIO;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
    offset += static_cast<uint64_t>(done);
  }
  return true;
}

// Takes one frame's quantised x, y, z per vertex; false stops the build (the sink sets the error).
using Ps2FrameSink = std::function<bool(const std::vector<int16_t>& frame)>;

// Every stored value depends on the scale, which only the largest coordinate of every posed frame gives:
// so every frame is posed first and kept as posed, then quantised and handed on in order. Frames are kept
// in memory while they fit in keepBytes and the rest go to spillFd (an unlinked file beside the pack), so a
// character at the pack's limits needs a frame's worth of memory beyond keepBytes; spillFd is -1 when
// everything is to be kept in memory.
bool PosePs2Frames(const Ps2Mps& model, const PackPlan& plan, Ps2Pack& pack, std::vector<std::string>& notes,
                   uint64_t keepBytes, int spillFd, const Ps2FrameSink& sink, std::string& error,
                   const std::atomic<bool>* cancel = nullptr) {
  const uint32_t vertices = pack.vertexCount;
  const uint64_t frameValues = 3ull * vertices;
  const uint64_t frameBytes = frameValues * sizeof(float);
  // With 1000 vertices a frame takes 12,000 bytes, so a keepBytes of 1,000,000 keeps 83 frames in
  // memory. The division relies on PlanPs2Pack having refused a model without vertices.
  const uint64_t keepFrames = spillFd < 0 ? UINT64_MAX : keepBytes / frameBytes;
  const std::vector<float> rest = Ps2Bind(model);
  // Starting at 1 keeps the scale above zero even for a model whose points all lie at the origin.
  float most = 1;
  for (float x : rest) most = std::max(most, std::fabs(x));

  uint64_t allFrames = 0;
  for (const Ps2PackClip& clip : pack.clips) allFrames += clip.frameCount;
  std::vector<float> kept;
  kept.reserve(std::min(allFrames, keepFrames) * frameValues);  // grown by doubling it would pass keepBytes
  uint64_t frameIndex = 0, spilled = 0;
  for (size_t i = 0; i < plan.used.size(); ++i) {
    // plan.used and pack.clips run in step, as PlanPs2Pack adds one pack clip for each used clip
    // in the same order.
    Ps2PackClip& out = pack.clips[i];
    int32_t largest = 0;
    for (uint32_t f = 0; f < out.frameCount; ++f, ++frameIndex) {
      if (Cancelled(cancel)) {
        error = kPs2Cancelled;
        return false;
      }
      int32_t rigid = 0;
      const std::vector<float> posed = Ps2Pose(model, plan.used[i].clip, plan.references, static_cast<float>(f), &rigid);
      for (float x : posed) most = std::max(most, std::fabs(x));
      if (frameIndex < keepFrames) {
        kept.insert(kept.end(), posed.begin(), posed.end());
      } else if (!WriteAll(spillFd, reinterpret_cast<const uint8_t*>(posed.data()), frameBytes)) {
        error = std::string("cannot keep the posed frames: ") + std::strerror(errno);
        return false;
      } else {
        ++spilled;
      }
      largest = std::max(largest, rigid);
    }
    if (largest >= 1) {
      out.flags |= kPs2ClipRigidBones;
      notes.push_back("g" + std::to_string(plan.used[i].clip.group) + " c" + std::to_string(plan.used[i].clip.index) +
                      ": " + std::to_string(largest) + " bone(s) with no keys moved rigidly with an ancestor");
    }
    out.flags |= plan.used[i].kind;
  }
  // The largest coordinate maps to 32767 and everything else to less. A largest value of 655.34
  // gives a scale of 0.02.
  pack.scale = most / 32767.0f;

  pack.rest.reserve(rest.size());
  // The bounds cover the rest positions alone, not the posed frames, and are kept as floats rather
  // than quantised.
  for (int c = 0; c < 3; ++c) pack.boundsMin[c] = pack.boundsMax[c] = rest[c];
  for (size_t i = 0; i < rest.size(); ++i) {
    pack.rest.push_back(Quantise(rest[i], pack.scale));
    pack.boundsMin[i % 3] = std::min(pack.boundsMin[i % 3], rest[i]);
    pack.boundsMax[i % 3] = std::max(pack.boundsMax[i % 3], rest[i]);
  }

  // From here the scale, flags, rest positions and bounds are final. BuildPs2PackFile depends on
  // this, because it writes the pack's head when its sink receives the first frame.
  std::vector<int16_t> frame(frameValues);
  std::vector<float> back(spilled > 0 ? frameValues : 0);
  const uint64_t keptFrames = std::min(frameIndex, keepFrames);
  for (uint64_t index = 0; index < frameIndex; ++index) {
    if (Cancelled(cancel)) {
      error = kPs2Cancelled;
      return false;
    }
    const float* in = back.data();
    if (index < keptFrames) {
      in = kept.data() + index * frameValues;
    } else {
      // Reading at an offset needs no rewind after the writing above. With 83 frames kept and
      // 12,000 bytes a frame, frame 100 is read at 17 x 12,000 = 204,000.
      if (!ReadAllAt(spillFd, reinterpret_cast<uint8_t*>(back.data()), frameBytes, (index - keptFrames) * frameBytes)) {
        error = std::string("cannot read back the posed frames: ") + std::strerror(errno);
        return false;
      }
    }
    for (uint64_t k = 0; k < frameValues; ++k) frame[k] = Quantise(in[k], pack.scale);
    if (!sink(frame)) return false;
  }
  return true;
}

}  // namespace

bool BuildPs2Pack(const Ps2Mps& model, const Ps2Aps& set, const std::vector<Ps2Donor>& donors,
                  const Ps2Tiling& tiling, Ps2Pack& pack, std::vector<std::string>& notes, std::string& error) {
  PackPlan plan;
  if (!PlanPs2Pack(model, set, donors, tiling, pack, plan, notes, error)) return false;
  uint64_t total = 0;
  for (const Ps2PackClip& clip : pack.clips) total += 3ull * clip.frameCount * pack.vertexCount;
  pack.frameData.reserve(total);
  // With no spill file, every frame stays in memory and the keepBytes of 0 has no effect. The
  // posed floats and the quantised frames are held at the same time, so this needs far more memory
  // than BuildPs2PackFile.
  return PosePs2Frames(
      model, plan, pack, notes, 0, -1,
      [&](const std::vector<int16_t>& frame) {
        pack.frameData.insert(pack.frameData.end(), frame.begin(), frame.end());
        return true;
      },
      error);
}

bool BuildPs2PackFile(const Ps2Mps& model, const Ps2Aps& set, const std::vector<Ps2Donor>& donors,
                      const Ps2Tiling& tiling, const std::string& path, Ps2Pack& pack,
                      std::vector<std::string>& notes, std::string& error, uint64_t keepBytes,
                      const std::atomic<bool>* cancel) {
  PackPlan plan;
  if (!PlanPs2Pack(model, set, donors, tiling, pack, plan, notes, error)) return false;
  // Both files are made new (a link or a file of the name is not written through) and the frames' file
  // is unlinked at once, so nothing of it outlives the build.
  const std::string temporary = path + ".part", spillPath = path + ".frames";
  const auto open = [](const std::string& name, int flags) {
    ::unlink(name.c_str());
    return ::open(name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  };
  const int fd = open(temporary, O_WRONLY);
  // The second file is not tried when the first fails, and nothing that could change errno runs
  // between a failed open and the message below.
  const int spill = fd < 0 ? -1 : open(spillPath, O_RDWR);
  if (spill >= 0) ::unlink(spillPath.c_str());
  if (fd < 0 || spill < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd), ::unlink(temporary.c_str());
    pack = Ps2Pack{};
    return false;
  }
  // The head and rest positions go first, once the scale is known: WritePs2Pack lays them out and
  // places the clips' offsets, and writes no frames for a pack that holds none.
  bool head = false;
  // Keeps the first error number. Once it is set, flush writes nothing more and returns false,
  // which makes the sink stop the posing.
  int failure = 0;
  std::vector<uint8_t> buffer;
  constexpr size_t kFlushBytes = 1 << 20;
  const auto flush = [&] {
    if (failure == 0 && !WriteAll(fd, buffer.data(), buffer.size())) failure = errno;
    buffer.clear();
    return failure == 0;
  };
  std::string why;
  const bool posed = PosePs2Frames(
      model, plan, pack, notes, keepBytes, spill,
      [&](const std::vector<int16_t>& frame) {
        if (!head) {
          buffer = WritePs2Pack(pack);
          head = true;
        }
        for (int16_t value : frame) {
          // Each value is stored low byte first, whatever the byte order of the machine: 5000, or
          // 0x1388, becomes 0x88, 0x13.
          buffer.push_back(static_cast<uint8_t>(value));
          buffer.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
        }
        return buffer.size() < kFlushBytes || flush();
      },
      why, cancel);
  ::close(spill);
  // A pack without clips has no frames, so the sink was never called and the head has yet to be
  // laid out.
  if (posed && !head) buffer = WritePs2Pack(pack);
  if (posed) flush();
  if (::close(fd) != 0 && failure == 0) failure = errno;
  // The finished file takes its name in one step, so path holds either what it held before or a
  // complete pack, never a part of one.
  if (posed && failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  if (!posed || failure != 0) {
    // A cancel is passed on as the bare kPs2Cancelled text, because ConvertPs2 compares against
    // it. When a write failed inside the sink, why is empty and the saved error number gives the
    // reason.
    error = failure == 0 && why == kPs2Cancelled ? why
                                                 : "cannot write " + path + ": " + (failure != 0 ? std::strerror(failure) : why);
    ::unlink(temporary.c_str());
    pack = Ps2Pack{};
    return false;
  }
  return true;
}

std::string Ps2ContentPath(const std::string& dataFolder) { return (fs::path(dataFolder) / "assets" / "ps2").string(); }

std::string Ps2ConverterStampPath(const std::string& dataFolder) {
  return (fs::path(Ps2ContentPath(dataFolder)) / "converter.txt").string();
}

int32_t ReadPs2ConverterStamp(const std::string& dataFolder) {
  // A regular file of at most 1 MiB: a pipe or a device linked in its place is not waited on or read
  // without end (the launcher reads the stamp before every start with the mod on).
  constexpr uint64_t kStampBytes = 1 << 20;
  std::string text;
  // A stamp that is missing, unreadable, negative or not a number gives 0, the same answer as no
  // converted content at all.
  if (!kvl::ReadFileUpTo(Ps2ConverterStampPath(dataFolder), kStampBytes, text)) return 0;
  std::istringstream in(text);
  int32_t value = 0;
  if (!(in >> value)) return 0;
  return value < 0 ? 0 : value;
}

namespace {

struct Character {
  std::string name;
  Ps2Mps mps;
  Ps2Aps aps;
};

}  // namespace

bool InstallPs2Content(const std::string& stagingPath, const std::string& contentPath, std::string& error) {
  const fs::path staging = stagingPath, content = contentPath;
  fs::path aside = content;
  aside += ".old";
  std::error_code ec;
  if (fs::exists(aside, ec)) {
    // An .old folder is left when an earlier swap was interrupted. If the content is gone, it is
    // the last good set and is put back; otherwise the swap had succeeded and it is merely waiting
    // to be deleted.
    if (!fs::exists(content, ec))
      fs::rename(aside, content, ec);
    else
      fs::remove_all(aside, ec);
  }
  ec.clear();
  const bool had = fs::exists(content, ec);
  if (had) {
    // The former set is moved aside rather than deleted, so it can be put back if the next rename
    // fails. Renaming needs both folders on one file system, which ConvertPs2 ensures by staging
    // beside the content folder.
    fs::rename(content, aside, ec);
    if (ec) {
      error = "cannot move the converted models into " + content.string() + ": " + ec.message();
      return false;
    }
  }
  fs::rename(staging, content, ec);
  if (ec) {
    error = "cannot move the converted models into " + content.string() + ": " + ec.message();
    std::error_code back;
    if (had) fs::rename(aside, content, back);
    return false;
  }
  if (had) fs::remove_all(aside, ec);
  return true;
}

bool ConvertPs2(const Ps2Disc& disc, const std::string& dataFolder, std::vector<std::string>& notes,
                std::string& error, const std::atomic<bool>* cancel) {
  error.clear();
  const auto stopped = [&] {
    if (!Cancelled(cancel)) return false;
    error = kPs2Cancelled;
    return true;
  };
  std::vector<Character> characters;
  characters.reserve(Ps2Characters().size());
  for (const Ps2Character& row : Ps2Characters()) {
    Character character;
    character.name = LowerAscii(row.name);
    const std::string prefix = "chars/" + character.name + "/";
    const std::vector<uint8_t>* model = nullptr;
    const std::vector<uint8_t>* set = nullptr;
    for (const auto& [key, bytes] : disc.files) {
      if (stopped()) return false;
      const std::string lower = LowerAscii(key);
      // Keys are compared in lower case, since the case of names on the disc may differ. If a
      // folder holds several models or animation sets, the last one met is used.
      if (lower.compare(0, prefix.size(), prefix) != 0) continue;
      if (EndsWith(lower, ".mps")) model = &bytes;
      if (EndsWith(lower, ".aps")) set = &bytes;
    }
    if (!model || !set) {
      error = std::string(row.name) + ": the model or its animations are missing";
      return false;
    }
    std::string why;
    if (!ParsePs2Mps(*model, character.mps, why) || !ParsePs2Aps(*set, character.aps, why)) {
      error = std::string(row.name) + ": " + why;
      return false;
    }
    characters.push_back(std::move(character));
  }

  Ps2Tiling tiling;
  for (const Character& character : characters) MergePs2Tiling(character.mps, tiling);
  std::vector<Ps2Donor> donors;
  // Donors point into characters, so they are gathered only when that list is complete and no
  // longer moves its elements. Each character is in the list itself too, but its shared clips
  // cannot serve as donors.
  for (const Character& character : characters) donors.push_back({character.name, &character.mps, &character.aps});
  // The names come from the disc and become file names, so they are checked before the staging
  // folder is made.
  for (const auto& [name, repeats] : tiling)
    if (!name.empty() && !UsableTextureName(name)) {
      error = "texture " + name + ": not a usable texture name";
      return false;
    }

  if (stopped()) return false;

  const fs::path content = Ps2ContentPath(dataFolder);
  const fs::path staging = content.parent_path() / "ps2.converting";
  std::error_code ec;
  // Clears what an interrupted conversion may have left, so that no stale file is installed with
  // the new set.
  fs::remove_all(staging, ec);
  ec.clear();
  fs::create_directories(staging / "tex", ec);
  if (ec) {
    error = "cannot make " + staging.string() + ": " + ec.message();
    return false;
  }
  // Whatever stops the conversion before the set is moved in, nothing of it is left behind.
  struct Staging {
    fs::path path;
    ~Staging() {
      std::error_code ignored;
      if (!path.empty()) fs::remove_all(path, ignored);
    }
  } leftover{staging};

  for (const auto& [name, repeats] : tiling) {
    if (stopped()) return false;
    const std::vector<uint8_t>* bytes = FindPs2File(disc.files, "Chars/Textures/" + name + ".tga");
    if (!bytes) {
      // The texture may lie in another folder, so any path ending in the name will do. The leading
      // slash keeps arm.tga from matching forearm.tga.
      const std::string suffix = "/" + name + ".tga";
      for (const auto& [key, file] : disc.files) {
        if (stopped()) return false;
        if (EndsWith(LowerAscii(key), suffix)) {
          bytes = &file;
          break;
        }
      }
    }
    Ps2Image picture;
    // A missing texture does not stop the conversion, but one that is present and cannot be
    // decoded does.
    if (!bytes) {
      picture.width = picture.height = 1;
      picture.pixels = {0xA0, 0xA0, 0xA0, 0xFF};
      notes.push_back("texture " + name + ": not on the disc, plain grey");
    } else {
      std::string why;
      if (!DecodePs2Tga(*bytes, picture, why)) {
        error = "texture " + name + ": " + why;
        return false;
      }
    }
    const Ps2Image tiled = TilePs2Image(picture, repeats.first, repeats.second);
    if (!WriteFile((staging / "tex" / (name + ".tga")).string(), EncodePs2Tga(tiled), error)) return false;
  }

  for (const Character& character : characters) {
    if (stopped()) return false;
    Ps2Pack pack;
    std::vector<std::string> packNotes;
    std::string why;
    if (!BuildPs2PackFile(character.mps, character.aps, donors, tiling, (staging / (character.name + ".p2m")).string(),
                          pack, packNotes, why, kPs2PackKeepBytes, cancel)) {
      error = why == kPs2Cancelled ? why : character.name + ": " + why;
      return false;
    }
    std::string line = character.name + ": " + std::to_string(pack.vertexCount) + " vertices, " +
                       std::to_string(pack.triangles.size()) + " triangles, " + std::to_string(pack.textures.size()) +
                       " textures, " + std::to_string(pack.clips.size()) + " clips";
    for (const std::string& note : packNotes) line += "; " + note;
    notes.push_back(std::move(line));
  }

  // The last point a cancel is taken: once the set is moved in, it is stamped too.
  if (stopped() || !InstallPs2Content(staging.string(), content.string(), error)) return false;
  // The staging folder has become the content folder, so the guard has nothing left to remove.
  leftover.path.clear();

  const std::string stamp = Ps2ConverterStampPath(dataFolder);
  const std::string version = std::to_string(kPs2ConverterVersion) + "\n";
  // The stamp comes last and by way of a rename, so it is never seen half written. If this fails,
  // the new set stays in place without a stamp, and ReadPs2ConverterStamp answers 0 for it.
  if (!WriteFile(stamp + ".tmp", {version.begin(), version.end()}, error)) return false;
  fs::rename(stamp + ".tmp", stamp, ec);
  if (ec) {
    ::unlink((stamp + ".tmp").c_str());
    error = "cannot write " + stamp + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace kvl::assets
