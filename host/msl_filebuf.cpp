// Wide file streams over host files. Every unit read is one host byte and every unit written
// one host byte: the host file's own buffering carries the cost.
#include "host/msl_filebuf.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "host/arena.h"
#include "host/file_handles.h"
#include "host/game_paths.h"
#include "host/msl.h"
#include "host/msl_locale.h"
#include "host/msl_string.h"

namespace {

template <typename T>
using Field = kvl::ArenaPtr<T>;

// The open files by handle; handles are never given out twice.
struct Files {
  std::unordered_map<uint32_t, FILE*> files;
};
Files& TheFiles() {
  static Files* files = new Files;
  return *files;
}
uint32_t gNextToken = 4096;

FILE* FileOf(uint32_t handle) {
  const auto it = TheFiles().files.find(handle);
  return it == TheFiles().files.end() ? nullptr : it->second;
}

struct ModeRow {
  uint32_t mode;
  const char* host;
};
constexpr ModeRow kModes[] = {
    {kOpenIn, "r"},
    {kOpenIn | kOpenBinary, "rb"},
    {kOpenOut, "w"},
    {kOpenOut | kOpenTrunc, "w"},
    {kOpenOut | kOpenApp, "a"},
    {kOpenOut | kOpenBinary, "wb"},
    {kOpenOut | kOpenTrunc | kOpenBinary, "wb"},
    {kOpenOut | kOpenApp | kOpenBinary, "ab"},
    {kOpenIn | kOpenOut, "r+"},
    {kOpenIn | kOpenOut | kOpenBinary, "r+b"},
    {kOpenIn | kOpenOut | kOpenTrunc, "w+"},
    {kOpenIn | kOpenOut | kOpenTrunc | kOpenBinary, "w+b"},
};

uint16_t* History(BasicFilebufWchar* b) { return b->history; }
uint16_t* Unit(uint32_t offset) { return Field<uint16_t>::At(offset); }
bool IsWideBuffer(const void* buffer) {
  const uint32_t type = *static_cast<const uint32_t*>(buffer);
  return type == gIfsWVtblD || type == gIfsWVtblC;
}

void ResetGetArea(BasicFilebufWchar* b) { b->eback = b->gptr = b->egptr = Field<uint16_t>::OffsetOf(History(b)); }

void RaiseFailure() {
  static const IME::MslExcType failure{"ios_base::failure"};
  const IME::MslExceptionObject error(&failure, "ios_base failure in clear");
  IME::MslThrow("!std::exception!!std::ios_base::failure!!", &error);
}

}  // namespace

namespace msl_filebuf {
MacIosBase* StateOf(void* stream) {
  uint64_t address;
  memcpy(&address, stream, sizeof address);
  return reinterpret_cast<MacIosBase*>(address);
}
BasicFilebufWchar* FilebufOf(void* stream) {
  return reinterpret_cast<BasicFilebufWchar*>(static_cast<char*>(stream) + kStreamFilebufOffset);
}
const char* HostMode(uint32_t mode) {
  mode &= ~kOpenAte;
  for (const ModeRow& row : kModes)
    if (row.mode == mode) return row.host;
  return nullptr;
}
}  // namespace msl_filebuf

// ---- handle table

namespace filebuf_char_callee {

uint32_t Fopen(const char* gamePath, const char* mode) {
  if (!gamePath || !mode) return 0;
  const bool reading = mode[0] == 'r' && !strchr(mode, '+');
  // Game paths only: a name the lookup does not find is refused, never tried as a host name.
  const std::string host = reading ? kvl::FindHostPath(gamePath) : kvl::HostPathForWriting(gamePath);
  if (host.empty()) return 0;
  FILE* file = reading ? fopen(host.c_str(), mode) : kvl::OpenWithoutFollowing(host, mode);
  if (!reading) kvl::ForgetListings();  // the file may be new
  if (!file) return 0;
  const uint32_t handle = gNextToken++;
  TheFiles().files[handle] = file;
  return handle;
}

int Fclose(uint32_t handle) {
  FILE* file = FileOf(handle);
  if (!file) return -1;
  TheFiles().files.erase(handle);
  return fclose(file);
}

int Fseek(uint32_t handle, long offset, int whence) {
  FILE* file = FileOf(handle);
  return file ? fseek(file, offset, whence) : -1;
}

}  // namespace filebuf_char_callee

namespace filebuf_callee {

int Fgetc(uint64_t handle) {
  if (handle > 0xFFFFFFFFu) {
    const void* address = reinterpret_cast<const void*>(handle);
    handle = kvl::InArena(address) ? kvl::ArenaOffset(address) : 0;
  }
  FILE* file = FileOf(static_cast<uint32_t>(handle));
  return file ? fgetc(file) : -1;
}

void* New(uint32_t n) { return IME::MslNew(n); }
void Delete(void* p) { IME::MslDelete(p); }
void Wmemmove(char16_t* dst, const char16_t* src, uint32_t n) { IME::MslWmemmove(dst, src, n); }

}  // namespace filebuf_callee

namespace filebuf_wseek_callee {
int Fputc(int c, uint32_t handle) {
  FILE* file = FileOf(handle);
  return file ? fputc(c & 0xFF, file) : -1;
}
void Delete(void* p) { IME::MslDelete(p); }
int Unshift(BasicFilebufWchar* buffer) { return BasicFilebufWcharOps::unshift(buffer); }
}  // namespace filebuf_wseek_callee

namespace filebuf_unshift_callee {
int Fflush(uint32_t handle) {
  FILE* file = FileOf(handle);
  return file ? fflush(file) : -1;
}
}  // namespace filebuf_unshift_callee

// ---- wide file buffer

void FilebufWcharConstruct(BasicFilebufWchar* b, uint32_t handle) {
  b->type = gIfsWVtblC;
  b->pbase = b->pptr = b->epptr = 0;
  filebuf_char_callee::LocaleCtor(b->locale);
  b->file = handle;
  b->writing = 0;
  b->conversionState = 0;
  ResetGetArea(b);
  b->type = gIfsWVtblD;
  LocaleFacet* facet = filebuf_wclose_callee::UseFacetCodecvtW(b->locale[0]);
  b->codecvt = facet;
  b->noConversion = static_cast<uint8_t>(filebuf_char_callee::CodecvtAlwaysNoconv(facet));
}

BasicFilebufWchar* FilebufWcharOpen(BasicFilebufWchar* b, const char* gamePath, uint32_t mode) {
  if (b->file) return nullptr;
  const char* host = msl_filebuf::HostMode(mode);
  if (!host) return nullptr;
  const uint32_t handle = filebuf_char_callee::Fopen(gamePath, host);
  if (!handle) return nullptr;
  b->file = handle;
  b->writing = 0;
  if ((mode & kOpenAte) && filebuf_char_callee::Fseek(handle, 0, SEEK_END) != 0) {
    BasicFilebufWcharOps::close(b);
    return nullptr;
  }
  return b;
}

namespace BasicFilebufWcharOps {

BasicFilebufWchar* close(BasicFilebufWchar* b) {
  if (!b->file) return nullptr;
  if (b->writing) {
    if (unshift(b) != 0) return nullptr;
    b->writing = 0;
  }
  ResetGetArea(b);
  if (filebuf_char_callee::Fclose(b->file) != 0) return nullptr;
  b->file = 0;
  return b;
}

int32_t underflow(BasicFilebufWchar* b) {
  b->writing = 0;
  if (!b->file) return kWideEof;
  if (b->gptr < b->egptr) return *Unit(b->gptr);
  const int32_t u = filebuf_wclose_callee::VirtualUnderflow(b);
  if (u != kWideEof) b->gptr -= 2;
  return u;
}

int32_t uflow(BasicFilebufWchar* b) {
  b->writing = 0;
  if (!b->file) return kWideEof;
  if (b->gptr < b->egptr) {
    const int32_t u = *Unit(b->gptr);
    b->gptr += 2;
    return u;
  }
  const int c = filebuf_callee::Fgetc(b->file);
  if (c < 0) return kWideEof;
  uint16_t* history = History(b);
  uint32_t held = (b->egptr - Field<uint16_t>::OffsetOf(history)) / 2;
  if (held >= 14) {
    memmove(history, history + held - 10, 10 * sizeof(uint16_t));
    held = 10;
  }
  history[held] = static_cast<uint16_t>(c);
  b->eback = Field<uint16_t>::OffsetOf(history);
  b->gptr = b->egptr = Field<uint16_t>::OffsetOf(history + held + 1);
  return c;
}

int32_t overflow(BasicFilebufWchar* b, int32_t c) {
  b->writing = 1;
  if (!b->file) return -1;
  if (c == kWideEof) return 0;
  return filebuf_wseek_callee::Fputc(c & 0xFF, b->file) == EOF ? -1 : c;
}

int32_t unshift(BasicFilebufWchar* b) {
  return filebuf_unshift_callee::CodecvtUnshift(b->codecvt.get());
}

int32_t sync(BasicFilebufWchar* b) {
  if (!b->file) return -1;
  return filebuf_unshift_callee::Fflush(b->file) == 0 ? 0 : -1;
}

void destroy(BasicFilebufWchar* b, int16_t flag) {
  b->type = gIfsWVtblD;
  if (b->file) close(b);
  b->type = gIfsWVtblC;
  filebuf_unshift_callee::LocaleDtor(b->locale);
  if (flag > 0) IME::MslDelete(b);
}

}  // namespace BasicFilebufWcharOps

// ---- dispatch

int32_t MslStreamBufVirtual(void* buffer, uint32_t identity) {
  if (!buffer) return -1;
  if (IsWideBuffer(buffer)) {
    auto* b = static_cast<BasicFilebufWchar*>(buffer);
    switch (identity) {
      case kVirtSync:
        return BasicFilebufWcharOps::sync(b);
      case kVirtUnderflow:
        return BasicFilebufWcharOps::underflow(b);
      case kVirtUflow:
        return filebuf_wclose_callee::VirtualUnderflow(b);
      case kVirtOverflow:
        // No caller asks for it and no unit comes with it: the end-of-file unit writes nothing.
        return BasicFilebufWcharOps::overflow(b, kWideEof);
      default:
        return -1;
    }
  }
  // A game class's buffer: nothing runs; a request for sync succeeds.
  if (identity == kVirtSync) return 0;
  const uint32_t table = *static_cast<const uint32_t*>(buffer);
  const char* at = Field<const char>::At(table);
  if (!at || !kvl::InArena(at) || !kvl::InArena(at + 60)) return -1;
  auto word = [&](uint32_t offset) {
    uint32_t w;
    memcpy(&w, at + offset, sizeof w);
    return w;
  };
  if (word(44) == identity || word(40) == identity) return -1;
  return word(28) == identity ? 0 : -1;
}

namespace wostream_u {
int32_t Virt(void* buffer, uint32_t identity) { return MslStreamBufVirtual(buffer, identity); }
}  // namespace wostream_u

int32_t MslPutOverflow(void* buffer, int32_t c) {
  if (!buffer || !IsWideBuffer(buffer)) return -1;
  return BasicFilebufWcharOps::overflow(static_cast<BasicFilebufWchar*>(buffer), c & 0xFFFF) & 0xFFFF;
}

namespace filebuf_wclose_callee {
int32_t VirtualUnderflow(void* buffer) {
  if (!buffer || !IsWideBuffer(buffer)) return -1;
  return BasicFilebufWcharOps::uflow(static_cast<BasicFilebufWchar*>(buffer));
}
}  // namespace filebuf_wclose_callee

// ---- stream state

void OstreamIosInit(MacIosBase* s, uint32_t rdbuf) {
  s->rdbuf = Field<void>::FromOffset(rdbuf);
  s->state = rdbuf ? 0 : kIosBadbit;
  s->exceptions = 0;
  s->precision = 6;
  s->width = 0;
  s->flags = kIosSkipws | kIosDec;
  s->ownedBlock1 = s->ownedBlock2 = s->ownedBlock3 = nullptr;
  s->words1[0] = s->words1[1] = s->word2 = s->word3 = 0;
  auto* ref = static_cast<LocaleRefPtr*>(kvl::ArenaAllocZeroed(sizeof(LocaleRefPtr)));
  if (ref) {
    LocaleConstruct(ref);
    s->locale = ref;
  } else {
    s->locale = nullptr;
    s->state |= kIosBadbit;
  }
}

void MslIosSetstate(MacIosBase* s, uint32_t bits) {
  s->state |= bits | (s->rdbuf ? 0 : kIosBadbit);
  if (s->state & s->exceptions) RaiseFailure();
}

void OstreamIosBaseDtor(MacIosBase* s, int16_t flag) {
  s->type = gIosBaseVt;
  if (s->locale) LocaleRefPtrDestroy(s->locale.get(), 1);
  s->locale = nullptr;
  for (Field<void>* owned : {&s->ownedBlock3, &s->ownedBlock2, &s->ownedBlock1}) {
    kvl::ArenaFree(owned->get());  // a 32-bit reference can only name an arena block
    *owned = nullptr;
  }
  if (flag > 0) IME::MslDelete(s);
}

void OstreamDelete(void* p) { IME::MslDelete(p); }

namespace wostream_callee {
void Setstate(MacIosBase* s, uint32_t bits) { MslIosSetstate(s, bits); }
bool Good(const MacIosBase* s) { return s->state == 0; }
void* Tie(const MacIosBase* s) { return s->tie.get(); }
void* Flush(void* stream) { return WostreamFlush(stream); }
}  // namespace wostream_callee

namespace wistream_callee {
void IosInit(MacIosBase* s, uint32_t rdbuf) { OstreamIosInit(s, rdbuf); }
uint16_t Widen(const MacIosBase*, char c) { return static_cast<uint16_t>(static_cast<unsigned char>(c)); }
}  // namespace wistream_callee

namespace ifstream_callee {
void FilebufCtor(BasicFilebufWchar* buffer, void*) { FilebufWcharConstruct(buffer, 0); }
void IosBaseDtor(MacIosBase* state, int16_t flag) { OstreamIosBaseDtor(state, flag); }
void Delete(void* p) { IME::MslDelete(p); }
}  // namespace ifstream_callee

// ---- streams

namespace {

void SetMarker(void* stream, uint32_t at, uint32_t marker) {
  const uint64_t value = marker;
  memcpy(static_cast<char*>(stream) + at, &value, sizeof value);
}

void SetStateAddress(void* stream) {
  const uint64_t address = reinterpret_cast<uint64_t>(static_cast<char*>(stream) + kStreamStateOffset);
  memcpy(stream, &address, sizeof address);
}

int32_t Distance(const void* from, const MacIosBase* state) {
  return static_cast<int32_t>(static_cast<const char*>(from) - reinterpret_cast<const char*>(state));
}

// Stores a unit in the put area, or hands it to overflow; false when output must stop.
bool PutUnit(BasicFilebufWchar* b, uint16_t unit) {
  if (b->pptr < b->epptr) {
    *Unit(b->pptr) = unit;
    b->pptr += 2;
    return unit != kWideEof;
  }
  return (MslPutOverflow(b, unit) & 0xFFFF) != 0xFFFF;
}

}  // namespace

namespace ignore_callee {

int FilebufOpen(BasicFilebufWchar* buffer, const char* gamePath, uint32_t mode) {
  return FilebufWcharOpen(buffer, gamePath, mode) ? 1 : 0;
}
int FilebufClose(BasicFilebufWchar* buffer) { return BasicFilebufWcharOps::close(buffer) ? 1 : 0; }
void FilebufDtor(BasicFilebufWchar* buffer, int16_t flag) { BasicFilebufWcharOps::destroy(buffer, flag); }

void OfstreamCtor(void* stream, bool mostDerived) {
  char* block = static_cast<char*>(stream);
  if (mostDerived) {
    SetStateAddress(stream);
    msl_filebuf::StateOf(stream)->type = gIfsWVtblE;
  }
  BasicFilebufWchar* buffer = msl_filebuf::FilebufOf(stream);
  WostreamCtor(stream, 0, buffer);
  MacIosBase* state = msl_filebuf::StateOf(stream);
  SetMarker(stream, 8, gOfsWVtbl);
  state->type = gOfsWVtbl + 12;
  state->derivedDistance = Distance(block + kStreamStateOffset, state);
  FilebufWcharConstruct(buffer, 0);
}

void WostreamCtor(void* stream, int, BasicFilebufWchar* buffer) {
  MacIosBase* state = msl_filebuf::StateOf(stream);
  SetMarker(stream, 8, gWostreamVtbl);
  state->type = gWostreamVtbl + 12;
  state->derivedDistance = Distance(static_cast<char*>(stream) + 16, state);
  OstreamIosInit(state, Field<BasicFilebufWchar>::OffsetOf(buffer));
  state->tie = nullptr;
  state->fill = wistream_callee::Widen(state, ' ');
}

void IfstreamCtor(void* stream, bool mostDerived) {
  char* block = static_cast<char*>(stream);
  if (mostDerived) {
    SetStateAddress(stream);
    msl_filebuf::StateOf(stream)->type = gIfsWVtblE;
  }
  BasicFilebufWchar* buffer = msl_filebuf::FilebufOf(stream);
  ifstream_callee::IstreamCtor(stream, 0, buffer);
  MacIosBase* state = msl_filebuf::StateOf(stream);
  SetMarker(stream, 16, gIfsWVtblB);
  state->type = gIfsWVtblB + 12;
  state->derivedDistance = Distance(block + kStreamStateOffset, state);
  FilebufWcharConstruct(buffer, 0);
}

void OstreamWrite(void* stream, const char16_t* text) {
  MacIosBase* state = msl_filebuf::StateOf(stream);
  bool ok = state->state == 0;
  if (ok && state->tie) WostreamFlush(state->tie.get());
  ok = ok && state->state == 0;
  if (!ok) {
    MslIosSetstate(state, kIosFailbit);
  } else {
    const uint32_t n = text ? static_cast<uint32_t>(wcslen(text)) : 0;
    const uint32_t width = state->width > 0 ? static_cast<uint32_t>(state->width) : 0;
    const uint32_t pad = n < width ? width - n : 0;
    const bool left = (state->flags & kIosAdjustMask) == kIosLeft;
    auto* buffer = static_cast<BasicFilebufWchar*>(state->rdbuf.get());
    bool going = buffer != nullptr;
    auto padOut = [&] {
      for (uint32_t i = 0; going && i < pad; ++i) going = PutUnit(buffer, state->fill);
    };
    if (!left) padOut();
    for (uint32_t i = 0; going && i < n; ++i) going = PutUnit(buffer, text[i]);
    if (left) padOut();
    state->width = 0;
    if (!going) MslIosSetstate(state, kIosBadbit | kIosFailbit);
  }
  if (!(state->state & (kIosBadbit | kIosFailbit)) && (state->flags & kIosUnitbuf)) WostreamFlush(stream);
}

}  // namespace ignore_callee

void* WostreamFlush(void* stream) {
  MacIosBase* state = msl_filebuf::StateOf(stream);
  if (state->state == 0) {
    if (state->tie) WostreamFlush(state->tie.get());
    if (state->state != 0) MslIosSetstate(state, kIosFailbit);
  } else {
    MslIosSetstate(state, kIosFailbit);
  }
  if (state->rdbuf) {
    void* buffer = state->rdbuf.get();
    const uint32_t type = *static_cast<const uint32_t*>(buffer);
    int32_t r = -1;
    if (type == gIfsWVtblD || type == gIfsWVtblC) {
      r = MslStreamBufVirtual(buffer, kVirtSync);
    } else if (const char* table = Field<const char>::At(type); table && kvl::InArena(table) && kvl::InArena(table + 32)) {
      uint32_t identity;
      memcpy(&identity, table + kVirtSync, sizeof identity);
      r = MslStreamBufVirtual(buffer, identity);
    }
    if (r == -1) MslIosSetstate(state, kIosBadbit);
  }
  return stream;
}
