// The fuzz targets' entry functions as the test build knows them, by the names of their corpus folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::fuzz {

struct Target {
  std::string name;  // tests/fuzz/<name>_fuzz.cpp, seeds in tests/fuzz/corpus/<name>/
  int (*run)(const uint8_t* data, size_t size);
};

const std::vector<Target>& Targets();

}  // namespace kvl::fuzz
