#include "tests/kit/ps1_donors.h"

#include "tests/kit/models.h"
#include "tests/kit/rse_files.h"

namespace kvl::kit {

std::vector<uint8_t> Ps1DonorScriptTrailer(const std::string& name) {
  // The name first, then the head before it: inserting the name behind the head made GCC 12 report a
  // bounds fault inside the vector's inlined copy, which is none.
  std::vector<uint8_t> out(name.begin(), name.end());
  out.insert(out.begin(), {4, 0, 0, 0});
  out.insert(out.end(), {0xA5, 0x5A, 0, 1});
  return out;
}

std::vector<uint8_t> Ps1DonorScript(const std::string& name, const std::vector<uint8_t>& trailing) {
  RseFile file;
  file.budget = 5;
  file.code = {0x80000025, 0x10000000, 0x80000006, 0x8000001F, 0x20000002};
  // The terminator is added by hand because a std::string does not count its own closing zero, so
  // joining the name alone would leave it out.
  file.data = name + std::string(1, '\0');
  std::vector<uint8_t> bytes = file.Bytes();
  // The trailer joins only after Bytes() has finished, so no size or count worked out there covers
  // these bytes.
  bytes.insert(bytes.end(), trailing.begin(), trailing.end());
  return bytes;
}

std::vector<uint8_t> Ps1DonorModel(const std::string& name) {
  Mesh mesh(name);
  // The texture is registered before the box, which needs the returned index for its faces.
  const uint16_t texture = mesh.Texture({name + ".tga"});
  mesh.Node(name).Box(name, {0, 0, 0}, {10, 5, 10}, 1, texture);
  return mesh.Bytes();
}

std::vector<uint8_t> Ps1DonorSign(const std::string& world) {
  const std::string text = "kit sign of the " + world + " donor";
  return {text.begin(), text.end()};
}

void AddPs1Donors(GameData& data) {
  data.Put("data/levels/jungle/rides/bouncy/bouncy.md2", Ps1DonorModel("bouncy"));
  data.Put("data/levels/jungle/rides/bouncy/bouncym1.md2", Ps1DonorModel("bouncym1"));
  data.Put("data/levels/jungle/rides/bouncy/bouncy.sgn", Ps1DonorSign("jungle"));
  data.Put("data/levels/hallow/rides/pumpkin/pumpkin.rse", Ps1DonorScript("Pumpkin", Ps1DonorScriptTrailer("pumpkin")));
  data.Put("data/levels/hallow/rides/pumpkin/pumpkin.sgn", Ps1DonorSign("hallow"));
  data.Put("data/levels/space/rides/bouncy/bouncy.sgn", Ps1DonorSign("space"));
  data.Put("data/levels/hallow/features/5x5rck/5x5rck.rse", Ps1DonorScript("Rock", Ps1DonorScriptTrailer("rock")));
  for (const char* folder : {"data/levels/jungle/rides/bouncy", "data/levels/hallow/rides/pumpkin",
                             "data/levels/space/rides/bouncy", "data/levels/hallow/features/5x5rck"}) {
    data.Pack(folder);
  }
}

}  // namespace kvl::kit
