// Installing a checked translation: its files are chosen, copied with an inventory into a staging
// folder and compared with what is installed, and the folder replaces the language's whole.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "assets/containers/cancel_point.h"
#include "assets/containers/source.h"
#include "assets/containers/wad.h"
#include "assets/translations/unofficial_import_steps.h"
#include "base/code_page_map.h"
#include "base/small_file.h"

namespace kvl::assets::translation {
namespace {

namespace fs = std::filesystem;

// 8 shifted left by 30 is 8 GiB. Install holds the summed sizes of the files it copies from the
// source to this; maps written from memory are not counted.
constexpr uint64_t kLargestTranslation = uint64_t{8} << 30;
constexpr size_t kPiece = 65536;
constexpr char kEnglishFolder[] = "data/Language/English/";
constexpr char kAmericanFolder[] = "data/Language/American/";

// Gives the text after the last dot without the dot, so "uitext.str" gives "str", and a name
// without a dot gives an empty string.
std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// An inventory; empty when it cannot be read or is larger than an inventory is.
std::string ReadInventory(const fs::path& path) {
  std::string text;
  return kvl::ReadFileUpTo(path.string(), kInventoryByteLimit, text) ? text : std::string();
}

// One inventory record: destination, size and hash parted by tabs. Files copied from the source
// and files written from memory both go through here, so equal content gives equal text when
// inventories are compared.
std::string FileLine(const std::string& destination, uint64_t size, const std::string& hash) {
  return destination + "\t" + std::to_string(size) + "\t" + hash + "\n";
}

// The stream is closed before its state is read, because buffered bytes may fail only when they
// are flushed. A file that could not be opened also ends up as false here.
bool WriteFile(const fs::path& path, const Bytes& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// A speech file of the whole game or of one level.
bool Speech(const std::string& destination) {
  bool place = StartsWith(destination, "data/global/speech/");
  if (!place && StartsWith(destination, "data/levels/")) {
    // 12 is the length of "data/levels/", so the search finds the slash that ends the level's
    // name. In "data/levels/one/speech/a.sdt" it is at 15, and "/speech/" must start right there;
    // a speech folder deeper down does not count.
    const size_t slash = destination.find('/', 12);
    place = slash != std::string::npos && destination.compare(slash, 8, "/speech/") == 0;
  }
  const std::string extension = Extension(destination);
  return place && (extension == "sdt" || extension == "map" || extension == "lip" ||
                   destination == "data/global/speech/lips.wad");
}

// The outcome of one copy: an empty reason means success. The line is filled even when the copy
// failed midway, so the caller must look at the reason before it keeps the inventory.
struct Copy {
  std::string reason;
  std::string line;
};

// One staged file streamed from the source into the staging folder, hashed on the way.
Copy CopyEntry(Source& source, const Entry& entry, const std::string& destination, const fs::path& staging,
               const TextMap& text, const std::atomic<bool>& cancel) {
  Copy copy;
  std::string error;
  std::unique_ptr<Stream> stream = source.Open(entry, error);
  const fs::path path = staging / destination;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out;
  if (!ec) out.open(path, std::ios::binary | std::ios::trunc);
  if (!stream || ec || !out) {
    copy.reason = "cannot write the language files";
    return copy;
  }
  Sha256 hash;
  std::vector<char> piece(kPiece);
  uint64_t copied = 0;
  bool failed = false;
  // Cancellation is looked at between pieces, so a large file stops after at most one more read. A
  // read of 0 is the end and a negative one is a failure.
  while (!cancel.load()) {
    const int64_t got = stream->Read(piece.data(), piece.size(), error);
    if (got < 0) failed = true;
    if (got <= 0) break;
    copied += static_cast<uint64_t>(got);
    // Checked before the piece is written, so no more than the size the entry declares reaches the
    // disk. Install adds up declared sizes for its limit, and that sum would mean nothing if a
    // stream could run longer.
    if (copied > entry.size) {
      copy.reason = "a language file grew while reading";
      break;
    }
    hash.Update(piece.data(), static_cast<size_t>(got));
    if (!out.write(piece.data(), got)) {
      copy.reason = "cannot write the language files";
      break;
    }
  }
  out.close();
  // A reason found in the loop is kept. Otherwise a short read, a failed flush or a cancellation
  // is caught here, and cancellation is named first because it also leaves the copy short.
  if ((failed || cancel.load() || copied != entry.size || out.fail()) && copy.reason.empty())
    copy.reason = cancel.load() ? "cancelled" : "cannot read the whole language file";
  const std::string digest = hash.Final().Hex();
  // The text files were judged from bytes read earlier, and this copy is a second read of the
  // source. For "data/Language/English/uitext.str" the key is "uitext.str", and the digest of the
  // judged bytes must equal that of the copied ones, or something unjudged would be installed.
  const size_t slash = destination.rfind('/');
  const auto checked = text.find(destination.substr(slash + 1));
  if (copy.reason.empty() && StartsWith(destination, "data/Language/") && checked != text.end() &&
      Sha256::Of(checked->second.data(), checked->second.size()).Hex() != digest)
    copy.reason = "a language file changed while reading";
  copy.line = FileLine(destination, copied, digest);
  return copy;
}

// Little-endian; the caller must have made sure that at + 1 is inside the bytes.
uint16_t Le16(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }

// The byte a reverse map gives the character, by its search tree; 0 when it gives none. Each step goes
// further into the file, so the walk ends within the file's size.
uint32_t ReverseByte(const Bytes& map, uint32_t character) {
  // The root follows the four-byte tag. A node has four 16-bit numbers (first character, distance
  // to the lower child, last character, distance to the higher child) and then one value per
  // character. For a root covering 0x41 to 0x43, character 0x42 is read at 4 + 8 + 2 = 14.
  size_t node = 4;
  for (size_t steps = 0; steps <= map.size() / 8 && node + 8 <= map.size(); ++steps) {
    const uint16_t first = Le16(map, node), below = Le16(map, node + 2), last = Le16(map, node + 4),
                   above = Le16(map, node + 6);
    const uint16_t distance = character < first ? below : character > last ? above : 0;
    if (character >= first && character <= last) {
      const size_t at = node + 8 + 2 * size_t{character - first};
      return at + 2 <= map.size() ? Le16(map, at) : 0;
    }
    // Distances count from the start of the node, so 0 would lead back to the same node; it marks
    // a missing child.
    if (distance == 0) return 0;
    node += distance;
  }
  return 0;
}

// Every node of a reverse map lies inside the file, and so do its values.
bool ReverseMapSound(const Bytes& map) {
  // Nodes wait on an explicit stack, so a deep tree cannot exhaust the call stack. Children may be
  // shared between nodes, and the set of seen offsets keeps each from being walked twice.
  std::vector<size_t> pending{4};
  std::set<size_t> seen;
  while (!pending.empty()) {
    const size_t node = pending.back();
    pending.pop_back();
    if (node + 8 > map.size()) return false;
    if (!seen.insert(node).second) continue;
    const uint16_t first = Le16(map, node), below = Le16(map, node + 2), last = Le16(map, node + 4),
                   above = Le16(map, node + 6);
    // The run is inclusive, hence the + 1: characters 0x41 to 0x43 need three values, 6 bytes
    // after the 8 of the node.
    if (last >= first && node + 8 + 2 * (size_t{last} - first + 1) > map.size()) return false;
    if (below) pending.push_back(node + below);
    if (above) pending.push_back(node + above);
  }
  return true;
}

// A pack's own character map (or its reverse) that is not one of the game's files is the
// translation's map: taken when it is sound and gives every letter the text uses a character that
// comes back to the same byte. False with the reason otherwise.
bool OwnMapFits(const std::string& name, const Bytes& bytes, const Candidate& candidate, Judged& judged) {
  const auto letter = [&](uint8_t b) {
    return Letter(b, judged.mbtouni) + ", used in " + Used(b, judged.uses, candidate);
  };
  if (name == "mbtouni.dat") {
    // Its head read as the game's loader reads it, which refuses a table shorter than the head says.
    CodePageMapHead head;
    if (!ReadCodePageMapHead(bytes.data(), bytes.size(), head)) {
      judged.reason = name + ": not a character map";
      return false;
    }
    const uint32_t entries = head.SingleByteEntries();
    if (entries == 0 || bytes.size() < kCodePageMapHead + 2 * size_t{head.tableLength}) {
      judged.reason = name + (entries == 0 ? ": the character map is empty" : ": the character map is cut short");
      return false;
    }
    for (const uint8_t b : judged.used) {
      // The table starts with byte 1, so byte 0 has no entry and byte b is at 8 + 2 * (b - 1);
      // byte 65 is at 136. A zero entry counts as no character.
      if (b == 0 || b > entries || Le16(bytes, 8 + 2 * size_t{b - 1u}) == 0) {
        judged.reason = name + ": " + letter(b) + ", has no character in it";
        return false;
      }
    }
    return true;
  }
  // 12 bytes are the tag and one node. The size test must come first, since the comparison reads
  // four bytes unconditionally.
  if (bytes.size() < 12 || !std::equal(bytes.begin(), bytes.begin() + 4, "WMUM") || !ReverseMapSound(bytes)) {
    judged.reason = name + ": not a sound reverse character map";
    return false;
  }
  const Bytes& map = judged.mbtouni;
  const uint32_t entries = MapEntries(map);
  // Without a readable forward map there is nothing to compare with, and a sound reverse map is
  // accepted as it is.
  if (entries == 0) return true;
  for (const uint8_t b : judged.used) {
    // Bytes with no character in the forward map have no way back to test, so they are passed
    // over.
    if (b == 0 || b > entries) continue;
    const uint16_t character = Le16(map, 8 + 2 * size_t{b - 1u});
    if (character != 0 && ReverseByte(bytes, character) != b) {
      judged.reason = name + ": " + letter(b) + ", does not come back to the same byte through it";
      return false;
    }
  }
  return true;
}

}  // namespace

// Finishes a ReplaceFolder that was interrupted. If both folders exist, the new one had already
// moved in and only the old one is left to delete. If only the one set aside exists, the stop came
// between the two moves, so it is moved back.
void RestoreLeftover(const fs::path& target, const fs::path& aside) {
  std::error_code ec;
  if (!fs::exists(aside, ec)) return;
  if (fs::exists(target, ec)) {
    fs::remove_all(aside, ec);
  } else {
    fs::rename(aside, target, ec);
  }
}

// Two renames: the installed folder goes aside, then the staged one takes its place. If the second
// fails, the old folder is moved back and the staged one stays where it was for the caller to
// remove. An empty rename function means the file system's own.
bool ReplaceFolder(const fs::path& staged, const fs::path& target, const fs::path& aside, std::error_code& ec,
                   const RenameFunction& rename) {
  const RenameFunction move =
      rename ? rename : [](const fs::path& from, const fs::path& to, std::error_code& e) { fs::rename(from, to, e); };
  std::error_code ignored;
  const bool existed = fs::exists(target, ignored);
  if (existed) {
    fs::remove_all(aside, ignored);  // an older folder set aside once the one in place was complete
    move(target, aside, ec);
    if (ec) return false;
  }
  move(staged, target, ec);
  if (ec) {
    // The result of moving back goes to a separate code, so ec still holds the error that made the
    // replacement fail.
    if (existed) move(aside, target, ignored);
    return false;
  }
  if (existed) fs::remove_all(aside, ignored);
  return true;
}

// Chooses files, writes them to staging with an inventory, compares that with the installed
// languages and only then swaps folders. The reason in judged must be empty on entry, or the
// copying loop stops at once. Refusals return with the outcome untouched and the reason filled.
Installation Install(Source& source, const Candidate& candidate, Judged& judged, Naming& naming,
                     const std::string& assets, const std::atomic<bool>& cancel, SupplementResult& result) {
  Installation done;
  // Keyed by destination and therefore sorted, so the inventory lists files in the same order
  // however the pack orders them. The pointers refer to entries owned elsewhere, which must
  // outlive this call.
  std::map<std::string, const Entry*> staged;
  std::map<std::string, Bytes> ownMaps;  // the pack's own character maps, as checked
  uint64_t tables = 0, fonts = 0, speech = 0;

  for (const auto& [name, bytes] : judged.text) {
    const Entry* entry = candidate.files.at(name);
    staged.emplace(kEnglishFolder + name, entry);
    staged.emplace(kAmericanFolder + name, entry);
    // Counted once per name, although each file is staged for two folders.
    ++(EndsWith(name, ".str") ? tables : fonts);
  }
  for (const auto& [name, entry] : candidate.files) {
    if (CancelRequested(&cancel)) {
      done.outcome = Outcome::Cancelled;
      return done;
    }
    if (judged.text.count(name)) continue;
    // The bytes of a replacement are written from memory later, so the pack's own entry is only
    // noted as handled.
    if (judged.replacements.count(name)) {
      result.handledEntries.insert(entry->path);
      continue;
    }
    const std::string extension = Extension(name);
    if (name != "residx.dat" && name != "swears.txt" && name != "alloweds.txt" && extension != "dat" &&
        extension != "md2")
      continue;
    Bytes bytes;
    if (!Read(source, *entry, bytes, judged.reason)) return done;
    const bool official = Official(bytes);
    if (!official && (name == "mbtouni.dat" || name == "unitomb.dat")) {
      // Written from the bytes checked here, not copied again from the pack.
      if (!OwnMapFits(name, bytes, candidate, judged)) return done;
      ownMaps[name] = std::move(bytes);
      continue;
    }
    if (!official) {
      judged.reason = name + ": unrecognised index, code page or ancillary resource";
      return done;
    }
    // This index has to be a recognised one to get this far, but it is not copied.
    if (name == "residx.dat") continue;
    staged.emplace(kEnglishFolder + name, entry);
    staged.emplace(kAmericanFolder + name, entry);
  }
  if (candidate.dataFolder) {
    const std::string& prefix = *candidate.dataFolder;
    // The blob reader shares the source for the call only; the caller keeps it.
    std::shared_ptr<Source> borrowed(&source, [](Source*) {});
    for (const Entry& entry : source.Entries()) {
      if (CancelRequested(&cancel)) {
        done.outcome = Outcome::Cancelled;
        return done;
      }
      if (!Usable(entry)) continue;
      // Matching is done on the lowered path, and the pack's prefix is exchanged for "data/": with
      // the prefix "pack/data/", "Pack/Data/UI.WAD" becomes "data/ui.wad".
      const std::string path = Lower(entry.path);
      if (!StartsWith(path, prefix)) continue;
      const std::string destination = "data/" + path.substr(prefix.size());
      // Paths that differ only in case lower to one destination; the first is kept, and speech is
      // not counted twice.
      if (staged.count(destination)) continue;
      if (Speech(destination)) {
        staged.emplace(destination, &entry);
        ++speech;
      } else if (StartsWith(destination, "data/init/") && destination.size() > 4 && EndsWith(destination, ".tga")) {
        staged.emplace(destination, &entry);
      } else if (destination == "data/ui.wad") {
        std::string error;
        std::shared_ptr<Blob> blob = OpenEntryBlob(borrowed, entry, error, &cancel);
        if (!blob || !OpenWad(blob, error)) {
          judged.reason = error.empty() ? "damaged ui.wad" : error;
          return done;
        }
        staged.emplace(destination, &entry);
      }
    }
  }
  done.parts = "text";
  if (fonts) done.parts += ", fonts";
  if (speech) done.parts += ", speech";
  if (staged.count("data/ui.wad")) done.parts += ", interface pictures";
  // The staged map already holds both destinations of a language file, while the two in-memory
  // maps hold each name once and are written to two folders. Three replacements and one own map
  // add 8.
  done.files = staged.size() + 2 * judged.replacements.size() + 2 * ownMaps.size();

  const fs::path lang = fs::path(assets) / "lang";
  const fs::path target = lang / naming.name, aside = lang / (".previous-" + naming.name);
  // Must come before the installed languages are listed, so that a language whose replacement was
  // interrupted is back in place and counts as installed.
  RestoreLeftover(target, aside);
  const std::vector<LanguageStatus> installed = UnofficialLanguages(assets);
  bool exists = false;
  for (const LanguageStatus& language : installed) exists = exists || language.name == naming.name;

  const fs::path staging = fs::path(assets) / ".staging" / ("language-" + naming.name);
  std::error_code ec;
  // Leftovers of an earlier run would otherwise be moved into place with the new files without
  // being in the inventory.
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  if (ec) {
    judged.reason = "cannot create the language staging folder: " + ec.message();
    return done;
  }
  std::ofstream inventory(staging / kInventoryName, std::ios::binary | std::ios::trunc);
  inventory << "1\n"
            << naming.name << "\n"
            << naming.description << "\n"
            << done.parts << "\n"
            << tables + fonts << " " << speech << "\n";
  for (const auto* maps : {&judged.replacements, &ownMaps}) {
    for (const auto& [name, bytes] : *maps) {
      const std::string hash = Sha256::Of(bytes.data(), bytes.size()).Hex();
      for (const char* folder : {kEnglishFolder, kAmericanFolder}) {
        if (!WriteFile(staging / (folder + name), bytes)) judged.reason = "cannot write the language files";
        inventory << FileLine(folder + name, bytes.size(), hash);
      }
    }
  }
  uint64_t total = 0;
  for (const auto& [destination, entry] : staged) {
    if (!judged.reason.empty()) break;
    if (cancel.load()) {
      judged.reason = "cancelled";
      break;
    }
    // Subtracting keeps the test from overflowing, because the total never exceeds the limit. With
    // 5 GiB taken, 3 GiB are left and an entry of 4 GiB is refused.
    if (entry->size > kLargestTranslation - total) {
      judged.reason = "the translation is too large";
      break;
    }
    total += entry->size;
    Copy copy = CopyEntry(source, *entry, destination, staging, judged.text, cancel);
    judged.reason = copy.reason;
    inventory << copy.line;
  }
  inventory.close();
  if (inventory.fail() && judged.reason.empty()) judged.reason = "cannot write the language inventory";
  // Nothing installed has been touched yet, so removing the staging folder undoes everything. A
  // cancellation clears the reason, so it is reported as an outcome and not as an error.
  if (!judged.reason.empty()) {
    fs::remove_all(staging, ec);
    if (cancel.load()) {
      done.outcome = Outcome::Cancelled;
      judged.reason.clear();
    }
    return done;
  }

  bool same = false;
  // With an empty naming.word, the same files under another name also count as already added.
  // Whole inventories would differ at least in the name line, so only what InventoryFiles returns
  // is compared, and the label is changed to the language that was found.
  if (naming.word.empty()) {
    const std::string files = InventoryFiles((staging / kInventoryName).string());
    for (const LanguageStatus& language : installed) {
      if (language.name == naming.name) continue;
      if (InventoryFiles((lang / language.name / kInventoryName).string()) == files) {
        naming.label = Label(language.name, language.description);
        same = true;
        break;
      }
    }
  }
  // Under the same name the whole inventory is compared, so a changed description alone still
  // leads to an update.
  if (!same && exists) same = ReadInventory(target / kInventoryName) == ReadInventory(staging / kInventoryName);
  if (same) {
    fs::remove_all(staging, ec);
    done.outcome = Outcome::AlreadyAdded;
    return done;
  }

  fs::create_directories(lang, ec);
  if (ec || !ReplaceFolder(staging, target, aside, ec)) {
    // A separate code, because ec is still needed for the message below.
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    judged.reason = "cannot keep the language: " + ec.message();
    return done;
  }
  done.outcome = exists ? Outcome::Updated : Outcome::Added;
  return done;
}

}  // namespace kvl::assets::translation
