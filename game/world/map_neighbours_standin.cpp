#include "game/world/map_neighbours_standin.h"

#include "game/world/map.h"


namespace {
int32_t gNextHandle = 0;
}

int32_t& MapStandinLiveMeshes() {
  static int32_t live = 0;
  return live;
}

namespace {
uint32_t MakeMesh() {
  ++MapStandinLiveMeshes();
  return static_cast<uint32_t>(++gNextHandle);
}
void DropMesh(uint32_t mesh) {
  if (mesh != 0) --MapStandinLiveMeshes();
}
}  // namespace

uint32_t LLCCM_CreateQMesh(int, int, const void*, int32_t, int) { return MakeMesh(); }
void LLCCM_DestroyQMesh(uint32_t mesh) { DropMesh(mesh); }
uint32_t LLCCM_CreateKTrackMesh(int, int, const void*, int32_t, int) { return MakeMesh(); }
void LLCCM_DestroyKTrackMesh(uint32_t mesh) { DropMesh(mesh); }
uint32_t LLCCM_CreateWTrackMesh(int, int, const void*, int32_t, int) { return MakeMesh(); }
void LLCCM_DestroyWTrackMesh(uint32_t mesh) { DropMesh(mesh); }
uint32_t LLCCM_CreateHoardingMesh(int, int, const void*, int32_t, int) { return MakeMesh(); }
void LLCCM_DestroyHoardingMesh(uint32_t mesh) { DropMesh(mesh); }

bool IsRideRideable(uint16_t) { return true; }
int32_t RideCannotRide(uint16_t) { return 0; }

int32_t HFieldCellStatus(int, int) { return 1; }

MapStandinBank& MapStandinBankState() {
  static MapStandinBank bank;
  return bank;
}
int32_t BANK_GetBalance() { return MapStandinBankState().balance; }
void BANK_MakeWithdrawal(int32_t amount) { MapStandinBankState().balance -= amount; }
bool RECORDER_IsReplaying() { return MapStandinBankState().replaying; }

void MapCellDeleteStandin(CMapCell& cell) {
  cell.mNeighbours = 0;
  cell.mDirection = 0;
  cell.mFlags = 0;
  cell.mParentID = 0;
  cell.mType = CELL_GRASS;
  if (CMap* map = MAP_World()) map->SetTimeStamp(CMap::MakeNewTimeStamp(), cell.mId);
}
