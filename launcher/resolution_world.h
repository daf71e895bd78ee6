// The game object that starts the game at the size the player last saved in the Options panel.
#pragma once

#include "game/shell/korvoland.h"

class ResolutionOverrideWorld : public Korvoland {
 public:
  explicit ResolutionOverrideWorld(int preset) : preset_(preset) {}
  bool Initialise() override;
  int Preset() const { return preset_; }

 private:
  void TakeSavedSize();
  int preset_;
};
