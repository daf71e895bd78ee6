// Brings up the engine modules a frame's drawing needs (render memory, clipping, math unit, light
// manager) with the recording back end as the draw primitive, and closes only what it opened.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/clipping.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/render_memory.h"
#include "tests/engine/recording_draw_primitive.h"

class EngineModulesTest : public testing::Test {
 protected:
  void SetUp() override {
    ownMemory_ = RenderMemory_Init();
    ownClipping_ = Clipping_Init();
    ownMatrix_ = !gei_MathUnit && Matrix_Init();
    ownLights_ = LightManager_Init();
    ASSERT_TRUE(gei_RenderMemory && gei_Clipping && gei_MathUnit && gei_LightManager);
    previous_ = gei_DrawPrimitive;
    gei_DrawPrimitive = &back;
    gei_Display.md_Flags = 0;
    gei_System.ms_Flags = 0;
    gei_ErrorHandler.Clear();
  }
  void TearDown() override {
    gei_DrawPrimitive = previous_;
    gei_Display.md_Flags = 0;
    gei_System.ms_Flags = 0;
    gei_ErrorHandler.Clear();
    if (ownLights_) LightManager_Close();
    if (ownMatrix_) Matrix_Close();
    if (ownClipping_) Clipping_Close();
    if (ownMemory_) RenderMemory_Close();
  }
  CDrawPrimitiveRecording back;

 private:
  bool ownMemory_ = false, ownClipping_ = false, ownMatrix_ = false, ownLights_ = false;
  CDrawPrimitive* previous_ = nullptr;
};
