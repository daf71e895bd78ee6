// Fan translations dropped with the game's files: their folders are found and ranked, and each is
// taken through the checks in turn and installed as an unofficial language, or refused with a reason.
#include <algorithm>
#include <new>

#include "assets/containers/sha256.h"
#include "assets/files/manifest.h"
#include "assets/translations/unofficial_import_steps.h"

namespace kvl::assets {

using translation::Bytes;
using translation::EndsWith;
using translation::Judged;
using translation::Lower;
using translation::TextMap;

namespace translation {

// Changes only the ASCII letters, 'A' (65) to 'a' (97), whatever the locale; bytes of other
// characters stay as they are.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

// The length is compared first because the unsigned subtraction would wrap for a text shorter than
// the tail.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool Usable(const Entry& entry) {
  return entry.kind != EntryKind::ResourceFork && !entry.unreadable && SafePath(entry.path);
}

// "Unofficial-Polish" loses its prefix before the suffix is added; a name without the prefix, such
// as "Russian", is used whole.
std::string Label(const std::string& name, const std::string& description) {
  if (description == "Russian (unofficial translation, 2000)") return description;
  const std::string prefix = "Unofficial-";
  return (name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name) + " (unofficial translation)";
}

// The listed size is held against the room left before anything is read: with 60 MiB held, an
// entry listed at 5 MiB is refused unread. The inner minimum keeps that room from wrapping below
// zero.
bool ReadText(Source& source, const std::string& name, const Entry& entry, Judged& judged) {
  // A file over the read limit is refused by the read itself, with its own reason.
  if (entry.size <= kReadLimit && entry.size > kTextHeldLimit - std::min(judged.held, kTextHeldLimit)) {
    judged.reason = "the translation is too large";
    return false;
  }
  Bytes bytes;
  if (!Read(source, entry, bytes, judged.reason)) return false;
  // A member may hold more than it listed; what was read counts.
  judged.held += bytes.size();
  judged.text[name] = std::move(bytes);
  if (judged.held > kTextHeldLimit) {
    judged.reason = "the translation is too large";
    return false;
  }
  return true;
}

}  // namespace translation

// Returns the one shared list by reference, so releases added through it are seen by later
// imports. While it is empty, no translation is recognised as the project's.
std::vector<ProjectRelease>& RussianProjectReleases() {
  static std::vector<ProjectRelease> releases;
  return releases;
}

namespace {

constexpr char kProjectDescription[] = "Russian (unofficial translation, 2000)";

std::string Hex(const Bytes& bytes) { return Sha256::Of(bytes.data(), bytes.size()).Hex(); }

// Both digests must belong to the same release. A missing table is hashed as empty data, so it
// matches only a release listed with that digest.
bool RussianProject(const TextMap& text) {
  const auto digest = [&](const char* name) {
    const auto found = text.find(name);
    return found == text.end() ? Hex({}) : Hex(found->second);
  };
  const std::string uitext = digest("uitext.str"), uihelptext = digest("uihelptext.str");
  for (const ProjectRelease& release : RussianProjectReleases()) {
    if (release.uitext == uitext && release.uihelptext == uihelptext) return true;
  }
  return false;
}

// The tail must begin at a folder boundary: "mod/data/language/" ends in "data/language/", but
// "mydata/language/" does not.
bool UnderFolder(const std::string& prefix, const std::string& tail) {
  if (!EndsWith(prefix, tail)) return false;
  return prefix.size() == tail.size() || prefix[prefix.size() - tail.size() - 1] == '/';
}

bool HoldsGameTable(const Candidate& candidate) {
  for (const Table& table : kTables) {
    if (candidate.files.count(table.file)) return true;
  }
  return false;
}

// The folders of a source that may hold a translation, by their lower-case path with its last '/'.
std::map<std::string, Candidate> Candidates(Source& source) {
  // Folders named after a known language under data/language/ are kept whatever they hold. All
  // others wait in the second map until it is clear that they contain a game table.
  std::map<std::string, Candidate> main, other;
  for (const Entry& entry : source.Entries()) {
    if (!translation::Usable(entry)) continue;
    const std::string p = Lower(entry.path);
    const size_t s = p.rfind('/');
    std::string key, folder, prefix;
    // For "mod/data/language/english/uitext.str" the key is "mod/data/language/english/", the
    // folder "english" and the prefix "mod/data/language/".
    if (s != std::string::npos) {
      key = p.substr(0, s + 1);
      // A path whose only slash is its first character has nothing before it, and s - 1 would
      // wrap.
      const size_t before = s == 0 ? std::string::npos : p.rfind('/', s - 1);
      folder = before == std::string::npos ? p.substr(0, s) : p.substr(before + 1, s - before - 1);
      prefix = before == std::string::npos ? "" : p.substr(0, before + 1);
    }
    const std::string file = s == std::string::npos ? p : p.substr(s + 1);
    // A path ending in a slash names a folder and adds no file.
    if (file.empty()) continue;
    std::string known;
    for (size_t l = 0; l < ManifestLanguageCount() && known.empty() && !folder.empty(); ++l) {
      if (Lower(ManifestLanguages()[l].name) == folder) known = ManifestLanguages()[l].name;
    }
    // The longer tail is tested first, since a path under data/language/ also ends in "language/".
    const int place = UnderFolder(prefix, "data/language/") ? 2 : UnderFolder(prefix, "language/") ? 1 : 0;
    auto& map = place == 2 && !known.empty() ? main : other;
    auto found = map.find(key);
    if (found == map.end()) {
      Candidate candidate;
      if (place == 2) {
        // 14 is the length of "data/language/" and 9, below, that of "language/". The example's
        // root becomes "mod/" and its data folder "mod/data/".
        candidate.root = prefix.substr(0, prefix.size() - 14);
        candidate.dataFolder = candidate.root + "data/";
      } else if (place == 1) {
        candidate.root = prefix.substr(0, prefix.size() - 9);
        candidate.dataFolder = candidate.root;
      } else {
        // Loose folders named after languages share their parent as root, which makes "english"
        // and "american" side by side one pack. A folder with any other name is a pack of its own.
        candidate.root = known.empty() ? key : prefix;
      }
      candidate.language = known.empty() ? "English" : known;
      found = map.emplace(key, std::move(candidate)).first;
    }
    // Of two paths that differ only in case, the first listed is kept. The candidate points at the
    // source's own entries, so those must stay in place until the import ends.
    found->second.files.emplace(file, &entry);
  }
  for (auto& [key, candidate] : other) {
    if (HoldsGameTable(candidate)) main.emplace(key, std::move(candidate));
  }
  return main;
}

// Taking the first file needs no check for emptiness, because a candidate is created only when
// there is a file to put in it. The entry's path keeps its original case for the message.
std::string FolderLine(const Candidate& candidate) {
  const std::string& path = candidate.files.begin()->second->path;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "The text files dropped" : "The text files in " + path.substr(0, slash);
}

void HandleAll(const Candidate& candidate, SupplementResult& result) {
  for (const auto& [name, entry] : candidate.files) result.handledEntries.insert(entry->path);
}

// The general fonts the game draws text of byte values from 128 with, as the manifest lists them.
std::string MissingGeneralFont(const TextMap& text) {
  // Only the part after this folder is lower-cased for the lookup; the name returned keeps the
  // manifest's spelling, as it goes into the refusal.
  const std::string folder = "data/Language/English/";
  for (size_t i = 0; i < ManifestRecordCount(); ++i) {
    const std::string destination = ManifestRecords()[i].destination;
    if (destination.rfind(folder, 0) != 0) continue;
    const std::string rest = destination.substr(folder.size());
    if (GeneralFont(Lower(rest)) && !text.count(Lower(rest))) return rest;
  }
  return "";
}

// Good for one Run, which moves the result out. Candidates are judged one after another, and what
// was learned from earlier ones (project roots, fingerprints, names taken) decides whether a later
// one is a duplicate.
class Import {
 public:
  Import(Source& source, const std::string& assets, const std::atomic<bool>& cancel)
      : source_(source), assets_(assets), cancel_(cancel) {}

  SupplementResult Run() {
    std::map<std::string, Candidate> candidates = Candidates(source_);
    // The project's folders must all be known before any candidate is taken, since a companion
    // folder may come earlier in the order than the one that identifies the project. Read errors
    // are ignored here because Take reads the tables again and reports them.
    for (const auto& [key, candidate] : candidates) {
      if (cancel_.load()) return std::move(result_);
      TextMap pair;
      for (const char* name : {"uitext.str", "uihelptext.str"}) {
        const auto found = candidate.files.find(name);
        Bytes bytes;
        std::string error;
        if (found != candidate.files.end() && translation::Read(source_, *found->second, bytes, error))
          pair[name] = std::move(bytes);
      }
      if (RussianProject(pair)) projectRoots_.insert(candidate.root);
    }
    // These pointers lead into the local map, whose elements do not move, and are used only until
    // Run returns.
    for (const auto& [key, candidate] : candidates) ranked_.push_back(&candidate);
    // Gives 0 for American with a map, 1 for another language with one, 2 for American without and
    // 3 for the rest.
    const auto rank = [](const Candidate* c) {
      return (c->language == "American" ? 0 : 1) + (c->files.count("mbtouni.dat") ? 0 : 2);
    };
    // Folders of one pack come together, best rank first, because the first to claim a name is the
    // one installed. Equal ranks keep their path order.
    std::stable_sort(ranked_.begin(), ranked_.end(), [&](const Candidate* a, const Candidate* b) {
      if (a->root != b->root) return a->root < b->root;
      return rank(a) < rank(b);
    });
    for (const Candidate* candidate : ranked_) {
      if (cancel_.load()) break;
      Take(*candidate);
    }
    return std::move(result_);
  }

 private:
  void Refuse(const std::string& reason) { result_.refusals.push_back("Language pack refused: " + reason); }

  // Takes one candidate from reading to installation. The cheap tests for the game's own text,
  // project companions and repeats come first, so that those folders end without a refusal.
  void Take(const Candidate& candidate) {
    Judged judged;
    bool allOwn = true;
    bool anyTable = false;
    for (const auto& [name, entry] : candidate.files) {
      if (!EndsWith(name, ".str")) continue;
      if (cancel_.load()) return;  // cut off: nothing is said of this candidate
      if (!translation::ReadText(source_, name, *entry, judged)) break;
      anyTable = true;
      // After one table that is not official the answer is settled, and the remaining ones are
      // only read.
      if (allOwn && !translation::Official(judged.text[name])) allOwn = false;
    }
    if (judged.reason.empty() && allOwn) {
      // A folder without any ".str" table also gets here, and is dropped without a message.
      if (anyTable) result_.notTranslations.push_back(FolderLine(candidate) + " are the game's own, not a translation");
      return;
    }
    const bool project = judged.reason.empty() && RussianProject(judged.text);
    // Another folder of a pack that holds the project's release is marked as handled and not
    // installed as a second translation.
    if (!project && projectRoots_.count(candidate.root)) {
      HandleAll(candidate, result_);
      return;
    }
    // Root, table names and digests identify a text, so the same tables in two folders of one pack
    // are judged once. Fonts have not been read yet and do not count.
    std::string fingerprint = candidate.root + "\n";
    for (const auto& [name, bytes] : judged.text) {
      if (EndsWith(name, ".str")) fingerprint += name + " " + Hex(bytes) + "\n";
    }
    if (judged.reason.empty() && fingerprints_.count(fingerprint)) {
      // A repeat is marked as handled only if the first copy was installed; otherwise the first
      // copy's outcome stands for both.
      if (fingerprints_[fingerprint]) HandleAll(candidate, result_);
      return;
    }
    // Stored as false before any verdict, so every early return below leaves it that way; only a
    // finished installation turns it true.
    fingerprints_[fingerprint] = false;
    if (!judged.reason.empty()) return Refuse(judged.reason);
    if (!judged.text.count("uitext.str")) return Refuse("the pack has no UITEXT.str text table");
    if (candidate.language != "English" && candidate.language != "American")
      return Refuse("this unofficial " + candidate.language + " encoding is not supported");
    for (const auto& [name, bytes] : judged.text) {
      // The used letters, counts and uses add up over all tables, and the language and font checks
      // below work on these totals.
      if (!CheckTable(name, bytes, judged.used, judged.counts, judged.uses, judged.reason)) return Refuse(judged.reason);
    }
    // Has to come before the language is guessed, because the map decides which letter a byte
    // stands for.
    judged.mbtouni = translation::MapThatApplies(source_, candidate, ranked_, assets_);
    translation::Naming naming;
    if (project) {
      naming.word = "Russian";
    } else {
      naming.word = TextLanguage(judged.counts, judged.mbtouni);
      // English is tested only when no other language was recognised. Text that is neither goes on
      // with an empty word and is installed as of unknown language.
      if (naming.word.empty() && EnglishText(judged.text, judged.mbtouni)) {
        result_.notTranslations.push_back(
            FolderLine(candidate) +
            " are in English, the game's own language (another version of the game's text), so they are not a "
            "translation");
        return;
      }
    }
    translation::CheckFontsAndMaps(source_, candidate, judged, cancel_);
    // The cancel flag is tested before the reason, or the "cancelled" set while reading fonts
    // would be reported as a refusal.
    if (cancel_.load()) return;
    if (!judged.reason.empty()) return Refuse(judged.reason);
    // A single byte from 128 up in the tables makes the complete set of general fonts compulsory;
    // text below 128 passes without them.
    bool high = false;
    for (int b = 128; b < 256; ++b) high = high || judged.counts[b] != 0;
    if (high) {
      const std::string missing = MissingGeneralFont(judged.text);
      if (!missing.empty()) return Refuse("missing glyph fonts: " + missing);
    }

    // Text read as Polish is named "Unofficial-Polish"; when the language is unknown, the folder's
    // language is used, as in "Unofficial-English".
    naming.name = naming.word == "Russian" ? "Russian"
                                           : "Unofficial-" + (naming.word.empty() ? candidate.language : naming.word);
    // A name is given once per import. A later candidate with the same name, such as a
    // lower-ranked folder of the same pack, is marked as handled and skipped.
    if (!namesTaken_.insert(naming.name).second) {
      HandleAll(candidate, result_);
      return;
    }
    naming.description = project                ? kProjectDescription
                         : naming.word.empty() ? "Its language is not known"
                                               : "Its text reads as " + naming.word;
    naming.label = translation::Label(naming.name, naming.description);

    // The label is put into messages only after this call, since Install may change it to that of
    // a language already holding the same files.
    const translation::Installation done =
        translation::Install(source_, candidate, judged, naming, assets_, cancel_, result_);
    switch (done.outcome) {
      case translation::Outcome::Refused:
        return Refuse(judged.reason);
      case translation::Outcome::Cancelled:
        return;
      case translation::Outcome::AlreadyAdded:
        result_.alreadyPresent += done.files;
        result_.lines.push_back(naming.label + " was already added");
        break;
      case translation::Outcome::Added:
      case translation::Outcome::Updated:
        result_.written += done.files;
        result_.lines.push_back(naming.label +
                                (done.outcome == translation::Outcome::Added ? " added: " : " updated: ") + done.parts);
        break;
    }
    // Reached only when the files are in place, whether added, updated or already there.
    fingerprints_[fingerprint] = true;
    HandleAll(candidate, result_);
    if (!judged.mapNote.empty()) result_.lines.push_back(naming.label + ": " + judged.mapNote);
    if (!judged.displayNote.empty())
      result_.lines.push_back(naming.label + ": some of it will not show right: " + judged.displayNote);
  }

  // The source and the cancel flag are held by reference and must outlive the import; the assets
  // path is a copy.
  Source& source_;
  const std::string assets_;
  const std::atomic<bool>& cancel_;
  SupplementResult result_;
  std::vector<const Candidate*> ranked_;
  std::set<std::string> projectRoots_;
  std::map<std::string, bool> fingerprints_;
  std::set<std::string> namesTaken_;
};

}  // namespace

SupplementResult ImportUnofficialLanguages(Source& source, const std::string& assets,
                                           const std::atomic<bool>& cancel) {
  // Running out of memory on a large pack becomes an ordinary refusal, so the caller gets a result
  // and not an exception.
  try {
    return Import(source, assets, cancel).Run();
  } catch (const std::bad_alloc&) {
    SupplementResult result;
    result.refusals.push_back("Language pack refused: out of memory");
    return result;
  }
}

void ConfigureUnofficialLanguages(ImporterConfig& config) {
  const std::string assets = config.dataFolder + "/assets";
  // Both callbacks keep their own copy of the path, because they run after this function has
  // returned.
  config.supplement = [assets](const std::shared_ptr<Source>& source, const std::atomic<bool>& cancel) {
    return ImportUnofficialLanguages(*source, assets, cancel);
  };
  config.languages = [assets] { return UnofficialLanguages(assets); };
}

}  // namespace kvl::assets
