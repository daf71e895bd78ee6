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

// True when, on a file whose header tables passed, every full node's positions, normals, UV blocks,
// face sets, faces and render-vertex table start at offsets their records may lie at (4 for
// positions, UV blocks and face sets, 2 for faces and the render-vertex table) and lie inside the
// model-wide tables (the render-vertex
// table inside the file), its face-set textures are records of the texture table, its links are
// nodes of the model, its name lies inside the file and ends there, and every index inside the
// node names something the node has.
bool V3E2NodesInFile(const uint8_t* data, size_t size);

// The whole check the loader makes before it relocates a file: the header tables and nodes as
// above, then every record the loader writes lies at a multiple of 4 inside the file and apart
// from every other (so nothing is relocated twice), each face's corners lie inside its face set's
// run, the height field's samples and cells, the shapes' points and pairs, the embedded data and
// the texture frame names (at least one a texture, each terminated) lie inside the file, and, for
// an animation block the loader will fix (version 203), every record and list of the block
// likewise.
bool V3E2FileSound(const uint8_t* data, size_t size);
