// Checks on a V3E2 model file's bytes before the loader relocates anything: the file must hold the
// whole header, and every table the header points at must lie inside the file.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kV3E2HeaderBytes = 184;

// True when the file holds its header and every header table (offset + count x record size) lies
// inside it. The geometry tables count only when model flag bit 0 says they are present; a table
// with records needs an offset.
bool V3E2TablesInFile(const uint8_t* data, size_t size);
