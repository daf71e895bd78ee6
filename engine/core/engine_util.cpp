/*
 * Routes host services through replaceable function pointers, turns quads, rounds addresses and
 * unpacks LZSS streams. CreateSineTable has to run before RotateVertex_Y. For unpacking,
 * LzssDecompress points the globals at its buffers, read_reset clears the bit state, and read_code
 * then feeds it codes from the source. That state is shared, so two decompressions must not
 * overlap.
 */
#include "engine/core/engine_util.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/log.h"
#include "host/kells_core.h"

namespace {

// DebugStr takes a Pascal string, a length byte and then the text, so text may hold at most 255
// characters.
void Report(const char* text) {
  std::string message(1, static_cast<char>(std::strlen(text)));
  message += text;
  DebugStr(reinterpret_cast<const unsigned char*>(message.c_str()));
}

// Truncates toward zero and saturates; not a number gives the lowest value.
int32_t SaturatingInt(float value) {
  // Written as a negation so that not a number, which fails the >= test, is caught here too.
  if (!(value >= -2147483648.0f)) return std::numeric_limits<int32_t>::min();
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// Tells the 0 that read_code returns at the end of the source from a genuine 0 code.
bool gLzssSpent = false;

}  // namespace

EngineIsFirstPerson gIsFirstPerson = nullptr;
EngineUseSmallTextures gUseSmallTextures = nullptr;
EngineReadClock gReadClock = nullptr;
EngineUpdateMouse gUpdateMouse = nullptr;
EngineAllocate gMalloc = DefaultMalloc;
EngineRelease gFree = DefaultFree;

void SetEngineCallbacks(EngineIsFirstPerson firstPerson, EngineUseSmallTextures smallTextures, EngineReadClock clock,
                        EngineUpdateMouse updateMouse, EngineAllocate allocate, EngineRelease release) {
  gIsFirstPerson = firstPerson;
  gUseSmallTextures = smallTextures;
  gReadClock = clock;
  gUpdateMouse = updateMouse;
  gMalloc = allocate;
  gFree = release;
}

void* DefaultMalloc(uint32_t) {
  Report("malloc callback not set");
  return nullptr;
}

// Leaves the pointer as it was, so EngineFree does not clear the caller's pointer either.
void DefaultFree(void*&) { Report("free callback not set"); }

int BitsSet(uint32_t value) { return __builtin_popcount(value); }

// __builtin_ctz is undefined for 0, hence the test; 0x0F00 gives 8.
int ShiftFactor(uint32_t value) { return value ? __builtin_ctz(value) : 0; }

uint32_t GetCycleCount() { return static_cast<uint32_t>(KellsUtilities::UTimer::GetAbsoluteCycles()); }

// The host's floating point already runs at the precision the engine wants.
short FPU_SetSinglePrecision() { return 0; }
void FPU_RestorePrecision(short) {}
void FPU_SetFullPrecision(short) {}

float gSineTable[256] = {};

// Entry i is the sine of i/256 of a turn, so entry 64 is 1. Until this runs the table is all zeros
// and RotateVertex_Y would collapse a quad onto its pivot.
void CreateSineTable() {
  gSineTable[0] = 0;
  for (int i = 1; i < 256; ++i) {
    const float turn = static_cast<float>(i + i) * 0.00390625f;
    gSineTable[i] = static_cast<float>(std::sin(static_cast<double>(turn * static_cast<float>(M_PI))));
  }
}

void RotateVertex_Y(SVertex* quad, float turns, const SVertex* pivot) {
  const float cx = pivot ? pivot->x : (quad[0].x + quad[1].x) / 2;
  const float cy = pivot ? pivot->y : (quad[0].y + quad[2].y) / 2;
  // Rotation goes in whole steps of 1/256 turn; the mask wraps negative angles, -0.25 becoming -64
  // and then 192.
  const int32_t i = SaturatingInt(turns * 256) & 255;
  const float s = gSineTable[i];
  const float k = gSineTable[(i + 64) & 255];
  for (int corner = 3; corner >= 0; --corner) {
    SVertex& v = quad[corner];
    const float dx = v.x - cx, dy = v.y - cy;
    v.x = cx + std::fma(k, dx, s * dy);
    v.y = cy + std::fma(-s, dx, k * dy);
  }
}

// Calls sin and cos directly, so it needs no table and does not round the angle to table steps.
void RotateVertex_Z(SVertex* quad, float radians) {
  const float cx = (quad[0].x + quad[1].x) / 2;
  const float cz = (quad[0].z + quad[2].z) / 2;
  const float s = static_cast<float>(std::sin(static_cast<double>(radians)));
  const float k = static_cast<float>(std::cos(static_cast<double>(radians)));
  for (int corner = 3; corner >= 0; --corner) {
    SVertex& v = quad[corner];
    const float dx = v.x - cx, dz = v.z - cz;
    v.x = cx + std::fma(k, dx, s * dz);
    v.z = cz + std::fma(-s, dx, k * dz);
  }
}

void AlignPointer(uintptr_t& address, uintptr_t step, uint32_t* skipped) {
  // step must be a power of two for the mask to work: 13 with step 8 gives 20 & ~7 = 16, with 3
  // skipped.
  const uintptr_t aligned = (address + step - 1) & ~(step - 1);
  if (skipped) *skipped += static_cast<uint32_t>(aligned - address);
  address = aligned;
}

void AlignTo64Bit(uint32_t& value, uint32_t* skipped) {
  uintptr_t v = value;
  AlignPointer(v, 8, skipped);
  value = static_cast<uint32_t>(v);
}

void AlignTo32Bit(uint32_t& value, uint32_t* skipped) {
  uintptr_t v = value;
  AlignPointer(v, 4, skipped);
  value = static_cast<uint32_t>(v);
}

const uint8_t* gLzssSource = nullptr;
uint8_t* gLzssDest = nullptr;
uint32_t gLzssSourcePos = 0;
uint32_t gLzssBitBuffer = 0;
uint32_t gLzssBitCount = 0;
uint32_t gLzssSourceSize = 0;

void read_reset() {
  gLzssBitBuffer = 0;
  gLzssBitCount = 0;
  gLzssSpent = false;
}

bool read_spent() { return gLzssSpent; }

uint32_t read_code(uint32_t n) {
  // With n at most 16, one pair is enough, and at most 15 old bits plus 16 new ones fit the 32-bit
  // buffer.
  if (gLzssBitCount < n) {
    // The source is read in pairs of bytes; a pair that is not all there ends the stream.
    if (gLzssSourcePos > gLzssSourceSize || gLzssSourceSize - gLzssSourcePos < 2) {
      gLzssSpent = true;
      return 0;
    }
    const uint8_t* at = gLzssSource + gLzssSourcePos;
    gLzssBitBuffer |= static_cast<uint32_t>(at[0] | at[1] << 8) << gLzssBitCount;
    gLzssSourcePos += 2;
    gLzssBitCount += 16;
  }
  const uint32_t value = gLzssBitBuffer & ((1u << n) - 1);
  gLzssBitBuffer >>= n;
  gLzssBitCount -= n;
  return value;
}

// A 0 bit precedes an 8-bit literal; a 1 bit precedes a 12-bit distance back and a 7-bit length
// less one, so a match covers 1 to 128 bytes.
size_t LzssDecompress(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize) {
  gLzssSource = source;
  gLzssDest = destination;
  gLzssSourcePos = 0;
  gLzssSourceSize = sourceSize > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sourceSize);
  read_reset();
  size_t out = 0;
  while (out < destinationSize) {
    const uint32_t flag = read_code(1);
    if (read_spent()) break;
    if (flag == 0) {
      const uint32_t literal = read_code(8);
      if (read_spent()) break;
      destination[out++] = static_cast<uint8_t>(literal);
      continue;
    }
    const uint32_t distance = read_code(12);
    const uint32_t count = read_code(7) + 1;
    // Distance 0 is the end mark. One test covers both reads because the spent flag stays set
    // until read_reset.
    if (read_spent() || distance == 0 || distance > out) break;
    // Copied byte by byte because the two ranges may overlap: distance 1 with count 5 repeats the
    // last byte five times.
    for (uint32_t i = 0; i < count && out < destinationSize; ++i, ++out) destination[out] = destination[out - distance];
  }
  return out;
}
