#include "tests/kit/tour_ride_items.h"

#include "tests/kit/sam_text.h"

namespace kvl::kit {

namespace {
// A tracked data node: it keeps its world matrix.
void Record(Mesh& mesh, uint32_t kind, uint32_t identifier) {
  Embedded data;
  data.flags = kind | 0x10;
  data.identifier = identifier;
  mesh.AddEmbedded(data);
}
}  // namespace

Mesh TourBaseMesh(const std::string& name, Vec3 landing, Vec3 size) {
  Mesh mesh(name);
  const uint16_t pad = mesh.Texture({"pad.tga"});
  mesh.Node(name).Box(name, {0, 0, 0}, size, 1, pad);
  mesh.Mini("landing", name, landing);
  // A mark under the landing point: the engine keeps the world place only of a data node that has
  // nodes below it (or a request on it), and a tour's script asks where its landing point stands.
  mesh.Mini("mark", "landing");
  mesh.FirstDataNode(1);
  Record(mesh, 0x800, 99);
  return mesh;
}

Mesh TourCarMesh(const std::string& name, uint32_t seats, float k) {
  Mesh mesh(name);
  const uint16_t paint = mesh.Texture({"wings.tga"});
  mesh.Node(name).Box(name, {-0.5f * k, 0, -2 * k}, {0.5f * k, k, 2 * k}, 1, paint);
  for (uint32_t s = 1; s <= seats; ++s)
    mesh.Mini("seat" + std::to_string(s), name, {0, k, (1.5f - static_cast<float>(s)) * k});
  mesh.Mini("exhaust", name, {0, 0.5f * k, -2 * k});
  mesh.FirstDataNode(1);
  for (uint32_t s = 1; s <= seats; ++s) Record(mesh, 0x80, s);
  Record(mesh, 0x100, 1);
  return mesh;
}

RideItem TourRideItem(const std::string& name, uint16_t typeId, Vec3 landing, uint32_t seats) {
  RideItem item;
  item.entry = name;
  const std::string car = name + "Car";
  item.sam = [typeId, car](SamText& s) {
    s.Set("Info.Id", typeId);
    s.Row("SupplementalMeshes", 0, {{"FileName", SamText::Quoted(car)}});
  };
  item.model = TourBaseMesh(name, landing);
  item.files[car + ".md2"] = TourCarMesh(car, seats).Bytes();
  return item;
}

}  // namespace kvl::kit
