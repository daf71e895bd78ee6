// The engine's link to the host game (two callback tables the game installs at start-up) and the
// small helpers shared across the engine: sine table, quad rotation, bit and alignment helpers,
// cycle counter, precision hooks and the LZSS unpacker of wavelet texture data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/clipping.h"

// Engine services. Until SetEngineCallbacks the tests and clock are empty and memory reports
// that its callback is missing.
using EngineIsFirstPerson = int (*)();
using EngineUseSmallTextures = bool (*)();
using EngineReadClock = uint32_t (*)();
using EngineUpdateMouse = void (*)();
using EngineAllocate = void* (*)(uint32_t bytes);
using EngineRelease = void (*)(void*& block);  // frees and clears the caller's pointer

extern EngineIsFirstPerson gIsFirstPerson;
extern EngineUseSmallTextures gUseSmallTextures;
extern EngineReadClock gReadClock;
extern EngineUpdateMouse gUpdateMouse;
extern EngineAllocate gMalloc;
extern EngineRelease gFree;

void SetEngineCallbacks(EngineIsFirstPerson firstPerson, EngineUseSmallTextures smallTextures, EngineReadClock clock,
                        EngineUpdateMouse updateMouse, EngineAllocate allocate, EngineRelease release);
void* DefaultMalloc(uint32_t bytes);
void DefaultFree(void*& block);

// Frees through gFree whatever pointer type the caller keeps.
template <typename T>
void EngineFree(T*& block) {
  void* raw = block;
  gFree(raw);
  block = static_cast<T*>(raw);
}

int BitsSet(uint32_t value);
int ShiftFactor(uint32_t value);  // zero bits below the lowest set bit; 0 for 0
uint32_t GetCycleCount();

short FPU_SetSinglePrecision();
void FPU_RestorePrecision(short previous);
void FPU_SetFullPrecision(short previous);

// One full turn in 256 steps.
extern float gSineTable[256];
void CreateSineTable();

// Turns the quad's four corners in the x-y plane by a fraction of a turn, about the pivot's x and y
// or, without one, the quad's centre.
void RotateVertex_Y(SVertex* quad, float turns, const SVertex* pivot);
// Turns the quad's four corners in the x-z plane about its centre, by an angle in radians.
void RotateVertex_Z(SVertex* quad, float radians);

// Raise to the next multiple of 8 (or 4), adding the bytes skipped to the running total if given.
void AlignTo64Bit(uint32_t& value, uint32_t* skipped = nullptr);
void AlignTo32Bit(uint32_t& value, uint32_t* skipped = nullptr);
void AlignPointer(uintptr_t& address, uintptr_t step, uint32_t* skipped);
template <typename T>
void AlignTo64Bit(T*& pointer, uint32_t* skipped = nullptr) {
  uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  AlignPointer(address, 8, skipped);
  pointer = reinterpret_cast<T*>(address);
}
template <typename T>
void AlignTo32Bit(T*& pointer, uint32_t* skipped = nullptr) {
  uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  AlignPointer(address, 4, skipped);
  pointer = reinterpret_cast<T*>(address);
}
template <typename T>
bool IsAlignedTo64Bit(T* const& pointer) {
  return (reinterpret_cast<uintptr_t>(pointer) & 7) == 0;
}

// The LZSS reader's state: one decompression at a time.
extern const uint8_t* gLzssSource;
extern uint8_t* gLzssDest;
extern uint32_t gLzssSourcePos;
extern uint32_t gLzssBitBuffer;
extern uint32_t gLzssBitCount;
extern uint32_t gLzssSourceSize;

void read_reset();
// The next n (1 to 16) bits, least significant first; 0 once the source is spent (see read_spent).
uint32_t read_code(uint32_t n);
bool read_spent();

// Decodes one stream into at most destinationSize bytes. Stops at the end mark, at the end of the
// source, at the end of the destination and at a match reaching before the output's start.
// Returns the bytes written.
size_t LzssDecompress(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
