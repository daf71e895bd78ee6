// Stand-ins for the engine modules of later work that start-up brings up and closes (terrain,
// display switch, sprites, particles, texture cache and loader, sky, wavelet loading): each init
// makes its instance (0 when it exists), each close frees it.
#pragma once

#include <cstdint>

struct CHField {
  int LoadProcTextures(const char* path, int32_t flags) { return 0; }
};
struct CSwitch {};
struct CSpriteManager {};
struct CParticle {};
struct CTextureCache {};
struct CTextureLoadManager {};
struct CSky {
  int Init() { return 1; }
};

extern CHField* gei_HField;
extern CSwitch* gei_Switch;
extern CSpriteManager* gei_SpriteManager;
extern CParticle* gei_Particle;
extern CTextureCache* gei_TCache;
extern CTextureLoadManager* gei_TLoadManager;
extern CSky* gei_Sky;

int HField_Init();
int HField_Close();
int Switch_Init();
int Switch_Close();
int SpriteManager_Init();
int SpriteManager_Close();
int Particle_Init();
int Particle_Close();
int TCache_Init(int32_t textureArgument);
int TCache_Close();
int TextureLoadManager_Init();
int TextureLoadManager_Close();
int InitWaveLoad();
int CloseWaveLoad();
