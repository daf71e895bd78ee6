/*
 * Bank calls go to the account found through the world, or to one static record when there is
 * none, so the map can charge and refund even without a world. Replaying is reported if either
 * that record or the action recorder says so, and the two ride checks give fixed answers.
 */
#include "game/world/map_neighbours_standin.h"

#include "game/economy/bank_account.h"
#include "game/economy/economy_standin.h"
#include "game/save/action_recorder.h"
#include "game/world/map.h"
#include "game/world/world.h"


bool IsRideRideable(uint16_t) { return true; }
int32_t RideCannotRide(uint16_t) { return 0; }


MapStandinBank& MapStandinBankState() {
  static MapStandinBank bank;
  return bank;
}
namespace {
CBankAccount* WorldBank() {
  CThing* thing = gWorld ? gWorld->GetBankAccount() : nullptr;
  // The model is checked before the cast because static_cast does no check of its own.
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
