// Until the engine's sprite picture files are merged in: a picture file is a number of frames, and
// a frame reference is its index. The lead swaps this seam for the engine's loader at merge.
#pragma once

#include <cstdint>

struct SpriteFileStandin {
  int32_t frames = 0;
  bool semitransparent = false;
  // Frame reference of frame i (i is inside 0 to frames - 1).
  int64_t FrameRef(int32_t i) const { return i; }
};

// Reads a picture file image: a little-endian 32-bit frame count (the kit writes "SPRF" files of N
// frames). 1 when loaded fully, 0 otherwise; the count may still be set.
int SpriteFileStandinLoad(SpriteFileStandin& file, const uint8_t* data, uint32_t size);
