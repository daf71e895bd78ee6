// Widening the sibling game's lobby sea ("Base.MD2" with its slide animation "Basem1.MD2") past the
// converted worlds' islands, with its embedded data records carried over as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::assets::bkw_island {

// Both outputs are written only on success.
bool ExtendLobbySea(const std::vector<uint8_t>& base, const std::vector<uint8_t>& slides,
                    std::vector<uint8_t>& newBase, std::vector<uint8_t>& newSlides, std::string& error);
// The radius that covers the lobby's island area, with a wide margin, seen from (x, z).
float LobbySeaRadius(float x, float z);
// The 20-byte records at the end of a mesh file; only records that point to nothing more.
bool ReadEmbeddedRecords(const std::vector<uint8_t>& mesh, std::vector<uint8_t>& records, uint16_t& count,
                         std::string& error);
// Appends them 4-byte aligned and sets the header's count, offset and length words.
void AppendEmbeddedRecords(std::vector<uint8_t>& mesh, const std::vector<uint8_t>& records, uint16_t count);

}  // namespace kvl::assets::bkw_island
