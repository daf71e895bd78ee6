// The kit's tour-ride item read by the ride database: its landing node makes the base, its car mesh
// becomes each car with its seats, and a loaded park makes the car meshes again.
#include <memory>

#include "engine/core/engine_util.h"
#include "engine/core/file_callbacks.h"
#include "game/resource_manager.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/shell/game_object.h"
#include "game/sprites/particles.h"
#include "studio/FileSystem.h"
#include "studio/QdFile.h"
#include "tests/engine/file_callbacks_scope.h"
#include "tests/game/rides/flying_support.h"
#include "tests/game/scratch_files.h"
#include "tests/kit/tour_ride_items.h"

namespace kvl::test {
namespace {

// The engine reads models by game path through the studio files, into the arena.
class TourModelFiles {
 public:
  TourModelFiles() : malloc_(gMalloc), free_(gFree) {
    gMalloc = [](uint32_t bytes) { return kvl::ArenaAllocZeroed(bytes); };
    gFree = [](void*& block) {
      kvl::ArenaFree(block);
      block = nullptr;
    };
  }
  ~TourModelFiles() {
    gMalloc = malloc_;
    gFree = free_;
  }

 private:
  FileCallbacksScope files_{Open, Read, Seek, Tell, Close, Name};
  static void* Open(const char* path, const char*) {
    void* handle = nullptr;
    return QdFile_Open(handle, path, 0x80000000) >= 0 ? handle : nullptr;
  }
  static size_t Read(void* buffer, size_t size, size_t count, void* handle) {
    int32_t done = 0;
    if (size == 0) return 0;
    QdFile_Read(handle, buffer, static_cast<uint32_t>(size * count), &done);
    return done > 0 ? static_cast<size_t>(done) / size : 0;
  }
  static int Seek(void* handle, long offset, int whence) {
    return QdFile_Seek(handle, static_cast<int32_t>(offset), static_cast<uint32_t>(whence)) < 0 ? -1 : 0;
  }
  static long Tell(void* handle) { return QdFile_GetSize(handle); }
  static int Close(void* handle) { return QdFile_Close(handle); }
  static const char* Name(const char* path, int32_t) { return path; }
  EngineAllocate malloc_;
  EngineRelease free_;
};

using TourItem = FlyTest;

TEST_F(TourItem, TheDatabaseReadsTheItemIntoABaseWithSeatedCars) {
  TourModelFiles files;
  BuildGeometryTables(4096);
  PAR_InitParticleSystem(nullptr, 1024, 2048);
  auto manager = std::make_unique<CKVResourceManager>();
  CKVResourceManager* savedManager = gGame.resourceManager;
  gGame.resourceManager = manager.get();
  kit::GameData data;
  kit::AddRideItem(data, "data:t:Rides", kit::TourRideItem("Planes", 700));
  data.WriteGameFolder(ScratchGameFolder());
  auto* list = new CKVItemListResource("Rides", "data:t:Rides");
  list->AddLocalStorage("data:t:Rides");
  manager->RegisterResource(list);
  ASSERT_EQ(gRideDatabase.LoadTheme(nullptr), 1);
  const RideInfo* info = gRideDatabase.GetRideInfo(700);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->mNumSupplementalMeshes, 1);

  // The attraction with its ride instance and script.
  CObject* planes = MakeAttraction(700);
  const uint32_t ride = InstanceRide(RideTypeIndexOfTypeId(700), 257, nullptr, 0, 0, nullptr, 0, 0, -1, 0);
  ASSERT_NE(ride, 0u);
  const uint32_t id = StartTurbo(".budget 20\nTOUR 1, 0\nTOUR 5, 2\nWAIT 30000");
  S(id)->animSetIndex = ride;
  S(id)->thingId = static_cast<uint16_t>(planes->GetThingId());
  RSSE_Tick();
  const int32_t n = static_cast<int32_t>(S(id)->flyingBaseId);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(B(n).objectId, planes->GetThingId());
  const FLYBOY& first = Car(n, 0);
  ASSERT_NE(first.instance, 0);
  EXPECT_EQ(first.headCount, 4);
  EXPECT_EQ(first.anim, 0);
  EXPECT_EQ(FLY_GetCameraMesh(n), static_cast<uint32_t>(first.instance));
  FLY_Tick();  // the second car comes in from outside the park and joins the holding pattern
  const FLYBOY& second = Car(n, 1);
  EXPECT_EQ(second.state, FLY_HOLDING);
  EXPECT_NE(second.instance, 0);
  EXPECT_NE(second.instance, first.instance);
  EXPECT_EQ(second.anim, 5);  // flying, looped
  EXPECT_EQ(second.animLoop, 1);

  // Seated and drawn: the car's model stands at the drawn place.
  for (int32_t peep : {31, 32, 33}) EXPECT_EQ(FLY_AddPeep(n, peep), 1);
  FLY_Draw(1.0f);
  const tag_sRideAnimSet* set = gRideAnimSets[first.instance];
  ASSERT_NE(set, nullptr);
  const sMatrix& root = V3E2At<tag_sNode>(set->mesh->model->p_Root)->s_Matrix;
  EXPECT_FLOAT_EQ(root.m[12], first.drawX);
  EXPECT_FLOAT_EQ(root.m[14], first.drawY);

  // Saved and loaded: the ride instances come back first, then the cars claim theirs by number.
  const int32_t numbers[2] = {first.instance, second.instance};
  wml::FileSystem::CMemFile rides, flyers;
  rides.Open(4096), flyers.Open(4096);
  ASSERT_EQ(SaveRides(&rides), 1);
  ASSERT_EQ(FLY_Save(&flyers), 0);
  FLY_Close();  // as when the scripts stop before a load
  ClearRideInstanceTable();
  rides.Seek(0, 0), flyers.Seek(0, 0);
  ASSERT_EQ(LoadRides(&rides), 1);
  ASSERT_EQ(FLY_Load(&flyers), 0);
  FLY_RestoreMeshes();
  const tag_sRideAnimSet* carType = GetRideType(info->mSupplementalRideTypes[0]);
  for (int slot : {0, 1}) {
    EXPECT_EQ(Car(n, slot).instance, numbers[slot]) << slot;
    const tag_sRideAnimSet* restored = gRideAnimSets[numbers[slot]];
    ASSERT_NE(restored, nullptr) << slot;
    EXPECT_EQ(restored->master, carType) << slot;
    EXPECT_TRUE(restored->flags & RSET_CLAIMED) << slot;
  }
  EXPECT_EQ(Car(n, 0).passengerCount, 3);

  RSSE_KillScript(id, 0);
  FLY_Close();
  DestroyRideInstance(ride);
  PAR_CloseParticleSystem();
  gRideDatabase.ClearDatabase();
  DestroyAllRideTypes();
  gGame.resourceManager = savedManager;
}

}  // namespace
}  // namespace kvl::test
