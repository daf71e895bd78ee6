/*
 * Runs libjpeg so that a fatal error ends the current call instead of the process. Each Context
 * carries a compressor or a decompressor with its own error manager and jump buffer. Operations go
 * through Guarded into UnderJump, which sets the return point; ErrorExit calls the hook, prints
 * the message and jumps back there. A failure sticks: once `failed` is set, guarded operations are
 * skipped and report 0 until the context is deleted.
 */
#include "studio/draw/jpeg_native.h"

#include <jerror.h>

#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "studio/draw/jpeg_native_context.h"

namespace kvl::jpeg {

namespace {

Context* Of(j_common_ptr cinfo) { return static_cast<Context*>(cinfo->client_data); }

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  // libjpeg requires that this routine not return. The hook may itself jump away through Jump, in
  // which case the message below is not printed from here.
  Context* context = Of(cinfo);
  if (context->hook) context->hook(context, context->hookUser);
  (*cinfo->err->output_message)(cinfo);
  if (context->inCall) longjmp(context->jump, 1);
  LogRawF("libjpeg: error outside of a call, stopping\n");
  std::abort();
}

void OutputMessage(j_common_ptr cinfo) {
  // JMSG_LENGTH_MAX is the buffer size libjpeg's format_message expects of its caller.
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  LogRawF("%s\n", text);
}

// Runs one libjpeg call under the context's jump buffer; false when an error jumped back.
template <typename Call>
bool UnderJump(Context* context, Call&& call) {
  // inCall brackets the time in which context->jump is usable. A long jump is valid only while the
  // function that called setjmp is still active, which is why the call is run from inside this
  // one.
  context->inCall = 1;
  if (setjmp(context->jump) != 0) {
    context->inCall = 0;
    context->failed = 1;
    return false;
  }
  call();
  context->inCall = 0;
  return true;
}

// Skips the call and gives false for a null context, one that has already failed, or one whose
// libjpeg object was never created.
template <typename Call>
bool Guarded(Context* context, Call&& call) {
  if (!context || context->failed || !context->created) return false;
  return UnderJump(context, call);
}

Context* NewContext(bool compressor, ErrorHook hook, void* user) {
  // Zeroed memory gives the flags and callbacks their starting values. A null result means this
  // allocation failed; a failed libjpeg create still returns a context, marked failed, which the
  // caller must delete.
  auto* context = static_cast<Context*>(std::calloc(1, sizeof(Context)));
  if (!context) return nullptr;
  context->kind = compressor ? 1 : 0;
  context->hook = hook;
  context->hookUser = user;
  // Fills in every default routine, so the two replacements must follow it.
  jpeg_std_error(&context->errors);
  context->errors.error_exit = ErrorExit;
  context->errors.output_message = OutputMessage;
  j_common_ptr common = context->Common();
  // Both links are needed before the create call, since an error during creation already goes
  // through ErrorExit, which finds the context by client_data.
  common->err = &context->errors;
  common->client_data = context;
  if (UnderJump(context, [&] {
        if (compressor)
          jpeg_CreateCompress(&context->compressor, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
        else
          jpeg_CreateDecompress(&context->decompressor, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
      }))
    context->created = 1;
  return context;
}

// ---- Reading through a callback ----

void NoSourceAction(j_decompress_ptr) {}

boolean FillBuffer(j_decompress_ptr cinfo) {
  Context* context = Of(reinterpret_cast<j_common_ptr>(cinfo));
  // A missing callback, a count of 0 and a negative count are all treated as the end of the data.
  const int32_t count = context->read ? context->read(context->readUser, context->input, kInputBufferSize) : 0;
  if (count > 0) {
    context->source.next_input_byte = context->input;
    // Caps the count at the buffer size, so libjpeg is not told of more bytes than the buffer
    // holds.
    context->source.bytes_in_buffer = count < static_cast<int32_t>(kInputBufferSize) ? count : kInputBufferSize;
    return TRUE;
  }
  // The end of the data: an end-of-image marker lets decoding finish with what it has.
  WARNMS(cinfo, JWRN_JPEG_EOF);
  // Returning TRUE with these two bytes keeps libjpeg from suspending, as it would on FALSE, and
  // each further request at the end gets the same marker.
  context->input[0] = 0xFF;
  context->input[1] = JPEG_EOI;
  context->source.next_input_byte = context->input;
  context->source.bytes_in_buffer = 2;
  return TRUE;
}

void SkipData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = cinfo->src;
  // With 100 bytes buffered and 250 to skip, the first round leaves 150; if the refill brings
  // 1000, the pointer moves 150 and 850 remain. Past the end each refill brings 2 bytes, so the
  // loop still finishes.
  while (count > static_cast<long>(source->bytes_in_buffer)) {
    count -= static_cast<long>(source->bytes_in_buffer);
    FillBuffer(cinfo);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<size_t>(count);
}

}  // namespace

Context* NewDecompressor(ErrorHook hook, void* user) { return NewContext(false, hook, user); }
Context* NewCompressor(ErrorHook hook, void* user) { return NewContext(true, hook, user); }

void DeleteContext(Context* context) {
  if (!context) return;
  if (context->created) {
    // Uses UnderJump directly because Guarded would turn away a failed context and leak libjpeg's
    // memory. An error while destroying just returns here, and the context is freed all the same.
    UnderJump(context, [&] {
      if (context->kind)
        jpeg_destroy_compress(&context->compressor);
      else
        jpeg_destroy_decompress(&context->decompressor);
    });
  }
  std::free(context);
}

bool Failed(const Context* context) { return !context || context->failed; }

void Refuse(Context* context) {
  // Has the same effect as a libjpeg error: later guarded operations are skipped and GetDecodeInfo
  // reports zeros.
  if (context) context->failed = 1;
}

void PrintMessage(Context* context) {
  if (context) (*context->errors.output_message)(context->Common());
}

bool Jump(Context* context) {
  // Without a running call the jump buffer is stale, so this returns false; otherwise control
  // resumes in UnderJump and does not come back to the caller.
  if (!context || !context->inCall) return false;
  longjmp(context->jump, 1);
}

void SetImage(Context* context, uint32_t width, uint32_t height, int32_t components, int32_t colourSpace) {
  // Plain field writes cannot raise a libjpeg error, so no jump buffer is needed here.
  if (!context || !context->kind) return;
  context->compressor.image_width = width;
  context->compressor.image_height = height;
  context->compressor.input_components = components;
  context->compressor.in_color_space = static_cast<J_COLOR_SPACE>(colourSpace);
}

uint32_t NextScanline(const Context* context) { return context && context->kind ? context->compressor.next_scanline : 0; }

DecodeInfo GetDecodeInfo(const Context* context) {
  DecodeInfo info{};
  // A failed context reports zeros even if libjpeg's own fields still hold sizes from before the
  // error.
  if (!context || context->failed || !context->created || context->kind) return info;
  const jpeg_decompress_struct& d = context->decompressor;
  info.imageWidth = d.image_width;
  info.imageHeight = d.image_height;
  info.quantizeColours = d.quantize_colors;
  info.outputWidth = d.output_width;
  info.outputHeight = d.output_height;
  info.outColourComponents = d.out_color_components;
  info.outputComponents = d.output_components;
  info.actualColours = d.actual_number_of_colors;
  // The row pointers are libjpeg's own memory, which it releases when decoding finishes, so they
  // are handed out just between a successful start and the finish.
  if (d.colormap && context->decoding) {
    info.colourMapRows = d.out_color_components < 3 ? d.out_color_components : 3;
    for (int32_t i = 0; i < info.colourMapRows; ++i) info.colourMap[i] = d.colormap[i];
  }
  info.outputScanline = d.output_scanline;
  return info;
}

// ---- Guarded operations ----

void SetFileSource(Context* context, FILE* stream) {
  // A null context passes this test and is turned away in Guarded; the other operations rely on
  // the same split.
  if (context && context->kind) return;
  Guarded(context, [&] { jpeg_stdio_src(&context->decompressor, stream); });
}

void SetReadSource(Context* context, ReadCallback callback, void* user) {
  if (context && context->kind) return;
  Guarded(context, [&] {
    context->read = callback;
    context->readUser = user;
    jpeg_source_mgr& source = context->source;
    // An empty buffer makes libjpeg call FillBuffer for the first byte.
    source.next_input_byte = nullptr;
    source.bytes_in_buffer = 0;
    source.init_source = NoSourceAction;
    source.fill_input_buffer = FillBuffer;
    source.skip_input_data = SkipData;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = NoSourceAction;
    context->decompressor.src = &source;
  });
}

int32_t ReadHeader(Context* context, bool requireImage) {
  if (context && context->kind) return 0;
  int32_t result = 0;
  if (!Guarded(context, [&] { result = jpeg_read_header(&context->decompressor, requireImage ? TRUE : FALSE); }))
    return 0;
  return result;
}

int32_t StartDecompress(Context* context, bool quantize) {
  if (context && context->kind) return 0;
  int32_t result = 0;
  if (!Guarded(context, [&] {
        context->decompressor.quantize_colors = quantize ? TRUE : FALSE;
        result = jpeg_start_decompress(&context->decompressor);
      }))
    return 0;
  // Stays 0 if the start did not succeed, which keeps the colour map hidden.
  context->decoding = result ? 1 : 0;
  return result;
}

uint32_t ReadScanlines(Context* context, uint8_t** rows, uint32_t most) {
  if (context && context->kind) return 0;
  uint32_t result = 0;
  if (!Guarded(context, [&] { result = jpeg_read_scanlines(&context->decompressor, rows, most); })) return 0;
  return result;
}

int32_t FinishDecompress(Context* context) {
  if (context && context->kind) return 0;
  // Cleared before the call, so the map is no longer offered even if finishing fails.
  if (context) context->decoding = 0;
  int32_t result = 0;
  if (!Guarded(context, [&] { result = jpeg_finish_decompress(&context->decompressor); })) return 0;
  return result;
}

void SetFileDestination(Context* context, FILE* stream) {
  if (context && !context->kind) return;
  Guarded(context, [&] { jpeg_stdio_dest(&context->compressor, stream); });
}

void SetDefaults(Context* context) {
  if (context && !context->kind) return;
  Guarded(context, [&] { jpeg_set_defaults(&context->compressor); });
}

void SetQuality(Context* context, int32_t quality, bool forceBaseline) {
  if (context && !context->kind) return;
  // Belongs after SetDefaults, which installs libjpeg's standard quality of 75 and would overwrite
  // an earlier choice.
  Guarded(context, [&] { jpeg_set_quality(&context->compressor, quality, forceBaseline ? TRUE : FALSE); });
}

void StartCompress(Context* context, bool writeAllTables) {
  if (context && !context->kind) return;
  Guarded(context, [&] { jpeg_start_compress(&context->compressor, writeAllTables ? TRUE : FALSE); });
}

uint32_t WriteScanlines(Context* context, uint8_t** rows, uint32_t count) {
  if (context && !context->kind) return 0;
  uint32_t result = 0;
  // An error gives 0 rows, whatever libjpeg had taken before it.
  if (!Guarded(context, [&] { result = jpeg_write_scanlines(&context->compressor, rows, count); })) return 0;
  return result;
}

void FinishCompress(Context* context) {
  if (context && !context->kind) return;
  // Finishing before image_height rows have been written is an error to libjpeg; it lands in
  // UnderJump and marks the context failed.
  Guarded(context, [&] { jpeg_finish_compress(&context->compressor); });
}

}  // namespace kvl::jpeg
