// Track extrusion: the plan of which cross-section applies where along the track (with blends), rings
// of cross-section vertices along each section, triangles between rings grouped by texture, and
// dynamic mesh sets of bounded size filled without allocating.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_types.h"

// One entry of the cross-section plan: its cross-section applies from the previous entry's end up
// to its own (key in segment parameters, position in sample positions).
struct sExtrusionParams {
  float fKey;
  float fPosition;
  float fBlend;
  sCoasterRecord* psCrossSection;
};

inline constexpr uint32_t kExtrudePlanRoom = 2560;
extern sExtrusionParams gExtrudeParamsBuf[kExtrudePlanRoom];
extern sExtrusionParams* gExtrudeParamsTable;  // the entry in use
extern uint32_t gExtrudeParamsCount;            // entries the plan holds
extern sExtrusionParams gExtrudeParamsStatic[2];  // the winch entry and the invalid entry

extern uint32_t gExtrudeVertsUsed, gExtrudeVertsLeft, gExtrudeUVsUsed, gExtrudeUVsLeft, gExtrudePointsUsed,
    gExtrudePointsLeft, gExtrudeFacesUsed, gExtrudeFacesLeft, gExtrudeFaceSetCount;
extern float gExtrudeMin[3], gExtrudeMax[3];
extern float gExtrudeTOffset;
extern uint32_t gExtrudeWinding, gExtrudeKindFlag;

// One face record: a word left 0, three vertices, and the links to the next and previous face of
// the same texture as arena offsets.
struct sFaceExtrudeStore {
  uint16_t usWord;
  uint16_t ausVertex[3];
  uint32_t uiNext, uiPrev;
};
static_assert(sizeof(sFaceExtrudeStore) == 16);

// The faces of one texture while a mesh set is filled.
struct sFaceExtrudeTextureCont {
  uint32_t uiFlag;  // bit 0: self-illuminating, copied to the face set
  uint32_t uiLowVertex, uiHighVertex;
  uint32_t uiNumFaces;
  uint32_t uiFirst, uiLast;  // arena offsets of face records
  uint32_t uiFaceSet;        // the mesh's face set it fills, plus 1; 0 until its first face
};

extern sFaceExtrudeStore* gExtrudeFaceStoreA;
extern sFaceExtrudeTextureCont* gExtrudeFaceStoreB;
extern uint32_t gExtrudeFaceNext;

void GenerateExtrusions();
sCoasterRecord* GetCrossSectionFromParams(const tag_sCoasterType* type, float s, const sCoasterOrientation& o,
                                          float speed);
float KeyOf(float s);
uint32_t GenerateTrackSubdivisions(tag_sTrackBrace* brace, tag_sTrackBrace* next, sExtrusionParams* params,
                                   float* times, float length);
void ExtrudeTrackSection(tag_sTrackBrace* brace, tag_sTrackBrace* next, uint32_t count, const float* times,
                         int startNewSet);
void ExtrudeCrossSectionVertices(float s, float direction, float pitch, float bank, const s3DPoint& position,
                                 float* min, float* max, int firstRing, const sCoasterRecord* section,
                                 const sExtrusionParams* params);
void SkinCrossSectionFaces(const sCoasterRecord* section, uint32_t edges, uint32_t points);
sFaceExtrudeStore* LinkFEStoreToFETextureCont(sFaceExtrudeTextureCont* container);
void GetNewTrackMeshSet(int finishOnly);
void CopyExtrudedFaceData();
void CreateExtrudeFaceStorage(uint32_t faces, uint32_t textures);
float DistanceBetweenPoints(const s3DPoint& a, const s3DPoint& b);
// The extrusion pass over the current coaster's braces, ending with the last mesh set finished.
void ExtrudeCoasterTrack(tag_sCoasterInstance* coaster);
