// The walk of one opened source: special sources (discs, the sibling game, translations) first, then
// every entry is skipped, opened as a nested container or a set of parts, queued for matching, or
// booked as unmatched.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "assets/bkw_copy/bkw_disc.h"
#include "assets/containers/source.h"
#include "assets/containers/volume_set.h"
#include "assets/containers/wad.h"
#include "assets/files/import_paths.h"
#include "assets/formats/icon_budget.h"
#include "assets/import/import_walk.h"
#include "assets/import/importer.h"
#include "assets/import/translation_records.h"

namespace kvl::assets {
namespace {

constexpr uint64_t kSmallestFont = 88;  // a font archive is never smaller
constexpr uint64_t kLargestSmallFile = 2047;
constexpr uint64_t kSettingsLimit = 1u << 20;
constexpr uint64_t kIconLimit = 16u << 20;
constexpr uint64_t kInstallerTextLimit = 65536;
constexpr int kDeepest = 5;
constexpr uint32_t kEvidenceText = 1;
constexpr uint32_t kEvidenceCabinet = 2;

// Files that may hold further containers when their size is no manifest size.
constexpr const char* kContainerExtensions[] = {"zip", "toast", "iso",   "img",    "bin", "mdf", "exe", "cab", "hfs",
                                                "dsk", "cdr",   "image", "macbin", "7z",  "rar", "b6i", "nrg"};

bool ContainerExtension(const std::string& extension) {
  for (const char* known : kContainerExtensions) {
    if (extension == known) return true;
  }
  return false;
}

// A program with a zip behind it, as a self-extracting archive is: "MZ" at its start and a zip's end
// record within its last 65,557 bytes, where a zip reader looks for one. The user unpacks it first, as
// any other program, whatever its name ends in.
bool SelfExtractingProgram(Blob& blob) {
  std::string ignored;
  char head[2] = {};
  if (blob.ReadAt(0, head, sizeof head, ignored) != 2 || head[0] != 'M' || head[1] != 'Z') return false;
  const uint64_t size = blob.Size();
  const uint64_t tail = std::min<uint64_t>(size, 22 + 65535);
  std::vector<char> bytes(tail);
  if (blob.ReadAt(size - tail, bytes.data(), tail, ignored) != static_cast<int64_t>(tail)) return false;
  constexpr char kEndRecord[] = {'P', 'K', 5, 6};
  return std::search(bytes.begin(), bytes.end(), std::begin(kEndRecord), std::end(kEndRecord)) != bytes.end();
}

std::string Prefixed(const std::string& name, const std::string& message) {
  return name.empty() ? message : name + ": " + message;
}

// At most this many sources are named; the last line then counts the others.
constexpr size_t kIconsNamed = 15;

void NoteIconNotTaken(Importer::Run& run, const std::string& display, IconBudget::Cut why) {
  std::vector<std::string>& lines = run.report.iconsNotTaken;
  if (++run.iconsNotTaken > kIconsNamed) {
    const std::string others = std::to_string(run.iconsNotTaken - kIconsNamed) + " more icon sources";
    if (lines.size() > kIconsNamed) {
      lines.back() = others;
    } else {
      lines.push_back(others);
    }
    return;
  }
  std::string reason;
  switch (why) {
    case IconBudget::Cut::Entries:
      reason = "it has more entries than one icon source may look at (" +
               std::to_string(IconSourceBudget::kMostEntries) + ")";
      break;
    case IconBudget::Cut::Images:
      reason = "its images ask for more work than one icon source may have (" +
               std::to_string(IconSourceBudget::kMostImages) + " images, " +
               std::to_string(IconSourceBudget::kMostBytes >> 20) + " MB)";
      break;
    case IconBudget::Cut::ImportSpent:
    case IconBudget::Cut::None: reason = "this import had spent what it may on icons"; break;
  }
  lines.push_back(OneLine(display) + ": " + reason);
}

std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A source without the members of one folder: the part of a drop that the walk leaves to another
// reader (a sibling copy found below the top), so that the translations' scan does not judge it too.
class WithoutFolder : public assets::Source {
 public:
  WithoutFolder(std::shared_ptr<Source> inner, const std::string& folder) : inner_(std::move(inner)) {
    for (const Entry& entry : inner_->Entries())
      if (!import_paths::Under(entry.path, folder)) entries_.push_back(entry);
  }
  const char* Kind() const override { return inner_->Kind(); }
  const std::vector<Entry>& Entries() const override { return entries_; }
  std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) override { return inner_->Open(entry, error); }
  std::shared_ptr<Blob> ImageBlob() const override { return inner_->ImageBlob(); }
  std::shared_ptr<Blob> OpenBlob(const Entry& entry, std::string& error) override {
    return inner_->OpenBlob(entry, error);
  }
  ReadingPlace PlaceOf(const Entry& entry) const override { return inner_->PlaceOf(entry); }

 private:
  std::shared_ptr<Source> inner_;
  std::vector<Entry> entries_;  // copies: a reader finds a member by its index, which they keep
};

}  // namespace

std::string EvidencePath(const Entry& entry) {
  std::string path = entry.path;
  if (entry.kind == EntryKind::ResourceFork) path += ".rsrc";
  return import_paths::Lower(path);
}

bool LanguageEvidence(std::string_view evidencePath, const ManifestRecord& record) {
  const std::string_view dest = record.destination;
  if ((record.editions & Bit(Edition::Lang)) == 0 || !dest.starts_with("lang/")) return false;
  const size_t slash = dest.find('/', 5);
  if (slash == std::string_view::npos) return false;
  const std::string language = import_paths::Lower(dest.substr(5, slash - 5));
  if (import_paths::BaseName(evidencePath) != import_paths::Lower(import_paths::BaseName(dest))) return false;
  for (size_t start = 0, end; (end = evidencePath.find('/', start)) != std::string_view::npos; start = end + 1) {
    if (evidencePath.substr(start, end - start) == language) return true;
  }
  return false;
}

bool Importer::OpenVolumes(Run& run, const std::vector<std::shared_ptr<Blob>>& blobs, const std::string& label,
                           int depth) {
  SniffStatus status = SniffStatus::NotContainer;
  std::string error;
  std::shared_ptr<Source> source = OpenVolumesSniffed(blobs, run.sniff, depth, status, error);
  if (source) {
    ++run.report.containersOpened;
    Push(ProgressKind::Note, label, {}, 0, run.works.size());
    Enumerate(run, source, label, {}, depth + 1, {});
    return true;
  }
  if (status != SniffStatus::NotContainer || blobs.size() > 1) {
    if (!cancel.load()) Problem(run, label, label + ": " + error);
    return true;
  }
  return false;
}

void Importer::Enumerate(Run& run, const std::shared_ptr<Source>& source, const std::string& name,
                         const std::string& folder, int depth, const std::string& imagePath,
                         const std::string& within) {
  using import_paths::BaseName;
  using import_paths::Under;
  ImportReport& report = run.report;
  std::string error;

  if (std::shared_ptr<Blob> image = source->ImageBlob()) {
    if (PlayStationImage(run, image, name, {})) return;
  }

  Ps2Disc ps2;
  error.clear();
  const int ps2Result = RecognisePs2(*source, ps2, error, &cancel);
  if (ps2Result != 2 && !error.empty() && cancel.load()) return;  // stopped while it was read
  if (ps2Result == 2) {
    ++report.containersOpened;
    ps2.path = !folder.empty() ? folder : imagePath;
    run.ps2Discs.push_back(std::move(ps2));
    return;
  }
  if (ps2Result == 1 || !error.empty()) {
    ++report.containersOpened;
    Problem(run, name, Prefixed(name, "PlayStation 2 disc refused: " + OneLine(error)));
    return;
  }

  std::string bkwPrefix;
  BkwDisc bkw;
  error.clear();
  const int bkwResult = RecogniseBkw(source, run.sniff, bkw, error);
  if (bkwResult != 0) {
    ++report.containersOpened;
    if (!bkw.folder.empty()) bkwPrefix = bkw.folder.substr(0, bkw.folder.size() - 1);
    if (bkwResult == 3) {
      run.bkwAddOns.push_back(bkw);
    } else if (bkwResult == 2) {
      std::string hex;
      if (!folder.empty()) {
        bkw.path = folder;
      } else if (!imagePath.empty() && import_paths::HashPath(imagePath, hex, &cancel)) {
        // The file on the disk, and the way to the copy inside it when it lies in nested containers:
        // remembered so, it can be converted again.
        bkw.path = imagePath;
        bkw.digest = hex;
        bkw.member = within;
      } else if (cancel.load()) {
        return;
      }
      run.bkwDiscs.push_back(bkw);
    } else if (bkwResult == 1) {
      Problem(run, name, Prefixed(name, "Rollmark AKA Brackwell copy refused: " + OneLine(error)));
    }
    if (bkwPrefix.empty()) return;
  }

  if (config.supplement && (config.editions & Bit(Edition::Lang)) != 0 &&
      (folder.empty() || !Under(canonicalAssets, folder))) {
    const std::shared_ptr<Source> scanned =
        bkwPrefix.empty() ? source : std::make_shared<WithoutFolder>(source, bkwPrefix);
    SupplementResult added = config.supplement(scanned, cancel);
    report.written += added.written;
    report.alreadyInPlace += added.alreadyPresent;
    for (const std::string& line : added.lines) report.translationLines.push_back(line);
    for (const std::string& note : added.notTranslations) report.translationNotes.push_back(Prefixed(name, note));
    for (const std::string& path : added.handledEntries) {
      run.translationLabels.insert(name.empty() ? path : name + "/" + path);
    }
    for (const std::string& refusal : added.refusals) Problem(run, name, Prefixed(name, refusal));
  }

  std::string assetsPrefix;
  if (!folder.empty() && !canonicalAssets.empty() && canonicalAssets != folder && Under(canonicalAssets, folder)) {
    assetsPrefix = canonicalAssets.substr(folder.size() + (folder.back() == '/' ? 0 : 1));
  }

  // What the reader passed over is named in the report rather than lost without a word.
  for (const Refusal& refusal : source->Refused()) {
    const std::string where = refusal.path.empty() ? name : name.empty() ? refusal.path : name + "/" + refusal.path;
    if (refusal.member) ++report.filesLookedAt;
    Problem(run, where, Prefixed(where, refusal.reason));
  }

  std::map<std::string, const Entry*> entryMap;
  bool entryMapMade = false;
  std::vector<size_t> queuedHere;  // this source's works, where they stand in run.works
  std::set<std::string> setsTaken;
  std::map<std::string, uint32_t> evidence;

  for (const Entry& e : source->Entries()) {
    if (cancel.load() || run.fatal) return;
    error.clear();
    if (!assetsPrefix.empty() && Under(e.path, assetsPrefix)) continue;
    if (!bkwPrefix.empty() && Under(e.path, bkwPrefix)) continue;
    const std::string display = name.empty() ? e.path : name + "/" + e.path;
    const bool data = e.kind == EntryKind::Data;
    const std::string base(BaseName(e.path));
    const std::string entryFolder = FolderPart(e.path);

    // A part of an archive in several parts: the set is opened once, through its first part listed.
    if (data && depth <= kDeepest) {
      std::string diskFolder;
      std::function<bool(const std::string&)> exists;
      if (!folder.empty()) {
        // Resolved only for a name that looks like a part of a set: resolving costs a system call
        // per folder level, for every file of the folder.
        exists = [&](const std::string& part) {
          if (diskFolder.empty()) diskFolder = FolderPart(CanonicalPath(folder + "/" + e.path));
          std::error_code ec;
          return std::filesystem::is_regular_file(diskFolder + part, ec);
        };
      } else {
        if (!entryMapMade) {
          for (const Entry& other : source->Entries()) {
            if (other.kind == EntryKind::Data) entryMap.emplace(other.path, &other);
          }
          entryMapMade = true;
        }
        exists = [&](const std::string& part) { return entryMap.count(entryFolder + part) > 0; };
      }
      std::vector<std::string> parts;
      std::string first;
      if (VolumeSet(base, exists, parts, first)) {
        if (!folder.empty() && diskFolder.empty()) diskFolder = FolderPart(CanonicalPath(folder + "/" + e.path));
        const std::string label = (name.empty() ? std::string() : name + "/") + entryFolder + first;
        if (parts.empty()) {
          Problem(run, display, display + ": " + MissingFirstPart(first));
          continue;
        }
        bool taken = false;
        if (!folder.empty()) {
          for (const std::string& part : parts) taken |= !run.visited.insert(diskFolder + part).second;
        } else {
          taken = !setsTaken.insert(entryFolder + first).second;
        }
        if (taken) continue;
        std::vector<std::shared_ptr<Blob>> blobs;
        bool opened = true;
        for (const std::string& part : parts) {
          std::shared_ptr<Blob> blob;
          if (!folder.empty()) {
            blob = OpenFileBlob(diskFolder + part, error);
          } else {
            blob = OpenEntryBlob(source, *entryMap.at(entryFolder + part), error, &cancel);
          }
          if (!blob) {
            Problem(run, label, label + ": " + error);
            opened = false;
            break;
          }
          blobs.push_back(std::move(blob));
        }
        if (!opened || OpenVolumes(run, blobs, label, depth)) continue;
      }
    }

    if (data) {
      if (const std::string unsupported = UnsupportedDiscFormat(e.path); !unsupported.empty()) {
        Problem(run, display, display + ": " + unsupported);
        continue;
      }
    }
    if (e.unreadable) {
      ++report.filesLookedAt;
      ++report.ignoredFiles;
      report.ignoredBytes += e.size;
      continue;
    }

    // Evidence of an installer the launcher cannot open: a text naming the game beside a cabinet.
    const std::string lowerBase = import_paths::Lower(base);
    if (data && (lowerBase == "setup.ini" || lowerBase == "data.tag") && e.size >= 4 &&
        e.size <= kInstallerTextLimit) {
      std::string ignored;
      std::vector<uint8_t> bytes;
      if (std::unique_ptr<Stream> stream = source->Open(e, ignored);
          stream && ReadAll(*stream, kInstallerTextLimit, bytes, ignored)) {
        const std::string text = import_paths::Lower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (text.find("korvoland") != std::string::npos || text.find("velloria") != std::string::npos) {
          evidence[entryFolder] |= kEvidenceText;
        }
      }
    } else if (data && (lowerBase == "data1.cab" || lowerBase == "data1.hdr") && e.size >= 4) {
      std::string ignored;
      if (std::unique_ptr<Stream> stream = source->Open(e, ignored)) {
        char head[4];
        uint64_t got = 0;
        while (got < 4) {
          const int64_t n = stream->Read(head + got, 4 - got, ignored);
          if (n <= 0) break;
          got += static_cast<uint64_t>(n);
        }
        if (got == 4 && std::memcmp(head, "ISc(", 4) == 0) evidence[entryFolder] |= kEvidenceCabinet;
      }
    }

    // What to do with the entry, by its size. A file of a manifest size is always matched as a file;
    // other files are opened only as far as an icon, a font archive or a nested container needs.
    enum class Step { Icon, Decide, Font, Container, Queue, Unmatched };
    const uint64_t s = e.size;
    const bool manifestSize = sizeIndex.count(s) > 0;
    bool wanted = false;
    Step step;
    if (manifestSize && s >= 1 && s <= kIconLimit) {
      wanted = true;
      step = Step::Icon;
    } else if (manifestSize) {
      wanted = true;
      step = data && s >= kSmallestFont ? Step::Font : Step::Queue;
    } else if (!data) {
      step = (s == 0 || s > kIconLimit) ? Step::Unmatched : Step::Icon;
    } else if (s <= kSettingsLimit) {
      for (uint32_t index : RecordsByPath(EvidencePath(e))) wanted |= PlayerEditable(ManifestRecords()[index]);
      step = s == 0 ? Step::Decide : Step::Icon;
    } else {
      step = s <= kIconLimit ? Step::Icon : Step::Container;
    }

    if (step == Step::Icon) {
      const bool fork = e.kind == EntryKind::ResourceFork;
      // The bytes read for an icon are charged to the import's icon budget. Every icon source is read
      // and decoded at least within its floor, so that a real icon is taken whatever came before it;
      // a source whose icon the budget kept from being taken is named in the report, with why.
      const IconFile iconKind = IconFileKind(e.path, fork);
      if (iconKind != IconFile::None) {
        std::string ignored;
        std::vector<uint8_t> bytes;
        IconImage icon;
        std::unique_ptr<Stream> stream = source->Open(e, ignored);
        const bool read = stream && ReadAll(*stream, kIconLimit, bytes, ignored);
        run.iconBudget.bytes += bytes.size();
        run.iconBudget.lastCut = IconBudget::Cut::None;
        const bool decoded = read && DecodeIcon(iconKind, bytes.data(), bytes.size(), icon, run.iconBudget);
        if (decoded && BetterIcon(icon, run.icon)) {
          run.icon = std::move(icon);
          run.iconSource = base + (fork ? " (resource fork)" : "");
        } else if (!decoded && !cancel.load() && run.iconBudget.lastCut != IconBudget::Cut::None) {
          NoteIconNotTaken(run, display, run.iconBudget.lastCut);
        }
      }
      step = Step::Decide;
    }
    if (step == Step::Decide) {
      if (!data) {
        step = wanted ? Step::Queue : Step::Unmatched;
      } else if (!wanted) {
        step = s > kLargestSmallFile ? Step::Container : s < kSmallestFont ? Step::Unmatched : Step::Font;
      } else {
        step = s >= kSmallestFont ? Step::Font : Step::Queue;
      }
    }
    if (step == Step::Container) {
      step = Step::Font;
      // Whether a file that opened as no container is a self-extracting program all the same. Only
      // where its bytes are at hand without decoding what comes before them: a file on the disk, a
      // member its reader offers at random (a disc image's, an unpacked archive's), or the one file of
      // a loose drop, read forward once. A member of a compressed container is not read for it: each
      // look would decode its folder again from the start.
      auto selfExtracting = [&] {
        std::string ignored;
        std::shared_ptr<Blob> blob =
            !folder.empty() ? OpenFileBlob(folder + "/" + e.path, ignored) : source->OpenBlob(e, ignored);
        if (!blob && folder.empty() && depth == 0) blob = OpenEntryBlob(source, e, ignored, &cancel);
        return blob && !cancel.load() && SelfExtractingProgram(*blob);
      };
      if (const std::string extension = Extension(e.path); !ContainerExtension(extension)) {
        if (selfExtracting()) report.programs.push_back(display);
      } else {
        SniffStatus status = SniffStatus::NotContainer;
        std::shared_ptr<Source> nested;
        bool skip = false;
        // Where the nested container lies: a file on the disk of its own, or a member of this source.
        std::string nestedImage, nestedWithin;
        if (!folder.empty()) {
          const std::string onDisk = CanonicalPath(folder + "/" + e.path);
          nestedImage = onDisk;
          if (!run.visited.insert(onDisk).second) {
            skip = true;
          } else if (std::shared_ptr<Blob> blob = OpenFileBlob(onDisk, error)) {
            nested = OpenSniffed(std::move(blob), run.sniff, depth, status, error);
          } else {
            status = SniffStatus::Failed;
          }
        } else {
          nestedImage = imagePath;
          nestedWithin = within.empty() ? e.path : within + kBkwMemberSeparator + e.path;
          nested = OpenEntrySniffed(source, e, run.sniff, depth, status, error);
        }
        if (skip) continue;
        if (nested) {
          ++report.containersOpened;
          Push(ProgressKind::Note, display, {}, 0, run.works.size());
          Enumerate(run, nested, display, {}, depth + 1, nestedImage, nestedWithin);
          continue;
        }
        if (status == SniffStatus::NotContainer && (extension == "exe" || selfExtracting()))
          report.programs.push_back(display);
        if (status == SniffStatus::Failed && !cancel.load()) Problem(run, display, display + ": " + error);
      }
      wanted = false;
    }
    if (step == Step::Font) {
      if (lowerBase == "fonts.wad" && depth <= kDeepest) {
        std::shared_ptr<Blob> blob = !folder.empty() ? OpenFileBlob(folder + "/" + e.path, error)
                                                     : OpenEntryBlob(source, e, error, &cancel);
        std::unique_ptr<Source> wad = blob ? OpenWad(blob, error) : nullptr;
        if (wad) {
          ++report.containersOpened;
          Enumerate(run, std::shared_ptr<Source>(std::move(wad)), display, {}, depth + 1, {});
        } else {
          Problem(run, display, display + ": " + error, error);
        }
      }
      ++report.filesLookedAt;
      step = wanted ? Step::Queue : Step::Unmatched;
    } else if (step == Step::Queue || step == Step::Unmatched) {
      ++report.filesLookedAt;
    }

    if (step == Step::Queue) {
      queuedHere.push_back(run.works.size());
      run.works.push_back({source, e, display});
      run.totalBytes += s;
    } else if (step == Step::Unmatched) {
      Unmatched(run, e, display);
    }
  }

  // Members that share a decoder (a cabinet folder's) are queued in the order they are decoded,
  // whatever their names: the reading threads can put in order only what is queued at one time, so a
  // folder queued by name would be decoded again for each member that comes before the last one read.
  // Each work keeps its place among the others; only this source's works change places among themselves.
  if (queuedHere.size() > 1) {
    std::vector<std::pair<Source::ReadingPlace, size_t>> places;
    places.reserve(queuedHere.size());
    bool grouped = false;
    for (size_t at : queuedHere) {
      places.emplace_back(source->PlaceOf(run.works[at].entry), at);
      grouped |= places.back().first.group != 0;
    }
    if (grouped) {
      std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
        return a.first.group != b.first.group ? a.first.group < b.first.group : a.first.order < b.first.order;
      });
      std::vector<Work> ordered;
      ordered.reserve(places.size());
      for (const auto& place : places) ordered.push_back(std::move(run.works[place.second]));
      for (size_t i = 0; i < queuedHere.size(); ++i) run.works[queuedHere[i]] = std::move(ordered[i]);
    }
  }

  for (const auto& [where, bits] : evidence) {
    if (bits != (kEvidenceText | kEvidenceCabinet)) continue;
    std::string text = name.empty() ? where : where.empty() ? name : name + "/" + where;
    if (!text.empty() && text.back() == '/') text.pop_back();
    report.installers.push_back(text.empty() ? "." : text);
  }
}

}  // namespace kvl::assets
