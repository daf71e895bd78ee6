// Boat wakes collapsed onto one point, over boat meshes the content kit writes.
#include "assets/bkw_copy/bkw_wake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/formats/bkw_md2.h"
#include "tests/kit/bkw_boats.h"
#include "tests/kit/bytes.h"

namespace kvl::assets {
namespace {

using bkw_island::Md2Model;
using kit::BkwBoatNode;

// A mesh that does not read fails the test but still returns, so callers then compare whatever the
// model holds.
Md2Model Read(const std::vector<uint8_t>& bytes) {
  Md2Model model;
  std::string error;
  EXPECT_TRUE(bkw_island::ReadMd2(bytes, model, error, false)) << error;
  return model;
}

// Compares each vertex exactly with the first one. A node without vertices counts as collapsed,
// and its missing first vertex is never touched because the loop does not run.
bool Collapsed(const bkw_island::Md2Node& node) {
  for (const auto& v : node.vertices) {
    if (v.x != node.vertices[0].x || v.y != node.vertices[0].y || v.z != node.vertices[0].z) return false;
  }
  return true;
}

TEST(BkwWake, CollapsesLeafWakeNodesOnly) {
  struct Case {
    const char* what;
    std::vector<BkwBoatNode> nodes;
    std::vector<std::string> collapsed;  // empty: the mesh is left as it is
  };
  // Names match whole and without regard to case, and a node that is a parent is left alone. The
  // braces give name, parent, small record and already one point, as the case names show.
  const std::vector<Case> cases = {
      {"wake", {{"wake"}}, {"wake"}},
      {"Wake", {{"Wake"}}, {"Wake"}},
      {"WAKE under another node", {{"mast"}, {"WAKE", "mast"}}, {"WAKE"}},
      {"wake2 and boatwake", {{"wake2"}, {"boatwake"}}, {}},
      {"a wake with a child", {{"wake"}, {"spray", "wake"}}, {}},
      {"a wake parent of a small record", {{"wake"}, {"spray", "wake", true}}, {}},
      {"a small record named wake", {{"wake", "hull", true}}, {}},
      {"a wake already one point", {{"wake", "hull", false, true}}, {}},
      {"two leaf wakes", {{"wake"}, {"mast"}, {"Wake", "mast"}}, {"wake", "Wake"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> mesh = kit::BkwBoat(c.nodes).Bytes();
    // The odd starting value shows that a refusal leaves the output as it was, rather than
    // clearing it or copying the mesh into it.
    std::vector<uint8_t> out = {9};
    const bool hidden = HideWake(mesh, out);
    EXPECT_EQ(hidden, !c.collapsed.empty());
    if (!hidden) {
      EXPECT_EQ(out, std::vector<uint8_t>{9});
      continue;
    }
    ASSERT_EQ(out.size(), mesh.size());
    const Md2Model before = Read(mesh);
    const Md2Model after = Read(out);
    std::vector<std::string> collapsed;
    for (size_t i = 0; i < after.nodes.size(); ++i) {
      const auto& was = before.nodes[i].vertices;
      const auto& is = after.nodes[i].vertices;
      ASSERT_EQ(is.size(), was.size());
      // Comparing with the mesh before keeps nodes that were one point from the start out of the
      // list.
      const bool changed = Collapsed(after.nodes[i]) && !Collapsed(before.nodes[i]);
      if (changed) collapsed.push_back(after.nodes[i].name);
      for (size_t v = 0; v < is.size(); ++v) {
        // A collapsed node gathers at the old place of its own first vertex; every vertex of the
        // other nodes must stay exactly where it was.
        const auto& expected = changed ? was[0] : was[v];
        EXPECT_TRUE(is[v].x == expected.x && is[v].y == expected.y && is[v].z == expected.z);
      }
    }
    EXPECT_EQ(collapsed, c.collapsed);
  }
}

TEST(BkwWake, LeavesWhatItCannotTrust) {
  const std::vector<uint8_t> boat = kit::BkwBoat().Bytes();
  // The offset of the large records, stored lowest byte first at byte 112.
  const size_t largeTable = boat[112] | (boat[113] << 8) | (boat[114] << 16) | (size_t{boat[115]} << 24);
  struct Case {
    const char* what;
    std::vector<uint8_t> mesh;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> m = boat;
    // Records are 160 bytes long with the vertex count at 88, so this reaches the second one. A
    // single vertex leaves nothing to collapse.
    kit::Put16(m, largeTable + 160 + 88, 1);  // the wake record, after the hull's
    cases.push_back({"one vertex", m});
  }
  cases.push_back({"refused by the mesh reader", std::vector<uint8_t>(boat.begin(), boat.begin() + 100)});
  {
    std::vector<uint8_t> m = boat;
    // Flipping the first byte spoils the magic while the rest of the mesh stays whole.
    m[0] ^= 0xFF;
    cases.push_back({"not a mesh", m});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> out;
    EXPECT_FALSE(HideWake(c.mesh, out));
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace kvl::assets
