// Data nodes embedded in ride and coaster models: the lookups by identifier, disable code, order and
// type, and the frame a ride head shows for the direction it is seen from.
#pragma once

#include <cstdint>

#include "engine/maths.h"

struct tag_sV3E2Header;

// Record indexes, 0xFFFFFFFF when none. The ride animation set's lookups ask its mesh's model.
uint32_t FindDataNodeIndexByID(const tag_sV3E2Header* model, uint32_t typeMask, uint32_t identifier);
uint32_t FindDataNodeIndexByDisableCode(const tag_sV3E2Header* model, uint32_t typeMask, uint32_t code);
uint32_t FindNthDataNodeIndex(const tag_sV3E2Header* model, uint32_t typeMask, uint32_t n);
uint32_t CountDataNodesByType(const tag_sV3E2Header* model, uint32_t typeMask);

// The node of node number k: a full node below the full node count, else a short one.
struct tag_sMiniNode;
tag_sMiniNode* ModelNodeByNumber(const tag_sV3E2Header* model, uint32_t number);
// The node an embedded record belongs to.
tag_sMiniNode* DataNodeOfRecord(const tag_sV3E2Header* model, uint32_t record);

// Hides data nodes from drawing: those whose disable code shares a bit with the mask, or those
// whose disable code differs from the code.
void DisableDataNodesRender(tag_sV3E2Header* model, uint32_t mask);
void DisableDataNodesRenderExcept(tag_sV3E2Header* model, uint32_t code);

// The head sprite's frame for the camera direction v seen from the head: 0 from straight above,
// 48 from below, else 8 x row + column of the best of 7 x 8 directions.
int32_t RideHeadFrame(const s3DPoint& v);
