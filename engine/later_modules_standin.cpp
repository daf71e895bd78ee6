#include "engine/later_modules_standin.h"

#include <new>

#include "engine/system.h"

namespace {

template <typename T>
int MakeInstance(T*& instance) {
  if (instance) return 0;
  instance = new (std::nothrow) T;
  if (!instance) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  return 1;
}

template <typename T>
int FreeInstance(T*& instance) {
  if (!instance) return 0;
  delete instance;
  instance = nullptr;
  return 1;
}

CSky gSky;

}  // namespace

CHField* gei_HField = nullptr;
CSwitch* gei_Switch = nullptr;
CSpriteManager* gei_SpriteManager = nullptr;
CParticle* gei_Particle = nullptr;
CTextureCache* gei_TCache = nullptr;
CTextureLoadManager* gei_TLoadManager = nullptr;
CSky* gei_Sky = &gSky;

int HField_Init() { return MakeInstance(gei_HField); }
int HField_Close() { return FreeInstance(gei_HField); }
int Switch_Init() { return MakeInstance(gei_Switch); }
int Switch_Close() { return FreeInstance(gei_Switch); }
int SpriteManager_Init() { return MakeInstance(gei_SpriteManager); }
int SpriteManager_Close() { return FreeInstance(gei_SpriteManager); }
int Particle_Init() { return MakeInstance(gei_Particle); }
int Particle_Close() { return FreeInstance(gei_Particle); }
int TCache_Init(int32_t) { return MakeInstance(gei_TCache); }
int TCache_Close() { return FreeInstance(gei_TCache); }
int TextureLoadManager_Init() { return MakeInstance(gei_TLoadManager); }
int TextureLoadManager_Close() { return FreeInstance(gei_TLoadManager); }
int InitWaveLoad() { return 1; }
int CloseWaveLoad() { return 1; }
