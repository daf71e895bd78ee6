// The park's mechanic headquarters: hands each mechanic the nearest attraction that needs work and
// nobody else has taken, releases jobs when a mechanic is dropped elsewhere, and tells the advisor
// whether help is coming when a ride breaks down.
#pragma once

#include <cstdint>

#include "game/world/thing.h"

class CMsg;
class CObject;

class CMechanicHQ : public CThing {
 public:
  CMechanicHQ();
  explicit CMechanicHQ(const CSerialise* s) : CThing(s) {}

  ThingId GetNewJob(ThingId mechanic);
  void ReassignJobsAfterDrop(ThingId mechanic, MapId cell);
  void ReceiveMessage(CMsg* msg);
  void FinalDestroy() { CThing::FinalDestroy(); }
  int Serialise(void* stream, int saving, int kind, int version);
  // Broken down, flagged for maintenance (not a toilet) or waiting for an upgrade.
  static bool IsJob(CObject* object);

  ThingId mNextObject = 0;

 private:
  void RideBrokenDown(ThingId object);
};

CMechanicHQ* MechanicHQ();

// Puts the module's globals into their start state before a game starts.
void __sinit_MechanicHQ_cpp();
