#include "engine/later_modules_standin.h"

#include <new>

#include "engine/module_instance.h"
#include "engine/system.h"

namespace {

CSky gSky;

}  // namespace

CHField* gei_HField = nullptr;
CSwitch* gei_Switch = nullptr;
CSpriteManager* gei_SpriteManager = nullptr;
CParticle* gei_Particle = nullptr;
CSky* gei_Sky = &gSky;

int HField_Init() { return MakeInstance(gei_HField); }
int HField_Close() { return FreeInstance(gei_HField); }
int Switch_Init() { return MakeInstance(gei_Switch); }
int Switch_Close() { return FreeInstance(gei_Switch); }
int SpriteManager_Init() { return MakeInstance(gei_SpriteManager); }
int SpriteManager_Close() { return FreeInstance(gei_SpriteManager); }
int Particle_Init() { return MakeInstance(gei_Particle); }
int Particle_Close() { return FreeInstance(gei_Particle); }
