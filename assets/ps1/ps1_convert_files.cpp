// The small files of a converted PlayStation ride (ride scripts, balance and sign-name texts), the donors
// they are built over, and the way finished ride folders and the converter stamp reach the data folder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "assets/containers/source.h"
#include "assets/containers/wad.h"
#include "assets/files/file_lock.h"
#include "assets/ps1/ps1_convert.h"
#include "base/new_file.h"
#include "base/small_file.h"

namespace kvl::assets::ps1 {

namespace fs = std::filesystem;

// ---- files

void clearStaging(const fs::path& path) {
  // The check looks at the path itself, so a link to a folder is not a directory here: it skips
  // the recursion and is removed as a link.
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec) return;
  if (fs::is_directory(status)) {
    // The names are gathered before anything is deleted, because a directory iterator gives no
    // firm promise about entries that change under it.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    for (const fs::path& entry : entries) clearStaging(entry);
  }
  // By now a folder should be empty. If some child could not be removed, this fails too and the
  // folder stays, without a report.
  fs::remove(path, ec);
}

// A symbolic link where a converted file goes is refused; a hard link there is replaced, so another
// file is never written through it.
void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  const int fd = kvl::OpenReplacedFile(path.string(), O_WRONLY);
  need(fd >= 0, "cannot create converted file");
  bool ok = kvl::WriteAll(fd, bytes.data(), bytes.size());
  // close comes first in the expression so that the descriptor is released even after a failed
  // write. Its own failure counts as well, since a write error may surface only there.
  ok = ::close(fd) == 0 && ok;
  need(ok, "cannot write converted file");
}

void writeText(const fs::path& path, const std::string& text) { writeFile(path, {text.begin(), text.end()}); }

// ---- byte writers

void put(std::vector<uint8_t>& out, uint64_t offset, uint32_t value, int bits) {
  // Overwrites bytes already in the buffer, low byte first, and never grows it: 0x1234 with 16
  // bits at offset 24 puts 0x34 at 24 and 0x12 at 25. The offset is compared before the
  // subtraction, which could otherwise wrap.
  const uint64_t size = static_cast<uint64_t>(bits / 8);
  need(offset <= out.size() && out.size() - offset >= size, "short output record");
  for (uint64_t i = 0; i < size; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Appends low byte first and adds no alignment: 0x80000025 becomes 25 00 00 80.
void word(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void zeros(std::vector<uint8_t>& out, size_t count) { out.insert(out.end(), count, 0); }

// The two vectors must be different objects, as inserting a vector's own range into itself is
// undefined.
void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

// ---- ride scripts

namespace {

// These numbers go into the script file as they are, so they cannot be renumbered. The assembler
// adds the 0x80000000 that marks a word as an opcode.
enum Opcode : uint32_t {
  CRIT_LOCK = 1, CRIT_UNLOCK = 2, COPY = 3, SUB = 5, ENDSLICE = 6, GETTIME = 7, EVENT = 13, FLUSHANIM = 15,
  TRIGANIM = 16, WAITANIM = 17, LOOPANIM = 18, BRANCH = 31, BRANCH_Z = 32, BRANCH_NZ = 33, BRANCH_NV = 34,
  BRANCH_PV = 35, NAME = 37, TEST = 38, HUSH = 42, HOP = 43, ADD = 47, ADDHEAD = 56, DELHEAD = 57,
  STARTSCREAM = 86, STOPSCREAM = 87, REPAIREFFECT = 93,
};

// Marks an operand as a variable instead of a plain number: V(6) is 0x40000006, while a bare 6
// stays the value 6.
constexpr uint32_t V(uint32_t n) { return 0x40000000u + n; }

}  // namespace

void Assembler::op(uint32_t opcode, std::initializer_list<uint32_t> operands) {
  // The operand count is neither stored nor checked, so each call must pass what its opcode takes;
  // a missing operand would shift the meaning of the words after it.
  code.push_back(0x80000000u + opcode);
  code.insert(code.end(), operands.begin(), operands.end());
}

void Assembler::jump(uint32_t opcode, const std::string& name) {
  code.push_back(0x80000000u + opcode);
  // The size is taken after the opcode is pushed, so the fixup points at the operand. A
  // placeholder goes there because the label may be defined further on.
  fixups.emplace_back(static_cast<int>(code.size()), name);
  code.push_back(0x20000000u);
}

// Emits no code: a label is the index, in words, of whatever comes next. Defining a name twice
// keeps the later position for all its jumps.
void Assembler::label(const std::string& name) { labels[name] = static_cast<int>(code.size()); }

std::vector<uint32_t> Assembler::finish() {
  // Call this once all labels are set; a jump to an undefined one throws from labels.at. In
  // riderScript the words before "closed" number 2 + 3 + 1, so its jumps get 0x20000006.
  for (const auto& [at, name] : fixups) code.at(static_cast<size_t>(at)) = 0x20000000u + uint32_t(labels.at(name));
  return code;
}

std::vector<uint32_t> riderScript(bool seated) {
  // The script loops through boarding, a run and unloading, with side paths for a closed or broken
  // ride. V(5) counts riders aboard, V(13) the places left in this boarding, and V(14) holds a
  // deadline. V(6) keeps the ride closed, V(4) sends it to "break", and V(7) remembers the
  // breakdown until the repair is done.
  Assembler a;
  a.op(NAME, {0x10000000});
  a.op(WAITANIM, {0, 0});
  a.op(ENDSLICE);
  a.label("closed");
  a.op(TEST, {V(6)});
  a.jump(BRANCH_NZ, "closed");
  a.op(LOOPANIM, {2, 0});
  a.label("main");
  a.op(GETTIME, {V(14)});
  a.op(ADD, {V(14), 10000});
  a.op(COPY, {V(13), V(2)});
  a.label("board");
  // The order of the tests matters: a full ride starts at once, then closing and breakdown are
  // looked at, and the deadline counts only when somebody is aboard. An empty ride therefore waits
  // without limit.
  a.op(TEST, {V(13)});
  a.jump(BRANCH_Z, "go");
  a.op(TEST, {V(6)});
  a.jump(BRANCH_NZ, "unload");
  a.op(TEST, {V(4)});
  a.jump(BRANCH_NZ, "break");
  a.op(TEST, {V(5)});
  a.jump(BRANCH_Z, "nobody");
  a.op(GETTIME, {V(15)});
  // SUB stores its second operand minus its third in the first, so V(15) becomes the time left and
  // a negative result starts the run.
  a.op(SUB, {V(15), V(14), V(15)});
  a.jump(BRANCH_NV, "go");
  a.label("nobody");
  a.op(CRIT_LOCK);
  a.op(TEST, {V(0)});
  a.jump(BRANCH_Z, "nowait");
  // Each boarding sets the deadline afresh, so the wait of 10000 runs from the last rider to
  // board, not the first.
  a.op(GETTIME, {V(14)});
  a.op(ADD, {V(14), 10000});
  a.op(HUSH, {V(0)});
  a.op(ADDHEAD, {V(0)});
  a.op(COPY, {V(0), 0});
  a.op(ADD, {V(5), 1});
  // Adding 0xFFFF is minus one in 16-bit arithmetic: 3 becomes 2. The unloading loop lowers V(5)
  // in the same way.
  a.op(ADD, {V(13), 0xFFFF});
  // The label stands before the unlock so that the path with nobody waiting releases the lock too.
  a.label("nowait");
  a.op(CRIT_UNLOCK);
  a.jump(BRANCH, "board");
  a.label("go");
  a.op(COPY, {V(9), 1});
  a.op(STARTSCREAM, {V(5), 20});
  a.op(TEST, {V(8)});
  a.jump(BRANCH_Z, "nowear");
  a.op(EVENT, {2, 1, 22});
  a.label("nowear");
  // Without seats a run is one pass of animation 5. With seats its length depends on V(3).
  if (!seated) {
    a.op(WAITANIM, {5, 0});
  } else {
    a.op(GETTIME, {V(14)});
    a.op(COPY, {V(12), V(3)});
    // Builds the end time by repeated addition, 1000 for each count taken off V(12). V(14) can be
    // reused here because "main" sets it again before the next boarding.
    a.label("seconds");
    a.op(ADD, {V(14), 1000});
    a.op(SUB, {V(12), V(12), 1});
    a.jump(BRANCH_PV, "seconds");
    // The clock is read only between passes of the animation, so the last turn is completed even
    // when time runs out during it.
    a.label("turn");
    a.op(WAITANIM, {5, 0});
    a.op(GETTIME, {V(15)});
    a.op(SUB, {V(15), V(14), V(15)});
    a.jump(BRANCH_PV, "turn");
  }
  a.op(STOPSCREAM);
  a.op(COPY, {V(9), 0});
  a.op(LOOPANIM, {2, 0});
  // Reached after a run, and also straight from boarding when the ride closes or breaks down, so
  // riders already aboard are let off in those cases too. One rider leaves per pass, until V(5) is
  // zero.
  a.label("unload");
  a.op(TEST, {V(5)});
  a.jump(BRANCH_Z, "empty");
  a.op(CRIT_LOCK);
  a.op(HOP, {V(1)});
  a.op(DELHEAD, {V(1)});
  a.op(CRIT_UNLOCK);
  a.label("leaving");
  a.op(TEST, {V(1)});
  a.jump(BRANCH_Z, "left");
  a.op(CRIT_UNLOCK);
  a.jump(BRANCH, "leaving");
  a.label("left");
  a.op(ADD, {V(5), 0xFFFF});
  a.jump(BRANCH, "unload");
  a.label("empty");
  // The breakdown is tested before the closing, so a ride that is both goes through its repair
  // first.
  a.op(TEST, {V(7)});
  a.jump(BRANCH_NZ, "broken");
  a.op(TEST, {V(6)});
  a.jump(BRANCH_Z, "main");
  a.label("shut");
  a.op(TEST, {V(6)});
  a.jump(BRANCH_NZ, "shut");
  a.jump(BRANCH, "main");
  a.label("break");
  // Must be set before the jump to "unload": it is what leads the script to "broken" once the
  // riders are off, instead of back to boarding.
  a.op(COPY, {V(7), 1});
  a.op(COPY, {V(9), 0});
  a.op(FLUSHANIM);
  a.op(EVENT, {5, 0xFFFF, 43});
  a.op(TRIGANIM, {9, 0, 0});
  a.op(STOPSCREAM);
  a.jump(BRANCH, "unload");
  a.label("broken");
  a.op(TEST, {V(4)});
  a.jump(BRANCH_NZ, "broken");
  a.op(FLUSHANIM);
  a.op(REPAIREFFECT, {1});
  a.op(WAITANIM, {10, 0});
  a.op(REPAIREFFECT, {0});
  // Without this reset the next unloading would end in "broken" again.
  a.op(COPY, {V(7), 0});
  a.op(LOOPANIM, {2, 0});
  a.jump(BRANCH, "main");
  return a.finish();
}

std::vector<uint8_t> script(const std::vector<uint8_t>& donor, const std::string& name,
                            const std::vector<uint32_t>& code) {
  // A script is a 52-byte header with its code length in words at offset 48, then the code, a name
  // length, the name and a tail. With 10 code words and a name of 8 bytes, the name length is at
  // 92 and the tail begins at 104. The code and name are replaced; the tail is carried over from
  // the donor.
  need(donor.size() > 51, "short donor script");
  const uint64_t n = u32(donor, 48);
  const uint64_t nameAt = 52 + 4 * n;
  const uint64_t s = u32(donor, nameAt);
  // The first comparison guards the subtraction in the second, which would wrap if the name length
  // field ran past the end.
  need(nameAt + 4 <= donor.size() && s <= donor.size() - 4 - nameAt, "damaged donor script");
  std::vector<uint8_t> out(donor.begin(), donor.begin() + 52);
  put(out, 24, 0, 32);
  put(out, 48, static_cast<uint32_t>(code.size()), 32);
  for (const uint32_t w : code) word(out, w);
  // The stored length includes the closing zero: "pumpkin" is written as 8.
  word(out, static_cast<uint32_t>(name.size() + 1));
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  out.insert(out.end(), donor.begin() + static_cast<std::ptrdiff_t>(nameAt + 4 + s), donor.end());
  return out;
}

// ---- balance and sign-name texts

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  // Line breaks go between lines, not after the last, so callers end their list with an empty
  // string to finish the file with one: {"a", ""} gives "a\r\n".
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += lines[i];
  }
  return out;
}

namespace {

struct Markers {
  uint32_t exitColumn, entranceColumn, entranceRow;
};

// Reads the marker cells from the trailer, whose position the record holds at offset 20. The
// 64-bit sum keeps a large position from wrapping before the bounded read rejects it.
Markers MarkersOf(const MeshEntry& entry) {
  need(entry.record.size() >= 24, "short PS1 record");
  const uint64_t t = u32(entry.record, 20);
  return {u16(entry.record, t + 12), u16(entry.record, t + 16), u16(entry.record, t + 18)};
}

}  // namespace

void rideSam(const MeshEntry& entry, const fs::path& folder, const std::string& base, int places) {
  const Spec& spec = entry.spec;
  const Markers m = MarkersOf(entry);
  const bool seated = !entry.seats.empty();
  std::vector<std::string> l = {"#", "# Converted from PS1 ride entry " + std::to_string(spec.entry) + " by ps1conv.py",
                                "#", "Info.Id\t\t\t" + std::to_string(spec.id),
                                "Info.Name\t\t\"" + spec.title + "\"", "Info.Shape", "---"};
  for (int row = 0; row < entry.depth; ++row) {
    std::string line(static_cast<size_t>(entry.width), '*');
    // Columns count from the right-hand end: in a row 5 wide, column 1 is character 3. A column
    // outside the row is dropped silently.
    auto mark = [&](uint32_t column, char c) {
      if (column < line.size()) line[line.size() - 1 - column] = c;
    };
    if (row == 0) mark(m.exitColumn, '8');
    // Drawn after the exit, so on a shared cell of row 0 the entrance wins. An entrance in another
    // row gets 'N' instead of 'S'.
    if (m.entranceRow == 0 && row == 0) mark(m.entranceColumn, 'S');
    if (m.entranceRow != 0 && uint32_t(row) == m.entranceRow) mark(m.entranceColumn, 'N');
    l.push_back(line);
  }
  l.insert(l.end(), {"---", "", "Info.Hoarding", "---"});
  // The outline takes two characters for its sides, so a width of 5 leaves three dots. The clamp
  // stops a width below 2 from turning into a huge unsigned length.
  const std::string dots(static_cast<size_t>(std::max(entry.width - 2, 0)), '.');
  for (int row = 0; row < entry.depth; ++row) {
    if (row == 0) {
      l.push_back("F" + dots + "7");
    } else if (row == entry.depth - 1) {
      l.push_back("L" + dots + "J");
    } else {
      l.push_back("[" + dots + "]");
    }
  }
  // The maximum must cover each upgrade level as well as the modelled places: 8 places with levels
  // of 6, 10 and 12 give 12.
  int64_t capacity = places;
  for (const auto& level : entry.upgrades) capacity = std::max<int64_t>(capacity, level[4]);
  l.insert(l.end(), {"---", "", "Info.DownloadedRideNumber\t" + std::to_string(spec.rideNumber),
                     std::string("Info.RideTypeStringIndex ") + (seated ? "7" : "15"), "",
                     "UsageInfo.RequiresTeleport\t1", "UsageInfo.MinCapacity\t1",
                     "UsageInfo.MaxCapacity\t" + std::to_string(capacity), "UsageInfo.MinDuration\t10",
                     "UsageInfo.MaxDuration\t60", ""});
  for (int i = 0; i < 3; ++i) {
    const std::string prefix = "Upgrades[" + std::to_string(i) + "].";
    const auto& level = entry.upgrades[size_t(i)];
    l.push_back(prefix + "InitCapacity\t" + std::to_string(level[4]));
    l.push_back(prefix + "RedLineCapacity\t" + std::to_string(level[4]));
    if (!seated) {
      l.push_back(prefix + "QueueWaitTimeConstant\t" + std::to_string(6 + 3 * i));
    } else {
      l.push_back(prefix + "InitDuration\t30");
      l.push_back(prefix + "RedLineDuration\t" + std::to_string(45 + 5 * i));
      l.push_back(prefix + "QueueWaitTimeConstant\t" + std::to_string(130 + 5 * i));
    }
    l.push_back(prefix + "CostOfUpgrade\t" + std::to_string(level[12]));
    // The first level is what the player starts from, so its research cost is written as 0
    // whatever the record says.
    l.push_back(prefix + "CostOfResearch\t" + std::to_string(i == 0 ? 0u : level[11]));
    l.push_back("");
  }
  l.insert(l.end(), {std::string("Info.DurationUnit\t") + (seated ? "1" : "3"), "", "Info.AttractionValue\t25", "",
                     "Attraction[0].NewBonus\t10", "Attraction[1].NewBonus\t7", "Attraction[2].NewBonus\t4", "",
                     "UsageInfo.ExcitementLevel\t" + std::to_string(entry.excitement), ""});
  writeText(folder / (base + ".sam"), crlf(l));
  writeText(folder / ("Easy_" + base + ".sam"),
            crlf({"Upgrades[0].WearRate\t3", "Upgrades[1].WearRate\t2", "Upgrades[2].WearRate\t1",
                  "Upgrades[1].CostOfResearch\t0", "Upgrades[2].CostOfResearch\t0", ""}));
}

void featureSam(const MeshEntry& entry, const fs::path& folder, const std::string& base) {
  const Spec& spec = entry.spec;
  std::vector<std::string> l = {"#",
                                "# Converted from PS1 entry " + std::to_string(spec.entry) + " by ps1conv.py, as a feature",
                                "#",
                                "Info.Id\t\t\t" + std::to_string(spec.id),
                                "Info.Name\t\t\"" + spec.title + "\"",
                                "Info.IsChoosable\t0",
                                "",
                                "Info.Shape",
                                "---"};
  // The footprint is a plain filled rectangle: no entrance or exit is marked, so the record's
  // trailer is not consulted.
  for (int row = 0; row < entry.depth; ++row) l.emplace_back(static_cast<size_t>(entry.width), '*');
  l.insert(l.end(), {"---", "", "Info.OverwritePriority\t0", "", "Info.CreateParticleEffect\t81",
                     "Info.DestroyParticleEffect\t77", "", "Upgrades[0].CostOfUpgrade\t200",
                     "Upgrades[0].CostOfResearch\t0", "Research.Group\t0", "",
                     "Info.DownloadedRideNumber\t" + std::to_string(spec.rideNumber), ""});
  writeText(folder / (base + ".sam"), crlf(l));
  writeText(folder / ("Easy_" + base + ".sam"), crlf({"Upgrades[0].CostOfResearch\t0", ""}));
}

void names(const fs::path& folder, const Spec& spec) {
  const std::string text = "NAME\r\n" + spec.title + "\r\n\r\nSIGNA\r\n" + spec.signA + "\r\n\r\nSIGNB\r\n" +
                           spec.signB + "\r\n";
  // The text is UTF-16, low byte first, behind its byte order mark. Each char is widened with a
  // zero byte, 'A' becoming 41 00, so the title and signs must be plain ASCII to come out right.
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (const char c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  for (const char* language :
       {"american", "english", "French", "German", "Spanish", "Italian", "Dutch", "Swedish", "Danish", "Polish"}) {
    writeFile(folder / (std::string(language) + ".txt"), bytes);
  }
}

// ---- donors

namespace {

// Paths and member names must be given in lower case, because only the names found on disk are
// lowered before comparing. The prefix keeps apart members of the same name, such as the two
// bouncy.sgn files.
struct DonorRow {
  const char* wad;
  const char* prefix;
  std::vector<const char*> members;
};

const DonorRow kDonorRows[] = {
    {"data/levels/jungle/rides/bouncy.wad", "bouncy", {"bouncy.md2", "bouncym1.md2", "bouncy.sgn"}},
    {"data/levels/hallow/rides/pumpkin.wad", "pumpkin", {"pumpkin.rse", "pumpkin.sgn"}},
    {"data/levels/space/rides/bouncy.wad", "spbouncy", {"bouncy.sgn"}},
    {"data/levels/hallow/features/5x5rck.wad", "rock", {"5x5rck.rse"}},
};

// Tried in this order for each row separately, so different rows may come from different editions.
const char* const kDonorEditions[] = {"us", "eur", "us-pc", "eur-pc"};
constexpr uint64_t kDonorLimit = 16u << 20;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The path below the folder whose components match the relative path's case-blind, or empty.
fs::path ResolveCaseBlind(const fs::path& folder, const std::string& relative) {
  fs::path at = folder;
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t slash = relative.find('/', start);
    const std::string component = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    fs::path found;
    std::error_code ec;
    // The first match in directory order is taken, with no return to a second folder whose name
    // differs only by case. A folder that cannot be read counts as no match.
    for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
      if (Lower(it->path().filename().string()) == component) {
        found = it->path();
        break;
      }
    }
    if (found.empty()) return {};
    at = found;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return at;
}

// The map must arrive empty, since success is judged by its size at the end. A member that is
// absent, unreadable or over the limit leaves it short and fails the row.
bool LoadRow(const fs::path& game, const DonorRow& row, Donors& got) {
  const fs::path wadPath = ResolveCaseBlind(game, row.wad);
  if (wadPath.empty()) return false;
  std::string error;
  std::shared_ptr<Blob> blob = OpenFileBlob(wadPath.string(), error);
  if (!blob) return false;
  std::unique_ptr<Source> wad = OpenWad(blob, error);
  if (!wad) return false;
  for (const char* member : row.members) {
    for (const Entry& entry : wad->Entries()) {
      const std::string& path = entry.path;
      const size_t cut = path.find_last_of("/\\");
      if (Lower(cut == std::string::npos ? path : path.substr(cut + 1)) != member) continue;
      std::unique_ptr<Stream> stream = wad->Open(entry, error);
      std::vector<uint8_t> bytes;
      if (stream && ReadAll(*stream, kDonorLimit, bytes, error)) got[std::string(row.prefix) + "/" + member] = bytes;
      break;
    }
  }
  return got.size() == row.members.size();
}

}  // namespace

bool loadDonors(const fs::path& dataFolder, Donors& donors) {
  for (const DonorRow& row : kDonorRows) {
    bool loaded = false;
    for (const char* edition : kDonorEditions) {
      // A fresh map for each edition keeps a half-loaded row from being completed with members of
      // another.
      Donors got;
      if (!LoadRow(dataFolder / "assets" / edition / "Korvo Data", row, got)) continue;
      donors.insert(got.begin(), got.end());
      loaded = true;
      break;
    }
    // Rows loaded before the failing one remain in the caller's map, so its content is complete
    // only when the result is true.
    if (!loaded) return false;
  }
  return true;
}

}  // namespace kvl::assets::ps1

namespace kvl::assets {

namespace fs = std::filesystem;
using ps1::clearStaging;

fs::path Ps1ConverterStampPath(const std::string& dataFolder) {
  return fs::path(dataFolder) / "assets" / "ps1" / "converter.txt";
}

int ReadPs1ConverterStamp(const std::string& dataFolder) {
  // A regular file of at most 1 MiB: a pipe or a device linked in its place is not waited on or read
  // without end.
  constexpr uint64_t kStampBytes = 1 << 20;
  std::string text;
  if (!kvl::ReadFileUpTo(Ps1ConverterStampPath(dataFolder).string(), kStampBytes, text) || text.empty()) return 1;
  const std::string line = text.substr(0, text.find('\n'));
  size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  // Nine digits at most, so the largest value, 999999999, fits an int and stoi cannot throw.
  if (digits == 0 || digits >= 10) return 1;
  // Trailing blanks and a carriage return are accepted: "2\r" reads as 2, while "2x" gives 1.
  if (line.find_first_not_of(" \t\r", digits) != std::string::npos) return 1;
  return std::stoi(line.substr(0, digits));
}

bool WritePs1ConverterStamp(const std::string& dataFolder, std::string& error) {
  const fs::path stamp = Ps1ConverterStampPath(dataFolder);
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(stamp, ec))) {
    error = "PlayStation converter stamp is a symbolic link";
    return false;
  }
  try {
    fs::create_directories(stamp.parent_path());
    fs::path part = stamp;
    part += ".part";
    // A link planted at the temporary name is removed, not written through.
    const std::string text = std::to_string(kPs1ConverterStampVersion) + "\n";
    if (!WriteNoFollow(part, text.data(), text.size())) {
      error = "cannot write the PlayStation converter stamp";
      return false;
    }
    // The rename swaps in the finished file in one step, so a reader sees the old stamp or the new
    // one, not a partly written one.
    fs::rename(part, stamp);
    return true;
  } catch (const std::exception& e) {
    error = std::string("cannot write the PlayStation converter stamp: ") + e.what();
    return false;
  }
}

bool InstallPs1Ride(const fs::path& staged, const fs::path& target, std::string& error) {
  try {
    std::error_code ec;
    ps1::need(fs::is_directory(fs::symlink_status(staged, ec)), "converted staging folder is missing");
    fs::create_directories(target.parent_path());
    const fs::path backup = target.parent_path() / (".ps1-previous-" + target.filename().string());
    // Looks at the entry itself, so a dangling link still counts as present; following it would
    // report the name as free.
    auto exists = [](const fs::path& path) {
      std::error_code code;
      return fs::exists(fs::symlink_status(path, code));
    };
    if (exists(backup)) {
      // An earlier install stopped between its two renames: the lone backup is the old ride.
      if (!exists(target)) {
        fs::rename(backup, target, ec);
      } else {
        clearStaging(backup);
      }
      // Catches both a failed restore and a backup that could not be cleared. Going on would move
      // the current ride onto a name still in use.
      ps1::need(!exists(backup), "previous converted ride needs recovery");
    }
    if (!exists(target)) {
      fs::rename(staged, target);
    } else {
      // The old ride is moved aside before the new one takes its name, and deleted last. If the
      // second rename fails, the old ride waits in the backup and the next install restores it.
      // Renames do not cross file systems, so the staging folder must be on the same one as the
      // target.
      fs::rename(target, backup);
      fs::rename(staged, target);
      clearStaging(backup);
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace kvl::assets
