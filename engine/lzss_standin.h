// Stand-in for the model layer's LZSS unpacker until it is built: the same
// stream, bounded by the ends of its input and output.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes written; stops at the end mark, the end of the input or the end of the output.
size_t LzssDecompressBounded(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t capacity);
