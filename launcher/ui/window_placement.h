// What the start-up hands to the launcher window.
#pragma once

#include <string>

namespace kvl::ui {

struct WindowPlacement {
  // Scripted input for the launcher window; a frame is one drawn frame, counted from 1.
  struct Click {
    int frame = 0;
    float x = 0;
    float y = 0;
  };
  struct Wheel {
    float x = 0;
    float y = 0;
    float notches = 0;  // below 0 turns down
    int frame = 0;
  };
  struct Drop {
    std::string path;
    int frame = 0;
  };
};

}  // namespace kvl::ui
