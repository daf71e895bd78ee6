// One queued file: read once (hashing and, when some place may need it, staging in the same pass),
// matched by size and SHA-256, and moved into every empty place it fills.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>

#include "assets/containers/source.h"
#include "assets/files/import_paths.h"
#include "assets/import/import_walk.h"
#include "assets/import/importer.h"
#include "assets/import/read_ahead.h"
#include "base/errno_text.h"
#include "base/new_file.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using import_paths::kSmallFileLimit;

constexpr unsigned kBuffersPerWorker = 3;
constexpr uint64_t kReadingStep = 16u << 20;
constexpr uint64_t kPlayerSamLimit = 8u << 20;

bool SideFile(const ManifestRecord& record) {
  return (record.flags & (kRecordResourceFork | kRecordFinderInfo)) != 0;
}

// Content alone is trusted, except for empty files and Finder information, which need their path.
bool IsCandidate(const ManifestRecord& record, EditionSet accepted, const std::string& evidence, uint64_t size) {
  if ((record.editions & accepted) == 0) return false;
  if (size != 0 && (record.flags & kRecordFinderInfo) == 0) return true;
  return import_paths::EndsWithDest(evidence, import_paths::Lower(record.destination)) ||
         LanguageEvidence(evidence, record);
}

uint32_t IndexOf(const ManifestRecord& record) { return static_cast<uint32_t>(&record - ManifestRecords()); }

void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

void Importer::Push(ProgressKind kind, const std::string& text, const std::string& detail, uint64_t index,
                    uint64_t count, uint64_t bytesDone, uint64_t bytesTotal) {
  queue.Push({kind, index, count, bytesDone, bytesTotal, text, detail});
}

void Importer::Problem(Run& run, const std::string& text, const std::string& message) {
  Problem(run, text, message, message);
}

void Importer::Problem(Run& run, const std::string& text, const std::string& message, const std::string& detail) {
  run.report.errors.push_back(message);
  Push(ProgressKind::Problem, text, detail);
}

void Importer::ProcessAll(Run& run) {
  // Nothing to read: no reading threads are started, and no places are counted.
  if (run.works.empty()) return;
  auto going = [&] { return !cancel.load() && !run.fatal; };
  // A small file is staged by its reading thread only when its content fills an empty place, as it
  // would be written from memory here; a second drop of installed files writes nothing.
  const EditionSet accepted = static_cast<EditionSet>(config.editions);
  auto fills = [this, accepted](const Entry& entry, const Sha256Digest& digest) {
    const std::string evidence = EvidencePath(entry);
    for (const ManifestRecord* record : FindByContent(entry.size, digest)) {
      if (!IsCandidate(*record, accepted, evidence, entry.size)) continue;
      for (Edition edition : kFileEditions) {
        if ((record->editions & accepted & Bit(edition)) != 0 && !IsPresent(edition, IndexOf(*record))) return true;
      }
    }
    return false;
  };
  ReadAhead ahead(config.readers != 0 ? config.readers : ReadAhead::DefaultWorkers(), kBuffersPerWorker,
                  kSmallFileLimit, cancel, [this] { return NewStagingPath(); }, fills);
  run.open.Build(accepted, [this](uint32_t record) { return RecordEmpty(record); });
  std::vector<bool> staging(run.works.size(), false);
  std::map<uint64_t, size_t> stagingSizes;  // of the large files queued to be staged and not yet done
  size_t queued = 0;
  for (size_t i = 0; i < run.works.size() && going(); ++i) {
    while (queued < run.works.size()) {
      const Work& next = run.works[queued];
      const size_t needed = ContentsNeeded(run, next);
      const bool stage = needed != 0;
      const bool large = next.entry.size > kSmallFileLimit;
      // A large file is staged as it is read, before its content is known. When the files of its
      // size already being staged could fill every place of that size (a file dropped twice), it
      // waits, and is decided once one of them is done; while places of its size are left, files of
      // equal size are staged side by side. (Small files are told apart by content.)
      if (stage && large && queued > i) {
        const auto sized = stagingSizes.find(next.entry.size);
        if (sized != stagingSizes.end() && sized->second >= needed) break;
      }
      if (!ahead.Queue(next.source, &next.entry, stage)) break;
      if (stage && large) ++stagingSizes[next.entry.size];
      staging[queued] = stage;
      ++queued;
    }
    Work& work = run.works[i];
    Push(ProgressKind::Reading, work.label, {}, i + 1, run.works.size(), run.doneBytes, run.totalBytes);
    Process(run, work, i + 1, ahead);
    ahead.Release();
    if (staging[i] && work.entry.size > kSmallFileLimit) {
      const auto sized = stagingSizes.find(work.entry.size);
      if (--sized->second == 0) stagingSizes.erase(sized);
    }
    if (run.fatal) ahead.Stop();
    run.doneBytes += work.entry.size;
    work.source.reset();  // a container closes with its last file
  }
  // The staging files the reading threads wrote are on the disk, or the run says it failed and
  // records none of its files (an error the disk gave before the closing sync does not show in it).
  std::string error;
  if (!ahead.FinishSyncs(error)) {
    const std::string message = "cannot write the imported files to the disk: " + error;
    run.syncFailed = true;
    run.report.errors.push_back(message);
    run.fatal = true;
    run.report.stoppedByError = true;
    Push(ProgressKind::Problem, {}, message);
  }
}

bool Importer::RecordEmpty(uint32_t record) const {
  const EditionSet accepted = static_cast<EditionSet>(config.editions);
  const EditionSet editions = ManifestRecords()[record].editions & accepted;
  for (Edition edition : kFileEditions) {
    if ((editions & Bit(edition)) != 0 && !IsPresent(edition, record)) return true;
  }
  return false;
}

// How many different contents of this size could fill an empty place? A file is staged while it is
// read only when some could. Records accepting one content count once: one file fills them all. The
// places that content alone fills are counted as they fill; the few that need the file's path too
// are looked at here.
size_t Importer::ContentsNeeded(const Run& run, const Work& work) const {
  const Entry& entry = work.entry;
  const OpenPlaces::Count open = run.open.ByContent(entry.size);
  size_t places = open.places;
  size_t contents = open.contents;
  const std::vector<uint32_t>& byPath = run.open.NeedingPath(entry.size);
  if (byPath.empty()) return std::min(places, contents);
  const EditionSet accepted = static_cast<EditionSet>(config.editions);
  const std::string evidence = EvidencePath(entry);
  const ManifestRecord* records = ManifestRecords();
  std::vector<uint32_t> more;  // contents only these records accept
  for (uint32_t index : byPath) {
    const ManifestRecord& record = records[index];
    if (!IsCandidate(record, accepted, evidence, entry.size) || !RecordEmpty(index)) continue;
    ++places;
    for (unsigned h = 0; h < record.hashCount; ++h) {
      const uint32_t hash = record.firstHash + h;
      if (RecordHash(record, h).size != entry.size || run.open.ContentOpen(hash)) continue;
      const uint32_t content = run.open.ContentOf(hash);
      if (std::find(more.begin(), more.end(), content) == more.end()) more.push_back(content);
    }
  }
  return std::min(places, contents + more.size());
}

void Importer::Process(Run& run, const Work& work, uint64_t itemNumber, ReadAhead& ahead) {
  const Entry& entry = work.entry;
  const EditionSet accepted = static_cast<EditionSet>(config.editions);
  const std::string evidence = EvidencePath(entry);
  const ManifestRecord* records = ManifestRecords();
  auto fail = [&](const std::string& message) { Problem(run, work.label, work.label + ": " + message, message); };
  auto stop = [&](const std::string& message) {
    run.fatal = true;
    run.report.stoppedByError = true;
    fail(message);
  };

  // One read, hashing and staging together, done by a reading thread; its progress is told here, in order.
  uint64_t nextNote = kReadingStep;
  ReadOutcome& read = ahead.Oldest([&](uint64_t done) {
    while (done >= nextNote) {
      Push(ProgressKind::Reading, work.label, {}, itemNumber, run.works.size(), run.doneBytes + done,
           run.totalBytes);
      nextNote += kReadingStep;
    }
  });
  switch (read.kind) {
    case ReadOutcome::Kind::Read: break;
    case ReadOutcome::Kind::Failed: return fail(read.message);
    case ReadOutcome::Kind::Fatal: return stop(read.message);
    case ReadOutcome::Kind::Cancelled: return;
    case ReadOutcome::Kind::OutOfMemory: throw std::bad_alloc();
  }
  const std::string_view bytes = read.bytes;
  const Sha256Digest digest = read.digest;
  // A small file's staging copy stays with the outcome until a place takes it; releasing removes it.
  std::string staged;
  if (entry.size > kSmallFileLimit) std::swap(staged, read.staged);
  ++run.report.filesRead;
  run.report.bytesRead += entry.size;

  std::vector<const ManifestRecord*> kept;
  for (const ManifestRecord* record : FindByContent(entry.size, digest)) {
    if (IsCandidate(*record, accepted, evidence, entry.size)) kept.push_back(record);
  }

  if (kept.empty()) {
    if (entry.kind == EntryKind::Data && entry.size <= kSmallFileLimit &&
        bytes.size() + run.playerSamBytes <= kPlayerSamLimit) {
      Run::PlayerSam sam;
      for (uint32_t index : RecordsByPath(evidence)) {
        if (PlayerEditable(records[index])) sam.records.push_back(index);
      }
      if (!sam.records.empty()) {
        sam.bytes = std::string(bytes);
        sam.source = work.source;
        run.playerSamBytes += entry.size;
        run.playerSamFiles.push_back(std::move(sam));
        return;
      }
    }
    for (uint32_t index : RecordsByPath(evidence)) {
      const int row = MatchPressingFingerprint(records[index].destination, entry.size, digest);
      if (row >= 0) run.pressingIds.push_back(static_cast<uint64_t>(row));
    }
    if (!staged.empty()) RemoveQuietly(staged);
    Unmatched(run, entry, work.label);
    return;
  }

  ++run.report.filesMatched;
  std::vector<std::pair<Edition, uint32_t>> targets;
  for (const ManifestRecord* record : kept) {
    const uint32_t index = IndexOf(*record);
    for (Edition edition : kFileEditions) {
      if ((record->editions & accepted & Bit(edition)) == 0) continue;
      if (!PlayerEditable(*record) && entry.size != 0 && (record->flags & kRecordFinderInfo) == 0) {
        run.bySource[work.source.get()].insert({static_cast<unsigned>(EditionIndex(edition)), index});
      }
      if (IsPresent(edition, index)) {
        Count(run, edition, index, false);
        if (entry.size <= kSmallFileLimit && PlayerEditable(*record)) {
          const std::string contents(bytes);
          KeepOriginal(edition, index, &contents);
        }
      } else {
        targets.emplace_back(edition, index);
      }
    }
  }

  if (entry.size > kSmallFileLimit) {
    if (targets.empty()) {
      if (!staged.empty()) RemoveQuietly(staged);
    } else if (staged.empty()) {
      return fail("internal: a missing file was not staged");
    } else if (!Install(run, staged, targets)) {
      return;
    }
  } else {
    for (const auto& [edition, index] : targets) {
      if (!read.staged.empty()) {
        std::string copy;
        std::swap(copy, read.staged);
        if (!Install(run, copy, {{edition, index}})) return;
      } else if (!WriteSmall(run, bytes, edition, index)) {
        return;
      }
    }
  }

  // A Mac file's type and creator, kept beside it where the manifest lists them.
  if (entry.kind == EntryKind::Data && entry.hasFinderInfo) {
    std::string info(entry.fileType.begin(), entry.fileType.end());
    info += '\t';
    info.append(entry.creator.begin(), entry.creator.end());
    info += '\n';
    const Sha256Digest infoDigest = Sha256::Of(info.data(), info.size());
    for (const ManifestRecord* record : kept) {
      if (SideFile(*record)) continue;
      const std::string sideName = std::string(record->destination) + ".finfo";
      for (Edition edition : kFileEditions) {
        if ((record->editions & accepted & Bit(edition)) == 0) continue;
        const ManifestRecord* side = FindByDest(Bit(edition), sideName);
        if (side == nullptr || !import_paths::Accepts(*side, info.size(), infoDigest)) continue;
        const uint32_t sideIndex = IndexOf(*side);
        if (IsPresent(edition, sideIndex)) {
          Count(run, edition, sideIndex, false);
        } else if (!WriteSmall(run, info, edition, sideIndex)) {
          return;
        }
      }
    }
  }
}

bool Importer::Install(Run& run, const std::string& staged, const std::vector<std::pair<Edition, uint32_t>>& targets) {
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto [edition, index] = targets[i];
    const std::string destination = DestinationPath(edition, index);
    const bool last = i + 1 == targets.size();
    std::string moving = last ? staged : std::string();
    std::error_code ec;
    const std::string folder = fs::path(destination).parent_path().string();
    // A folder this run already renamed into is there: one stat less per small file. Should it have
    // gone since, the rename below makes it again.
    const bool made = run.renamedInto.count(folder) != 0;
    if (!made) fs::create_directories(folder, ec);
    if (!ec && !last) {
      moving = NewStagingPath();
      fs::create_hard_link(staged, moving, ec);
      if (ec) {
        ec.clear();
        fs::copy_file(staged, moving, ec);
      }
    }
    if (!ec && !run.recordEnsured && !EnsureRecord()) {
      ec = std::make_error_code(std::errc::io_error);  // without a record nothing may be installed
    }
    run.recordEnsured = !ec;
    if (!ec) fs::rename(moving, destination, ec);
    if (ec == std::errc::no_such_file_or_directory && made) {
      ec.clear();
      fs::create_directories(folder, ec);
      if (!ec) fs::rename(moving, destination, ec);
    }
    if (ec) {
      if (!last && !moving.empty()) RemoveQuietly(moving);
      RemoveQuietly(staged);
      const std::string message = "cannot write " + destination + ": " + ec.message();
      run.report.errors.push_back(message);
      run.fatal = true;
      run.report.stoppedByError = true;
      Push(ProgressKind::Problem, std::string(EditionName(edition)) + "/" + ManifestRecords()[index].destination,
           message);
      return false;
    }
    if (!made) run.renamedInto.insert(folder);  // the run syncs before recording
    MarkPresent(edition, index, true);
    if (!RecordEmpty(index)) run.open.Filled(index);
    KeepOriginal(edition, index, nullptr);
    Count(run, edition, index, true);
  }
  return true;
}

bool Importer::WriteSmall(Run& run, std::string_view bytes, Edition edition, uint32_t record) {
  const std::string path = NewStagingPath();
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  bool ok = file != nullptr;
  int reason = ok ? 0 : errno;
  if (ok) ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Synced with the whole run before the state files name it; the disk starts on it now.
  if (ok) ok = std::fflush(file) == 0;
  if (ok) StartWriting(fileno(file), 0, 0);
  if (!ok && reason == 0) reason = errno;
  if (file != nullptr && std::fclose(file) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  if (!ok) {
    RemoveQuietly(path);
    const std::string message = "cannot write " + path + ": " + ErrnoText(reason);
    run.report.errors.push_back(message);
    run.fatal = true;
    run.report.stoppedByError = true;
    Push(ProgressKind::Problem, {}, message);
    return false;
  }
  return Install(run, path, {{edition, record}});
}

void Importer::Count(Run& run, Edition edition, uint32_t record, bool written) {
  const char* destination = ManifestRecords()[record].destination;
  run.matched.insert(destination);
  if (!run.counted.insert({static_cast<unsigned>(EditionIndex(edition)), record}).second) return;
  ++(written ? run.report.written : run.report.alreadyInPlace);
  Push(written ? ProgressKind::Written : ProgressKind::AlreadyInPlace,
       std::string(EditionName(edition)) + "/" + destination);
}

void Importer::Unmatched(Run& run, const Entry& entry, const std::string& label) {
  const std::vector<uint32_t> found = RecordsByPath(EvidencePath(entry));
  const ManifestRecord* records = ManifestRecords();
  if (run.translationLabels.count(label) == 0) {
    for (uint32_t index : found) {
      if ((records[index].flags & kRecordFinderInfo) == 0) {
        run.differentCandidates.insert(records[index].destination);
        return;
      }
    }
    if (entry.kind == EntryKind::Data) ++run.report.ignoredFiles;
    run.report.ignoredBytes += entry.size;
    return;
  }
  for (uint32_t index : found) {
    if ((records[index].flags & kRecordFinderInfo) == 0) run.translatedCandidates.insert(records[index].destination);
  }
}

}  // namespace kvl::assets
