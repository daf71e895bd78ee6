/*
 * Computes SHA-256 digests, one message at a time or several side by side. Sha256 collects bytes
 * into 64-byte blocks and hands them to the block function held by Engine(), which is either
 * portable code or code for the SHA instructions. OfEach instead goes through HashInLanes when
 * LaneWidth() is 8 or 16 and there is more than one message, and that falls back on the same block
 * function for the last message still running. Engine() and LaneWidth() are process-wide atomics,
 * set from the processor's features on first use and changeable later, each on its own. Both
 * engines take and leave the state as the same eight words.
 */
#include "assets/containers/sha256.h"

#include <cpuid.h>
#include <immintrin.h>

#include <atomic>
#include <cstring>

namespace kvl::assets {
namespace {

constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The alignment is required: BlocksShaExtensions loads these constants four at a time with an
// aligned load, which faults on an address that is not a multiple of 16.
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

using BlocksFn = void (*)(uint32_t* state, const uint8_t* data, size_t blocks);

// n must lie between 1 and 31, since with 0 the left shift would be by 32, which is undefined.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Bytes 01 02 03 04 give 0x01020304 on a processor of either byte order. The casts come before the
// shifts, as a byte of 0x80 or more shifted by 24 would overflow a signed int.
inline uint32_t LoadBig32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Reads blocks * 64 bytes with no need for alignment, and updates state in place; with no blocks
// the state stays as it was.
void BlocksPortable(uint32_t* state, const uint8_t* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = LoadBig32(data + 4 * i);
    // Each further word depends on those 2, 7, 15 and 16 places back, so the array has to be
    // filled in rising order.
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

// The state lives in two registers as ABEF and CDGH across all blocks of one call.
__attribute__((target("sha,sse4.1,ssse3"))) void BlocksShaExtensions(uint32_t* state, const uint8_t* data,
                                                                     size_t blocks) {
  // Reverses the bytes inside each 32-bit word, as the message is big-endian and the registers are
  // little-endian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // Register names list the words from the highest lane to the lowest. Loading a, b, c, d puts a
  // in the lowest lane, so the shuffles and the two merges below are needed to reach the ABEF and
  // CDGH order that the round instruction expects.
  __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abefStart = abef;
    const __m128i cdghStart = cdgh;
    __m128i w[4];
#pragma GCC unroll 16
    // Each pass does four rounds, so 16 passes make the 64. w is a ring of four registers holding
    // the latest 16 message words.
    for (int i = 0; i < 16; ++i) {
      if (i < 4) {
        w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
      } else {
        // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four words at a time
        __m128i next = _mm_sha256msg1_epu32(w[i & 3], w[(i + 1) & 3]);
        // Picks W[t-7] to W[t-4] out of two neighbouring registers. At i = 4, where t is 16, these
        // are words 9 to 12, from w[2] and w[3].
        next = _mm_add_epi32(next, _mm_alignr_epi8(w[(i + 3) & 3], w[(i + 2) & 3], 4));
        // This adds the s1 terms. The last two of the four new words need the first two as input,
        // which the instruction handles itself.
        w[i & 3] = _mm_sha256msg2_epu32(next, w[(i + 3) & 3]);
      }
      __m128i msg = _mm_add_epi32(w[i & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
      // One instruction does two rounds with the two low words of msg and returns the new ABEF.
      // The old ABEF is by then the new CDGH, so the result goes into the other variable and the
      // roles swap; the second call, fed the two high words, swaps them back.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
      msg = _mm_shuffle_epi32(msg, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
    }
    abef = _mm_add_epi32(abef, abefStart);
    cdgh = _mm_add_epi32(cdgh, cdghStart);
  }

  // Undoes the shuffles from the start, so state again holds a to h in memory order, as the
  // portable code and DigestOf expect.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Tests for all three instruction sets named in the target attribute of BlocksShaExtensions: SSSE3
// and SSE4.1 in leaf 1, SHA in leaf 7. A processor without one of these leaves counts as lacking
// them.
bool CpuHasShaExtensions() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = c & (1u << 9);
  const bool sse41 = c & (1u << 19);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = b & (1u << 29);
  return ssse3 && sse41 && sha;
}

// Many messages side by side: each lane of a vector register holds one message's state, so one
// instruction does a step of the hash for every lane. Without SHA extensions a 16-lane register
// hashes many small files about ten times as fast as the portable code hashes them one by one.
// The message words of each lane's block are gathered into one vector per word.
template <typename V, int N>
[[gnu::always_inline]] inline void LaneBlocks(uint32_t (*state)[N], const uint8_t* const* blocks) {
#define KVL_LANE_ROTR(x, n) (((x) >> (n)) | ((x) << (32 - (n))))
  // Turned on its side: words[t] holds word t of every lane, so one copy fills one vector. V must
  // be exactly N 32-bit words wide, which both instantiations keep.
  alignas(64) uint32_t words[16][N];
  for (int lane = 0; lane < N; ++lane) {
    for (int t = 0; t < 16; ++t) words[t][lane] = LoadBig32(blocks[lane] + 4 * t);
  }
  V w[16];
  for (int t = 0; t < 16; ++t) memcpy(&w[t], words[t], sizeof(V));
  V s[8];
  for (int k = 0; k < 8; ++k) memcpy(&s[k], state[k], sizeof(V));
  V a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
#pragma GCC unroll 64
  for (int i = 0; i < 64; ++i) {
    if (i >= 16) {
      const V w15 = w[(i - 15) & 15];
      const V w2 = w[(i - 2) & 15];
      const V s0 = KVL_LANE_ROTR(w15, 7) ^ KVL_LANE_ROTR(w15, 18) ^ (w15 >> 3);
      const V s1 = KVL_LANE_ROTR(w2, 17) ^ KVL_LANE_ROTR(w2, 19) ^ (w2 >> 10);
      // The ring keeps 16 words: before this assignment w[i & 15] still holds the word from 16
      // rounds earlier, which the sum needs.
      w[i & 15] = w[i & 15] + s0 + w[(i - 7) & 15] + s1;
    }
    const V t1 = h + (KVL_LANE_ROTR(e, 6) ^ KVL_LANE_ROTR(e, 11) ^ KVL_LANE_ROTR(e, 25)) + ((e & f) ^ (~e & g)) +
                 kRound[i] + w[i & 15];
    const V t2 = (KVL_LANE_ROTR(a, 2) ^ KVL_LANE_ROTR(a, 13) ^ KVL_LANE_ROTR(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
#undef KVL_LANE_ROTR
  s[0] += a;
  s[1] += b;
  s[2] += c;
  s[3] += d;
  s[4] += e;
  s[5] += f;
  s[6] += g;
  s[7] += h;
  for (int k = 0; k < 8; ++k) memcpy(state[k], &s[k], sizeof(V));
}

typedef uint32_t Lanes16 __attribute__((vector_size(64)));
typedef uint32_t Lanes8 __attribute__((vector_size(32)));

// LaneBlocks is inlined here and so compiled with AVX-512 instructions. Running this on a
// processor without them would fault, so width 16 has to be checked against CpuLanes first.
__attribute__((target("avx512f"))) void LaneBlocks16(uint32_t (*state)[16], const uint8_t* const* blocks) {
  LaneBlocks<Lanes16, 16>(state, blocks);
}

__attribute__((target("avx2"))) void LaneBlocks8(uint32_t (*state)[8], const uint8_t* const* blocks) {
  LaneBlocks<Lanes8, 8>(state, blocks);
}

// One message in a lane: its whole blocks straight from the caller's bytes, then the last one or two
// blocks (the rest of the bytes, the padding and the length) from its own copy.
struct LaneMessage {
  const uint8_t* data = nullptr;
  size_t whole = 0;  // whole blocks of data left
  uint8_t last[128];
  size_t lastBlocks = 0;  // of last, still to do
  size_t lastDone = 0;
  size_t index = 0;  // into the messages
};

// Prepares a lane for a message of size bytes. The whole blocks are not copied, so the caller's
// bytes must stay valid until the digest is written.
void StartLast(LaneMessage& m, const uint8_t* bytes, size_t size) {
  const size_t rest = size % 64;
  m.data = bytes;
  m.whole = size / 64;
  memset(m.last, 0, sizeof m.last);
  // An empty message may have a null pointer, which memcpy must not be given.
  if (rest > 0) memcpy(m.last, bytes + m.whole * 64, rest);
  m.last[rest] = 0x80;
  // The 0x80 byte and the 8-byte length need 9 bytes after the rest. A rest of 55 just fits in one
  // block (55 + 9 = 64); a rest of 56 takes a second.
  m.lastBlocks = rest <= 55 ? 1 : 2;
  m.lastDone = 0;
  const uint64_t bits = static_cast<uint64_t>(size) * 8;
  // Writes the bit length big-endian into the end of the final block, lowest byte last.
  for (int i = 0; i < 8; ++i) m.last[m.lastBlocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
}

void DigestOf(const uint32_t* state, Sha256Digest& digest) {
  for (int i = 0; i < 8; ++i) {
    digest.bytes[4 * i] = static_cast<uint8_t>(state[i] >> 24);
    digest.bytes[4 * i + 1] = static_cast<uint8_t>(state[i] >> 16);
    digest.bytes[4 * i + 2] = static_cast<uint8_t>(state[i] >> 8);
    digest.bytes[4 * i + 3] = static_cast<uint8_t>(state[i]);
  }
}

// Every lane takes a block at each step; a lane whose message ends takes the next message. Once one
// message alone is left, it goes on on the single engine.
template <int N>
void HashInLanes(void (*blocksFn)(uint32_t (*)[N], const uint8_t* const*), const std::string_view* messages,
                 size_t count, Sha256Digest* digests, BlocksFn single) {
  // Indexed by state word first and lane second, so that each row loads as one vector in
  // LaneBlocks.
  alignas(64) uint32_t state[8][N];
  LaneMessage lanes[N];
  bool busy[N] = {};
  size_t next = 0;
  // Gives the next message to a lane and restarts that lane's state; next must be below count. The
  // index is kept because messages finish out of order and each digest must land in its message's
  // place.
  auto load = [&](int lane) {
    const std::string_view m = messages[next];
    StartLast(lanes[lane], reinterpret_cast<const uint8_t*>(m.data()), m.size());
    lanes[lane].index = next++;
    for (int k = 0; k < 8; ++k) state[k][lane] = kInitial[k];
    busy[lane] = true;
  };
  int active = 0;
  for (int lane = 0; lane < N && next < count; ++lane, ++active) load(lane);
  // A lane without a message still goes through every step and needs 64 readable bytes; what it
  // computes is not turned into a digest.
  static const uint8_t kIdle[64] = {};
  const uint8_t* blocks[N];
  // A step of all lanes costs about what one block costs the portable code: lanes are worth it while
  // two or more of them work, and a lone long message goes on alone.
  while (active > 1) {
    for (int lane = 0; lane < N; ++lane) {
      LaneMessage& m = lanes[lane];
      blocks[lane] = !busy[lane] ? kIdle : m.whole > 0 ? m.data : m.last + 64 * m.lastDone;
    }
    blocksFn(state, blocks);
    for (int lane = 0; lane < N; ++lane) {
      if (!busy[lane]) continue;
      LaneMessage& m = lanes[lane];
      // The step just done used a whole block if any was left, by the same test that chose the
      // pointer above. The two tests must stay alike, or a lane would skip or repeat a block.
      if (m.whole > 0) {
        --m.whole;
        m.data += 64;
        continue;
      }
      if (++m.lastDone < m.lastBlocks) continue;
      uint32_t words[8];
      for (int k = 0; k < 8; ++k) words[k] = state[k][lane];
      DigestOf(words, digests[m.index]);
      busy[lane] = false;
      if (next < count) {
        load(lane);
      } else {
        --active;
      }
    }
  }
  // At most one lane is still busy here. Its state column is copied out so the single engine can
  // go on from the middle of the message.
  for (int lane = 0; lane < N; ++lane) {
    if (!busy[lane]) continue;
    LaneMessage& m = lanes[lane];
    uint32_t words[8];
    for (int k = 0; k < 8; ++k) words[k] = state[k][lane];
    if (m.whole > 0) single(words, m.data, m.whole);
    // At least one final block remains, because a lane that has done its last one is no longer
    // busy.
    single(words, m.last + 64 * m.lastDone, m.lastBlocks - m.lastDone);
    DigestOf(words, digests[m.index]);
  }
}

int CpuLanes() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return 16;
  if (__builtin_cpu_supports("avx2")) return 8;
  return 0;
}

std::atomic<int>& LaneWidth() {
  // With SHA extensions one message at a time is as fast, and the lanes stay unused.
  static std::atomic<int> width{CpuHasShaExtensions() ? 0 : CpuLanes()};
  return width;
}

// Set up once, on the first call, even when several threads make it together. Relaxed loads are
// enough for hashing, since the pointer guards no other data.
std::atomic<BlocksFn>& Engine() {
  static std::atomic<BlocksFn> engine{CpuHasShaExtensions() ? BlocksShaExtensions : BlocksPortable};
  return engine;
}

}  // namespace

std::string Sha256Digest::Hex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(64, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

void Sha256::Reset() {
  memcpy(state_, kInitial, sizeof state_);
  waiting_ = 0;
  total_ = 0;
}

void Sha256::Block(const uint8_t* block) { Engine().load(std::memory_order_relaxed)(state_, block, 1); }

// Between calls waiting_ stays below 64. With 60 bytes waiting and 200 more given, 4 complete the
// buffered block, 192 are hashed straight from the input as 3 blocks, and the last 4 wait in the
// buffer.
void Sha256::Update(const void* data, size_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  total_ += count;
  if (waiting_ > 0) {
    const size_t take = count < 64 - waiting_ ? count : 64 - waiting_;
    memcpy(buffer_ + waiting_, bytes, take);
    waiting_ += take;
    bytes += take;
    count -= take;
    if (waiting_ < 64) return;
    Block(buffer_);
    waiting_ = 0;
  }
  if (count >= 64) {
    // All whole blocks in one call, so the fast engine keeps its state in registers.
    Engine().load(std::memory_order_relaxed)(state_, bytes, count / 64);
    bytes += count / 64 * 64;
    count %= 64;
  }
  if (count > 0) memcpy(buffer_, bytes, count);
  waiting_ = count;
}

Sha256Digest Sha256::Final() {
  uint8_t padding[128] = {0x80};
  // Taken before the padding goes through Update, which adds to total_ and would falsify the
  // length.
  const uint64_t bits = total_ * 8;
  // Fills up to the last 8 bytes of a block. With 55 bytes waiting, 1 + 8 bytes of padding end the
  // block; with 56 it takes 64 + 8 and ends one block later. Update therefore leaves nothing
  // waiting.
  const size_t zeros = waiting_ <= 55 ? 56 - waiting_ : 120 - waiting_;  // counting the 0x80 byte
  for (int i = 0; i < 8; ++i) padding[zeros + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Update(padding, zeros + 8);

  Sha256Digest digest;
  for (int i = 0; i < 8; ++i) {
    digest.bytes[4 * i] = static_cast<uint8_t>(state_[i] >> 24);
    digest.bytes[4 * i + 1] = static_cast<uint8_t>(state_[i] >> 16);
    digest.bytes[4 * i + 2] = static_cast<uint8_t>(state_[i] >> 8);
    digest.bytes[4 * i + 3] = static_cast<uint8_t>(state_[i]);
  }
  Reset();
  return digest;
}

Sha256Digest Sha256::Of(const void* data, size_t count) {
  Sha256 hasher;
  hasher.Update(data, count);
  return hasher.Final();
}

// digests needs room for count entries and is filled in the order of the messages. Width and
// engine are read once, so a switch during the call does not affect the lanes already chosen.
void Sha256::OfEach(const std::string_view* messages, size_t count, Sha256Digest* digests) {
  const int width = LaneWidth().load(std::memory_order_relaxed);
  const BlocksFn single = Engine().load(std::memory_order_relaxed);
  if (width == 16 && count > 1) {
    HashInLanes<16>(LaneBlocks16, messages, count, digests, single);
  } else if (width == 8 && count > 1) {
    HashInLanes<8>(LaneBlocks8, messages, count, digests, single);
  } else {
    for (size_t i = 0; i < count; ++i) digests[i] = Of(messages[i].data(), messages[i].size());
  }
}

int Sha256LaneWidth() { return LaneWidth().load(); }

// Checked against the processor's vector registers rather than the current width, so lanes can
// also be turned on where SHA extensions left them at 0, and 8 is accepted where 16 is possible.
bool UseSha256Lanes(int width) {
  if (width != 0 && width != 8 && width != 16) return false;
  const int cpu = CpuLanes();
  if (width > cpu) return false;
  LaneWidth().store(width);
  return true;
}

bool Sha256EngineAvailable(Sha256Engine engine) {
  return engine == Sha256Engine::Portable || CpuHasShaExtensions();
}

Sha256Engine CurrentSha256Engine() {
  return Engine().load() == BlocksShaExtensions ? Sha256Engine::ShaExtensions : Sha256Engine::Portable;
}

// The lane width is a separate setting and stays as it is: with lanes on, OfEach uses this engine
// just for the last message left running.
bool UseSha256Engine(Sha256Engine engine) {
  if (!Sha256EngineAvailable(engine)) return false;
  Engine().store(engine == Sha256Engine::ShaExtensions ? BlocksShaExtensions : BlocksPortable);
  return true;
}

}  // namespace kvl::assets
