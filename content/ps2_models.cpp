// The console characters' model cache: each pack read, checked and analysed once (rest pose bounds,
// winding, head part, carried sign, textures), and the play start's installation of the hooks.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "content/Ps2Characters.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_entry.h"
#include "engine/draw/texture_load.h"

void Ps2InstallRuntime() {
  using namespace kvl::ps2;
  // The hooks are assigned by position, so this order has to match the order of the runtime
  // struct's members.
  gPs2Runtime = {Capture, Prepare, IsModel, PickOnly, Draw, NoteRideHead};
}

namespace kvl::ps2 {

namespace {

// Models by pack name. The map owns them, and a null entry records a pack that could not be
// loaded, so its file is not tried again until ForgetModels.
std::map<std::string, std::unique_ptr<Model>> gModels;

std::string ModelRoot() {
  if (!gPs2CharactersRoot.empty()) return gPs2CharactersRoot;
  // The environment is read once, on the first call that finds no root set; a later change to the
  // variable goes unseen.
  static const std::string fromEnvironment = [] {
    const char* v = std::getenv("KVL_PS2_ROOT");
    return std::string(v ? v : "");
  }();
  return fromEnvironment;
}

// A texture name from a pack names a file in "tex" only when it is a plain file name.
bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string::npos;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// One Targa texture of the pack into a new texture entry over the model's pixel buffer; none when the
// file is missing, not an uncompressed true-colour picture, or larger than 256 in either side.
CTextureEntry* LoadTexture(const std::string& path, std::vector<uint8_t>& buffer) {
  std::vector<uint8_t> file;
  std::string error;
  if (!ReadFile(path, file, error) || file.size() < 18) return nullptr;
  const uint8_t* h = file.data();
  // Width, height and bits per pixel sit at fixed places in the 18-byte Targa header; 24 bits give
  // 3 bytes and 32 bits give 4.
  const int32_t width = Le16(h + 12), height = Le16(h + 14), bytes = h[16] / 8;
  if (h[1] != 0 || h[2] != 2 || width == 0 || height == 0 || (bytes != 3 && bytes != 4)) return nullptr;
  // The pixels follow the header and an identification field whose length is the header's first
  // byte.
  const size_t start = 18 + size_t{h[0]}, row = size_t(width) * size_t(bytes);
  if (file.size() < start + row * size_t(height)) return nullptr;
  if (width > 256 || height > 256) return nullptr;
  std::vector<uint8_t> pixels(row * size_t(height));
  // Descriptor bit 5 says the top row comes first. Otherwise the rows are stored bottom up, so in
  // a picture 4 high, row 0 is taken from file row 3.
  const bool topFirst = (h[17] & 0x20) != 0;
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(pixels.data() + row * size_t(y), h + start + row * size_t(topFirst ? y : height - 1 - y), row);
  // Brightens the three colour bytes by 1.35 with rounding and a ceiling: 100 becomes 135, and 200
  // would be 270 and stops at 255. A fourth byte, the alpha, is left alone.
  for (size_t i = 0; i < pixels.size(); i += size_t(bytes))
    for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<uint8_t>(std::min(255, static_cast<int>(pixels[i + c] * 1.35 + 0.5)));
  const int32_t engineBytes = TextureBytesPerPixel();
  buffer.assign(size_t(width) * size_t(height) * size_t(engineBytes) + 4, 0);
  // The average colour is a global, so it is put back after the conversion and loading a model
  // leaves it as it was.
  const uint32_t average = gTextureAverageColour;
  const int32_t transparency = UncompressedConvert(buffer.data(), pixels.data(), width, height, 0, engineBytes, bytes, 0);
  gTextureAverageColour = average;
  auto* entry = new CTextureEntry;
  entry->md_Flags = 0x010000C0u | (transparency ? 0x100u : 0u);
  // The entry only borrows the buffer, which must therefore not be resized while the entry lives.
  entry->mData = buffer.data();
  entry->SetSize(width, height);
  entry->mRowLength = static_cast<int16_t>(width);
  return entry;
}

// Takes three scaled values per vertex from the clip's offset on. Values past the end of the frame
// data become 0 instead of being read out of range.
std::vector<float> RestPose(const Ps2Pack& pack, const Ps2PackClip& clip) {
  std::vector<float> pose(3ull * pack.vertexCount);
  for (size_t i = 0; i < pose.size(); ++i) {
    const size_t at = clip.offset + i;
    pose[i] = at < pack.frameData.size() ? pack.frameData[at] * pack.scale : 0.0f;
  }
  return pose;
}

}  // namespace

Model::~Model() {
  for (CTextureEntry* entry : textures) {
    if (!entry) continue;
    // An entry the cache still holds has to leave it before the delete, or the cache would keep a
    // dangling pointer.
    if ((entry->md_Flags & TEFLAG_HELD) && gei_TCache) gei_TCache->Remove(entry);
    entry->mData = nullptr;  // the pixels are the model's buffer
    delete entry;
  }
}

// The converter writes packs of a few megabytes and textures of at most 256 x 256; a file in the
// data folder far beyond that is no file of ours, and is not read into memory.
constexpr std::streamoff kMaxFileBytes = std::streamoff{64} << 20;

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // Opened at the end, so that tellg gives the size. A file that cannot be opened returns false
  // with the error text untouched, which LoadModel reports as "no file".
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxFileBytes) {
    error = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    error = "could not be read";
    return false;
  }
  return true;
}

// Destroys every model, so pointers returned by LoadModel die here. The tracking keeps such
// pointers in its sets and people and has to be cleared along with this by ForgetTracking.
void ForgetModels() { gModels.clear(); }

Model* LoadModel(const std::string& name) {
  if (auto at = gModels.find(name); at != gModels.end()) return at->second.get();
  // The slot is made before anything can fail, so each early return below leaves a null entry
  // behind. That includes an empty root: setting one later has no effect on this name until
  // ForgetModels. The reference stays good because map nodes do not move.
  std::unique_ptr<Model>& slot = gModels[name];
  const std::string root = ModelRoot();
  if (root.empty()) return nullptr;
  auto model = std::make_unique<Model>();
  model->name = name;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(root + "/" + name + ".p2m", bytes, error) || !ReadPs2Pack(bytes.data(), bytes.size(), model->pack, error)) {
    if (Env().debug) std::fprintf(stderr, "ps2: %s: not loaded (%s)\n", name.c_str(), error.empty() ? "no file" : error.c_str());
    return nullptr;
  }
  const Ps2Pack& pack = model->pack;
  if (pack.clips.empty()) return nullptr;
  // The first clip is the fallback when no clip 0 of group 0 exists. The pointer goes into the
  // model's own pack, which stays in place when the unique_ptr is moved.
  model->restClip = &pack.clips.front();
  for (const Ps2PackClip& clip : pack.clips)
    if (clip.group == 0 && clip.clip == 0) {
      model->restClip = &clip;
      break;
    }
  const std::vector<float> rest = RestPose(pack, *model->restClip);
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  double centroid[3] = {0, 0, 0};
  for (uint32_t v = 0; v < pack.vertexCount; ++v)
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], rest[3 * v + c]), hi[c] = std::max(hi[c], rest[3 * v + c]);
      centroid[c] += rest[3 * v + c];
    }
  for (double& c : centroid) c /= pack.vertexCount;
  model->centreX = (lo[0] + hi[0]) / 2;
  model->centreY = (lo[1] + hi[1]) / 2;
  model->baseZ = lo[2];
  // A flat pose gets height 1, so the height can be used as a divisor.
  model->height = hi[2] - lo[2] > 1e-6f ? hi[2] - lo[2] : 1.0f;
  double sum = 0;
  for (const Ps2PackTriangle& t : pack.triangles) {
    const float* a = &rest[3 * t.v0];
    const float* b = &rest[3 * t.v1];
    const float* d = &rest[3 * t.v2];
    const double e[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double f[3] = {double(d[0]) - a[0], double(d[1]) - a[1], double(d[2]) - a[2]};
    const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    // Adds the triangle's normal dotted with the direction from the centroid. With the centroid at
    // the origin, (1,0,0), (1,1,0), (1,0,1) has normal (1,0,0) and adds 1, facing outward;
    // swapping the last two adds -1. The normals are not made unit length, so large triangles
    // weigh more.
    sum += n[0] * (a[0] - centroid[0]) + n[1] * (a[1] - centroid[1]) + n[2] * (a[2] - centroid[2]);
  }
  model->winding = sum < 0 ? -1.0f : 1.0f;
  model->head = HeadPartOf(rest.data(), pack.vertexCount, pack.triangles.data(), pack.triangles.size(), pack.textures);
  model->sign = SignTriangles(pack.triangles.data(), pack.triangles.size(), pack.textures);
  model->pixels.resize(pack.textures.size());
  for (size_t i = 0; i < pack.textures.size(); ++i) {
    const std::string& texture = pack.textures[i];
    CTextureEntry* entry = PlainName(texture) ? LoadTexture(root + "/tex/" + texture + ".tga", model->pixels[i]) : nullptr;
    // A texture that fails still gets a null entry, which keeps the indices in step with the
    // pack's texture list; the model loads without it.
    model->textures.push_back(entry);
    if (!entry && Env().debug) std::fprintf(stderr, "ps2: %s: texture %s not loaded\n", name.c_str(), texture.c_str());
  }
  if (Env().debug) {
    size_t signs = 0;
    for (uint8_t s : model->sign) signs += s;
    std::fprintf(stderr,
                 "ps2: %s: %u vertices, %zu triangles, %zu clips, height %.1f, winding %+.0f, head %zu triangles "
                 "height %.1f, sign %zu triangles\n",
                 name.c_str(), pack.vertexCount, pack.triangles.size(), pack.clips.size(), model->height,
                 model->winding, model->head.triangles.size(), model->head.height, signs);
  }
  slot = std::move(model);
  return slot.get();
}

}  // namespace kvl::ps2
