// A PlayStation 2 animation set (".aps") over arbitrary bytes; the clips of a set that reads pose a
// small two-bone model at a few times.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/ps2/ps2_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvl::assets;
  const std::vector<uint8_t> bytes(data, data + size);
  Ps2Aps set;
  std::string error;
  if (!ParsePs2Aps(bytes, set, error)) return 0;
  Ps2Mps model;
  model.meshCount = 1;
  model.bones = {"root", "arm"};
  model.parents = {-1, 0};
  model.meshFirst = {0};
  model.meshVertices = {3};
  model.skin.resize(3);
  model.skin[0].influences = {{0, 1, {1, 0, 0}}};
  model.skin[1].influences = {{1, 0.5f, {0, 1, 0}}, {0, 0.5f, {0, 0, 1}}};
  std::vector<const Ps2Clip*> references;
  for (const Ps2Clip& clip : set.clips)
    if (clip.skeletal) references.push_back(&clip);
  for (size_t i = 0; i < std::min<size_t>(set.clips.size(), 64); ++i) {
    int32_t rigid = 0;
    for (float time : {-1.0f, 0.0f, 0.5f, static_cast<float>(set.clips[i].length), 20000.0f})
      Ps2Pose(model, set.clips[i], references, time, &rigid);
  }
  return 0;
}
