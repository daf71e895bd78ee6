// The context record itself, for the contexts' own code (and tests that reach the error manager).
#pragma once

#include <cstddef>
#include <cstdio>

// libjpeg's header takes size_t and FILE as declared before it.
#include <jpeglib.h>

#include <csetjmp>

#include "studio/draw/jpeg_native.h"

namespace kvl::jpeg {

inline constexpr uint32_t kInputBufferSize = 4096;

struct Context {
  uint8_t kind;  // 1 compressor, 0 decompressor
  uint8_t failed;
  uint8_t inCall;
  uint8_t created;
  // Between a started decompression and its finish: libjpeg frees the colour map at the finish.
  uint8_t decoding;
  jmp_buf jump;
  ErrorHook hook;
  void* hookUser;
  jpeg_error_mgr errors;
  jpeg_decompress_struct decompressor;
  jpeg_compress_struct compressor;
  jpeg_source_mgr source;
  ReadCallback read;
  void* readUser;
  JOCTET input[kInputBufferSize];

  j_common_ptr Common() {
    return kind ? reinterpret_cast<j_common_ptr>(&compressor) : reinterpret_cast<j_common_ptr>(&decompressor);
  }
};

}  // namespace kvl::jpeg
