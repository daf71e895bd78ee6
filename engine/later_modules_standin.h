// Stand-ins for the engine modules of later work that start-up brings up and closes (terrain,
// display switch, sprites, particles, sky): each init
// makes its instance (0 when it exists), each close frees it.
#pragma once

#include <cstdint>

struct CHField {
  int LoadProcTextures(const char* path, int32_t flags) { return 0; }
};
struct CSwitch {};
struct CSpriteManager {};
struct CParticle {};
struct CSky {
  int Init() { return 1; }
};

extern CHField* gei_HField;
extern CSwitch* gei_Switch;
extern CSpriteManager* gei_SpriteManager;
extern CParticle* gei_Particle;
extern CSky* gei_Sky;

int HField_Init();
int HField_Close();
int Switch_Init();
int Switch_Close();
int SpriteManager_Init();
int SpriteManager_Close();
int Particle_Init();
int Particle_Close();
