// Resources of a Mac resource fork held in memory (the fork bytes kept beside a file as raw bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl {

struct ForkResource {
  uint32_t type = 0;
  int16_t id = 0;
  std::string name;
  const uint8_t* data = nullptr;  // inside the caller's fork bytes, never copied
  uint64_t size = 0;
};

// Every resource in type-list order; a malformed fork gives an empty list, never a partial one.
std::vector<ForkResource> ListResources(const uint8_t* fork, size_t length);
// The resources of one type, in the same order.
std::vector<ForkResource> FindResources(const uint8_t* fork, size_t length, uint32_t type);

}  // namespace kvl
