/*
 * Copies and converts rows of pixels between formats. CConverter holds one converter object
 * together with the kind that tells its concrete type, and re-initialises it when the next pair of
 * formats is of the same kind. XnRAConv::Move copies equal formats directly and otherwise sets up
 * the shared gRaConverter, then drives its converter row by row. Init must have chosen a converter
 * before rows are converted.
 */
#include "studio/draw/XnRaConvert.h"

#include <algorithm>
#include <cstring>
#include <new>


CConverter gRaConverter;

void CConverter::Init(const XnPixFormat* destination, const XnPixFormat* source, const XnPalette* palette,
                      uint32_t width) {
  m_sourceBytes = source->BytesPerPixel();
  m_destinationBytes = destination->BytesPerPixel();
  const bool fromPalette = source->palettised != 0, toPalette = destination->palettised != 0;
  if (!fromPalette && !toPalette) {
    // m_kind is what makes the static_cast valid, so m_kind and m_converter have to change
    // together.
    if (m_kind == kMaskToMask) {
      static_cast<CMaskConverter*>(m_converter)->Init(*source, *destination);
      return;
    }
    // Release also sets the kind to kNone, so an allocation that throws leaves an empty converter
    // and no dangling pointer.
    Release();
    auto* converter = new CMaskConverter;
    converter->Init(*source, *destination);
    m_converter = converter;
    m_kind = kMaskToMask;
  } else if (!fromPalette && toPalette && palette) {
    if (m_kind == kMaskToPal) {
      static_cast<CMaskToPalConverter*>(m_converter)->Init(*source, *palette);
      return;
    }
    Release();
    m_converter = new CMaskToPalConverter(*source, *palette);
    m_kind = kMaskToPal;
  } else if (fromPalette && !toPalette && palette) {
    if (m_kind == kPalToMask) {
      static_cast<CPalToMaskConverter*>(m_converter)->Init(*palette, *destination);
      return;
    }
    Release();
    auto* converter = new CPalToMaskConverter;
    converter->Init(*palette, *destination);
    m_converter = converter;
    m_kind = kPalToMask;
  }
}

void CConverter::ConvBuf(uint8_t* destination, const uint8_t* source, int32_t count) {
  if (!m_converter) return;
  // Wider destination pixels need the row done from its end. Widening 16 to 32 bits in place,
  // pixel 1 is written over bytes 4 to 7, where source pixels 2 and 3 lie; from the front they
  // would be lost before being read.
  if (m_sourceBytes < m_destinationBytes)
    m_converter->ConvertLineDown(destination, source, count);
  else
    m_converter->ConvertLineUp(destination, source, count);
}

// Relies on the pixel sizes stored by the last Init. Rows go from top to bottom, so an in-place
// row that is widened must fit within its pitch or it runs into the next source row.
void CConverter::ConvertArea(uint8_t* destination, const uint8_t* source, uint32_t destinationPitch,
                             uint32_t sourcePitch, uint32_t rows, uint32_t width) {
  if (!m_converter) return;
  const bool inPlace = !destination || destination == source;
  if (inPlace) destination = const_cast<uint8_t*>(source);
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* to = destination + static_cast<uint64_t>(y) * destinationPitch;
    const uint8_t* from = source + static_cast<uint64_t>(y) * sourcePitch;
    if (inPlace && m_destinationBytes > m_sourceBytes)
      m_converter->ConvertLineDown(to, from, static_cast<int32_t>(width));
    else
      m_converter->ConvertLineUp(to, from, static_cast<int32_t>(width));
  }
}

// Can be called repeatedly; the converter may be used again after a new Init.
void CConverter::Release() {
  delete m_converter;
  m_converter = nullptr;
  m_kind = kNone;
}

// With flags above 0 the object must come from ::operator new, and the returned pointer is then no
// more than an address. Otherwise the object stays alive, emptied, and can be initialised again.
CConverter* CConverter_DtorBody(CConverter* converter, int16_t flags) {
  if (!converter) return converter;
  converter->Release();
  if (flags > 0) {
    converter->~CConverter();
    ::operator delete(converter);
  }
  return converter;
}

int32_t XnRAConv::Move(XnRenderArea& destination, const XnRenderArea& source, const XnPalette* palette) {
  if (!destination.m_memory || !source.m_memory) return -1;
  const uint32_t rows = std::min(destination.Height(), source.Height());
  if (destination.m_format.SameAs(source.m_format)) {
    if (destination.m_memory == source.m_memory) return 0;
    // Copies the overlap of the two areas; memmove because client areas may share pixels.
    const size_t bytes = size_t{std::min(destination.Width(), source.Width())} * source.BytesPerPixel();
    for (uint32_t y = 0; y < rows; ++y)
      std::memmove(destination.PixelAt(0, static_cast<int32_t>(y)), source.PixelAt(0, static_cast<int32_t>(y)), bytes);
    return 0;
  }
  const bool fromPalette = source.m_format.palettised != 0, toPalette = destination.m_format.palettised != 0;
  // Two palettised formats, or a palette step without the palette: nothing converts, nothing is written.
  if ((fromPalette && toPalette) || (fromPalette != toPalette && !palette)) return -1;
  const bool inPlace = destination.m_memory == source.m_memory;
  const uint32_t sourceBytes = source.BytesPerPixel(), destinationBytes = destination.BytesPerPixel();
  // A row widened in place has only its old bytes to grow into. With 100 pixels of 16 bits, a
  // pitch of 200 and a 32-bit destination, rowBytes is 200 and the width becomes 50, so 50 pixels
  // are converted.
  if (inPlace) {
    const uint64_t rowBytes = std::min<uint64_t>(static_cast<uint64_t>(std::max(destination.m_pitch, 0)),
                                                 uint64_t{sourceBytes} * source.Width());
    destination.m_size.width = static_cast<uint32_t>(rowBytes / destinationBytes);
  }
  const uint32_t width = std::min(source.Width(), destination.Width());
  // The checks above leave only pairs for which Init picks a converter, so m_converter is used
  // below without a null test.
  gRaConverter.Init(&destination.m_format, &source.m_format, palette, width);
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* to = destination.PixelAt(0, static_cast<int32_t>(y));
    const uint8_t* from = source.PixelAt(0, static_cast<int32_t>(y));
    if (inPlace && destinationBytes > sourceBytes)
      gRaConverter.m_converter->ConvertLineDown(to, from, static_cast<int32_t>(width));
    else
      gRaConverter.m_converter->ConvertLineUp(to, from, static_cast<int32_t>(width));
  }
  return 0;
}
