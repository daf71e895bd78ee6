// Stand-ins for the engine modules of later work that start-up brings up and closes (the display
// switch): each init
// makes its instance (0 when it exists), each close frees it.
#pragma once

#include <cstdint>

struct CSwitch {};

extern CSwitch* gei_Switch;

int Switch_Init();
int Switch_Close();
