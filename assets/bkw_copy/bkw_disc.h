// Recognising the player's copy of the sibling game among the sources the importer walks: a complete
// copy (a folder, disc image, archive or installer cabinet set holding its data folder), the bonus
// disk with its add-on items, or a demo or partial copy refused with the reason. A recognised copy is
// shown through a view in which its data folder is "Data/", wherever it lay in the walked container.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/containers/sniff.h"
#include "assets/containers/types.h"

namespace kvl::assets {

// One recognised copy; the importer keeps lists of them.
struct BkwDisc {
  std::string title;  // "Rollmark", "Brackwell", ..., "Rollmark Bonus Disk"; empty when nothing usable
  std::string path;  // the dropped file or folder holding the copy; set by the importer, never by recognition
  std::string digest;  // SHA-256 of that dropped file when it is one file; set by the importer
  // For a copy inside containers nested in the dropped file: the member path of each container, from
  // the outermost, joined by kBkwMemberSeparator ("disc/copy.iso", "inner.zip > disc/copy.iso"); empty
  // when the dropped file or folder is the copy's own container. Set by the importer.
  std::string member;
  std::shared_ptr<Source> source;  // the copy's view: its data folder at "Data/"
  std::string root;  // stands before "data/levels/" in the view's lower-case paths; recognition leaves it empty
  std::string folder;  // the walked container's folder holding the copy, ending in '/', or empty at its top
  int32_t installerVersion = 0;  // the cabinet set's major version, 0 when the copy came from no installer
  std::vector<std::string> worlds;  // arabian, water, science: the name when present, else empty
};

inline constexpr char kBkwMemberSeparator[] = " > ";

// Results of recognition.
constexpr int kBkwNone = 0;
constexpr int kBkwRefused = 1;
constexpr int kBkwCopy = 2;
constexpr int kBkwBonusDisk = 3;

// Lower-case path of each file entry to the entry, the first one of a path winning; iterated in byte order.
using BkwIndex = std::map<std::string, const Entry*>;

// Whether the source itself holds a copy (nested containers are not opened). 0 none, 1 refused with
// the reason in message, 2 a complete copy, 3 the bonus disk. disc.path and disc.digest are kept.
int RecogniseBkw(const std::shared_ptr<Source>& source, const SniffOptions& options, BkwDisc& disc,
                 std::string& message);
int RecogniseBkw(const std::shared_ptr<Source>& source, BkwDisc& disc, std::string& message);
// A file or folder, and the containers nested in it down to five levels below it.
int RecogniseBkwPath(const std::string& path, const SniffOptions& options, BkwDisc& disc, std::string& message);
// An opened source, and the containers nested in it down to five levels below it.
int RecogniseBkwNested(const std::shared_ptr<Source>& source, const SniffOptions& options, BkwDisc& disc,
                       std::string& message);

// The first file entry whose path equals path, letters A to Z compared case-blind.
const Entry* FindBkwEntry(const Source& source, const std::string& path);

// The prefixes (as stored, each empty or ending in '/') of the folders that directly hold
// "levels/arabian/standard.sam", in entry order.
std::vector<std::string> DataFolders(const Source& source);
// The three worlds of a copy seen through its view; 1 with the missing worlds named, or 2 with the title.
int CheckWorlds(const std::shared_ptr<Source>& view, const std::vector<std::string>& groups, BkwDisc& disc,
                std::string& message);

// Whether some file lies under a "data/levels/<world>/" folder.
bool AddOnOnly(const Source& source);
// The bonus disk's add-on files as a view (3), or the refusal of level files without the game (1).
int AddOnStatus(const std::shared_ptr<Source>& source, BkwDisc& disc, std::string& message);

// The installer cabinet set whose header lies in dir ("" or ending in '/') of the walked source.
int Cabinets(const std::shared_ptr<Source>& source, const BkwIndex& index, const std::string& dir,
             const SniffOptions& options, BkwDisc& disc, std::string& message);
// The set's volumes: number to the walked source's entry holding "dataN.cab" in the header's folder.
class BkwVolumeProvider {
 public:
  BkwVolumeProvider(std::shared_ptr<Source> source, std::map<int, Entry> volumes, const SniffOptions& options);
  std::shared_ptr<Blob> operator()(int number, std::string& message) const;

 private:
  std::shared_ptr<Source> source_;
  std::map<int, Entry> volumes_;
  SniffOptions options_;
};

// One folder of another source shown under a new prefix.
class RerootedSource : public Source {
 public:
  RerootedSource(std::shared_ptr<Source> inner, std::string from, std::string to);
  const char* Kind() const override;
  const std::vector<Entry>& Entries() const override { return entries; }
  std::unique_ptr<Stream> Open(const Entry& entry, std::string& message) override;
  std::shared_ptr<Blob> OpenBlob(const Entry& entry, std::string& message) override;

  std::shared_ptr<Source> inner;
  std::string from;
  std::string to;
  std::vector<Entry> entries;
  std::vector<uint64_t> positions;  // of each own entry in inner's list
};

// A chosen set of a bonus disk's files under new paths.
class AddOnView : public Source {
 public:
  explicit AddOnView(std::shared_ptr<Source> inner);
  const char* Kind() const override;
  const std::vector<Entry>& Entries() const override { return entries; }
  std::unique_ptr<Stream> Open(const Entry& entry, std::string& message) override;
  std::shared_ptr<Blob> OpenBlob(const Entry& entry, std::string& message) override;
  // Shows inner's entry at position under path.
  void Add(uint64_t position, std::string path);

  std::shared_ptr<Source> inner;
  std::vector<Entry> entries;
  std::vector<uint64_t> positions;
};

}  // namespace kvl::assets
