// Writes the fuzz targets' seed corpus: make_corpus CORPUS_FOLDER FIXTURES_FOLDER. Small inputs that
// carry each reader past its headers, made with the tests' own fixture writers and the packing tools
// scripts/setup.sh installs (zip, 7zz, gcab, genisoimage, hfsutils). Run once by
// scripts/make-fuzz-corpus.sh; the seeds are kept in the tree. Files of other names are left alone.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"
#include "assets/containers/sniff.h"
#include "assets/containers/source.h"
#include "assets/formats/bkw_mesh_ops.h"
#include "assets/ps2/ps2_pack.h"
#include "studio/CRefpack.h"
#include "studio/QdZLib.h"
#include "tests/assets/containers/iso_image.h"
#include "tests/kit/bkw_banks.h"
#include "tests/kit/bkw_islands.h"
#include "tests/kit/bkw_obstacles.h"
#include "tests/kit/font.h"
#include "tests/kit/fork_builder.h"
#include "tests/kit/icon_sources.h"
#include "tests/kit/installshield_writer.h"
#include "tests/kit/models.h"
#include "tests/kit/pictures.h"
#include "tests/kit/ps1_disc.h"
#include "tests/kit/ps2_disc.h"
#include "tests/kit/ride_items.h"
#include "tests/kit/sign_files.h"
#include "tests/kit/sound_maps.h"
#include "tests/kit/text_resources.h"
#include "tests/studio/wad_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Each seed is built in memory as a string, and Seed writes it to the corpus folder under its
// target's name. Archives that need an outside tool are made below the work folder: Fresh empties
// a folder, Write fills it, Run starts the tool there and Read takes the result back. These three
// variables are set by main before MakeAll, and the helpers read them without checks. A failure is
// thrown and ends the whole run in main.
fs::path corpus;
fs::path fixtures;
// Points at the TempDir that main owns. Fresh and the packing helpers dereference it with no null
// test, so they can be called only while MakeAll runs.
kvl::test::TempDir* work = nullptr;

// Wraps s in single quotes for the shell, where only another single quote is special. Each of
// those closes the quotes, adds an escaped quote and opens them again, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Joins the words, each quoted, into one shell line that first changes to folder, so relative
// paths in the command resolve there. The && keeps the tool from running elsewhere when the change
// of folder fails.
void Run(const fs::path& folder, const std::vector<std::string>& command) {
  std::string line = "cd " + Quoted(folder.string()) + " &&";
  for (const std::string& a : command) line += " " + Quoted(a);
  // HOME is the same folder for all commands run there. The hfsutils programs need this: hmount
  // notes the current volume in the home folder, and hmkdir and hcopy, started later as separate
  // processes, look it up there.
  const kvl::test::ChildResult r = kvl::test::RunChild("/bin/sh", {"-c", line}, {{"HOME", folder.string()}});
  if (r.exitCode != 0) throw std::runtime_error(line + "\n" + r.out + r.err);
}

// Creates the parent folders itself, so a nested name such as DISC/Data/Park/levels.bin needs no
// preparation, and replaces a file that is already there.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The flush brings out write errors, such as a full disk, while they can still be thrown; the
  // stream's destructor would drop them silently.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies the bytes one for one, zeros included, because Seed and the packing helpers take strings.
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Deterministic bytes that compress only a little.
std::string Noise(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  for (char& c : out) {
    // A linear congruential step that relies on unsigned wrap-around modulo 2^32. The top byte is
    // used since the low bits of such a generator repeat after few steps. Seed 1 becomes
    // 1015568748, whose top byte is 60. The same seed always starts the same sequence, so a
    // shorter run is a prefix of a longer one.
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

// Words that compress well, with repeats far enough apart for long back references.
std::string Prose(size_t n) {
  static const char* const words[] = {"park ", "ride ", "guest ", "queue ", "ticket ", "path ", "coaster "};
  std::string out;
  // The i * 7 part is zero modulo 7, so the index is i / 5 % 7: each word comes five times in a
  // row, and the whole pattern starts again after 35 words, which is 210 characters.
  for (uint32_t i = 0; out.size() < n; ++i) out += words[(i * 7 + i / 5) % 7];
  // The loop adds whole words and may pass n; this cuts the last one so the length is exact.
  out.resize(n);
  return out;
}

// A fresh folder below the work folder.
fs::path Fresh(const std::string& name) {
  const fs::path folder = work->path() / name;
  // Names do come back: both Cabinet calls use "cab" and each ExpectOpens call uses "spill".
  // Without the removal, files of the earlier use would still be there.
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// One seed, refused when it is larger than a seed should be.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  // The limit is 102400 bytes, and a seed of exactly that size still passes. The check comes
  // before the write, so a refused seed leaves nothing in the corpus.
  if (bytes.size() > 100 * 1024) throw std::runtime_error(target + "/" + name + " is too large for a seed");
  Write(corpus / target / name, bytes);
  std::printf("%s/%s %zu\n", target.c_str(), name.c_str(), bytes.size());
}

// The files given (name, content) packed by zip into one archive.
std::string Zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                bool store = false) {
  const fs::path folder = Fresh(name);
  // -X leaves out extra file attributes such as owner and group numbers, which would differ
  // between machines.
  std::vector<std::string> command = {"/usr/bin/zip", "-q", "-X"};
  if (store) command.push_back("-0");
  // The archive lands beside the folder, where Fresh does not remove it. As zip adds to an archive
  // that already exists, each name must be used only once in a run.
  command.push_back("../" + name + ".zip");
  for (const auto& [path, bytes] : files) {
    Write(folder / path, bytes);
    // The members are named one by one, so they go into the archive in the order of files.
    command.push_back(path);
  }
  Run(folder, command);
  return Read(work->path() / (name + ".zip"));
}

std::string Iso() {
  const fs::path folder = Fresh("iso");
  Write(folder / "DISC/README.TXT", Prose(2000));
  Write(folder / "DISC/Data/Park/levels.bin", Noise(2500, 7));
  Write(folder / "DISC/Data/empty", "");
  // -R and -J add Rock Ridge and Joliet names beside the plain ISO ones. -no-pad matters for size:
  // by default genisoimage appends 150 empty sectors, about 300 KB, which alone is past the limit
  // in Seed.
  Run(folder, {"/usr/bin/genisoimage", "-quiet", "-no-pad", "-R", "-J", "-V", "DISC", "-o", "disc.iso", "DISC"});
  return Read(folder / "disc.iso");
}

std::string Hfs() {
  const fs::path folder = Fresh("hfs");
  // hformat works on a file that exists, and the length of this one, 819200 zero bytes, sets the
  // size of the volume. That is eight times what Seed accepts, so MakeAll zips or trims the
  // result.
  Write(folder / "img.hfs", std::string(800 * 1024, '\0'));
  Write(folder / "data.txt", Prose(3000));
  Run(folder, {"/usr/bin/hformat", "-l", "Seed", "img.hfs"});
  // The commands that follow name no image: they act on the volume mounted here, with colon paths
  // inside it. Their order therefore matters, and humount comes before the image is read back.
  Run(folder, {"/usr/bin/hmount", "img.hfs"});
  Run(folder, {"/usr/bin/hmkdir", ":Folder"});
  Run(folder, {"/usr/bin/hcopy", "-r", "data.txt", ":Folder:data.txt"});
  Run(folder, {"/usr/bin/humount"});
  return Read(folder / "img.hfs");
}

std::string Cabinet(const char* compression) {
  const fs::path folder = Fresh("cab");
  // The same 3000 noise bytes three times. One copy hardly compresses, but the second and third
  // can be written as references 3000 bytes back, well inside the 32 KB window of MSZIP.
  Write(folder / "in/repeated.bin", Noise(3000, 3) + Noise(3000, 3) + Noise(3000, 3));
  Write(folder / "in/small.txt", "small file");
  Run(folder / "in", {"/usr/bin/gcab", "-c", compression, "../out.cab", "repeated.bin", "small.txt"});
  return Read(folder / "out.cab");
}

// A program with a cabinet behind its code, and an "MSCF" in the code that is no cabinet header.
std::string Program(const std::string& cabinet) {
  std::string code = "MZ" + std::string(6000, '\xCC');
  // Replaces 40 bytes with 40 (four letters and 36 filler bytes), so the code stays 6002 bytes
  // long and the real cabinet starts at offset 6002, behind the false mark at 3000.
  code.replace(3000, 40, "MSCF" + std::string(36, '\x01'));
  return code + cabinet;
}

// 7zz -v splits into parts named set.7z.001 ...; the parts in order.
std::vector<std::string> SevenZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                                  const std::string& volume) {
  const fs::path folder = Fresh(name);
  std::vector<std::string> command = {"/usr/bin/7zz", "a", "-bd", "-mx=1"};
  if (!volume.empty()) command.push_back("-v" + volume);
  command.push_back("../out/" + name + ".7z");
  for (const auto& [path, bytes] : files) {
    Write(folder / path, bytes);
    command.push_back(path);
  }
  // 7zz runs inside folder, so its ../out path leads here. Unlike folder, this one is shared and
  // not emptied: a name used twice would meet the archive or parts of its first use.
  fs::create_directories(work->path() / "out");
  Run(folder, command);
  // Without a volume size 7zz writes no numbered suffix, so the result is a list of one that
  // callers index with [0].
  if (volume.empty()) return {Read(work->path() / "out" / (name + ".7z"))};
  std::vector<std::string> parts;
  for (int i = 1;; ++i) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", i);
    const fs::path part = work->path() / "out" / (name + ".7z" + suffix);
    // Parts are numbered from 001 without gaps, so the first missing number ends the set. If no
    // part exists the list is empty, which VolumeInput refuses.
    if (!fs::exists(part)) break;
    parts.push_back(Read(part));
  }
  return parts;
}

// The volume-set target's input: the part count, the cut places, then the parts one after the other.
std::string VolumeInput(const std::vector<std::string>& parts) {
  if (parts.size() < 2 || parts.size() > 4) throw std::runtime_error("a volume set has 2 to 4 parts");
  // One count byte and room for three 4-byte cuts, 13 bytes in all. A set of fewer than four parts
  // leaves the unused cuts zero.
  std::string out(13, '\0');
  // Two to four parts are stored as 0 to 2.
  out[0] = static_cast<char>(parts.size() - 2);
  uint32_t at = 0;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    // The cuts are running totals measured from the start of the first part, not from the start of
    // this input. Parts of 5120, 5120 and 900 bytes give cuts 5120 and 10240, stored low byte
    // first as 00 14 00 00 and 00 28 00 00; the end of the last part is not stored.
    at += static_cast<uint32_t>(parts[i].size());
    for (int b = 0; b < 4; ++b) out[1 + 4 * i + b] = static_cast<char>(at >> (8 * b));
  }
  for (const std::string& p : parts) out += p;
  return out;
}

std::string MacBinary(const std::string& name, const std::string& data, const std::string& resource) {
  std::string h(128, '\0');
  // The name follows its length byte and may take up to 63 bytes; a longer one would run into the
  // type and creator codes at offset 65.
  h[1] = static_cast<char>(name.size());
  h.replace(2, name.size(), name);
  h.replace(65, 8, "BINAkvls");
  for (int i = 0; i < 4; ++i) {
    // Both fork lengths are big-endian, highest byte first, and count the real bytes without the
    // padding added further down.
    h[83 + i] = static_cast<char>(data.size() >> (24 - 8 * i));
    h[87 + i] = static_cast<char>(resource.size() >> (24 - 8 * i));
  }
  // 129 is the version number of MacBinary II, once for the writer and once for the oldest reader
  // that can cope.
  h[122] = h[123] = static_cast<char>(129);
  // A bitwise CRC-16 with polynomial 0x1021 and start value 0, taken over header bytes 0 to 123
  // and stored high byte first behind them. It has to come after every other header field is
  // filled in, since a later change would make it wrong.
  uint16_t crc = 0;
  for (int i = 0; i < 124; ++i) {
    crc ^= static_cast<uint16_t>(static_cast<uint8_t>(h[i]) << 8);
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  h[124] = static_cast<char>(crc >> 8);
  h[125] = static_cast<char>(crc);
  // Rounds up to a multiple of 128, as each fork must start on such a boundary: 300 bytes become
  // 384, while 256 stay 256. The header is itself 128 bytes, so padding header and data together
  // aligns the resource fork.
  auto pad = [](std::string& s) { s.resize((s.size() + 127) / 128 * 128, '\0'); };
  std::string out = h + data;
  pad(out);
  out += resource;
  pad(out);
  return out;
}

std::string RefPack(const std::string& data) {
  wml::compress::CRefpack codec;
  std::string out(wml::compress::CRefpack::RefpackBound(static_cast<uint32_t>(data.size())), '\0');
  // The buffer is first made as large as RefpackBound says; this keeps just the bytes that
  // MemCompress reports as written.
  out.resize(codec.MemCompress(out.data(), data.data(), static_cast<uint32_t>(data.size()), nullptr));
  return out;
}

std::string ZBlock(const std::string& data) {
  std::string block(data.size() + 64, '\0');
  // A result of 0 leaves the block empty, which the next line turns into an error instead of
  // letting an empty member into the WADs.
  block.resize(QdZLib_MemCompress(data.data(), block.data(), static_cast<uint32_t>(data.size()), nullptr));
  if (block.empty()) throw std::runtime_error("the zlib block did not compress");
  return block;
}

// A seed the sniffing readers must take for what it is: a check that the seed reaches past the header.
void ExpectOpens(const std::string& what, const std::string& bytes) {
  kvl::assets::SniffOptions options;
  options.spillFolder = Fresh("spill").string();
  std::string error;
  // Only whether a source comes back is looked at; the source itself is dropped at once. This
  // shows that the outermost layer opens, not that each member inside can be read.
  if (!kvl::assets::OpenSniffed(kvl::assets::MakeMemoryBlob({bytes.begin(), bytes.end()}), options, 0, error))
    throw std::runtime_error(what + " does not open: " + error);
}

// The parts of an InstallShield set, cut apart by the target's marker, which none of them may hold.
std::string InstallShieldInput(const kvl::kit::CabSet& set) {
  std::vector<std::string> pieces = {Text(set.header)};
  // The target tells volumes apart by position alone: the first piece after the header is volume
  // 1, the next volume 2. The number is not written, so set.volumes has to list them in that
  // order.
  for (const auto& [number, bytes] : set.volumes) pieces.push_back(Text(bytes));
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].find("\n--\n") != std::string::npos) throw std::runtime_error("a volume holds the cut marker");
    out += (i ? "\n--\n" : "") + pieces[i];
  }
  return out;
}

// A ride model's animation file with a node animation of every kind, and a ride text file.
void RideSeeds() {
  using namespace kvl::kit;
  Mesh mesh("ride");
  const uint16_t wood = mesh.Texture({"wood.tga", "wood2.tga"});
  // The animations below aim at targets 0, 1 and 2, following the order base, arm, seat. A node
  // put in between would shift what they point at.
  mesh.Node("base").Box("base", {0, 0, 0}, {4, 1, 4}, 1, wood);
  mesh.Node("arm", "base", {0, 1, 0}).Box("arm", {0, 0, 0}, {1, 3, 1}, 1, wood);
  mesh.Mini("seat", "arm", {0, 3, 0});
  Animation a;
  a.lastFrame = 30;
  a.flags = 0x2;
  a.textures = {{{0, 0}, {15, 1}}};
  a.disabled = {2};
  a.shapes.push_back({{{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 0, 1}}, {{0, 0}, {30, 1}}, 0x2});
  a.shapes.push_back({{{0, 0, 0}, {5, 0, 0}, {5, 0, 5}}, {{0, 0}, {10, 1}, {30, 2}}, 0x1});
  NodeAnimation rotate;
  rotate.target = 1;
  // From no turn at frame 0 to a quarter turn about the y axis at frame 30; the fourth number is
  // the quaternion's w.
  rotate.quatKeys = {{0, 0, {0, 0, 0, 1}}, {30, 0xFFFF, {0, 0.7071f, 0, 0.7071f}}};
  rotate.quatRecords = 1;
  rotate.easeTables = {10, 40, 80, 120, 160, 200, 230, 250};
  rotate.scaleKeys = {{0, {1, 1, 1}}, {30, {2, 1, 2}}};
  rotate.shape = 0;
  rotate.flags = 0x400;
  rotate.enable = {-10, 20};
  NodeAnimation morph;
  morph.target = 0;
  LongMorph m;
  m.scale = {0.25f, 0.25f, 0.25f};
  m.keys.push_back({{0, 30}, {0, 0}, {0x00000000u, 0x00401004u, 0x00000000u, 0x00802008u}});
  m.keys.push_back({{0, 15, 30}, {0, 1}, {0, 0, 0x00100401u, 0x00100401u, 0, 0}});
  morph.morph = m;
  NodeAnimation uv;
  uv.target = 1;
  uv.flags = 0x10000;
  uv.uv = UvAnimation{{{0, 2}, {2, 1}}, {0, 30, 0}, {{0, 0}, {0x3F800000u, 0x3F800000u}, {0, 0}}};
  NodeAnimation seat;
  seat.target = 2;
  seat.shape = 1;
  seat.flags = 0x400;
  // The targets run 1, 0, 1, 2, so the list is not in node order and the arm is animated by two
  // records.
  a.nodes = {rotate, morph, uv, seat};
  const std::vector<uint8_t> file = AnimationFile(mesh, a);
  Seed("ride_anim", "every-kind.md2", std::string(file.begin(), file.end()));
  Seed("ride_text", "name-and-signs.txt", RideText(u"NAME\r\n\r\nSwing boat\r\nSIGNB\nBoat\nSIGNA\n  Swing\n"));
  // 0xFFFE is the byte order mark U+FEFF with its two bytes swapped. The lines here end in \n\r or
  // a bare \n, while the text above mixes \r\n with \n.
  Seed("ride_text", "swapped-mark-unknown-tag.txt", RideText(u"SIGNA\n\rUp\n\rOTHER\nx\n", 0xFFFE));
}

// Ride sign settings: plain and wavelet backgrounds, shadows of both modes and text order 1.
void SignSeeds() {
  using namespace kvl::kit;
  SignSettings plain;
  plain.font1.file = "DejaVuSans.ttf";
  plain.font1.height = -16;
  plain.font2.height = -16;
  plain.texture1 = SolidSignPicture(4, 8, 255, 200, 40, 40);
  plain.texture2 = SolidSignPicture(4, 8, 255, 40, 200, 40);
  plain.shadow1Mode = 1;
  plain.shadow1.grow = 2;
  plain.shadow1.blur = 1.5f;
  plain.shadow1.dx = 2;
  plain.background = true;
  plain.backgroundPicture = SolidSignPicture(16, 16, 255, 90, 90, 90);
  const std::vector<uint8_t> a = SignFile(plain);
  Seed("sign_render", "plain-background.sgn", std::string(a.begin(), a.end()));
  // Starts as a copy, so fonts, pictures and the first shadow's grow, blur and offset carry over
  // from plain. A change to those fields above changes both seeds.
  SignSettings wavelet = plain;
  wavelet.version = 101;
  wavelet.textOrder = 1;
  wavelet.shadow1Mode = 2;
  wavelet.shadow2Mode = 2;
  wavelet.shadow2.grow = -1;
  wavelet.shader1.blurRadius = 0;
  const std::vector<uint8_t> b = SignFile(wavelet);
  Seed("sign_render", "wavelet-background.sgn", std::string(b.begin(), b.end()));
}

// The obstacle merge's readers: a land's height field, animation files of the node-pose target's fixed
// mesh, and each kind of varied obstacle input of the merge target (its first byte picks the kind).
void BkwTerrainSeeds() {
  kvl::kit::Mesh land("base");
  land.Texture({"grass.tga"});
  land.Node("Base");
  kvl::kit::Terrain grid;
  grid.across = 3;
  grid.down = 2;
  // Heights belong to corners and flags to quads: 3 by 2 quads need 4 * 3 = 12 heights and 3 * 2 =
  // 6 flags. Both lists must follow when across or down changes.
  grid.heights = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  grid.quadFlags = {1, 0, 1, 0, 0, 1};
  land.Land(grid, false).HeaderFlags(2);
  Seed("bkw_terrain_grid", "land-3x2.md2", Text(land.Bytes()));

  kvl::kit::Mesh gate("gate");
  const uint16_t wood = gate.Texture({"wood.tga"});
  gate.Node("gate").Box("gate", {0, 0, 0}, {1, 1, 1}, 1, wood);
  gate.Node("a", "gate", {1, 0, 0}).Box("a", {0, 0, 0}, {1, 1, 1}, 1, wood);
  gate.Mini("b", "a", {0, 1, 0});
  kvl::kit::Animation swing;
  swing.lastFrame = 15;
  swing.disabled = {1};
  swing.shapes = {kvl::kit::Shape{{{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}, {{0, 0}, {10, 0}, {20, 0}}, 2}};
  kvl::kit::NodeAnimation leaf;
  leaf.target = 1;
  leaf.enable = {5, -9};
  leaf.quatKeys = {{0, 0xFFFF, {0, 0, 0, 1}}, {10, 0xFFFF, {0, 0.70710677f, 0, 0.70710677f}}};
  leaf.scaleKeys = {{0, {1, 2, 1}}};
  kvl::kit::NodeAnimation root;
  root.target = 0;
  root.shape = 0;
  kvl::kit::LongMorph morph;
  morph.keys = {kvl::kit::MorphKey{{0}, {0}, {0}}, kvl::kit::MorphKey{{0, 10}, {0, 1}, {0x3FF, 1, 2, 0x3FFFFFFF}}};
  root.morph = morph;
  // The record for target 1 stands before the one for target 0, so a reader cannot count on
  // ascending targets.
  swing.nodes = {leaf, root};
  Seed("bkw_node_poses", "swing.md2", Text(kvl::kit::AnimationFile(gate, swing)));

  kvl::kit::Mesh rockMesh("rock");
  const uint16_t stone = rockMesh.Texture({"rock.tga"});
  rockMesh.Node("rock");
  rockMesh.Node("tunneltop", "rock").Box("tunneltop", {2, 0, 2}, {4, 1, 3}, 1, stone);
  kvl::kit::BkwKitObstacle rock;
  rock.settings.id = 3703;
  rock.settings.offX = 1;
  rock.settings.offY = 1;
  rock.settings.shape = {"XXX", "X,X"};
  rock.settings.afterShape = {"X,X", "X.X"};
  rock.mesh = rockMesh.Bytes();
  // The animation made for the gate can be used again because it names only nodes 0 and 1, and
  // this mesh has two nodes, rock and tunneltop. The first file is an animation with nothing set.
  rock.animations = {kvl::kit::AnimationFile(rockMesh, {}), kvl::kit::AnimationFile(rockMesh, swing)};
  rock.textures = {{"textures/rock.tga", {1, 2, 3}}};
  // The count form of the constructor is needed for a zero byte: a plain "\0" literal would
  // convert to an empty string and the kind byte would be lost.
  Seed("bkw_obstacle_merge", "0-settings.sam", std::string(1, '\0') + kvl::kit::BkwObstacleSam(rock.settings));
  Seed("bkw_obstacle_merge", "1-mesh.md2", std::string(1, '\1') + Text(rock.mesh));
  Seed("bkw_obstacle_merge", "2-animation.md2", std::string(1, '\2') + Text(rock.animations[1]));
  Seed("bkw_obstacle_merge", "3-obstacle.wad", std::string(1, '\3') + Text(kvl::kit::BkwObstacleWad(rock)));
}

// The lobby island readers' meshes: the sea with its embedded records, a tilted sea that is refused,
// a gate whose turned root is baked, and a gate's slide animation.
void BkwLobbyIslandSeeds() {
  namespace island = kvl::assets::bkw_island;
  Seed("bkw_lobby_island", "sea-two-records.md2", Text(kvl::kit::BkwSeaMesh(1000, 2)));
  island::Md2Model tilted = kvl::kit::BkwSeaModel(300);
  tilted.nodes[0].matrix = island::Multiply(island::RotationY(0.5f), island::Translation(40, 0, -60));
  // Set after the product has been assigned; the other way round, the assignment would wipe out
  // the tilt.
  tilted.nodes[0].matrix[6] = 0.25f;
  Seed("bkw_lobby_island", "sea-tilted.md2", Text(island::WriteMd2(tilted)));
  const island::Matrix turn = island::Multiply(island::RotationY(1.5f), island::Translation(5, 0, 0));
  Seed("bkw_lobby_island", "gate-turned.md2", Text(kvl::kit::BkwGateMesh({-1, 0, -0.5f}, {1, 4, 0.5f}, turn)));
  Seed("bkw_lobby_island", "gate-slides.md2", Text(kvl::kit::BkwGateSlides({-1, 0, -0.5f}, {1, 4, 0.5f}, "gatesm1")));
}

void MakeAll() {
  RideSeeds();
  SignSeeds();
  BkwTerrainSeeds();
  BkwLobbyIslandSeeds();
  // These two texts and plainZip below go into seeds of several targets, so changing one of them
  // changes files in many corpus folders.
  const std::string prose = Prose(4000);
  const std::string noise = Noise(3000, 1);

  // Zip archives: stored and deflated members, and archives inside archives.
  const std::string plainZip = Zip("plain", {{"readme.txt", prose}, {"Data/noise.bin", noise}, {"Data/empty", ""}});
  Seed("open_zip", "stored-and-deflated.zip", plainZip);
  const std::string storedZip = Zip("stored", {{"a.txt", prose}, {"b.bin", noise}}, true);
  Seed("open_zip", "stored.zip", storedZip);
  const std::string zipInZip = Zip("zipinzip", {{"inner.zip", plainZip}, {"top.txt", "top"}});
  Seed("open_zip", "zip-in-zip.zip", zipInZip);
  Seed("open_sniffed", "zip-in-zip.zip", zipInZip);
  ExpectOpens("zip-in-zip", zipInZip);
  std::string deep = Zip("deep0", {{"bottom.txt", "bottom"}}, true);
  // Seven passes around the first archive give eight layers. All are stored, not deflated, so each
  // pass adds little more than zip's own headers.
  for (int level = 1; level <= 7; ++level) deep = Zip("deep" + std::to_string(level), {{"level.zip", deep}}, true);
  Seed("open_sniffed", "zips-nested-8-deep.zip", deep);

  // The PlayStation readers, each picked by the seed's first byte: a volume without the game files,
  // an empty FOLIO.GAZ, the game's code, a ride record and a texture atlas.
  {
    // reader is the raw byte value 0 to 4, not a digit character.
    auto picked = [](char reader, const std::vector<uint8_t>& bytes) { return std::string(1, reader) + Text(bytes); };
    auto files = kvl::kit::Ps1KitFiles();
    // Keeps the first two entries, so it depends on the order in which Ps1KitFiles lists its
    // files.
    files.resize(2);  // SYSTEM.CNF and PSX.EXE
    Seed("ps1_records", "volume.iso", picked(0, kvl::kit::Ps1IsoImage(files)));
    Seed("ps1_records", "folio.gaz", picked(1, kvl::kit::Ps1Folio(std::vector<std::vector<uint8_t>>(300))));
    Seed("ps1_records", "kvl.bin", picked(2, kvl::kit::Ps1ThemeCode(kvl::kit::Ps1KitThemes())));
    const auto folio = kvl::kit::Ps1KitFolioEntries();
    // The ride record and, on the next line, the atlas are taken by their place in the kit's list;
    // a new entry before them would seed the wrong record.
    Seed("ps1_records", "ride.rec", picked(3, folio[5]));
    Seed("ps1_records", "atlas.rec", picked(4, folio[11]));
  }

  // The PlayStation 2 readers: a link file with a plain and a packed member, the kit's character model
  // and animation set, a 32-bit texture and a pack as the conversion writes it.
  {
    Seed("ps2_wad", "two-members.wad",
         Text(kvl::kit::Ps2Wad({{"Chars/Boy1a/Boy1a.mps", {1, 2, 3, 4, 5}, false},
                                {"Chars/Textures/boy1a.tga", std::vector<uint8_t>(40, 7), true}})));
    Seed("ps2_model", "boy1a.mps", Text(kvl::kit::Ps2Mps(kvl::kit::Ps2KitCharacter("Boy1a", 260))));
    Seed("ps2_animation", "lender.aps", Text(kvl::kit::Ps2Aps(kvl::kit::Ps2KitCharacterClips(true))));
    Seed("ps2_animation", "borrower.aps", Text(kvl::kit::Ps2Aps(kvl::kit::Ps2KitCharacterClips(false))));
    Seed("ps2_texture", "top-first-32.tga", Text(kvl::kit::Ps2Tga(4, 3, 32, true, {{1, 2, 3, 4}, {5, 6, 7, 8}})));
    Seed("ps2_texture", "bottom-first-24.tga", Text(kvl::kit::Ps2Tga(5, 2, 24, false, {{9, 8, 7, 255}})));
    kvl::Ps2Pack pack;
    pack.vertexCount = 3;
    pack.textures = {"head"};
    pack.triangles.resize(1);
    pack.triangles[0].v1 = 1;
    pack.triangles[0].v2 = 2;
    pack.clips.resize(1);
    pack.clips[0].frameCount = 2;
    pack.clips[0].length = 1;
    // Nine numbers are three for each of the 3 vertices. The frame data below has 18, which is 2
    // frames of 3 vertices with 3 numbers each, so vertexCount and frameCount cannot change alone.
    pack.rest = {0, 0, 0, 100, 0, 0, 0, 100, 0};
    pack.frameData.assign(18, 5);
    Seed("ps2_pack", "one-clip.p2m", Text(kvl::WritePs2Pack(pack)));
  }

  // A fan translation's files: a text table with a letter past ASCII and a zero block, and a font
  // whose glyphs use each of the three codings.
  {
    using kvl::kit::TextOp;
    Seed("translation_files", "uitext.str",
         kvl::kit::OperationTable(1001, {{TextOp{1, "Caf\xE9", 0}}, {TextOp{1, "Park", 0}, TextOp{3, "", 2}}}));
    std::vector<kvl::kit::Glyph> glyphs(3);
    glyphs[0].coding = kvl::kit::GlyphCoding::kRaw;
    glyphs[1].width = 2;
    glyphs[1].coverage = {15, 0};
    glyphs[2].coding = kvl::kit::GlyphCoding::kOneBit;
    Seed("translation_files", "font.wm4", kvl::kit::Font(12, glyphs));
  }

  // Disc images: an ISO 9660 image with Joliet and Rock Ridge, bare, in raw sectors, and in a zip.
  const std::string iso = Iso();
  Seed("iso9660", "joliet-rock-ridge.iso", iso);
  const std::vector<uint8_t> isoBytes(iso.begin(), iso.end());
  // A mode 1 sector wraps 2048 data bytes in 2352, the rest being sync, header and error
  // correction. The raw image is thus about 15 percent larger than iso, and 43 sectors are the
  // most that pass the limit in Seed.
  const std::string raw = Text(kvl::test::RawSectors(isoBytes, 2352, 1, kvl::test::Pregap::None));
  Seed("iso9660", "raw-2352-mode1.bin", raw);
  const std::string isoInZip = Zip("isoinzip", {{"disc.iso", iso}, {"raw.bin", raw}});
  Seed("open_sniffed", "iso-in-zip.zip", isoInZip);
  ExpectOpens("iso-in-zip", isoInZip);

  // HFS: the whole volume of hfsutils is too large for a seed, so it travels in a zip.
  const std::string hfs = Hfs();
  const std::string hfsInZip = Zip("hfsinzip", {{"volume.hfs", hfs}});
  Seed("open_sniffed", "hfs-in-zip.zip", hfsInZip);
  ExpectOpens("hfs-in-zip", hfsInZip);
  // Bare, the volume is cut after its last used block (its spare header at the end goes too) and
  // its header given the allocation block count that still fits.
  const size_t used = hfs.substr(0, hfs.size() - 1024).find_last_not_of('\0');
  // Keeps whole 512-byte sectors up to and including the one with that byte: used = 1000 keeps
  // 1024 bytes, and used = 1024 keeps 1536.
  std::string trimmed = hfs.substr(0, (used / 512 + 1) * 512);
  // Reads n bytes of the trimmed image as a big-endian number, the byte order of HFS.
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(trimmed[at + i]);
    return v;
  };
  // The volume header starts at byte 1024. Within it, offset 18 holds the number of allocation
  // blocks, 20 the size of one in bytes, and 28 the first one's place, counted in 512-byte
  // sectors.
  const uint32_t blockSize = be(1024 + 20, 4);
  const uint32_t firstBlock = be(1024 + 28, 2) * 512;
  // The division rounds down, so a block that is only partly there is not counted. With 512-byte
  // blocks that start at byte 2560 and 20480 bytes kept, this gives 35.
  const uint32_t blocks = static_cast<uint32_t>((trimmed.size() - firstBlock) / blockSize);
  trimmed[1024 + 18] = static_cast<char>(blocks >> 8);
  trimmed[1024 + 19] = static_cast<char>(blocks);
  Seed("open_hfs", "cut-after-last-block.hfs", trimmed);
  ExpectOpens("cut-after-last-block.hfs", trimmed);

  // Cabinets of gcab, compressed and stored, bare and inside a program.
  const std::string mszip = Cabinet("-z");
  const std::string stored = Cabinet("-n");
  Seed("open_cab", "mszip.cab", mszip);
  Seed("open_cab", "stored.cab", stored);
  Seed("open_cab", "cabinet-in-program.exe", Program(mszip));
  Seed("open_sniffed", "cabinet-in-program.exe", Program(mszip));
  ExpectOpens("cabinet-in-program", Program(mszip));
  // The lambda runs at once and returns the cabinet's bytes. Its output path leads out of the
  // cabzip folder, which is why the file is read from the work folder itself.
  Seed("open_sniffed", "cabinet-of-zip.cab", [&] {
    const fs::path folder = Fresh("cabzip");
    Write(folder / "inner.zip", plainZip);
    Run(folder, {"/usr/bin/gcab", "-c", "-z", "../outer.cab", "inner.zip"});
    return Read(work->path() / "outer.cab");
  }());

  // MacBinary: a zip in the data fork, a resource fork beside it.
  const std::string fork = Text(kvl::test::BuildFork({{kvl::test::FourCC("STR "), 128, "name", {'a', 'b', 'c'}},
                                                      {kvl::test::FourCC("DATA"), 1, "", {1, 2, 3, 4}}}));
  const std::string macZip = MacBinary("Park Data", plainZip, fork);
  Seed("macbinary", "zip-and-resource-fork.bin", macZip);
  Seed("open_sniffed", "zip-in-macbinary.bin", macZip);
  Seed("resource_fork", "two-types.rsrc", fork);

  // The game's icon: each kind of source the importer decodes, and the launcher's PNG.
  {
    using kvl::test::FourCC;
    const kvl::assets::IconImage picture = kvl::kit::IconPicture(16, 16, 3, [](int x, int) { return x < 2; });
    // An it32 icon has four zero bytes in front of its packed colour data; the smaller is32 kind
    // below has none.
    std::vector<uint8_t> it32 = {0, 0, 0, 0};
    const std::vector<uint8_t> packed = kvl::kit::PackedIcon32(kvl::kit::IconPicture(128, 128));
    it32.insert(it32.end(), packed.begin(), packed.end());
    // 1024 is 32 by 32, the size of an ICN# icon, whose picture and mask are both filled from
    // this. The icl8 icon below has the same 1024 pixels at one byte each.
    std::vector<bool> bits(1024, true);
    Seed("icon_decode", "classic-and-icns.rsrc",
         Text(kvl::test::BuildFork({{FourCC("ICN#"), 128, "", kvl::kit::IconWithMask(bits, bits)},
                                    {FourCC("icl8"), 128, "", std::vector<uint8_t>(1024, 7)},
                                    {FourCC("is32"), -16455, "", kvl::kit::PackedIcon32(picture)},
                                    {FourCC("icns"), 128, "", kvl::kit::Icns({{FourCC("it32"), it32}})}})));
    kvl::kit::Dib four;
    four.width = four.height = 16;
    four.bits = 4;
    four.palette = {{0, 0, 0}, {255, 0, 0}};
    // 256 values fill the 16 by 16 picture, and all select the palette's second entry.
    four.values.assign(256, 1);
    const std::vector<uint8_t> dib = kvl::kit::DibOf(picture).Bytes();
    Seed("icon_decode", "two-images.ico", Text(kvl::kit::IcoFile({four.Bytes(), dib})));
    Seed("icon_decode", "program.exe", Text(kvl::kit::WindowsProgram({four.Bytes(), dib})));
    Seed("icon_decode", "program64.exe", Text(kvl::kit::WindowsProgram({dib}, {.wide = true})));
    Seed("icon_decode", "types-sharing-references.rsrc", Text(kvl::kit::ForkOfSharedReferences(6, 40)));
    Seed("icon_png", "written.png", Text(kvl::assets::EncodeIconPng(picture, "Mac program")));
  }

  // 7-Zip, single and in parts; RAR archives and a RAR set copied from tests/assets/fixtures (their
  // origin and licence are in its README).
  const std::string sevenZip = SevenZip("single", {{"readme.txt", prose}, {"inner.zip", plainZip}}, "")[0];
  Seed("open_sniffed", "zip-in-7z.7z", sevenZip);
  ExpectOpens("zip-in-7z", sevenZip);
  Seed("open_sniffed", "stored.rar", Read(fixtures / "test_read_format_rar.rar"));
  Seed("open_sniffed", "stored-rar5.rar", Read(fixtures / "test_read_format_rar5_stored.rar"));
  // The size 5k allows 5120 bytes a part. Noise hardly compresses, so its 9000 bytes alone are
  // enough to need more than one part.
  const std::vector<std::string> split3 = SevenZip("split3", {{"noise.bin", Noise(9000, 4)}, {"a.txt", prose}}, "5k");
  Seed("open_volumes", "7z-in-3-parts.bin", VolumeInput(split3));
  const std::vector<std::string> split2 = SevenZip("split2", {{"inner.zip", plainZip}, {"noise.bin", Noise(4000, 5)}}, "5k");
  Seed("open_volumes", "zip-in-7z-in-2-parts.bin", VolumeInput(split2));
  std::vector<std::string> rar;
  for (int i = 1; i <= 3; ++i) rar.push_back(Read(fixtures / ("test_rar_multivolume_single_file.part" + std::to_string(i) + ".rar")));
  Seed("open_volumes", "rar-in-3-parts.bin", VolumeInput(rar));

  // WADs with a stored, a zlib and a RefPack member whose sizes are exact.
  const std::string body = Prose(3000) + Noise(700, 9) + Prose(1000) + Noise(300, 9);
  const std::string wad = kvl::test::BuildWad({{"Levels\\readme.txt", "stored member"},
                                               {"Levels\\park.z", ZBlock(body), 2, 5000},
                                               {"Data\\park.rp", RefPack(body), 4, 5000}});
  Seed("open_wad", "zlib-and-refpack.wad", wad);
  Seed("studio_wad", "zlib-and-refpack.wad", wad);
  Seed("refpack_decode", "prose.rp", RefPack(body));
  Seed("studio_refpack", "prose.rp", RefPack(body));
  Seed("studio_block", "prose.z", ZBlock(body));
  Seed("read_bkw_wad", "two-folders.wad",
       Text(kvl::assets::BuildBkwWad({{"Levels/park.txt", {prose.begin(), prose.begin() + 300}},
                                      {"Levels/empty", {}},
                                      {"Data/noise.bin", {noise.begin(), noise.begin() + 500}}})));

  // The sibling game's names: a bank and its map joined behind the map's length, and settings texts.
  auto joined = [](const std::string& map, const std::string& bank) {
    // Two bytes, high byte first, so the map must be shorter than 65536 bytes. A map of 300 bytes
    // is announced as 1 and 44.
    return std::string{char(map.size() >> 8), char(map.size() & 0xFF)} + map + bank;
  };
  Seed("bkw_strings", "ascii-names.bin",
       joined(kvl::kit::BkwAsciiMap(),
              kvl::kit::BkwStringBank(1022, {kvl::kit::BkwTextTag("Magic Carpet") + kvl::kit::BkwEndTag(),
                                             kvl::kit::BkwTag(3, 1) + "skip" + kvl::kit::BkwTextTag("Swing") +
                                                 kvl::kit::BkwTag(5, 0) + kvl::kit::BkwEndTag(),
                                             kvl::kit::BkwTag(9, 0)})));
  Seed("bkw_strings", "accented.bin",
       joined(kvl::kit::BkwCharacterMap({'a', 0xE9, 0}), kvl::kit::BkwStringBank(7, {kvl::kit::BkwTextTag("\1\2\3")})));
  Seed("bkw_sam_filter", "item.sam",
       "# Swing\r\nInfo.Id 12\r\nInfo.Title\t\"Sky Swing\" # shown\r\nInfo.Level 3\r\nInfo.Mix 0.5\r\n"
       "Upgrades[1].WearRate 4\r\nUpgrades[3].WearRate 4\r\nUpgrades[0].Wear 2\r\nInfo=5\r\n");
  Seed("bkw_sam_filter", "maps.sam",
       "Maps.Ground\n---\n.*Q@+#8642NESWD><OX\n  ..\n---\nMaps.Paths\n---\n.^_[]JF7L=HCUn3O\n---\n"
       "Info.Name \"open\nMaps.Ground\n---\n..\n");

  // InstallShield: files stored, deflated, obfuscated and split across the two volumes.
  kvl::kit::CabSet set;
  set.directories = {"", "Data\\levels"};
  set.files = {
      kvl::kit::CabFile{.directory = 0, .name = "plain.txt", .data = Prose(3000)},
      kvl::kit::CabFile{.directory = 1, .name = "packed.bin", .data = Prose(5000), .compressed = true},
      kvl::kit::CabFile{.directory = 1, .name = "hidden.bin", .data = Noise(800, 3), .compressed = true, .obfuscated = true},
      kvl::kit::CabFile{.directory = 0, .name = "wrapped.bin", .data = Prose(2500), .compressed = true, .zlibChunks = true},
      kvl::kit::CabFile{.directory = 0, .name = "split.bin", .data = Prose(6000), .compressed = true, .obfuscated = true,
                         .splitAt = 300},
      kvl::kit::CabFile{.directory = 0, .name = "second.txt", .data = "on the second volume", .volume = 2},
  };
  // Each group gives the first and last place in the file list, both included. Levels, 1 to 2,
  // overlaps Program, 0 to 4, and Extra is second.txt alone. Moving a file in the list changes
  // what its group holds.
  set.groups = {{"Program", 0, 4}, {"Levels", 1, 2}, {"Extra", 5, 5}};
  // Comes after directories, files and groups are filled in and before InstallShieldInput takes
  // the header and volumes.
  set.Build();
  Seed("installshield", "two-volumes.bin", InstallShieldInput(set));

  // Pictures: the first byte picks the target the loader converts into.
  const auto picture = [](uint8_t target, const std::vector<uint8_t>& bytes) {
    return std::string(1, static_cast<char>(target)) + std::string(bytes.begin(), bytes.end());
  };
  std::vector<kvl::kit::Rgba> pixels;
  // Thirty pixels for a 6 by 5 picture. Green rises by 8 a pixel to 232, so it never wraps and no
  // two pixels are the same; alpha alternates between 0 and 255.
  for (int i = 0; i < 6 * 5; ++i)
    pixels.push_back({static_cast<uint8_t>(i % 4 * 60), static_cast<uint8_t>(i * 8), 90, static_cast<uint8_t>(i % 2 * 255)});
  const auto tga = [&](int type, int bits, bool topDown, bool rightToLeft, bool footer, int idLength, int mapSize) {
    kvl::kit::TgaOptions o;
    o.type = type;
    o.bits = bits;
    o.topDown = topDown;
    o.rightToLeft = rightToLeft;
    o.footer = footer;
    o.idLength = idLength;
    for (int i = 0; i < mapSize; ++i) o.map.push_back({static_cast<uint8_t>(i * 16), 40, static_cast<uint8_t>(255 - i), 0});
    std::vector<kvl::kit::Rgba> p = pixels;
    // For 8-bit pictures the red field carries the palette index or grey value. The remainder
    // keeps an index inside the map: with 12 entries, a green of 40 becomes index 4. Without a
    // map, grey keeps the green value as it is.
    if (bits == 8)
      for (auto& v : p) v.r = static_cast<uint8_t>(v.g % (mapSize ? mapSize : 256));
    return kvl::kit::TgaPicture(6, 5, o, p);
  };
  // In TGA files type 1 is colour-mapped, 2 truecolour and 3 grey, and adding 8 gives the
  // run-length form, hence 9, 10 and 11 below.
  Seed("tga_load", "mapped-bottom-up.tga", picture(0x02, tga(1, 8, false, false, false, 0, 16)));
  Seed("tga_load", "rle-mapped-with-id.tga", picture(0x01, tga(9, 8, true, false, false, 3, 12)));
  Seed("tga_load", "grey-right-to-left.tga", picture(0x00, tga(3, 8, false, true, false, 0, 0)));
  Seed("tga_load", "rle-grey-footer.tga", picture(0x0A, tga(11, 8, true, true, true, 0, 0)));
  Seed("tga_load", "truecolour-16.tga", picture(0x04, tga(2, 16, false, false, false, 0, 0)));
  Seed("tga_load", "rle-truecolour-24.tga", picture(0x03, tga(10, 24, true, false, false, 0, 0)));
  // A truecolour picture may still carry a colour map. Its entries lie between the header and the
  // pixels, so a reader has to step over them.
  Seed("tga_load", "rle-truecolour-32-with-map.tga", picture(0x12, tga(10, 32, false, true, true, 0, 4)));
  std::vector<kvl::kit::Rgba> gradient;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) gradient.push_back({static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 15), 128, 255});
  const std::vector<uint8_t> rgb = kvl::kit::Jpeg(24, 16, false, gradient, 80);
  // jpeg_load takes this byte modulo 3: 0 is the 8-bit target, 1 the 16-bit and 2 the 32-bit one.
  // Its bits 3 to 6 would enlarge the target and are zero in these three seeds.
  Seed("jpeg_load", "rgb.jpg", picture(0x02, rgb));
  Seed("jpeg_load", "grey-quantised.jpg", picture(0x00, kvl::kit::Jpeg(24, 16, true, gradient, 80)));
  Seed("jpeg_load", "rgb-cut.jpg", picture(0x01, std::vector<uint8_t>(rgb.begin(), rgb.begin() + rgb.size() * 2 / 3)));

  std::vector<uint8_t> indices;
  // Green is a multiple of 8, so modulo 16 the indices simply alternate between 0 and 8, both
  // inside the 16-entry palette.
  for (const auto& p : pixels) indices.push_back(static_cast<uint8_t>(p.g % 16));
  std::vector<kvl::kit::Rgba> indexed = pixels;
  for (size_t i = 0; i < indexed.size(); ++i) indexed[i].r = indices[i];
  // All 16 entries are the same colour, so these pictures differ in their indices but not in the
  // colours looked up.
  const std::vector<kvl::kit::Rgba> palette(16, kvl::kit::Rgba{200, 100, 50, 0});
  Seed("bmp_load", "4-bit.bmp", picture(0x00, kvl::kit::Bmp(6, 5, 4, false, palette, indexed)));
  Seed("bmp_load", "8-bit-run-length.bmp", picture(0x01, kvl::kit::Bmp(6, 5, 8, true, palette, indexed)));
  Seed("bmp_load", "24-bit.bmp", picture(0x02, kvl::kit::Bmp(6, 5, 24, false, {}, pixels)));
  Seed("pcx_load", "1-plane.pcx", picture(0x01, kvl::kit::Pcx(6, 5, 1, palette, indexed, true)));
  Seed("pcx_load", "3-planes.pcx", picture(0x02, kvl::kit::Pcx(6, 5, 3, {}, pixels)));
  Seed("iff_load", "ilbm-byte-run.iff", picture(0x00, kvl::kit::Iff(6, 5, true, true, palette, indices)));
  Seed("iff_load", "pbm-plain.iff", picture(0x02, kvl::kit::Iff(6, 5, false, false, palette, indices)));
  kvl::kit::GifOptions gif89;
  gif89.gif89 = true;
  gif89.interlaced = true;
  gif89.clearAfter = 7;
  Seed("gif_load", "87a.gif", picture(0x01, kvl::kit::Gif(6, 5, {}, palette, indices)));
  Seed("gif_load", "89a-interlaced.gif", picture(0x02, kvl::kit::Gif(6, 5, gif89, palette, indices)));
  // Modes 0 and 1 take palette indices from indexed, modes 2 and 3 the colours themselves. The
  // first byte runs 0, 1, 2, 0 over the four modes.
  for (int mode = 0; mode < 4; ++mode)
    Seed("tim_load", "mode-" + std::to_string(mode) + ".tim",
         picture(static_cast<uint8_t>(mode % 3), kvl::kit::Tim(mode, 4, 5, palette, mode < 2 ? indexed : pixels)));
  // Sound maps: a bank map of both kinds of name and an SFX map with every record, both weight forms.
  Seed("sound_bank_map", "three-banks.map",
       Text(kvl::kit::BankMapBytes({{"sound\\one"}, {"two", 0x44}, {"\\three", 0x20 | 0x04}})));
  kvl::kit::MapSound sound;
  sound.weight = 10;
  sound.samples = {{1, 30000, 100, 1}, {2, 65535, 200, 2}};
  sound.branches = {{1, 0, 49}, {2, 50, 100}};
  kvl::kit::SfxMap sfx;
  sfx.records.push_back({0x8, {{7, 3, 0x4, 1, {sound, sound}}, {8, 1, 0, 0, {}}}});
  sfx.records.push_back({0, {{9, 1, 0, 0, {sound}}}});
  Seed("sound_sfx_map", "weights-as-given.map", Text(sfx.Bytes()));
  // Changed between the two Bytes calls, so both seeds hold the same records and differ only in
  // how the weights are written.
  sfx.weightForm = 0;
  Seed("sound_sfx_map", "running-totals.map", Text(sfx.Bytes()));
  // The explicit length of 32 keeps the zero bytes; without it the string would end at the first
  // zero and hold a single byte. It must be counted again whenever the literal changes.
  Seed("sound_fixup_table", "three-slots.bin",
       std::string("\x18\0\0\0\x03\0\0\0" "\0\0\0\0\0\0\0\0\0\0\0\0" "\0" "\x09:data:Aa\0" "\0", 32));
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 when any step throws and 0 when all seeds are
// written. Seeds written before a failure stay in the corpus, because each goes out as soon as it
// is built.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER FIXTURES_FOLDER\n", argv[0]);
    return 2;
  }
  // A relative path works here, since Run changes folder only in its child process and this one
  // stays where it was started.
  corpus = argv[1];
  fixtures = argv[2];
  try {
    // Lives inside the try block, so it is destroyed on success and on failure alike, before the
    // message is printed.
    kvl::test::TempDir dir;
    work = &dir;
    MakeAll();
    work = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
