/*
 * Answers the game's libjpeg calls by keeping one Bridge, with a native context, for each game
 * structure, found again by the structure's address. An entry point looks up its bridge, runs the
 * matching kvl::jpeg operation and, where the game reads results, copies fields back through
 * SyncDecoder or SyncEncoder. An error inside a native call arrives at ErrorHook, which may run
 * the game's routine; that routine prints through ErrorOutput and leaves through JpegLongJmp, both
 * of which find the failing bridge in gErrorBridge. The error manager must be set up with
 * jpeg_std_error and named in the structure before the create call, because Make looks it up
 * there.
 */
#include "studio/draw/jpeg_bridge.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "host/arena.h"
#include "studio/FileSystem.h"
#include "studio/draw/jpeg_native.h"

namespace game_jpeg {

namespace {

// Owns context, errorRecord and colourMapCopy, but has no destructor for them: Remove must release
// them before the Bridge goes. `game` and gameErrors belong to the game and must outlive their use
// here.
struct Bridge {
  kvl::jpeg::Context* context = nullptr;
  void* game = nullptr;
  bool compressor = false;
  jpeg_error_mgr* gameErrors = nullptr;
  uint8_t* errorRecord = nullptr;
  uint8_t* colourMapCopy = nullptr;
  // Together with copiedColours this tells which native colour map the copy was made from, so
  // SyncDecoder can keep it between calls.
  const uint8_t* copiedFrom = nullptr;
  int32_t copiedColours = 0;
};

std::mutex gLock;
std::map<const void*, std::unique_ptr<Bridge>> gBridges;
// Turns the 32-bit err word of a game structure back into a full pointer.
std::map<Word, jpeg_error_mgr*> gManagers;
// A routine's word is its index plus one, so entries must stay in place: removing or reordering
// them would change words the game already stores.
std::vector<ErrorRoutine> gRoutines;
Bridge* gErrorBridge = nullptr;
std::atomic<ErrorRoutine> gGameErrorRoutine{nullptr};

// The result is used after the lock is released. It stays valid until Remove drops the entry,
// since the map holds the Bridge by pointer and later insertions do not move it.
Bridge* Find(const void* game) {
  std::lock_guard<std::mutex> hold(gLock);
  const auto it = gBridges.find(game);
  return it == gBridges.end() ? nullptr : it->second.get();
}

void ClearErrorBridge(Bridge* bridge) {
  if (gErrorBridge == bridge) gErrorBridge = nullptr;
}

void Remove(const void* game) {
  std::unique_ptr<Bridge> bridge;
  {
    // The lock covers the map alone. Deleting the context can raise a libjpeg error, whose hook
    // takes gLock again in FindRoutineWord, and a std::mutex held twice by one thread would
    // deadlock.
    std::lock_guard<std::mutex> hold(gLock);
    const auto it = gBridges.find(game);
    if (it == gBridges.end()) return;
    bridge = std::move(it->second);
    gBridges.erase(it);
  }
  // Must come before the Bridge is destroyed, or gErrorBridge would be left pointing at freed
  // memory.
  ClearErrorBridge(bridge.get());
  kvl::jpeg::DeleteContext(bridge->context);
  kvl::ArenaFree(bridge->errorRecord);
  kvl::ArenaFree(bridge->colourMapCopy);
}

// libjpeg's errors pass here first: a decoder whose error manager names the game's installed routine
// has its error reported through that routine, which jumps back into the running call.
void ErrorHook(kvl::jpeg::Context*, void* user) {
  auto* bridge = static_cast<Bridge*>(user);
  const ErrorRoutine gameRoutine = gGameErrorRoutine.load();
  // Returning from the hook hands the error back to the native side, which prints the message and
  // jumps out of the call itself.
  if (!bridge->gameErrors || !gameRoutine) return;
  const Word routine = FindRoutineWord(gameRoutine);
  // The zero test matters: jpeg_std_error leaves error_exit at 0, so an unregistered routine,
  // whose word is also 0, would otherwise match a manager that names no routine.
  if (routine == 0 || bridge->gameErrors->error_exit != routine) return;
  // Made on the first reported error and kept for later ones, until Remove frees it.
  if (!bridge->errorRecord) {
    bridge->errorRecord = static_cast<uint8_t*>(kvl::ArenaAllocZeroed(kErrorRecordSize));
    // Without a record the routine could not find its jump buffer: the bridge handles the error alone.
    if (!bridge->errorRecord) return;
    reinterpret_cast<jpeg_error_mgr*>(bridge->errorRecord)->output_message = kMessageMarker;
  }
  // Set before the routine runs, because ErrorOutput and JpegLongJmp both look here while it is
  // running.
  gErrorBridge = bridge;
  jpeg_common_struct common{};
  common.err = kvl::ArenaOffset(bridge->errorRecord);
  common.is_decompressor = bridge->compressor ? 0 : 1;
  // The routine may leave by a long jump that skips this frame, so no local alive here may need a
  // destructor. If it returns normally, the native side finishes the error as usual.
  gameRoutine(&common);
}

// A wrong version or size is logged but does not stop creation; the clearing below goes by
// `expected`, not by the caller's size.
void Make(void* game, bool compressor, uint32_t expected, int32_t version, size_t size) {
  if (version != kVersion || size != expected)
    kvl::LogRawF("libjpeg: the game made a structure of version %u, size 0x%x (expected %u, 0x%x)\n",
                 static_cast<unsigned>(version), static_cast<unsigned>(size), static_cast<unsigned>(kVersion),
                 static_cast<unsigned>(expected));
  // Lets the game create again on the same address without a destroy: the old context and copies
  // are released first.
  Remove(game);
  auto bridge = std::make_unique<Bridge>();
  bridge->game = game;
  bridge->compressor = compressor;
  Word err;
  // The err word is the first field of both structures. It is read here and survives the clearing,
  // which for a decoder covers 464 - 4 = 460 bytes from offset 4.
  std::memcpy(&err, game, sizeof err);
  {
    std::lock_guard<std::mutex> hold(gLock);
    const auto it = gManagers.find(err);
    if (it != gManagers.end()) bridge->gameErrors = it->second;
  }
  std::memset(static_cast<uint8_t*>(game) + sizeof err, 0, expected - sizeof err);
  // Runs before gLock is taken, since an error during creation can reach the hook, which needs
  // that lock. The hook keeps this Bridge address; moving the unique_ptr into the map does not
  // change it.
  bridge->context = compressor ? kvl::jpeg::NewCompressor(ErrorHook, bridge.get())
                               : kvl::jpeg::NewDecompressor(ErrorHook, bridge.get());
  std::lock_guard<std::mutex> hold(gLock);
  gBridges[game] = std::move(bridge);
}

// After a failure GetDecodeInfo gives zeros, so the game sees output_scanline 0 and output_height
// 0, and a loop on output_scanline < output_height ends.
void SyncDecoder(Bridge* bridge) {
  ClearErrorBridge(bridge);
  auto* game = static_cast<jpeg_decompress_struct*>(bridge->game);
  const kvl::jpeg::DecodeInfo info = kvl::jpeg::GetDecodeInfo(bridge->context);
  game->image_width = info.imageWidth;
  game->image_height = info.imageHeight;
  game->quantize_colors = info.quantizeColours;
  game->output_width = info.outputWidth;
  game->output_height = info.outputHeight;
  game->out_color_components = info.outColourComponents;
  game->output_components = info.outputComponents;
  game->actual_number_of_colors = info.actualColours;
  game->output_scanline = info.outputScanline;
  const int32_t n = info.actualColours;
  if (n <= 0 || !info.colourMap[0]) {
    game->colormap = 0;
    return;
  }
  // Rebuilt when there is no copy yet, or when the native map's address or colour count differs
  // from the last one copied.
  if (!bridge->colourMapCopy || bridge->copiedFrom != info.colourMap[0] || bridge->copiedColours != n) {
    kvl::ArenaFree(bridge->colourMapCopy);
    // Three 4-byte row offsets, then three rows of n bytes. For n = 256 that is 780 bytes, with
    // rows at 12, 268 and 524.
    bridge->colourMapCopy = static_cast<uint8_t*>(kvl::ArenaAllocZeroed(12 + 3 * static_cast<size_t>(n)));
    bridge->copiedFrom = nullptr;
    bridge->copiedColours = 0;
    if (bridge->colourMapCopy) {
      for (int row = 0; row < 3; ++row) {
        uint8_t* at = bridge->colourMapCopy + 12 + row * static_cast<size_t>(n);
        // A map with fewer than three rows, such as a grey one, leaves the remaining rows zero
        // from the allocation, yet their offsets are still filled in.
        if (row < info.colourMapRows && info.colourMap[row]) std::memcpy(at, info.colourMap[row], static_cast<size_t>(n));
        const Word offset = kvl::ArenaOffset(at);
        std::memcpy(bridge->colourMapCopy + 4 * row, &offset, sizeof offset);
      }
      bridge->copiedFrom = info.colourMap[0];
      bridge->copiedColours = n;
    }
  }
  game->colormap = bridge->colourMapCopy ? kvl::ArenaOffset(bridge->colourMapCopy) : 0;
}

void SyncEncoder(Bridge* bridge) {
  ClearErrorBridge(bridge);
  auto* game = static_cast<jpeg_compress_struct*>(bridge->game);
  // On failure the row counter jumps to the image height, so a loop on next_scanline <
  // image_height ends; for a height of 480 it reads 480.
  game->next_scanline =
      kvl::jpeg::Failed(bridge->context) ? game->image_height : kvl::jpeg::NextScanline(bridge->context);
}

// The game writes these fields straight into its own structure, so they must be carried over
// before any native step that depends on them.
void SetImageFromGame(Bridge* bridge) {
  const auto* game = static_cast<const jpeg_compress_struct*>(bridge->game);
  kvl::jpeg::SetImage(bridge->context, game->image_width, game->image_height, game->input_components,
                      game->in_color_space);
}

// Gives nullptr for a null or unknown structure and for one made as a compressor; the entry points
// then return 0 or do nothing.
Bridge* Decoder(jpeg_decompress_struct* cinfo) {
  Bridge* bridge = cinfo ? Find(cinfo) : nullptr;
  return bridge && !bridge->compressor ? bridge : nullptr;
}

Bridge* Encoder(jpeg_compress_struct* cinfo) {
  Bridge* bridge = cinfo ? Find(cinfo) : nullptr;
  return bridge && bridge->compressor ? bridge : nullptr;
}

// `user` is the file given to jpeg_stdio_src. Just the pointer is kept, so the file must stay open
// while the decoder reads.
int32_t ReadCFile(void* user, uint8_t* buffer, uint32_t size) {
  return static_cast<wml::FileSystem::CFile*>(user)->Read(buffer, size);
}

}  // namespace

Word RoutineWord(ErrorRoutine routine) {
  if (!routine) return 0;
  std::lock_guard<std::mutex> hold(gLock);
  for (size_t i = 0; i < gRoutines.size(); ++i)
    if (gRoutines[i] == routine) return static_cast<Word>(i + 1);
  gRoutines.push_back(routine);
  return static_cast<Word>(gRoutines.size());
}

Word FindRoutineWord(ErrorRoutine routine) {
  std::lock_guard<std::mutex> hold(gLock);
  for (size_t i = 0; i < gRoutines.size(); ++i)
    if (gRoutines[i] == routine) return static_cast<Word>(i + 1);
  return 0;
}

void SetGameErrorRoutine(ErrorRoutine routine) { gGameErrorRoutine = routine; }

ErrorRoutine GameErrorRoutine() { return gGameErrorRoutine.load(); }

// The manager is recorded by pointer and its error_exit is read when an error occurs, so the game
// may fill in that word after this call, even after creating the decoder.
jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err) {
  if (!err) return err;
  std::memset(err, 0, sizeof *err);
  std::lock_guard<std::mutex> hold(gLock);
  gManagers[LowWord(err)] = err;
  return err;
}

void jpeg_CreateDecompress(jpeg_decompress_struct* cinfo, int32_t version, size_t structSize) {
  if (!cinfo) return;
  Make(cinfo, false, kDecompressSize, version, structSize);
  if (Bridge* bridge = Decoder(cinfo)) SyncDecoder(bridge);
}

void jpeg_stdio_src(jpeg_decompress_struct* cinfo, wml::FileSystem::CFile* file) {
  Bridge* bridge = Decoder(cinfo);
  if (bridge && file) kvl::jpeg::SetReadSource(bridge->context, ReadCFile, file);
}

void jpeg_stdio_src(jpeg_decompress_struct* cinfo, FILE* stream) {
  Bridge* bridge = Decoder(cinfo);
  if (bridge && stream) kvl::jpeg::SetFileSource(bridge->context, stream);
}

int32_t jpeg_read_header(jpeg_decompress_struct* cinfo, int32_t requireImage) {
  Bridge* bridge = Decoder(cinfo);
  if (!bridge) return 0;
  int32_t result = kvl::jpeg::ReadHeader(bridge->context, requireImage != 0);
  const kvl::jpeg::DecodeInfo info = kvl::jpeg::GetDecodeInfo(bridge->context);
  // 8192 on a side still passes and 8193 does not. Refuse has to come before SyncDecoder, so that
  // the game receives zeroed fields instead of the refused size.
  if (info.imageWidth > 8192 || info.imageHeight > 8192) {
    kvl::LogRawF("libjpeg: a picture of %u x %u is refused (more than 8192 on a side)\n", info.imageWidth,
                 info.imageHeight);
    kvl::jpeg::Refuse(bridge->context);
    result = 0;
  }
  SyncDecoder(bridge);
  return result;
}

int32_t jpeg_start_decompress(jpeg_decompress_struct* cinfo) {
  Bridge* bridge = Decoder(cinfo);
  if (!bridge) return 0;
  // quantize_colors is taken from the game's structure at this point, so the game can change it
  // between reading the header and starting.
  const int32_t result = kvl::jpeg::StartDecompress(bridge->context, cinfo->quantize_colors != 0);
  SyncDecoder(bridge);
  return result;
}

uint32_t jpeg_read_scanlines(jpeg_decompress_struct* cinfo, JSAMPARRAY rows, uint32_t most) {
  Bridge* bridge = Decoder(cinfo);
  if (!bridge) return 0;
  const uint32_t result = kvl::jpeg::ReadScanlines(bridge->context, rows, most);
  SyncDecoder(bridge);
  return result;
}

int32_t jpeg_finish_decompress(jpeg_decompress_struct* cinfo) {
  Bridge* bridge = Decoder(cinfo);
  if (!bridge) return 0;
  const int32_t result = kvl::jpeg::FinishDecompress(bridge->context);
  // The native side has stopped reporting its colour map by now, so this sets the game's colormap
  // to 0.
  SyncDecoder(bridge);
  return result;
}

void jpeg_destroy_decompress(jpeg_decompress_struct* cinfo) {
  // The kind check keeps a compressor's bridge from being removed here, and a second destroy finds
  // nothing and does nothing.
  if (Decoder(cinfo)) Remove(cinfo);
}

void jpeg_CreateCompress(jpeg_compress_struct* cinfo, int32_t version, size_t structSize) {
  if (!cinfo) return;
  Make(cinfo, true, kCompressSize, version, structSize);
  if (Bridge* bridge = Encoder(cinfo)) SyncEncoder(bridge);
}

void jpeg_stdio_dest(jpeg_compress_struct* cinfo, FILE* stream) {
  Bridge* bridge = Encoder(cinfo);
  if (bridge && stream) kvl::jpeg::SetFileDestination(bridge->context, stream);
}

void jpeg_set_defaults(jpeg_compress_struct* cinfo) {
  Bridge* bridge = Encoder(cinfo);
  if (!bridge) return;
  // libjpeg picks its defaults from the input colour space, so the image description must go over
  // first.
  SetImageFromGame(bridge);
  kvl::jpeg::SetDefaults(bridge->context);
  SyncEncoder(bridge);
}

void jpeg_set_quality(jpeg_compress_struct* cinfo, int32_t quality, int32_t forceBaseline) {
  Bridge* bridge = Encoder(cinfo);
  if (!bridge) return;
  kvl::jpeg::SetQuality(bridge->context, quality, forceBaseline != 0);
  SyncEncoder(bridge);
}

void jpeg_start_compress(jpeg_compress_struct* cinfo, int32_t writeAllTables) {
  Bridge* bridge = Encoder(cinfo);
  if (!bridge) return;
  // Sent again, so that changes the game made to its fields since the defaults were set still
  // count.
  SetImageFromGame(bridge);
  kvl::jpeg::StartCompress(bridge->context, writeAllTables != 0);
  SyncEncoder(bridge);
}

uint32_t jpeg_write_scanlines(jpeg_compress_struct* cinfo, JSAMPARRAY rows, uint32_t count) {
  Bridge* bridge = Encoder(cinfo);
  if (!bridge) return 0;
  const uint32_t result = kvl::jpeg::WriteScanlines(bridge->context, rows, count);
  SyncEncoder(bridge);
  return result;
}

void jpeg_finish_compress(jpeg_compress_struct* cinfo) {
  Bridge* bridge = Encoder(cinfo);
  if (!bridge) return;
  kvl::jpeg::FinishCompress(bridge->context);
  SyncEncoder(bridge);
}

void jpeg_destroy_compress(jpeg_compress_struct* cinfo) {
  if (Encoder(cinfo)) Remove(cinfo);
}

}  // namespace game_jpeg

namespace outbox_callee {

void ErrorOutput(game_jpeg::Word word, game_jpeg::jpeg_common_struct*) {
  // The marker says the word came from the bridge's own error record. The text comes from the
  // native context, as the record itself holds no message.
  if (word == game_jpeg::kMessageMarker && game_jpeg::gErrorBridge) {
    kvl::jpeg::PrintMessage(game_jpeg::gErrorBridge->context);
    return;
  }
  kvl::LogRawF("libjpeg: the output_message word 0x%x is not one the port made\n", word);
}

void JpegLongJmp(void* buffer, int32_t) {
  game_jpeg::Bridge* bridge = game_jpeg::gErrorBridge;
  // The jump buffer starts 132 bytes into the 416-byte record, which leaves it 284 bytes.
  // Comparing the exact address ties the jump to the error now being reported.
  if (bridge && bridge->errorRecord && buffer == bridge->errorRecord + game_jpeg::kErrorManagerSize) {
    // Does not come back while a bridged call runs; outside one the error is reported as such.
    kvl::jpeg::Jump(bridge->context);
    return;
  }
  kvl::LogRawF("libjpeg: a jump to a buffer the port did not make (%p), stopping\n", buffer);
  std::abort();
}

}  // namespace outbox_callee
