// Three looks of ride models: the preview of a ride type turning in a rectangle of a panel, the
// highlight of the ride under the pointer (white) and flashing objects (pulsing blue and white).
// The last two give a ride's model nodes colours of their own, which the engine draws unlit.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"

struct tag_sRideAnimSet;

struct sRidePreviewInfo {
  uint32_t firstTick;
  uint32_t instance;
  sMatrix rootMatrix;
  float angle;
  float rect[4];  // x, y, width, height
  float halfExtent[2];
  float radiusRatio;
  float diagonal;
  float radius;
  uint32_t lastTime;
  uint32_t signTextures[4];  // the preview's sign 1 and 2 texture records, then the type's
  uint32_t typeIndex;
  sMatrix drawMatrix;  // the matrix the preview is drawn with
};
extern sRidePreviewInfo gRidePreviewBlock;

sRidePreviewInfo* CreateRidePreview(float x, float y, float depth, float width, float height, uint32_t typeIndex);
float TickRidePreview(sRidePreviewInfo* preview);
void DestroyRidePreview(sRidePreviewInfo* preview);
void DetermineRidePreviewScale(uint32_t instance, float width, float height, float* scale, float* unused,
                               float* offsetX, float* offsetY, float* extentX, float* extentZ, float* radiusRatio,
                               float* diagonal, float* radius);

// Set flags of highlighting and flashing, and the model flags that go with them.
inline constexpr uint32_t RSET_HIGHLIGHTED = 0x20000, RSET_FLASHING = 0x4000000;
inline constexpr uint32_t MODEL_HIGHLIGHTED = 0x400000, MODEL_FLASHING = 0x800000;
// Node flags: the node draws its own colours; the node is never recoloured.
inline constexpr uint32_t NODE_OWN_COLOURS = 0x1000000, NODE_KEEP_COLOURS = 0x4000;

extern tag_sRideAnimSet* gPotentialHighlightedRide;
extern tag_sRideAnimSet* gHighlightedRide;
extern uint32_t* gHighlightFaceColours;
extern uint32_t* gHighlightNodeColours;
extern uint32_t gHighlightColourWords;
extern tag_sRideAnimSet* gFlashObjects;
extern float gFlashPhase;

void CreateHighlightColourBuffers();
void DestroyHighlightColourBuffers();
void SetPotentiallyHighlightedRide(tag_sRideAnimSet* set);
void HighlightRide();
void UnhighlightRide();
void TickRideHighlights();

void StartFlashingObject(tag_sRideAnimSet* set);
void StopFlashingObject(tag_sRideAnimSet* set);
void TickFlashObjects();
// The colour word of a flash level: blue at 0, white at 255.
uint32_t FlashColour(uint32_t level);
