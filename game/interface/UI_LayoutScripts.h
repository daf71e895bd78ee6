// The layout scripts the game builds its windows from, each noted at start-up by the file that owns
// it under the name of what it lays out, so that what the scripts name (the help rows of their
// windows) can be read in one place without building a window.
#pragma once

#include <cstdint>
#include <vector>

struct UILayoutScripts {
  const char* name;
  // Every script the owner builds: one, or one for each form it can take.
  std::vector<std::vector<int16_t>> (*scripts)();
};

// Notes a file's scripts; a static object of the owning file, so that nothing keeps a second list.
struct UILayoutScriptsNote {
  UILayoutScriptsNote(const char* name, std::vector<std::vector<int16_t>> (*scripts)());
};

// Every note made, in no particular order.
const std::vector<UILayoutScripts>& UI_LayoutScripts();

// The help rows (first and second) that the script's windows name, in script order, as far as the
// script reads; the script is only read.
std::vector<int32_t> UI_ScriptHelpRows(const int16_t* script, int32_t length);
