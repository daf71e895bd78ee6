// Arbitrary bytes as an animation file of a fixed kit mesh, through the node-record and pose readers;
// when the bytes are a mesh themselves, their node tables too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/bkw_land/bkw_node_poses.h"
#include "tests/kit/models.h"

namespace {

const kvl::kit::Mesh& Gate() {
  static const kvl::kit::Mesh mesh = [] {
    kvl::kit::Mesh m("gate");
    const uint16_t wood = m.Texture({"wood.tga"});
    m.Node("gate").Box("gate", {0, 0, 0}, {1, 1, 1}, 1, wood);
    m.Node("a", "gate", {1, 0, 0}).Box("a", {0, 0, 0}, {1, 1, 1}, 1, wood);
    m.Mini("b", "a", {0, 1, 0});
    return m;
  }();
  return mesh;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> animation(data, data + size);
  static const std::vector<uint8_t> mesh = Gate().Bytes();
  std::vector<bool> shown;
  std::string error;
  kvl::assets::ShownAtStart(mesh, &animation, shown, error, false);
  kvl::assets::ShownAtStart(mesh, &animation, shown, error, true);
  kvl::assets::Turns(mesh, animation);
  kvl::assets::bkw_island::Md2Model model = Gate().Model();
  kvl::assets::PoseAtEnd(mesh, animation, model);
  kvl::assets::bkw_island::Md2Model read;
  if (kvl::assets::bkw_island::ReadMd2(animation, read, error, false)) {
    std::vector<int32_t> index;
    kvl::assets::RecordNodes(animation, index, error);
    kvl::assets::ShownAtStart(animation, &animation, shown, error, false);
    kvl::assets::Turns(animation, animation);
    kvl::assets::PoseAtEnd(animation, animation, read);
  }
  return 0;
}
