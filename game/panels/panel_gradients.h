// Gradient draw objects for panels whose sources cannot see the engine's draw-object headers
// beside the ride database's.
#pragma once

class InterfaceDrawObject;

InterfaceDrawObject* UIMain_NewHGradient(const char* textureName);
InterfaceDrawObject* UIMain_NewVGradient(const char* textureName);
