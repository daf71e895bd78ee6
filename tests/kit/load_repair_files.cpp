/*
 * Packs numbers and flags into node names and hangs them in a small terrain model, so that a test
 * gets a described world as model bytes. DescribedTerrainModel takes the names ready made and does
 * not check them.
 */
#include "tests/kit/load_repair_files.h"

#include <cstdio>
#include <stdexcept>

namespace kvl::kit {

std::string TunnelTopDescriptor::Name() const {
  char text[200];
  // Eight ints, one %g and two 64-bit hex numbers stay under 160 characters at their longest, so
  // the name is never cut.
  std::snprintf(text, sizeof text, "bkwtop %d %d %d %d %d %d %d %d %g %llx %llx", x, y, width, height, topX, topY,
                topWidth, topHeight, static_cast<double>(level), static_cast<unsigned long long>(shut),
                static_cast<unsigned long long>(covered));
  return text;
}

std::string ShutCellsName(int x, int y, int width, int height, const std::vector<bool>& shut) {
  if (width <= 0 || height <= 0 || shut.size() != static_cast<size_t>(width) * height)
    throw std::invalid_argument("kit: one flag a cell of the block");
  std::string name = "bkwshut " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                     std::to_string(height) + " ";
  for (size_t i = 0; i < shut.size(); i += 4) {
    int digit = 0;
    // The first cell is the lowest bit of its digit, and a short last group leaves the high bits
    // zero: flags 1 0 1 0 1 give "51".
    for (size_t b = 0; b < 4 && i + b < shut.size(); ++b) digit |= shut[i + b] ? 1 << b : 0;
    name += "0123456789abcdef"[digit];
  }
  return name;
}

std::vector<uint8_t> DescribedTerrainModel(const Terrain& terrain, const std::vector<std::string>& nodeNames) {
  Mesh mesh("Base");
  mesh.Texture({"grass.tga"});
  mesh.Node("root").Land(terrain, false);
  for (const std::string& name : nodeNames) mesh.Mini(name, "root");
  return mesh.Bytes();
}

RideTypeSam DoorsOnTopRide() {
  RideTypeSam t;
  t.info = {{"HasQueue", "1"}, {"IsChoosable", "1"}};
  // The map's first row is the text's last: entrance '2' (opened to the north, entered southwards)
  // and exit 'N' (left northwards).
  t.shape = {"***", "***", "*2N"};
  return t;
}

}  // namespace kvl::kit
