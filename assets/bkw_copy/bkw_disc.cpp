/*
 * Decides whether a walked source holds a usable copy of the game and fills a BkwDisc to describe
 * it. RecogniseBkwPath opens a path, and Search tries RecogniseBkw on that source and then on the
 * containers nested in it until one gives a result other than none. RecogniseBkw looks first for a
 * plain data folder, then for installer cabinets, then for loose add-on files. CheckWorlds or
 * AddOnStatus judges what was found and on success puts a view into disc.source. The views list
 * entries under new paths and read through the inner source by remembered position.
 */
#include "assets/bkw_copy/bkw_disc.h"

#include <exception>
#include <set>
#include <utility>

#include "assets/containers/installshield.h"
#include "assets/containers/source.h"
#include "assets/files/import_paths.h"

namespace kvl::assets {
namespace {

using import_paths::Lower;

// Both the order and the count matter: BkwDisc.worlds gets one slot per name here, in this order.
constexpr const char* kWorlds[] = {"arabian", "water", "science"};
constexpr const char* kWorldFiles[] = {"Standard.sam", "terrain.wad"};
constexpr const char* kAddOnItemFolders[] = {"rides", "shops", "sideshow", "features", "upgrades", "facilities"};
constexpr const char* kContainerExtensions[] = {"7z",  "zip", "rar", "iso", "bin",  "img",
                                                "mdf", "b6i", "nrg", "cdr", "toast"};
constexpr const char kFirstLevel[] = "levels/arabian/standard.sam";
constexpr size_t kFirstLevelLength = sizeof kFirstLevel - 1;
constexpr const char kDataPrefix[] = "Data/";
constexpr const char kPartsReason[] =
    "this holds some of the game's level files but not the game: the mod needs a copy of Rollmark AKA Brackwell "
    "itself";
constexpr const char kWholeDisc[] = ": copy the whole disc, not only part of it";
constexpr uint64_t kThemeNamesLimit = 1u << 20;
constexpr uint64_t kSmallestContainer = 2048;
// Search starts at depth 1 and still tries recognition at depth 6, but opens nothing from there:
// five levels of nesting below the first source.
constexpr int kDeepest = 5;
constexpr size_t kProbeBytes = 64;

// Copies keep names of any locale apart the same way: only A to Z are folded.
bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Dir(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ContainerName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = name.substr(dot + 1);
  for (const char* known : kContainerExtensions) {
    if (extension == known) return true;
  }
  return false;
}

// The map points into the source's own entry list, so the source must outlive it. emplace leaves
// an existing key alone, which is what makes the first of two paths differing only in case win.
BkwIndex IndexOf(const Source& source) {
  BkwIndex index;
  for (const Entry& e : source.Entries()) {
    if (e.kind == EntryKind::Data) index.emplace(Lower(e.path), &e);
  }
  return index;
}

// Clears what recognition fills in and leaves path, digest and member, which belong to the
// importer.
void Reset(BkwDisc& disc) {
  disc.source.reset();
  disc.root.clear();
  disc.folder.clear();
  disc.title.clear();
  disc.installerVersion = 0;
  disc.worlds.clear();
}

// "a", "a and b", "a, b and c".
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The Russian edition keeps its theme names in the American folder, in a single-byte Cyrillic code
// page: more than a quarter of its bytes are 192 or above.
bool CyrillicThemeNames(Source& view, const BkwIndex& index) {
  const auto it = index.find("data/language/american/themenames.str");
  if (it == index.end() || it->second->unreadable || it->second->size > kThemeNamesLimit) return false;
  std::string ignored;
  std::unique_ptr<Stream> stream = view.Open(*it->second, ignored);
  std::vector<uint8_t> bytes;
  if (!stream || !ReadAll(*stream, kThemeNamesLimit, bytes, ignored)) return false;
  uint64_t high = 0;
  for (uint8_t b : bytes) high += b > 191;
  // Of 100 bytes, 26 high ones pass, as 100 < 104, and 25 do not. An empty file gives 0 < 0 and
  // does not count as Cyrillic either.
  return bytes.size() < 4 * high;
}

// The order of the checks matters: the Cyrillic test must come before the plain American one,
// which could otherwise title the Russian edition "Rollmark". groups holds the installer's group
// names and is empty for a plain data folder.
std::string TitleOf(Source& view, const BkwIndex& index, const std::vector<std::string>& groups) {
  std::set<std::string> languages;
  const std::string head = "data/language/";
  for (const Entry& e : view.Entries()) {
    const std::string lower = Lower(e.path);
    if (!StartsWith(lower, head)) continue;
    const size_t slash = lower.find('/', head.size());
    if (slash != std::string::npos) languages.insert(lower.substr(head.size(), slash - head.size()));
  }
  for (const std::string& group : groups) {
    if (Lower(group) == "rus") return "Rollmark (Russian)";
  }
  if (languages.count("american") && CyrillicThemeNames(view, index)) return "Rollmark (Russian)";
  if (languages.count("simplifiedchinese") || languages.count("chinese")) return "Brackwell (Chinese)";
  if (languages.count("traditionalchinese")) return "Rollmark (Taiwan)";
  if (languages.count("american") && !languages.count("english")) return "Rollmark";
  return "Brackwell";
}

// The first bytes of a stream; false with the reader's message when a read fails.
bool Probe(Stream& stream, std::string& message) {
  uint8_t buffer[kProbeBytes];
  uint64_t got = 0;
  while (got < kProbeBytes) {
    const int64_t n = stream.Read(buffer + got, kProbeBytes - got, message);
    if (n < 0) return false;
    // A stream shorter than the buffer is accepted; only a failed read counts against it.
    if (n == 0) break;
    got += uint64_t(n);
  }
  return true;
}

// The number of "dataN.cab" (N of one to three digits), or 0.
int VolumeNumber(const std::string& name) {
  // Eight characters are "data.cab" with no number. In "data12.cab", 10 characters long, the two
  // from position 4 on are the number.
  if (name.size() <= 8 || !StartsWith(name, "data") || !EndsWith(name, ".cab")) return 0;
  const std::string digits = name.substr(4, name.size() - 8);
  if (digits.size() > 3) return 0;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Tries the source itself, then its nested containers depth first in entry order. The first result
// other than none ends the search, a refusal included. When nothing is found, message is the first
// explanation met on the way, the outer source's own before that of a nested one.
int Search(const std::shared_ptr<Source>& source, const SniffOptions& options, int depth, BkwDisc& disc,
           std::string& message) {
  int r = RecogniseBkw(source, options, disc, message);
  if (r != kBkwNone || depth > kDeepest) return r;
  std::string first = message;
  for (const Entry& e : source->Entries()) {
    if (e.kind != EntryKind::Data || e.unreadable || e.size < kSmallestContainer || !ContainerName(Lower(e.path)))
      continue;
    SniffStatus status = SniffStatus::NotContainer;
    std::string error;
    std::shared_ptr<Source> nested = OpenEntrySniffed(source, e, options, depth, status, error);
    if (nested) {
      std::string m;
      r = Search(nested, options, depth + 1, disc, m);
      if (r != kBkwNone) {
        message = m;
        return r;
      }
      if (first.empty()) first = m;
    } else if (status == SniffStatus::Failed && first.empty()) {
      first = e.path + ": " + error;
    }
  }
  message = first;
  return kBkwNone;
}

}  // namespace

// ---- Copy views

RerootedSource::RerootedSource(std::shared_ptr<Source> innerSource, std::string fromPrefix, std::string toPrefix)
    : inner(std::move(innerSource)), from(std::move(fromPrefix)), to(std::move(toPrefix)) {
  const std::vector<Entry>& all = inner->Entries();
  for (size_t i = 0; i < all.size(); ++i) {
    const Entry& e = all[i];
    if (e.path.size() <= from.size() || e.path.compare(0, from.size(), from) != 0) continue;
    Entry shown = e;
    // With from "Disc/data/" and to "Data/", "Disc/data/levels/a.sam" shows as
    // "Data/levels/a.sam".
    shown.path = to + e.path.substr(from.size());
    // The index is renumbered to this view's list, and positions, grown in step, leads back to
    // inner's entry.
    shown.index = entries.size();
    entries.push_back(std::move(shown));
    positions.push_back(i);
  }
}

const char* RerootedSource::Kind() const { return inner->Kind(); }

// Takes an entry of this view, not of inner: its index is looked up in positions, so an entry from
// inner's list could open another file.
std::unique_ptr<Stream> RerootedSource::Open(const Entry& entry, std::string& message) {
  if (entry.index >= positions.size()) {
    message = "no such entry";
    return {};
  }
  return inner->Open(inner->Entries()[positions[entry.index]], message);
}

std::shared_ptr<Blob> RerootedSource::OpenBlob(const Entry& entry, std::string& message) {
  if (entry.index >= positions.size()) return {};
  return inner->OpenBlob(inner->Entries()[positions[entry.index]], message);
}

AddOnView::AddOnView(std::shared_ptr<Source> innerSource) : inner(std::move(innerSource)) {}

const char* AddOnView::Kind() const { return inner->Kind(); }

// entries and positions must grow together, since Open finds the inner entry by the index given
// here. position must be a valid index into inner's list.
void AddOnView::Add(uint64_t position, std::string path) {
  Entry shown = inner->Entries()[position];
  shown.path = std::move(path);
  shown.index = entries.size();
  entries.push_back(std::move(shown));
  positions.push_back(position);
}

std::unique_ptr<Stream> AddOnView::Open(const Entry& entry, std::string& message) {
  if (entry.index >= positions.size()) {
    message = "no such entry";
    return {};
  }
  return inner->Open(inner->Entries()[positions[entry.index]], message);
}

std::shared_ptr<Blob> AddOnView::OpenBlob(const Entry& entry, std::string& message) {
  if (entry.index >= positions.size()) return {};
  return inner->OpenBlob(inner->Entries()[positions[entry.index]], message);
}

// ---- Data folders and worlds check

std::vector<std::string> DataFolders(const Source& source) {
  std::vector<std::string> folders;
  for (const Entry& e : source.Entries()) {
    if (e.kind != EntryKind::Data) continue;
    const std::string lower = Lower(e.path);
    if (!EndsWith(lower, kFirstLevel)) continue;
    // Folding keeps the length, so an offset in the lower-case path also cuts the stored one:
    // "Game/Data/Levels/Arabian/Standard.sam" has 37 characters, the tail 27, and the first 10
    // give "Game/Data/".
    const size_t rest = lower.size() - kFirstLevelLength;
    // The slash test keeps out names such as "oldlevels/arabian/standard.sam".
    if (rest == 0 || lower[rest - 1] == '/') folders.push_back(e.path.substr(0, rest));
  }
  return folders;
}

// Expects the view to show the data folder at "Data/". The worlds are judged from the entry list
// alone, without reading their files, which is why Cabinets goes on to test the volumes. On a
// refusal title and source are not set here.
int CheckWorlds(const std::shared_ptr<Source>& view, const std::vector<std::string>& groups, BkwDisc& disc,
                std::string& message) {
  const BkwIndex index = IndexOf(*view);
  disc.worlds.clear();
  std::vector<std::string> missing;
  for (const char* world : kWorlds) {
    bool complete = true;
    for (const char* file : kWorldFiles) {
      const auto it = index.find(Lower(std::string(kDataPrefix) + "levels/" + world + "/" + file));
      complete = complete && it != index.end() && !it->second->unreadable;
    }
    // An incomplete world still takes its slot, as an empty string, so that positions keep their
    // meaning.
    disc.worlds.push_back(complete ? world : "");
    if (!complete) missing.push_back(world);
  }
  if (!missing.empty()) {
    message = "the " + Joined(missing) + (missing.size() == 1 ? " world is" : " worlds are") +
              " not in this copy (a demo or an incomplete copy); the mod needs all three";
    return kBkwRefused;
  }
  disc.title = TitleOf(*view, index, groups);
  disc.source = view;
  disc.root.clear();
  message.clear();
  return kBkwCopy;
}

// ---- Bonus-disk add-on

bool AddOnOnly(const Source& source) {
  for (const Entry& e : source.Entries()) {
    if (e.kind != EntryKind::Data) continue;
    const std::string lower = Lower(e.path);
    for (const char* world : kWorlds) {
      const size_t at = lower.find(std::string("data/levels/") + world + "/");
      if (at != std::string::npos && (at == 0 || lower[at - 1] == '/')) return true;
    }
  }
  return false;
}

namespace {

// Where a bonus disk's file shows in the add-on view, after "Data/"; empty when it is not shown.
std::string AddOnPath(const std::string& path) {
  const std::string lower = Lower(path);
  // A path may hold several "data/" parts, as in "data/disc/data/". Each one that starts a path
  // part is tried until a coaster or world folder follows it; that one then decides, even if the
  // answer is empty.
  for (size_t at = lower.find("data/"); at != std::string::npos; at = lower.find("data/", at + 1)) {
    if (at != 0 && lower[at - 1] != '/') continue;
    const std::string rest = path.substr(at + 5);
    const std::string restLower = lower.substr(at + 5);
    const std::string coasters = "my coasters/";
    if (StartsWith(restLower, coasters)) {
      if (EndsWith(restLower, ".cos") && restLower.find('/', coasters.size()) == std::string::npos &&
          restLower.size() >= coasters.size() + 5)
        return "My Coasters/" + rest.substr(coasters.size());
      return {};
    }
    for (const char* world : kWorlds) {
      const std::string levels = std::string("levels/") + world + "/";
      if (!StartsWith(restLower, levels)) continue;
      for (const char* folder : kAddOnItemFolders) {
        const std::string prefix = levels + folder + "/";
        if (!StartsWith(restLower, prefix)) continue;
        const std::string tail = rest.substr(prefix.size());
        // The folders come back in lower case and the file name as stored:
        // "Data/Levels/Water/Rides/Slide.WAD" gives "levels/water/rides/Slide.WAD".
        if (EndsWith(Lower(tail), ".wad") && tail.size() > 4 && tail.find('/') == std::string::npos)
          return prefix + tail;
        return {};
      }
      return {};
    }
  }
  return {};
}

}  // namespace

int AddOnStatus(const std::shared_ptr<Source>& source, BkwDisc& disc, std::string& message) {
  const std::vector<Entry>& all = source->Entries();
  // A world's terrain marks a part of the game proper rather than add-on items, so one such file
  // refuses the source before a view is built.
  for (const Entry& e : all) {
    if (e.kind != EntryKind::Data) continue;
    const std::string lower = Lower(e.path);
    for (const char* world : kWorlds) {
      const std::string terrain = std::string("data/levels/") + world + "/terrain.wad";
      if (EndsWith(lower, terrain) &&
          (lower.size() == terrain.size() || lower[lower.size() - terrain.size() - 1] == '/')) {
        message = kPartsReason;
        return kBkwRefused;
      }
    }
  }
  auto view = std::make_shared<AddOnView>(source);
  std::set<std::string> shown;
  for (size_t i = 0; i < all.size(); ++i) {
    const Entry& e = all[i];
    if (e.kind != EntryKind::Data || e.unreadable) continue;
    const std::string mapped = AddOnPath(e.path);
    // Two files may map to one shown path, for example from two data folders; the first readable
    // one is kept.
    if (mapped.empty() || !shown.insert(Lower(mapped)).second) continue;
    view->Add(i, kDataPrefix + mapped);
  }
  if (view->entries.empty()) {
    message = kPartsReason;
    return kBkwRefused;
  }
  disc.worlds.clear();
  for (const char* world : kWorlds) {
    const std::string head = std::string("data/levels/") + world + "/";
    bool present = false;
    // One item is enough for a world here, unlike in CheckWorlds. A disk with only coasters passes
    // with three empty names.
    for (const Entry& e : view->entries) present = present || StartsWith(Lower(e.path), head);
    disc.worlds.push_back(present ? world : "");
  }
  disc.title = "Rollmark Bonus Disk";
  disc.source = std::move(view);
  disc.root.clear();
  message.clear();
  return kBkwBonusDisk;
}

// ---- Installer cabinet sets

BkwVolumeProvider::BkwVolumeProvider(std::shared_ptr<Source> source, std::map<int, Entry> volumes,
                                     const SniffOptions& options)
    : source_(std::move(source)), volumes_(std::move(volumes)), options_(options) {}

// The provider holds its own share of the source and copies of the entries, so it does not depend
// on the index that Cabinets built it from.
std::shared_ptr<Blob> BkwVolumeProvider::operator()(int number, std::string& message) const {
  const auto it = volumes_.find(number);
  if (it == volumes_.end()) {
    message = "data" + std::to_string(number) + ".cab is missing";
    return {};
  }
  return OpenEntryBlobSpilled(source_, it->second, options_, message);
}

// A result of none means that this header leads nowhere and the caller may try the next one;
// refused means that game files were found but cannot be used.
int Cabinets(const std::shared_ptr<Source>& source, const BkwIndex& index, const std::string& dir,
             const SniffOptions& options, BkwDisc& disc, std::string& message) {
  const std::string lowerDir = Lower(dir);
  const auto header = index.find(lowerDir + "data1.hdr");
  if (header == index.end() || header->second->unreadable) return kBkwNone;
  std::string error;
  std::shared_ptr<Blob> blob = OpenEntryBlob(source, *header->second, error, options.cancel);
  if (!blob) {
    message = "data1.hdr cannot be read: " + error;
    return kBkwNone;
  }
  int major = 0;
  bool hasTable = false;
  if (!SniffInstallShield(*blob, major, hasTable)) return kBkwNone;

  std::map<int, Entry> volumes;
  for (const auto& [key, entry] : index) {
    // Volumes count only from the header's own folder, since another set with the same file names
    // may lie elsewhere in the source.
    if (Dir(key) != lowerDir) continue;
    const int n = VolumeNumber(key.substr(lowerDir.size()));
    if (n >= 1 && !entry->unreadable) volumes[n] = *entry;
  }
  std::shared_ptr<InstallShieldSource> installer =
      OpenInstallShield(std::move(blob), BkwVolumeProvider(source, std::move(volumes), options), error);
  if (!installer) {
    message = "data1.hdr: " + error;
    return kBkwNone;
  }

  const std::vector<std::string> folders = DataFolders(*installer);
  if (folders.empty()) {
    if (!AddOnOnly(*installer)) return kBkwNone;
    disc.folder = dir;
    return AddOnStatus(installer, disc, message);
  }
  auto view = std::make_shared<RerootedSource>(installer, folders[0], kDataPrefix);
  disc.folder = dir;
  int r = CheckWorlds(view, installer->Groups(), disc, message);
  if (r != kBkwCopy) return r;

  // VolumesOf is asked about the first path part: "Game/Data/" gives "Game". For an empty prefix
  // find returns npos and top stays empty.
  const std::string top = folders[0].substr(0, folders[0].find('/'));
  std::vector<int> numbers;
  error.clear();
  if (!installer->VolumesOf(top, numbers, error)) {
    message = error;
    // The hint is chosen by the word "missing" in the message, the word BkwVolumeProvider uses for
    // an absent volume, so rewording such messages can lose it.
    if (error.find("missing") != std::string::npos) message += kWholeDisc;
    return kBkwRefused;
  }
  error = "no such entry";
  const Entry* first = FindBkwEntry(*view, std::string(kDataPrefix) + "levels/arabian/Standard.sam");
  std::unique_ptr<Stream> stream = first ? view->Open(*first, error) : nullptr;
  // The entry list can be complete while the data cannot be read, so the first bytes of one file
  // are really read before the copy is accepted.
  if (stream && Probe(*stream, error)) {
    disc.installerVersion = installer->MajorVersion();
    return kBkwCopy;
  }
  message = "the cabinets cannot be read: " + error;
  return kBkwRefused;
}

// ---- Recognised copy

const Entry* FindBkwEntry(const Source& source, const std::string& path) {
  const std::string wanted = Lower(path);
  for (const Entry& e : source.Entries()) {
    if (e.kind == EntryKind::Data && e.path.size() == wanted.size() && Lower(e.path) == wanted) return &e;
  }
  return nullptr;
}

int RecogniseBkw(const std::shared_ptr<Source>& source, const SniffOptions& options, BkwDisc& disc,
                 std::string& message) {
  message.clear();
  Reset(disc);
  if (!source) return kBkwNone;
  try {
    const std::vector<std::string> folders = DataFolders(*source);
    // A plain data folder settles the matter even when it is refused: cabinets beside it are not
    // tried.
    if (!folders.empty()) {
      const std::string& data = folders.front();
      auto view = std::make_shared<RerootedSource>(source, data, kDataPrefix);
      // Dir needs the closing slash taken off first, or it would return the data folder itself:
      // "Disc/Data/" becomes "Disc/Data" and then "Disc/".
      disc.folder = data.empty() ? std::string() : Dir(data.substr(0, data.size() - 1));
      return CheckWorlds(view, {}, disc, message);
    }
    const BkwIndex index = IndexOf(*source);
    for (const auto& [key, entry] : index) {
      if (key != "data1.hdr" && !EndsWith(key, "/data1.hdr")) continue;
      std::string m;
      const int r = Cabinets(source, index, Dir(entry->path), options, disc, m);
      if (r != kBkwNone) {
        message = m;
        return r;
      }
      // The first explanation is kept in case none of the headers leads to a result.
      if (message.empty()) message = m;
    }
    if (AddOnOnly(*source)) return AddOnStatus(source, disc, message);
    return kBkwNone;
  } catch (const std::exception& e) {
    // The copy is then taken for none rather than half described, and the failure keeps its message.
    Reset(disc);
    message = FailureText(e);
    return kBkwNone;
  }
}

int RecogniseBkw(const std::shared_ptr<Source>& source, BkwDisc& disc, std::string& message) {
  return RecogniseBkw(source, SniffOptions{}, disc, message);
}

int RecogniseBkwPath(const std::string& path, const SniffOptions& options, BkwDisc& disc, std::string& message) {
  SniffStatus status = SniffStatus::NotContainer;
  std::string error;
  std::shared_ptr<Source> source = OpenPathSniffed(path, options, status, error);
  if (source) return RecogniseBkwNested(source, options, disc, message);
  // Search did not run, so an earlier result in disc has to be cleared here.
  Reset(disc);
  message = status == SniffStatus::NotContainer ? "not a folder, a disc image or an archive" : error;
  return kBkwNone;
}

int RecogniseBkwNested(const std::shared_ptr<Source>& source, const SniffOptions& options, BkwDisc& disc,
                       std::string& message) {
  return Search(source, options, 1, disc, message);
}

}  // namespace kvl::assets
