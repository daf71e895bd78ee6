#include "game/world/map_neighbours_standin.h"

#include "game/economy/bank_account.h"
#include "game/economy/economy_standin.h"
#include "game/save/action_recorder.h"
#include "game/world/map.h"
#include "game/world/rides_standin.h"
#include "game/world/world.h"


int32_t& MapStandinLiveMeshes() {
  static int32_t live;
  live = static_cast<int32_t>(world_rides_standin::gRideInstances.instances.size());
  return live;
}

void MapStandinResetMeshHandles() {
  world_rides_standin::gRideInstances.instances.clear();
  world_rides_standin::gRideInstances.nextInstance = 1;
}

bool IsRideRideable(uint16_t) { return true; }
int32_t RideCannotRide(uint16_t) { return 0; }


MapStandinBank& MapStandinBankState() {
  static MapStandinBank bank;
  return bank;
}
namespace {
CBankAccount* WorldBank() {
  CThing* thing = gWorld ? gWorld->GetBankAccount() : nullptr;
  return thing && thing->mModel == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(thing) : nullptr;
}
}  // namespace
int32_t BANK_GetBalance() {
  if (CBankAccount* bank = WorldBank()) return bank->GetBalance();
  return MapStandinBankState().balance;
}
void BANK_MakeWithdrawal(int32_t amount) {
  if (CBankAccount* bank = WorldBank()) return bank->MakeWithdrawal(static_cast<uint32_t>(amount));
  MapStandinBankState().balance -= amount;
}
void BANK_MakeDeposit(int32_t amount) {
  if (CBankAccount* bank = WorldBank()) return bank->MakeDeposit(static_cast<uint32_t>(amount));
  MapStandinBankState().balance += amount;
}
bool RECORDER_IsReplaying() { return MapStandinBankState().replaying || gActionRecorder.IsReplaying(); }
