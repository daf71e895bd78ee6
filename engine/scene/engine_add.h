// Engine start-up and shut-down in the modules' fixed order, and the thin front through which the
// game drives the render system.
#pragma once

#include <cstdint>

class CMapLinkBase;

int EngineAdd_Init(int32_t textureArgument, int32_t ignored, const char* procTexturePath);
int EngineAdd_Close();
int EngineAdd_Reinit();

int RenderSystem_Init(int32_t depthBuffer);
int RenderSystem_Close();
int RenderSystem_ClearViewport();
int RenderSystem_FlipScreen();
int RenderSystem_Render();
int RenderSystem_Flush();
int RenderSystem_FrontLink(CMapLinkBase* object, int32_t flags);
int RenderSystem_FrontUnlink(CMapLinkBase* object, int32_t flags);
int RenderSystem_FrontReset(int32_t list);
int RenderSystem_MapLink(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CMapLinkBase* object, int32_t flags);
int RenderSystem_MapUnLink(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CMapLinkBase* object);
int RenderSystem_Reset(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int RenderSystem_ResetAll();
