/*
 * Creates horizontal and vertical gradient draw objects with new and returns them as plain
 * InterfaceDrawObject pointers.
 */
#include "game/panels/panel_gradients.h"

#include "game/interface/InterfaceDrawEngine.h"

InterfaceDrawObject* UIMain_NewHGradient(const char* textureName) { return new InterfaceDrawEngineHGradient(textureName); }
InterfaceDrawObject* UIMain_NewVGradient(const char* textureName) { return new InterfaceDrawEngineVGradient(textureName); }
