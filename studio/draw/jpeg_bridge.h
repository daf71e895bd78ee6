// The game's libjpeg 6b calls, answered on the game's own structures. Those keep the 32-bit layout
// of game data (pointer and routine fields are 32-bit words; a double sits on a 4-byte boundary),
// so they cannot be libjpeg's: they and the entry points live in namespace game_jpeg, where the
// game's unqualified calls find them by argument-dependent lookup, and no symbol meets libjpeg's
// (this header never includes jpeglib.h). Each game structure gets a native context of its own;
// after every call the fields the game reads are copied back. libjpeg's errors never end the game:
// the call returns 0, and the fields are left so that the usual row loops stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace wml::FileSystem {
class CFile;
}

namespace game_jpeg {

// A 32-bit field that names game data or a routine.
using Word = uint32_t;

// The word a game structure keeps for an address: its low 32 bits.
inline Word LowWord(const void* address) { return static_cast<Word>(reinterpret_cast<uintptr_t>(address)); }

inline constexpr int32_t kVersion = 62;
inline constexpr uint32_t kErrorManagerSize = 132;
inline constexpr uint32_t kDecompressSize = 464;
inline constexpr uint32_t kCompressSize = 372;
// The output_message word of the error record the bridge hands to the game's error routine.
inline constexpr Word kMessageMarker = 0x4A504547;
// Bytes of the error record: the game-side error manager, then the game's jump buffer.
inline constexpr uint32_t kErrorRecordSize = 416;

// libjpeg's J_COLOR_SPACE numbers.
inline constexpr int32_t kColourSpaceGrey = 1;
inline constexpr int32_t kColourSpaceRgb = 2;

#pragma pack(push, 4)

struct jpeg_error_mgr {
  Word error_exit;
  Word emit_message;
  Word output_message;
  Word format_message;
  Word reset_error_mgr;
  int32_t msg_code;
  union {
    int32_t i[8];
    char s[80];
  } msg_parm;
  int32_t trace_level;
  int32_t num_warnings;
  Word jpeg_message_table;
  int32_t last_jpeg_message;
  Word addon_message_table;
  int32_t first_addon_message;
  int32_t last_addon_message;
};

struct jpeg_common_struct {
  Word err;
  Word mem;
  Word progress;
  Word client_data;
  int32_t is_decompressor;
  int32_t global_state;
};

struct jpeg_decompress_struct {
  Word err, mem, progress, client_data;
  int32_t is_decompressor, global_state;
  Word src;
  uint32_t image_width;
  uint32_t image_height;
  int32_t num_components;
  int32_t jpeg_color_space;
  int32_t out_color_space;
  uint32_t scale_num, scale_denom;
  double output_gamma;
  int32_t buffered_image;
  int32_t raw_data_out;
  int32_t dct_method;
  int32_t do_fancy_upsampling;
  int32_t do_block_smoothing;
  int32_t quantize_colors;
  int32_t dither_mode;
  int32_t two_pass_quantize;
  int32_t desired_number_of_colors;
  int32_t enable_1pass_quant;
  int32_t enable_external_quant;
  int32_t enable_2pass_quant;
  uint32_t output_width;
  uint32_t output_height;
  int32_t out_color_components;
  int32_t output_components;
  int32_t rec_outbuf_height;
  int32_t actual_number_of_colors;
  Word colormap;  // arena offset of the bridge's copy: three row offsets, then the rows
  uint32_t output_scanline;
  int32_t input_scan_number;
  uint32_t input_iMCU_row;
  int32_t output_scan_number;
  uint32_t output_iMCU_row;
  Word coef_bits;
  Word quant_tbl_ptrs[4];
  Word dc_huff_tbl_ptrs[4];
  Word ac_huff_tbl_ptrs[4];
  int32_t data_precision;
  Word comp_info;
  int32_t progressive_mode;
  int32_t arith_code;
  uint8_t arith_dc_L[16];
  uint8_t arith_dc_U[16];
  uint8_t arith_ac_K[16];
  uint32_t restart_interval;
  int32_t saw_JFIF_marker;
  uint8_t JFIF_major_version;
  uint8_t JFIF_minor_version;
  uint8_t density_unit;
  uint16_t X_density;
  uint16_t Y_density;
  int32_t saw_Adobe_marker;
  uint8_t Adobe_transform;
  int32_t CCIR601_sampling;
  Word marker_list;
  int32_t max_h_samp_factor;
  int32_t max_v_samp_factor;
  int32_t min_DCT_scaled_size;
  uint32_t total_iMCU_rows;
  Word sample_range_limit;
  int32_t comps_in_scan;
  Word cur_comp_info[4];
  uint32_t MCUs_per_row;
  uint32_t MCU_rows_in_scan;
  int32_t blocks_in_MCU;
  int32_t MCU_membership[10];
  int32_t Ss, Se, Ah, Al;
  int32_t unread_marker;
  Word master, main, coef, post, inputctl, marker, entropy, idct, upsample, cconvert, cquantize;
};

struct jpeg_compress_struct {
  Word err, mem, progress, client_data;
  int32_t is_decompressor, global_state;
  Word dest;
  uint32_t image_width;
  uint32_t image_height;
  int32_t input_components;
  int32_t in_color_space;
  double input_gamma;
  int32_t data_precision;
  int32_t num_components;
  int32_t jpeg_color_space;
  Word comp_info;
  Word quant_tbl_ptrs[4];
  Word dc_huff_tbl_ptrs[4];
  Word ac_huff_tbl_ptrs[4];
  uint8_t arith_dc_L[16];
  uint8_t arith_dc_U[16];
  uint8_t arith_ac_K[16];
  int32_t num_scans;
  Word scan_info;
  int32_t raw_data_in;
  int32_t arith_code;
  int32_t optimize_coding;
  int32_t CCIR601_sampling;
  int32_t smoothing_factor;
  int32_t dct_method;
  uint32_t restart_interval;
  int32_t restart_in_rows;
  int32_t write_JFIF_header;
  uint8_t JFIF_major_version;
  uint8_t JFIF_minor_version;
  uint8_t density_unit;
  uint16_t X_density;
  uint16_t Y_density;
  int32_t write_Adobe_marker;
  uint32_t next_scanline;
  int32_t progressive_mode;
  int32_t max_h_samp_factor;
  int32_t max_v_samp_factor;
  uint32_t total_iMCU_rows;
  int32_t comps_in_scan;
  Word cur_comp_info[4];
  uint32_t MCUs_per_row;
  uint32_t MCU_rows_in_scan;
  int32_t blocks_in_MCU;
  int32_t MCU_membership[10];
  int32_t Ss, Se, Ah, Al;
  Word master, main, prep, coef, marker, cconvert, downsample, fdct, entropy;
  Word script_space;
  int32_t script_space_size;
};

#pragma pack(pop)

static_assert(sizeof(jpeg_error_mgr) == kErrorManagerSize);
static_assert(sizeof(jpeg_decompress_struct) == kDecompressSize);
static_assert(sizeof(jpeg_compress_struct) == kCompressSize);
static_assert(offsetof(jpeg_decompress_struct, quantize_colors) == 84);
static_assert(offsetof(jpeg_decompress_struct, colormap) == 136);
static_assert(offsetof(jpeg_decompress_struct, output_scanline) == 140);
static_assert(offsetof(jpeg_compress_struct, next_scanline) == 220);

// The game's libjpeg routine words: a routine gets a small nonzero word on its first use, the same
// one every time after. Word 0 is no routine.
using ErrorRoutine = void (*)(jpeg_common_struct*);
Word RoutineWord(ErrorRoutine routine);
// The word a routine already has, else 0.
Word FindRoutineWord(ErrorRoutine routine);
// The game's own libjpeg error routine, which the game installs at start-up: the bridge sits below
// the game and never names it. A decoder whose error manager holds that routine's word has its errors
// reported through the routine; with none installed (or another word) the bridge handles every error
// alone. nullptr takes it away.
void SetGameErrorRoutine(ErrorRoutine routine);
ErrorRoutine GameErrorRoutine();

using JSAMPROW = uint8_t*;
using JSAMPARRAY = JSAMPROW*;

// Clears the manager and records it under the low 32 bits of its address.
jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err);
void jpeg_CreateDecompress(jpeg_decompress_struct* cinfo, int32_t version, size_t structSize);
// A studio file is read through its own Read; a C stream through libjpeg's stdio source.
void jpeg_stdio_src(jpeg_decompress_struct* cinfo, wml::FileSystem::CFile* file);
void jpeg_stdio_src(jpeg_decompress_struct* cinfo, FILE* stream);
int32_t jpeg_read_header(jpeg_decompress_struct* cinfo, int32_t requireImage);
int32_t jpeg_start_decompress(jpeg_decompress_struct* cinfo);
uint32_t jpeg_read_scanlines(jpeg_decompress_struct* cinfo, JSAMPARRAY rows, uint32_t most);
int32_t jpeg_finish_decompress(jpeg_decompress_struct* cinfo);
void jpeg_destroy_decompress(jpeg_decompress_struct* cinfo);

void jpeg_CreateCompress(jpeg_compress_struct* cinfo, int32_t version, size_t structSize);
void jpeg_stdio_dest(jpeg_compress_struct* cinfo, FILE* stream);
void jpeg_set_defaults(jpeg_compress_struct* cinfo);
void jpeg_set_quality(jpeg_compress_struct* cinfo, int32_t quality, int32_t forceBaseline);
void jpeg_start_compress(jpeg_compress_struct* cinfo, int32_t writeAllTables);
uint32_t jpeg_write_scanlines(jpeg_compress_struct* cinfo, JSAMPARRAY rows, uint32_t count);
void jpeg_finish_compress(jpeg_compress_struct* cinfo);
void jpeg_destroy_compress(jpeg_compress_struct* cinfo);

}  // namespace game_jpeg

namespace outbox_callee {

// The game's error routine prints through this: the current message when `word` is the bridge's
// marker and an error is being reported, else a log line.
void ErrorOutput(game_jpeg::Word word, game_jpeg::jpeg_common_struct* cinfo);
// Returns into the running bridged call when `buffer` is the jump buffer of the error record the
// bridge made for the error being reported; any other buffer logs and ends the process.
void JpegLongJmp(void* buffer, int32_t value);

}  // namespace outbox_callee
