// Stand-ins for the engine modules of later work that start-up brings up and closes (display
// switch, particles): each init
// makes its instance (0 when it exists), each close frees it.
#pragma once

#include <cstdint>

struct CSwitch {};
struct CParticle {};

extern CSwitch* gei_Switch;
extern CParticle* gei_Particle;

int Switch_Init();
int Switch_Close();
int Particle_Init();
int Particle_Close();
