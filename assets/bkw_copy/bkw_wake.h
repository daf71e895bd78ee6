// A boat's wake node collapsed onto one point, so that a converted boat without a lake drags no wake
// across dry ground; every other byte of the mesh stays.
#pragma once

#include <cstdint>
#include <vector>

namespace kvl::assets {

// True with the changed mesh in out when a leaf node named "wake" (any case) was collapsed; out is
// untouched otherwise. Records, names and vertices that lie outside the file are left alone.
bool HideWake(const std::vector<uint8_t>& mesh, std::vector<uint8_t>& out);

}  // namespace kvl::assets
