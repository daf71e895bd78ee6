/*
 * Finds a world's files on the copied disc, reads its wads and settles which picture stands behind
 * each texture name. Open indexes the level folder and builds the shared texture layers;
 * RenameTextures then rewrites a model's names and binds each through Resolve. Bindings are bare
 * pointers into wad members, so those lists must stay alive and unchanged until WriteTextures,
 * which belongs after the last rename. A missing picture becomes a grey one plus a note, not a
 * failure.
 */
#include "assets/bkw_land/bkw_island_zones.h"

#include <cctype>

#include "assets/containers/cancel_point.h"
#include "assets/containers/source.h"
#include "assets/formats/bkw_fsh.h"

namespace kvl::assets::bkw_island {
namespace {

// 512 MiB, the limit handed to ReadAll for a single wad.
constexpr uint64_t kWadLimit = 536870912;

bool IsSignStem(const std::string& stem) { return stem == "sign" || stem == "sign1" || stem == "sign2"; }

bool Animated(const Md2Texture& texture) { return (texture.infoWord0 & 1) != 0 && texture.frames.size() > 1; }

// A TGA the game reads: true colour (plain or packed) at 24 or 32 bits.
bool UsableTga(const std::vector<uint8_t>& bytes) {
  // Masking out bit 3 lets two values through each test: types 2 and 10, and depths 24 and 32
  // (differences 0 and 8). A depth of 16 gives -8, which keeps other bits and fails. The size must
  // exceed the 18-byte header.
  return bytes.size() > 18 && (bytes[2] & 0xF7) == 2 && ((bytes[16] - 24) & 0xF7) == 0;
}

std::vector<uint8_t> GreyPicture() {
  BkwImage image;
  image.width = 16;
  image.height = 16;
  for (int i = 0; i < 256; ++i) image.pixels.insert(image.pixels.end(), {128, 128, 128, 255});
  return EncodeBkwTga32(image);
}

}  // namespace

std::string Lower(const std::string& text) {
  std::string out = text;
  // tolower is undefined for negative values, which a plain char above 127 may be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Cuts at the last slash and then the last dot: textures/rock.old.fsh gives rock.old. A backslash
// does not count as a separator.
std::string Stem(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test comes first because the subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The name must be given in lower case. The first match wins, and the pointer holds only while the
// list is unchanged.
const BkwWadMember* FindMember(const std::vector<BkwWadMember>& members, const std::string& name) {
  for (const BkwWadMember& member : members) {
    if (Lower(member.name) == name) return &member;
  }
  return nullptr;
}

// Also turns backslashes into slashes, so a member Terrain\Base.MD2 is found as terrain/base.md2.
const BkwWadMember* LobbyMember(const std::vector<BkwWadMember>& members, const std::string& name) {
  for (const BkwWadMember& member : members) {
    std::string key = Lower(member.name);
    for (char& c : key) {
      if (c == '\\') c = '/';
    }
    if (key == name) return &member;
  }
  return nullptr;
}

// Output names are built from this, so empty, dot and double-dot stems become texture, while
// control characters and backslashes become underscores.
std::string SafeStem(const std::string& stem) {
  if (stem.empty() || stem == "." || stem == "..") return "texture";
  std::string out = stem;
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127 || c == '\\') c = '_';
  }
  return out;
}

void TextureLayers::Add(const std::vector<BkwWadMember>& members, const std::string& folder) {
  std::map<std::string, const std::vector<uint8_t>*> layer;
  for (const BkwWadMember& member : members) {
    const std::string name = Lower(member.name);
    if (!EndsWith(name, ".fsh") && !EndsWith(name, ".tga")) continue;
    const size_t slash = name.rfind('/');
    const std::string part = slash == std::string::npos ? std::string() : name.substr(0, slash);
    // Only members directly in the folder count; an empty folder means the wad's top level.
    if (part != folder) continue;
    // emplace keeps the first entry: if rock.fsh comes before rock.tga, the latter is ignored. The
    // layer holds pointers, so members must outlive it.
    layer.emplace(Stem(name), &member.bytes);
  }
  maps.push_back(std::move(layer));
}

void TextureLayers::AddWad(const std::vector<BkwWadMember>& members) {
  // The order is the search order: a picture in textures hides one of the same stem in the later
  // folders.
  for (const char* folder : {"textures", "", "stexture", "pathtex", "proc_tex"}) Add(members, folder);
}

bool Zone::Open(const BkwDisc& disc, std::string& error) {
  source = disc.source;
  const std::string level = recipe.levelFolder;
  root = Lower(disc.root + "data/levels/" + level + "/");
  if (source) {
    for (const Entry& entry : source->Entries()) {
      if (Cancelled()) {
        error = "cancelled";
        return false;
      }
      if (entry.kind != EntryKind::Data) continue;
      const std::string path = Lower(entry.path);
      if (path.size() > root.size() && path.compare(0, root.size(), root) == 0) {
        // Keys are lower-case paths relative to the level folder, such as features/gates.wad. When
        // two paths differ only in case, the first stays.
        files.emplace(path.substr(root.size()), &entry);
      }
    }
  }
  if (files.empty()) {
    error = "the copy has no Data/levels/" + level + " folder";
    return false;
  }
  const auto terrain = files.find("terrain.wad");
  if (terrain == files.end()) {
    error = level + " terrain.wad: missing";
    return false;
  }
  std::string reason;
  if (!ReadWad(*terrain->second, terrainMembers, reason)) {
    error = level + " terrain.wad: " + reason;
    return false;
  }
  const auto sharetex = files.find("sharetex.wad");
  // Sharetex is optional. A failed read may leave some members behind, so they are cleared before
  // the layers are built.
  if (sharetex != files.end() && !ReadWad(*sharetex->second, sharetexMembers, reason)) {
    Log("Sharetex.wad: " + reason + ", its textures are not used");
    sharetexMembers.clear();
  }
  // Shared textures are added first and therefore win over terrain textures of the same stem.
  layers.AddWad(sharetexMembers);
  layers.AddWad(terrainMembers);
  return true;
}

const Entry* Zone::FindWad(const std::string& name) const {
  for (const std::string& key : {"features/" + name + ".wad", "rides/" + name + ".wad"}) {
    const auto found = files.find(key);
    if (found != files.end()) return found->second;
  }
  // The leading slash makes the whole file name match: tree does not find rides/ltree.wad.
  const std::string tail = "/" + name + ".wad";
  for (const auto& [key, entry] : files) {
    if (EndsWith(key, tail)) return entry;
  }
  return nullptr;
}

bool Zone::Cancelled() const { return CancelRequested(cancel); }

bool Zone::ReadWad(const Entry& entry, std::vector<BkwWadMember>& members, std::string& error) const {
  // Each wad read starts with this check, so a cancelled build stops between wads with an ordinary
  // error.
  if (Cancelled()) {
    error = "cancelled";
    return false;
  }
  std::unique_ptr<Stream> stream = source->Open(entry, error);
  if (!stream) return false;
  std::vector<uint8_t> bytes;
  if (!ReadAll(*stream, kWadLimit, bytes, error)) return false;
  return ReadBkwWad(bytes, members, error);
}

void Zone::Log(const std::string& message) { notes.push_back(std::string(recipe.lobby) + ": " + message); }

// The first binding of an output name stands; later calls return at once, even if they would find
// another picture.
void Zone::Resolve(const std::string& out, const std::string& wanted, const TextureLayers* extra) {
  if (textures.count(out)) return;
  const std::vector<uint8_t>* found = nullptr;
  // The piece's own layers come before the zone's, and a null extra is passed over.
  for (const TextureLayers* search : {extra, static_cast<const TextureLayers*>(&layers)}) {
    if (!search) continue;
    for (const auto& layer : search->maps) {
      const auto hit = layer.find(wanted);
      if (hit != layer.end()) {
        found = hit->second;
        break;
      }
    }
    if (found) break;
  }
  // A miss is stored as null, so it is noted once and WriteTextures knows to write grey.
  textures[out] = found;
  if (!found) Log("texture " + wanted + " not found, grey stand-in written as " + out + ".tga");
}

void RenameTextures(Zone& zone, Md2Model& model, const std::string& base, const TextureLayers* extra,
                    bool keepSigns) {
  for (Md2Texture& texture : model.textures) {
    const bool animated = Animated(texture);
    for (size_t i = 0; i < texture.frames.size(); ++i) {
      const std::string s = Lower(Stem(texture.frames[i]));
      // The last frame of an animated texture only has its name cleaned; nothing is bound for it
      // here.
      if (animated && i + 1 == texture.frames.size()) {
        texture.frames[i] = SafeStem(s) + ".tga";
      } else if (IsSignStem(s) && animated && !keepSigns) {
        // Bindings are shared across the zone, so a kept animated sign takes the piece's name:
        // sign1 of kingtut becomes kingtut_sign1 and cannot collide with another piece's sign1.
        const std::string out = SafeStem(base + "_" + s);
        zone.Resolve(out, s, extra);
        texture.frames[i] = out + ".tga";
      } else {
        const std::string out = SafeStem(s);
        zone.Resolve(out, s, extra);
        texture.frames[i] = out + ".tga";
      }
    }
  }
}

void WriteTextures(Zone& zone, BkwIslandFiles& out, const std::string& folder, const std::string& extraLines,
                   const std::string& meshLines) {
  std::string list;
  for (const auto& [stem, bytes] : zone.textures) {
    std::vector<uint8_t> tga;
    // Converts an FSH picture, copies a TGA that passes UsableTga as it is, and writes grey for
    // anything else or when conversion fails.
    if (bytes && IsBkwFsh(*bytes)) {
      std::string error;
      if (!BkwFshToTga(*bytes, tga, error)) {
        zone.Log("texture " + stem + ": " + error + ", grey stand-in written");
        tga = GreyPicture();
      }
    } else if (bytes && UsableTga(*bytes)) {
      tga = *bytes;
    } else {
      tga = GreyPicture();
    }
    out.files[folder + "stexture/" + stem + ".tga"] = tga;
    out.files[folder + "textures/" + stem + ".tga"] = std::move(tga);
    list += stem + ".tga\r\n";
  }
  // The extra lines go into all three lists, while the mesh lines are added to the folder's own
  // list alone.
  list += extraLines;
  out.files[folder + "qickload.txt"] = std::vector<uint8_t>(list.begin(), list.end());
  out.files[folder + "qickload.txt"].insert(out.files[folder + "qickload.txt"].end(), meshLines.begin(),
                                             meshLines.end());
  out.files[folder + "textures/qickload.txt"] = std::vector<uint8_t>(list.begin(), list.end());
  out.files[folder + "stexture/qickload.txt"] = std::vector<uint8_t>(list.begin(), list.end());
}

}  // namespace kvl::assets::bkw_island
