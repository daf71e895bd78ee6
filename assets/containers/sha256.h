// SHA-256 (FIPS 180-4): the one hasher behind every file identity of the importer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvl::assets {

// Each hash word big-endian, first word first.
struct Sha256Digest {
  std::array<uint8_t, 32> bytes{};

  std::string Hex() const;  // 64 lowercase hexadecimal digits
  bool operator==(const Sha256Digest&) const = default;
};

class Sha256 {
 public:
  Sha256() { Reset(); }
  void Reset();
  void Update(const void* data, size_t count);
  // The digest of everything since the last reset; the hasher is reset for a new message.
  Sha256Digest Final();
  static Sha256Digest Of(const void* data, size_t count);
  // The digest of each message, as Of gives it; several messages are hashed at once where the
  // processor allows, so many small files hash faster given together.
  static void OfEach(const std::string_view* messages, size_t count, Sha256Digest* digests);

 private:
  void Block(const uint8_t* block);

  uint32_t state_[8];
  uint8_t buffer_[64];
  uint64_t waiting_;
  uint64_t total_;
};

// The compression runs on the processor's SHA extensions when it has them, else on portable code.
enum class Sha256Engine {
  Portable,
  ShaExtensions,
};
bool Sha256EngineAvailable(Sha256Engine engine);
Sha256Engine CurrentSha256Engine();
// Switches every hasher to the engine (tests and the benchmark compare both); false when the
// processor cannot run it, and nothing changes.
bool UseSha256Engine(Sha256Engine engine);
// How many messages OfEach hashes side by side (16 or 8), or 0 when it hashes them one by one (the
// processor has no vector registers for it, or has SHA extensions, which are as fast one by one).
int Sha256LaneWidth();
// Sets that width (tests and the benchmark compare them); false when the processor cannot.
bool UseSha256Lanes(int width);

}  // namespace kvl::assets
