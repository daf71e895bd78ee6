/*
 * Decodes JPEG pictures from a studio CFile through the bridge's libjpeg calls. Each read rewinds
 * the file and then builds a Decoder, whose constructor and destructor bracket the life of the
 * libjpeg object. ReadData passes each scanline through a one-row area into a one-row window on
 * the target, and copies out the colour map when the target is palettised.
 */
#include "studio/draw/XnJPEGLoader.h"

#include <cstring>

#include "host/arena.h"
#include "studio/draw/XnRaConvert.h"
#include "studio/draw/jpeg_bridge.h"

XnPixFormat gXnJPEGSaverMasks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0, 24, 0};

using wml::FileSystem::CFile;

namespace {

// A decoder of the bridge over a studio file, header read.
struct Decoder {
  // Declared before cinfo so that it outlives it: cinfo.err refers to this record until
  // jpeg_destroy_decompress is done.
  game_jpeg::jpeg_error_mgr errors;
  game_jpeg::jpeg_decompress_struct cinfo;

  explicit Decoder(CFile& file) {
    cinfo.err = game_jpeg::LowWord(game_jpeg::jpeg_std_error(&errors));
    game_jpeg::jpeg_CreateDecompress(&cinfo, game_jpeg::kVersion, game_jpeg::kDecompressSize);
    game_jpeg::jpeg_stdio_src(&cinfo, &file);
  }
  ~Decoder() { game_jpeg::jpeg_destroy_decompress(&cinfo); }
  int32_t Header() { return game_jpeg::jpeg_read_header(&cinfo, 1); }
};

}  // namespace

XnJPEGLoader::XnJPEGLoader() {
  m_picture.m_format.bitsPerPixel = 0;
  m_picture.m_format.palettised = 0;
}

int32_t XnJPEGLoader::ReadHeaderInfo(CFile& file, XnRenderArea* area) {
  if (file.Seek(0, wml::FileSystem::kSeekStart) != 0) return -1;
  uint32_t width = 0, height = 0;
  {
    Decoder decoder(file);
    decoder.Header();
    width = decoder.cinfo.image_width;
    height = decoder.cinfo.image_height;
  }
  if (area) {
    area->m_format = gXnJPEGSaverMasks;
    area->m_size = {width, height};
    // Rows are described as packed, three bytes a pixel without padding: a width of 5 gives a
    // pitch of 15.
    area->m_pitch = static_cast<int32_t>(3 * width);
  }
  return 0;
}

int32_t XnJPEGLoader::ValidImage(CFile& file) {
  if (file.Seek(0, wml::FileSystem::kSeekStart) != 0) return 0;
  Decoder decoder(file);
  return decoder.Header() == 1 ? 1 : 0;
}

int32_t XnJPEGLoader::ReadData(XnRenderArea& target, CFile& file, XnRenderArea*) {
  if (file.Seek(0, wml::FileSystem::kSeekStart) != 0) return -1;
  Decoder decoder(file);
  game_jpeg::jpeg_decompress_struct& cinfo = decoder.cinfo;
  decoder.Header();
  const bool palettised = target.m_format.palettised != 0;
  // Has to stand between the two calls: jpeg_read_header resets the decompression parameters to
  // their defaults, and jpeg_start_decompress acts on them.
  if (palettised) cinfo.quantize_colors = 1;
  game_jpeg::jpeg_start_decompress(&cinfo);
  XnRenderArea row({cinfo.output_width, 1}, palettised ? XnPixFormat8 : gXnJPEGSaverMasks, nullptr, 0);
  if (cinfo.output_height > 0 && row.AllocMemory() == 0) {
    while (cinfo.output_scanline < cinfo.output_height) {
      uint8_t* rows[1] = {row.m_memory};
      if (game_jpeg::jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
      // jpeg_read_scanlines has already advanced output_scanline, so the row just decoded is one
      // less.
      const uint32_t y = cinfo.output_scanline - 1;
      if (y >= target.Height()) continue;  // the target is shorter: nothing outside it
      XnRenderArea line;
      if (target.SetupClientRA(line, XnPoint{0, static_cast<int32_t>(y)}, XnSize{target.Width(), 1}) == 0)
        XnRAConv::Move(line, row, nullptr);
    }
  }
  row.FreeMemory();
  // The colour map belongs to the running decompression, so it is copied before
  // jpeg_finish_decompress releases it.
  if (palettised && cinfo.colormap) {
    // Row offsets of the bridge's copy; a grey picture has one row, which gives all three channels.
    const uint8_t* copy = reinterpret_cast<const uint8_t*>(kvl::gArenaBase + cinfo.colormap);
    const uint8_t* rows[3];
    for (int i = 0; i < 3; ++i) {
      uint32_t offset;
      std::memcpy(&offset, copy + 4 * i, sizeof offset);
      rows[i] = reinterpret_cast<const uint8_t*>(kvl::gArenaBase + offset);
    }
    const bool grey = cinfo.out_color_components == 1;
    // Palette entries past actual_number_of_colors keep their earlier contents.
    for (int32_t i = 0; i < cinfo.actual_number_of_colors && i < 256; ++i) {
      m_palette[i].red = rows[0][i];
      m_palette[i].green = grey ? rows[0][i] : rows[1][i];
      m_palette[i].blue = grey ? rows[0][i] : rows[2][i];
    }
  }
  // Move keeps its converter between rows, so one serves the whole picture; it is dropped only
  // here.
  gRaConverter.Release();
  game_jpeg::jpeg_finish_decompress(&cinfo);
  return 0;
}
