// Track rides for tests: a fresh module over a fresh world with an injected seed, rides and cars by
// id and offset, and a car mesh (made by the content kit) with seat and effect nodes, installed as
// a ride instance.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "game/rides/bumper_rides.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/sprites/particles.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"
#include "host/arena.h"
#include "host/tessel_system.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/world/world_fixture.h"
#include "tests/kit/track_ride_items.h"

namespace kvl::test {

class BumperTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    BMP_InitSystem();
    gColList.seed = 12345;
    PAR_InitParticleSystem(nullptr, 1024, 2048);
  }
  void TearDown() override {
    // The car meshes are the test's own: out of the instance table before the cars are removed.
    for (auto& [instance, parts] : cars_) gRideAnimSets[instance] = nullptr;
    BMP_CloseSystem();
    PAR_CloseParticleSystem();
    for (auto& [instance, parts] : cars_) {
      kvl::ArenaFree(parts.set);
      DestroyMesh(parts.mesh);
    }
    cars_.clear();
    WorldTest::TearDown();
  }

  static tagBUMPRIDE* R(int32_t id) { return BumpRideOfId(id); }
  static tagBUMP* C(uint32_t offset) { return BumpAt<tagBUMP>(offset); }
  static int32_t Make(int32_t kind, int32_t cellX = 10, int32_t cellZ = 10, int32_t layout = 0) {
    return BMP_CreateRide(kind, cellX * 3072, cellZ * 3072, layout, 0, 0);
  }
  // The ride's buoys in course order.
  static std::vector<tabBUOY*> Buoys(int32_t id) {
    std::vector<tabBUOY*> out;
    for (tabBUOY* b = BumpAt<tabBUOY>(R(id)->buoyList); b; b = BumpAt<tabBUOY>(b->next)) out.push_back(b);
    return out;
  }
  // A loose car of the ride at a point, in the object holding it.
  static tagBUMP* Loose(int32_t id, int32_t x, int32_t z) {
    tagBUMP* car = BMP_StartBump(x, z, R(id)->carRadius);
    car->ride = BumpOff(R(id));
    ++R(id)->carCount;
    car->area = BumpOff(PointInAnyColObject(x, z));
    return car;
  }

  // The kit's car mesh (seats 1 to 3, effect nodes 1 and 2) installed as ride instance `instance`.
  uint32_t CarMesh(uint32_t instance) {
    models_.Add("car.md2", kit::TrackCarMesh("car", 3).Bytes());
    tag_sV3E2Header* model = LoadV3E2Header("car.md2", 2);
    EXPECT_NE(model, nullptr);
    auto* mesh = static_cast<tag_sMesh*>(NS_Tessel::GlobalAlloc(0x40, sizeof(tag_sMesh)));
    mesh->model = model;
    KVInitialiseEmbeddedData(mesh);
    auto* set = static_cast<tag_sRideAnimSet*>(kvl::ArenaAllocZeroed(sizeof(tag_sRideAnimSet)));
    set->mesh = mesh;
    gRideAnimSets[instance] = set;
    cars_[instance] = {set, mesh};
    return instance;
  }
  static const sMatrix& Root(uint32_t instance) {
    return V3E2At<tag_sNode>(gRideAnimSets[instance]->mesh->model->p_Root)->s_Matrix;
  }

  struct CarParts {
    tag_sRideAnimSet* set;
    tag_sMesh* mesh;
  };
  MemoryModels models_;
  std::map<uint32_t, CarParts> cars_;
};

}  // namespace kvl::test
