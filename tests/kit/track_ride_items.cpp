/*
 * Builds car meshes and ride items whose supplemental mesh row names such a car. The car's name is
 * made once and used twice, bare in the row and with ".md2" as the file's key, so the two agree.
 */
#include "tests/kit/track_ride_items.h"

#include "tests/kit/sam_text.h"

namespace kvl::kit {

Mesh TrackCarMesh(const std::string& name, uint32_t seats, float half, const std::string& texture) {
  Mesh mesh(name);
  const uint16_t paint = mesh.Texture({texture});
  mesh.Node(name).Box(name, {-half, 0, -half}, {half, half, half}, 1, paint);
  // Seats step back half a unit whatever `half` is: three sit at z 0.5, 0 and -0.5.
  for (uint32_t s = 1; s <= seats; ++s)
    mesh.Mini("seat" + std::to_string(s), name, {0, 1, 1.0f - static_cast<float>(s) * 0.5f});
  mesh.Mini("fx1", name, {0, 0.5f, -1});
  mesh.Mini("fx2", name, {0, 1, 1});
  mesh.FirstDataNode(1);
  auto record = [&mesh](uint32_t kind, uint32_t identifier) {
    Embedded data;
    data.flags = kind | 0x10;  // tracked: the node keeps its world matrix
    data.identifier = identifier;
    mesh.AddEmbedded(data);
  };
  // Records go in the order the nodes were added, seats before effects.
  for (uint32_t s = 1; s <= seats; ++s) record(0x80, s);
  record(0x100, 1);
  record(0x100, 2);
  return mesh;
}

RideItem TrackRideItem(const std::string& name, uint16_t typeId, int32_t kind) {
  RideItem item;
  item.entry = name;
  const std::string car = name + "Car";
  // Captured by value, since the function outlives this call inside the item.
  item.sam = [typeId, kind, car](SamText& s) {
    s.Set("Info.Id", typeId);
    s.Set("Bumper.BumperType", kind);
    s.Row("SupplementalMeshes", 0, {{"FileName", SamText::Quoted(car)}});
  };
  Mesh base(name);
  const uint16_t floor = base.Texture({"floor.tga"});
  base.Node(name).Box(name, {0, 0, 0}, {20, 0.2f, 20}, 1, floor);
  item.model = base;
  item.files[car + ".md2"] = TrackCarMesh(car, 3).Bytes();
  return item;
}

}  // namespace kvl::kit
