/*
 * Holds the display switch instance, made and freed through the shared instance helpers.
 */
#include "engine/later_modules_standin.h"

#include <new>

#include "engine/module_instance.h"
#include "engine/system.h"

CSwitch* gei_Switch = nullptr;

int Switch_Init() { return MakeInstance(gei_Switch); }
int Switch_Close() { return FreeInstance(gei_Switch); }
