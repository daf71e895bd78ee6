// Row converters between two pixel formats: masked to masked, palette to masked and masked to
// palette (through a 32 x 32 x 32 inverse colour map). Source pixels are read least significant
// byte first; destination pixels are stored as XnStorePixel says.
#pragma once

#include <cstdint>
#include <vector>

#include "studio/draw/QdPalette.h"
#include "studio/draw/XnPixFormat.h"

class CConverterBase {
 public:
  virtual ~CConverterBase() = default;
  // First pixel to last.
  virtual void ConvertLineUp(uint8_t* destination, const uint8_t* source, int32_t count) = 0;
  // Last pixel to first: a row widened in place.
  virtual void ConvertLineDown(uint8_t* destination, const uint8_t* source, int32_t count) = 0;
};

class CMaskConverter : public CConverterBase {
 public:
  void Init(const XnPixFormat& source, const XnPixFormat& destination);
  // One channel's rotation and source width; widens the expand flag when the source is narrower.
  void GetShiftBits(uint32_t sourceMask, uint32_t destinationMask, int32_t& rotation, uint32_t& sourceWidth);
  void ConvertLineUp(uint8_t* destination, const uint8_t* source, int32_t count) override;
  void ConvertLineDown(uint8_t* destination, const uint8_t* source, int32_t count) override;
  uint32_t Convert(uint32_t value) const;

  int32_t m_rotations[4] = {};
  uint32_t m_sourceMasks[4] = {};
  uint32_t m_destinationMasks[4] = {};
  uint32_t m_sourceWidths[4] = {};
  uint32_t m_destinationBytes = 0;
  uint32_t m_sourceBytes = 0;
  uint32_t m_alphaFill = 0;
  uint32_t m_expand = 0;
  // Every output bit is one source bit (or the alpha fill), so a pixel converts as the OR of one
  // table entry per source byte: table k, entry b holds the destination bytes, in memory order, of
  // source byte b at byte k. Made by Init.
  std::vector<uint32_t> m_byteTables;
  // For 5-6-5 sources onto 32-bit areas of one byte a channel: each channel's byte in memory and
  // the alpha fill's bytes, when the conversion is the plain bit widening those bytes give (checked
  // by Init against Convert); then rows convert eight pixels at a time. -1: not that case.
  int32_t m_wideBytes[3] = {-1, -1, -1};
  uint32_t m_wideFill = 0;

 private:
  // The formats the tables were made for: a converter set up again for them keeps its tables.
  XnPixFormat m_madeFrom = {}, m_madeFor = {};
  void ConvertLine(uint8_t* destination, const uint8_t* source, int32_t count, bool down) const;
  void FindWidening();
};

class CPalToMaskConverter : public CConverterBase {
 public:
  void Init(const XnPalette& palette, const XnPixFormat& destination);
  static void GetShiftBits(uint32_t sourceMask, uint32_t destinationMask, uint32_t& right, uint32_t& left);
  void ConvertLineUp(uint8_t* destination, const uint8_t* source, int32_t count) override;
  void ConvertLineDown(uint8_t* destination, const uint8_t* source, int32_t count) override;
  uint32_t Convert(uint8_t index) const;

  uint32_t m_sourceMasks[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  uint32_t m_right[3] = {};
  uint32_t m_left[3] = {};
  uint32_t m_alphaFill = 0;
  uint32_t m_destinationBytes = 0;
  XnPalette m_palette[256] = {};
};

class CMaskToPalConverter : public CConverterBase {
 public:
  CMaskToPalConverter(const XnPixFormat& source, const XnPalette& palette);
  ~CMaskToPalConverter() override;
  // As the constructor, but an existing map stays and is rebuilt only for a palette at another address.
  void Init(const XnPixFormat& source, const XnPalette& palette);
  void Release();
  uint8_t BruteFindColour(uint8_t red, uint8_t green, uint8_t blue) const;
  static void GetShiftBits(uint32_t sourceMask, uint32_t destinationMask, uint32_t& right, uint32_t& left) {
    CPalToMaskConverter::GetShiftBits(sourceMask, destinationMask, right, left);
  }
  void ConvertLineUp(uint8_t* destination, const uint8_t* source, int32_t count) override;
  void ConvertLineDown(uint8_t* destination, const uint8_t* source, int32_t count) override;
  uint8_t Convert(uint32_t value) const;

  XnPalette m_palette[256] = {};
  const XnPalette* m_lastPalette = nullptr;
  uint32_t m_bits = 5;
  uint32_t m_side = 32;
  uint32_t m_sourceMasks[3] = {};
  uint32_t m_right[3] = {};
  uint32_t m_left[3] = {};
  uint32_t m_sourceBytes = 0;
  uint8_t* m_map = nullptr;

 private:
  void Setup(const XnPixFormat& source, const XnPalette& palette, bool keepMap);
};

// The incremental inverse colour map: every cell of a side^3 map gets the index of the palette
// colour nearest to the cell's centre, lower indices winning ties (a cell changes only for a
// strictly smaller distance). Each colour's scan spreads out from its own cell; a blue line stops
// once the colour no longer improves on it, and lines that cannot hold a nearer cell are skipped.
class CInverseMap {
 public:
  virtual ~CInverseMap() = default;
  void InvCMap(uint32_t first, uint32_t count, const XnPalette* palette, uint32_t bits, uint32_t* distances,
               uint8_t* map);
  static void maxfill(uint32_t* buffer, uint32_t side);
  bool redloop();
  bool greenloop(int32_t r, int32_t rdist);
  bool blueloop(uint32_t* distances, uint8_t* cells, int32_t gdist);

 private:
  // The colour being placed and its cell.
  int32_t m_colour[3] = {};
  int32_t m_centre[3] = {};
  uint32_t m_index = 0;
  int32_t m_side = 32;
  int32_t m_width = 8;
  uint32_t* m_distances = nullptr;
  uint8_t* m_map = nullptr;
  // Where the previous line of the current green scan first improved, -1 for none.
  int32_t m_here = -1;
  // The farthest stored distance of each blue line, and of all of them when the colour began.
  std::vector<uint32_t> m_lineMax;
  uint32_t m_farthest = ~0u;
  // Squared distance along one axis from the colour to cell k's centre.
  int32_t AxisDistance(int axis, int32_t k) const;
};
