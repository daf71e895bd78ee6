// The interface's own subscriber thing (model 17): passes the game events panels show to the facade.
#pragma once

#include "game/world/thing.h"

class CUIMsgReceiver : public CThing {
 public:
  // Made with the park; subscribes to the types kTypes lists for its model.
  CUIMsgReceiver();
  explicit CUIMsgReceiver(const CSerialise* s) : CThing(s) {}
  void ReceiveMessage(CMsg* msg);
  void FinalDestroy() { CThing::FinalDestroy(); }
  // The thing head only: 1 when it moved, else 0.
  int Serialise(void* stream, int saving, int recordVersion, int worldVersion);
};
