// Native libjpeg 6b decompressors and compressors behind contexts that survive libjpeg's errors:
// each guarded operation runs the libjpeg call under the context's own jump buffer; an error jumps
// back there, the context is failed for good and the operation returns 0. Messages go to the log.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kvl::jpeg {

struct Context;

// Called first on every libjpeg error; may leave through Jump and then does not return.
using ErrorHook = void (*)(Context* context, void* user);
// Up to `size` bytes into the buffer: the count, 0 or less at the end or on failure.
using ReadCallback = int32_t (*)(void* user, uint8_t* buffer, uint32_t size);

struct DecodeInfo {
  uint32_t imageWidth;
  uint32_t imageHeight;
  int32_t quantizeColours;
  uint32_t outputWidth;
  uint32_t outputHeight;
  int32_t outColourComponents;
  int32_t outputComponents;
  int32_t actualColours;
  // Only the first out-colour-component rows are set.
  const uint8_t* colourMap[3];
  int32_t colourMapRows;
  uint32_t outputScanline;
};

Context* NewDecompressor(ErrorHook hook, void* user);
Context* NewCompressor(ErrorHook hook, void* user);
// Null is accepted.
void DeleteContext(Context* context);
bool Failed(const Context* context);
// Marks the context failed, as an error would.
void Refuse(Context* context);
// The current message through the native error manager's output routine.
void PrintMessage(Context* context);
// Back to the running call's jump buffer; false (and nothing happens) outside a call.
bool Jump(Context* context);
void SetImage(Context* context, uint32_t width, uint32_t height, int32_t components, int32_t colourSpace);
uint32_t NextScanline(const Context* context);
// Zeros for a failed context or one never created.
DecodeInfo GetDecodeInfo(const Context* context);

// Guarded operations: nothing and 0 on a failed context.
void SetFileSource(Context* context, FILE* stream);
void SetReadSource(Context* context, ReadCallback callback, void* user);
int32_t ReadHeader(Context* context, bool requireImage);
int32_t StartDecompress(Context* context, bool quantize);
uint32_t ReadScanlines(Context* context, uint8_t** rows, uint32_t most);
int32_t FinishDecompress(Context* context);
void SetFileDestination(Context* context, FILE* stream);
void SetDefaults(Context* context);
void SetQuality(Context* context, int32_t quality, bool forceBaseline);
void StartCompress(Context* context, bool writeAllTables);
uint32_t WriteScanlines(Context* context, uint8_t** rows, uint32_t count);
void FinishCompress(Context* context);

}  // namespace kvl::jpeg
