// Copying render areas between any two pixel formats and palettes. CConverter keeps one converter
// for the last pair of formats; gRaConverter is the one XnRAConv::Move uses.
#pragma once

#include <cstdint>

#include "studio/draw/MaskConverter.h"
#include "studio/draw/XnRenderArea.h"

class CConverter {
 public:
  enum Kind : uint32_t { kMaskToMask = 1, kPalToMask = 2, kMaskToPal = 3, kNone = 4 };

  CConverter() = default;
  CConverter(const CConverter&) = delete;
  CConverter& operator=(const CConverter&) = delete;
  ~CConverter() { Release(); }

  // Picks the converter for the pair; both palettised, or a needed palette missing, changes nothing.
  // The width is not used.
  void Init(const XnPixFormat* destination, const XnPixFormat* source, const XnPalette* palette, uint32_t width);
  // One row, last pixel first when the destination pixels are wider (a row widened in place).
  void ConvBuf(uint8_t* destination, const uint8_t* source, int32_t count);
  // Rows top to bottom; a null destination or the source itself converts in place.
  void ConvertArea(uint8_t* destination, const uint8_t* source, uint32_t destinationPitch, uint32_t sourcePitch,
                   uint32_t rows, uint32_t width);
  void Release();

  CConverterBase* m_converter = nullptr;
  uint32_t m_sourceBytes = 0;
  uint32_t m_destinationBytes = 0;
  uint32_t m_kind = kNone;
};

// The destructor body: Release, and with flags above 0 the object's storage is freed too.
CConverter* CConverter_DtorBody(CConverter* converter, int16_t flags);

extern CConverter gRaConverter;

class XnRAConv {
 public:
  // 0, or -1 when either area has no memory or no converter applies (a palettised and a masked
  // area without a palette). In place (same memory) the destination width shrinks to what the row
  // it came from can hold.
  static int32_t Move(XnRenderArea& destination, const XnRenderArea& source, const XnPalette* palette);
};
