// Stand-ins for the engine modules of later work that start-up brings up and closes (display
// switch, sprites, particles): each init
// makes its instance (0 when it exists), each close frees it.
#pragma once

#include <cstdint>

struct CSwitch {};
struct CSpriteManager {};
struct CParticle {};

extern CSwitch* gei_Switch;
extern CSpriteManager* gei_SpriteManager;
extern CParticle* gei_Particle;

int Switch_Init();
int Switch_Close();
int SpriteManager_Init();
int SpriteManager_Close();
int Particle_Init();
int Particle_Close();
