// The runtime library's wide file streams in their 32-bit layouts: the table of 32-bit file
// handles, the wide file buffer, the stream state record, the wide stream constructors, text
// output with width and fill, flushing, and the dispatcher of a buffer's virtual operations.
// Every record lives in the arena; reference fields hold arena offsets.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/arena.h"

struct LocaleFacet;
struct LocaleRefPtr;

// Type words: distinct values that can never be the arena offset of a game class's table.
inline constexpr uint32_t gIfsWVtblC = 0xF0000100;  // wide stream buffer (base part)
inline constexpr uint32_t gIfsWVtblD = 0xF0000200;  // wide file buffer
inline constexpr uint32_t gIfsWVtblE = 0xF0000300;  // wide stream state
inline constexpr uint32_t gIfsWVtblA = 0xF0000400;  // wide input stream
inline constexpr uint32_t gIfsWVtblB = 0xF0000500;  // wide input file stream
inline constexpr uint32_t gWostreamVtbl = 0xF0000600;
inline constexpr uint32_t gOfsWVtbl = 0xF0000700;
inline constexpr uint32_t gOfsWVtblB = 0xF0000800;
inline constexpr uint32_t gIosBaseVt = 0xF0000900;
inline constexpr uint32_t gIosFailureVtbl = 0xF0000A00;

inline constexpr int32_t kWideEof = 0xFFFF;

// Virtual operations are named by their slot offset in the Mac edition's table.
inline constexpr uint32_t kVirtSync = 28;
inline constexpr uint32_t kVirtUnderflow = 40;
inline constexpr uint32_t kVirtUflow = 44;
inline constexpr uint32_t kVirtOverflow = 56;

struct BasicFilebufWchar {
  uint32_t type;
  uint32_t eback, gptr, egptr;
  uint32_t pbase, pptr, epptr;  // always 0: every output unit goes to overflow
  uint32_t locale[2];
  uint32_t file;  // handle in the file table, 0 when closed
  uint32_t conversionState;
  kvl::ArenaPtr<LocaleFacet> codecvt;
  uint16_t history[14];  // the last units read; the get area lies inside it
  uint8_t writing;
  uint8_t noConversion;
};

// ios_base flags and state bits.
inline constexpr uint32_t kIosDec = 0x0002, kIosInternal = 0x0010, kIosLeft = 0x0020, kIosRight = 0x0080,
                          kIosSkipws = 0x1000, kIosUnitbuf = 0x2000, kIosAdjustMask = 0x00B0;
inline constexpr uint32_t kIosBadbit = 1, kIosEofbit = 2, kIosFailbit = 4;

struct MacIosBase {
  uint32_t type;
  kvl::ArenaPtr<void> ownedBlock1;
  uint32_t words1[2];
  kvl::ArenaPtr<void> ownedBlock2;
  uint32_t word2;
  kvl::ArenaPtr<void> ownedBlock3;
  uint32_t word3;
  kvl::ArenaPtr<LocaleRefPtr> locale;
  kvl::ArenaPtr<void> rdbuf;  // any stream buffer, the runtime's own or a game class's
  int32_t precision;
  int32_t width;
  uint32_t flags;
  uint32_t state;
  uint32_t exceptions;
  kvl::ArenaPtr<void> tie;  // a tied output stream
  uint16_t fill;
  uint16_t reserved;
  int32_t derivedDistance;
};

// A wide file stream: a zeroed 272-byte arena block that the game allocates.
inline constexpr uint32_t kWideFileStreamSize = 272;
inline constexpr uint32_t kStreamFilebufOffset = 96;
inline constexpr uint32_t kStreamStateOffset = 184;

namespace msl_filebuf {
MacIosBase* StateOf(void* stream);
BasicFilebufWchar* FilebufOf(void* stream);
// The host mode of an open mode (ate removed), or null for a combination that cannot open.
const char* HostMode(uint32_t mode);
}  // namespace msl_filebuf

inline constexpr uint32_t kOpenApp = 0x01, kOpenAte = 0x02, kOpenBinary = 0x04, kOpenIn = 0x08, kOpenOut = 0x10,
                          kOpenTrunc = 0x20;

// ---- the file handle table
namespace filebuf_char_callee {
uint32_t Fopen(const char* gamePath, const char* mode);
int Fclose(uint32_t handle);
int Fseek(uint32_t handle, long offset, int whence);
}  // namespace filebuf_char_callee
namespace filebuf_callee {
// The handle may arrive as an arena address (base + handle).
int Fgetc(uint64_t handle);
void* New(uint32_t n);
void Delete(void* p);
void Wmemmove(char16_t* dst, const char16_t* src, uint32_t n);
}  // namespace filebuf_callee
namespace filebuf_wseek_callee {
int Fputc(int c, uint32_t handle);
void Delete(void* p);
int Unshift(BasicFilebufWchar* buffer);
}  // namespace filebuf_wseek_callee
namespace filebuf_unshift_callee {
int Fflush(uint32_t handle);
}

// ---- the wide file buffer
void FilebufWcharConstruct(BasicFilebufWchar* buffer, uint32_t handle);
BasicFilebufWchar* FilebufWcharOpen(BasicFilebufWchar* buffer, const char* gamePath, uint32_t mode);

namespace BasicFilebufWcharOps {
BasicFilebufWchar* close(BasicFilebufWchar* buffer);
int32_t underflow(BasicFilebufWchar* buffer);
int32_t uflow(BasicFilebufWchar* buffer);
int32_t overflow(BasicFilebufWchar* buffer, int32_t c);
int32_t unshift(BasicFilebufWchar* buffer);
int32_t sync(BasicFilebufWchar* buffer);
void destroy(BasicFilebufWchar* buffer, int16_t flag);
}  // namespace BasicFilebufWcharOps

namespace ifstream_callee {
void FilebufCtor(BasicFilebufWchar* buffer, void* none);
void IosBaseDtor(MacIosBase* state, int16_t flag);
// The game's own wide input stream constructor.
void IstreamCtor(void* stream, int flag, BasicFilebufWchar* buffer);
void Delete(void* p);
}  // namespace ifstream_callee

// ---- state and streams
void OstreamIosInit(MacIosBase* state, uint32_t rdbuf);
void MslIosSetstate(MacIosBase* state, uint32_t bits);
void OstreamIosBaseDtor(MacIosBase* state, int16_t flag);
void OstreamDelete(void* p);

namespace wostream_callee {
void Setstate(MacIosBase* state, uint32_t bits);
bool Good(const MacIosBase* state);
void* Tie(const MacIosBase* state);
void* Flush(void* stream);
}  // namespace wostream_callee
namespace wistream_callee {
void IosInit(MacIosBase* state, uint32_t rdbuf);
uint16_t Widen(const MacIosBase* state, char c);
}  // namespace wistream_callee

void* WostreamFlush(void* stream);

namespace ignore_callee {
int FilebufOpen(BasicFilebufWchar* buffer, const char* gamePath, uint32_t mode);
int FilebufClose(BasicFilebufWchar* buffer);
void FilebufDtor(BasicFilebufWchar* buffer, int16_t flag);
void OfstreamCtor(void* stream, bool mostDerived);
void WostreamCtor(void* stream, int ignored, BasicFilebufWchar* buffer);
void IfstreamCtor(void* stream, bool mostDerived);
void OstreamWrite(void* stream, const char16_t* text);
}  // namespace ignore_callee

int32_t MslStreamBufVirtual(void* buffer, uint32_t identity);
int32_t MslPutOverflow(void* buffer, int32_t c);
namespace wostream_u {
int32_t Virt(void* buffer, uint32_t identity);
}
namespace filebuf_wclose_callee {
int32_t VirtualUnderflow(void* buffer);
}
