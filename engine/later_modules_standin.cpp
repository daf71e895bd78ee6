#include "engine/later_modules_standin.h"

#include <new>

#include "engine/module_instance.h"
#include "engine/system.h"

CSwitch* gei_Switch = nullptr;
CParticle* gei_Particle = nullptr;

int Switch_Init() { return MakeInstance(gei_Switch); }
int Switch_Close() { return FreeInstance(gei_Switch); }
int Particle_Init() { return MakeInstance(gei_Particle); }
int Particle_Close() { return FreeInstance(gei_Particle); }
