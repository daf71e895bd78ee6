// The three reader interfaces every container format is seen through, and one member of a container.
// Operations that can fail take the error text last: on failure they return an empty pointer, -1 or
// false and replace the text with a one-line message; on success they leave it as it was.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvl::assets {

// Bytes that can be read at any offset; ReadAt may be called from several threads at once.
class Blob {
 public:
  virtual ~Blob() = default;
  virtual uint64_t Size() const = 0;
  // Up to count bytes from offset; 0 at or past the end, short only where the blob ends, -1 on failure.
  virtual int64_t ReadAt(uint64_t offset, void* dest, uint64_t count, std::string& error) = 0;
};

// Bytes read once from the start, by one thread at a time.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual uint64_t Size() const = 0;
  // The next bytes, up to count; 0 at the end, -1 on failure.
  virtual int64_t Read(void* dest, uint64_t count, std::string& error) = 0;
};

enum class EntryKind : int32_t {
  Data = 0,
  ResourceFork = 1,
};

// One member of a source. A reader finds the member by index, never by path, so an entry is only
// meaningful with the source that listed it.
struct Entry {
  std::string path;  // '/' between components, no leading '/'
  uint64_t size = 0;  // unpacked
  EntryKind kind = EntryKind::Data;
  uint64_t index = 0;
  bool hasFinderInfo = false;
  std::array<uint8_t, 4> fileType{};
  std::array<uint8_t, 4> creator{};
  bool unreadable = false;  // the reader knows it cannot deliver this member
};

// A member or part of a container that its reader passed over, and why ("refused: ...", or the
// reader's own message). The import counts and reports each one instead of losing it silently.
struct Refusal {
  std::string path;  // as the container names it; may be empty when the container names nothing
  std::string reason;
  bool member = true;  // a file of the container (counted as seen), not a folder or a table
};

// A container: its members are fixed when it is opened, and each is opened as a new stream.
class Source {
 public:
  virtual ~Source() = default;
  virtual const char* Kind() const = 0;
  virtual const std::vector<Entry>& Entries() const = 0;
  virtual std::unique_ptr<Stream> Open(const Entry& entry, std::string& error) = 0;
  // The whole medium; only disc images offer it.
  virtual std::shared_ptr<Blob> ImageBlob() const { return {}; }
  // A member with random access. Empty with the text untouched: not offered; empty with a message: failed.
  virtual std::shared_ptr<Blob> OpenBlob(const Entry& entry, std::string& error) { return {}; }
  // Members that share a decoder, such as the files of one compressed cabinet folder, are cheapest
  // read one after the other on one thread, in the order given: group 0 is no group.
  struct ReadingPlace {
    uint64_t group = 0;
    uint64_t order = 0;
  };
  virtual ReadingPlace PlaceOf(const Entry& entry) const { return {}; }
  // What was passed over when the container was opened, in the order met.
  const std::vector<Refusal>& Refused() const { return refused_; }

 protected:
  std::vector<Refusal> refused_;
};

}  // namespace kvl::assets
