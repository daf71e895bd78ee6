/*
 * Holds the gamut and rain instances; both pairs of functions leave creation and release to
 * MakeInstance and FreeInstance.
 */
#include "engine/first_half_standin.h"

#include "engine/module_instance.h"

CGamut* gei_Gamut = nullptr;
CRain* gei_Rain = nullptr;

int Gamut_Init() { return MakeInstance(gei_Gamut); }
int Gamut_Close() { return FreeInstance(gei_Gamut); }
int Rain_Init() { return MakeInstance(gei_Rain); }
int Rain_Close() { return FreeInstance(gei_Rain); }
