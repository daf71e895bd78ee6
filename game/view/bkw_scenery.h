// The scenery a converted sibling-game world carries in its level model's node names: gate leaves
// that swing open, obstacles that close off land outside the park, and a tunnel top that opens once
// the park reaches it. The engine ticks run them every frame and a park's load runs the tunnel top
// before and after its repairs, each only while such a world is played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tag_sNode;
struct tag_sV3E2Header;

namespace kvl {
inline constexpr char kBkwGateLeafPrefix[] = "bkwgate ";
inline constexpr char kBkwShutPrefix[] = "bkwshut ";
inline constexpr char kBkwTopPrefix[] = "bkwtop ";

struct BkwGateLeafNode {
  tag_sNode* node;
  int32_t x, y, w, h;
  float closed[4];  // x, y, z, w
  float open[4];
  float openness;
  float written[16];
};

struct BkwShutObstacle {
  struct Entry {
    tag_sNode* node;
    float base[16];
    float written[16];
  };
  std::string name;
  int32_t x, y, w, h;
  bool hasMask;
  uint8_t mask[252];
  int32_t lastState;
  std::vector<Entry> nodes;
};

struct BkwTunnelTopDescriptor {
  int32_t x, y, w, h, fx, fy, fw, fh;
  float height;
  uint64_t groundMask, topMask;
};

// The name readers (the text after the prefix); false for a name that does not fit.
bool BkwReadGateLeaf(const char* text, BkwGateLeafNode& leaf);
bool BkwReadShut(const char* text, BkwShutObstacle& obstacle);
// fieldWidth and fieldHeight: the level height field's size in cells.
bool BkwReadTop(const char* text, uint32_t fieldWidth, uint32_t fieldHeight, BkwTunnelTopDescriptor& top);

// The rotation from closed to open at openness t (smoothstep, then the great arc), as the upper-left
// 3 x 3 of a row-major matrix.
void BkwLeafRotation(const float closed[4], const float open[4], float openness, float out[9]);

// Whether the park's land reaches past the starting fence beside the rectangle of map cells.
bool BkwReached(int32_t x, int32_t y, int32_t w, int32_t h);

// The lists as last built (tests and the benchmark read them).
const std::vector<BkwGateLeafNode>& BkwGateLeaves();
const std::vector<BkwShutObstacle>& BkwShutObstacles();
}  // namespace kvl

void BkwSwingGates();
void BkwShowShutObstacles();
void BkwOpenTunnelTop(bool prepare);
