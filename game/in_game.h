// The park's own shades in the interface colours: when the persistent systems start, a few steps of
// the yellow and green ramps take fixed colours of the game palette.
#pragma once

class CInGame {
 public:
  static void Init();
};
