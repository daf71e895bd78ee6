/*
 * Tests the HFS reader on volumes made by hfsutils and on volumes that HfsImage assembles in
 * memory. In HfsImage, File and Folder collect catalog records, file blocks and overflow extents,
 * and Build lays them out as one image, which OpenHfs receives as a memory blob. The tests then
 * compare paths, refusals, fork contents and error texts. Images made by hand allow what a normal
 * tool would not write, such as folder cycles, a looping leaf chain or dot names.
 */
#include "assets/containers/apm_hfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "assets/containers/source.h"
#include "tests/assets/containers/container_tools.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

using test::Find;
using test::Paths;
using test::ReadMember;

constexpr uint32_t kBlock = 512;
// Byte offset of allocation block 0. It leaves room for the volume header at byte 1024 and is
// stored in that header as sector 4.
constexpr uint32_t kFirstBlock = 2048;

// Numbers in HFS and in partition maps are big-endian. The string must already reach past the
// field, since nothing here makes it grow.
void Be16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}
void Be32(std::string& s, size_t at, uint32_t v) {
  Be16(s, at, v >> 16);
  Be16(s, at + 2, v & 0xFFFF);
}

// Builds small HFS volumes record by record: blocks and B-tree nodes of 512 bytes, the extents file
// in blocks 0 and 1, the catalog behind it, file data behind that. Every block of a fork is an
// extent of its own with a gap after it, so forks of more than three blocks need the overflow file.
class HfsImage {
 public:
  static constexpr uint32_t kCatalogNodes = 40;
  // The first file block is 42, after 2 extents blocks and 40 catalog blocks.
  static constexpr uint32_t kDataStart = 2 + kCatalogNodes;

  // The caller picks the id, and children name it as their parent; top-level items use parent 2,
  // the root. Records keep the order of the calls and are not sorted by key.
  void Folder(uint32_t id, uint32_t parent, const std::string& name) {
    std::string data(70, '\0');
    data[0] = 1;
    Be32(data, 6, id);
    catalog_.push_back(Key(parent, name) + data);
  }

  void File(uint32_t parent, const std::string& name, const std::string& data, const std::string& rsrc = "") {
    const uint32_t id = nextId_++;
    std::string rec(102, '\0');
    rec[0] = 2;
    rec.replace(4, 8, "TEXTttxt");
    Be32(rec, 20, id);
    Be32(rec, 26, static_cast<uint32_t>(data.size()));
    Be32(rec, 36, static_cast<uint32_t>(rsrc.size()));
    // The data fork has its three extents at 74, 4 bytes each, which end where those of the
    // resource fork begin, at 86. Place fills them into rec, so both calls must come before rec is
    // added to the catalog.
    Place(id, 0x00, data, rec, 74);
    Place(id, 0xFF, rsrc, rec, 86);
    catalog_.push_back(Key(parent, name) + rec);
  }

  std::string Build(bool loop = false) const {
    // File blocks are counted with their gaps: one file of 1 byte takes 2 blocks, which makes 44.
    const uint32_t blocks = kDataStart + static_cast<uint32_t>(data_.size() / kBlock);
    std::string image(kFirstBlock + static_cast<size_t>(blocks) * kBlock, '\0');
    std::string mdb(162, '\0');
    mdb.replace(0, 2, "BD");
    Be16(mdb, 18, blocks);
    Be32(mdb, 20, kBlock);
    Be16(mdb, 28, kFirstBlock / 512);
    // The extents file starts at block 0, so its start field at 134 stays zero and only the count
    // is written.
    Be32(mdb, 130, 2 * kBlock);
    Be16(mdb, 136, 2);
    Be32(mdb, 146, kCatalogNodes * kBlock);
    Be16(mdb, 150, 2);
    Be16(mdb, 152, kCatalogNodes);
    // Each replace here puts in as many bytes as it takes out; a different length would shift
    // everything behind it.
    image.replace(1024, mdb.size(), mdb);
    image.replace(kFirstBlock, 2 * kBlock, Tree(overflow_, 2, false));
    image.replace(kFirstBlock + 2 * kBlock, kCatalogNodes * kBlock, Tree(catalog_, kCatalogNodes, loop));
    image.replace(kFirstBlock + static_cast<size_t>(kDataStart) * kBlock, data_.size(), data_);
    return image;
  }

 private:
  static std::string Key(uint32_t parent, const std::string& name) {
    std::string key(7, '\0');
    // The length byte leaves itself out: "big" gives 9 for a key of 10 bytes.
    key[0] = static_cast<char>(6 + name.size());
    Be32(key, 2, parent);
    key[6] = static_cast<char>(name.size());
    key += name;
    // Record data starts at an even offset. The padding is not part of the length byte: "icon" has
    // length 10 but takes 12 bytes.
    if (key.size() % 2) key += '\0';
    return key;
  }

  // Stores one fork and writes its extents, the first three into the catalog record and the rest
  // into overflow records of up to three. A fork of 8 blocks placed first gets blocks 42, 44, 46
  // and so on to 56, with overflow records for file blocks 3 and 6. An empty fork adds nothing and
  // leaves its extents zero.
  void Place(uint32_t id, uint8_t fork, const std::string& bytes, std::string& rec, size_t extentsAt) {
    std::vector<uint32_t> starts;
    for (size_t at = 0; at < bytes.size(); at += kBlock) {
      starts.push_back(kDataStart + static_cast<uint32_t>(data_.size() / kBlock));
      std::string block = bytes.substr(at, kBlock);
      block.resize(kBlock, '\0');
      // The gap filler shows up in the result if a reader runs on past an extent instead of moving
      // to the next.
      data_ += block + std::string(kBlock, 'g');
    }
    for (size_t i = 0; i < starts.size() && i < 3; ++i) {
      Be16(rec, extentsAt + 4 * i, starts[i]);
      Be16(rec, extentsAt + 4 * i + 2, 1);
    }
    for (size_t i = 3; i < starts.size(); i += 3) {
      std::string r(20, '\0');
      r[0] = 7;
      r[1] = static_cast<char>(fork);
      Be32(r, 2, id);
      // The key holds the position within the fork, counted in blocks. As each extent is one block
      // long, the extent index i is that number.
      Be16(r, 6, static_cast<uint32_t>(i));
      for (size_t j = 0; j < 3 && i + j < starts.size(); ++j) {
        Be16(r, 8 + 4 * j, starts[i + j]);
        Be16(r, 10 + 4 * j, 1);
      }
      overflow_.push_back(r);
    }
  }

  // Records fill the node from byte 14 upwards, while their offsets grow down from the end, the
  // first at byte 510. One more offset marks the start of the free space. The records must fit,
  // which Tree sees to.
  static std::string Node(const std::vector<std::string>& records, uint32_t link, int8_t kind) {
    std::string node(kBlock, '\0');
    Be32(node, 0, link);
    node[8] = static_cast<char>(kind);
    Be16(node, 10, static_cast<uint32_t>(records.size()));
    size_t at = 14;
    for (size_t r = 0; r < records.size(); ++r) {
      node.replace(at, records[r].size(), records[r]);
      Be16(node, kBlock - 2 * (r + 1), static_cast<uint32_t>(at));
      at += records[r].size();
    }
    Be16(node, kBlock - 2 * (records.size() + 1), static_cast<uint32_t>(at));
    return node;
  }

  // A header node and a chain of leaves holding the records in order.
  static std::string Tree(const std::vector<std::string>& records, uint32_t nodes, bool loop) {
    std::vector<std::vector<std::string>> leaves;
    size_t used = kBlock;
    for (const std::string& r : records) {
      // The +2 counts the offset of the new record and that of the free space. Folders with
      // one-letter names take 78 bytes, so six fit: 14 + 6 * 78 + 2 * 7 = 496.
      if (leaves.empty() || used + r.size() + 2 * (leaves.back().size() + 2) > kBlock) {
        leaves.emplace_back();
        used = 14;
      }
      leaves.back().push_back(r);
      used += r.size();
    }
    // Strictly less, as the header takes one node. The overflow tree has two nodes, so its records
    // must fit one leaf, which holds 22 of them.
    EXPECT_LT(leaves.size(), nodes);
    std::string header = Node({}, 0, 1);
    // The header record begins at byte 14, so its first-leaf field is at 24 and its node size at
    // 32. The root field stays zero: a reader has to follow the leaf chain.
    Be32(header, 24, leaves.empty() ? 0 : 1);
    Be16(header, 32, kBlock);
    std::string tree = header;
    for (size_t i = 0; i < leaves.size(); ++i) {
      const bool last = i + 1 == leaves.size();
      // Leaf i is node i + 1, so its successor is i + 2. The last one links to 0, which ends the
      // chain, or back to node 1 for a loop.
      tree += Node(leaves[i], last ? (loop ? 1 : 0) : static_cast<uint32_t>(i + 2), -1);
    }
    tree.resize(static_cast<size_t>(nodes) * kBlock, '\0');
    return tree;
  }

  std::vector<std::string> catalog_;
  std::vector<std::string> overflow_;
  std::string data_;
  // File ids tie overflow records to their file, so each file takes a new one.
  uint32_t nextId_ = 16;
};

std::shared_ptr<Blob> HfsBlobOf(const std::string& bytes) {
  return MakeMemoryBlob(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// A disc with a partition map: the driver descriptor gives block size c, the map itself is written
// in blocks of mapBlock bytes, and the volume starts at map block 8.
std::string WithPartitionMap(const std::string& volume, uint32_t c, uint32_t mapBlock) {
  std::string disc(8 * mapBlock, '\0');
  disc.replace(0, 2, "ER");
  Be16(disc, 2, c);
  struct Part {
    uint32_t start, count;
    const char* type;
  };
  const Part parts[] = {{1, 2, "Apple_partition_map"},
                        {8, static_cast<uint32_t>(volume.size() / mapBlock), "Apple_HFSX"},
                        {8, static_cast<uint32_t>(volume.size() / mapBlock), "Apple_HFS"}};
  for (uint32_t i = 0; i < 3; ++i) {
    // Block 0 holds the driver descriptor, so the map entries follow from block 1. Each repeats
    // the total count of 3.
    const size_t at = static_cast<size_t>(mapBlock) * (i + 1);
    disc.replace(at, 2, "PM");
    Be32(disc, at + 4, 3);
    Be32(disc, at + 8, parts[i].start);
    Be32(disc, at + 12, parts[i].count);
    disc.replace(at + 48, strlen(parts[i].type), parts[i].type);
  }
  return disc + volume;
}

// Volumes made by hfsutils, bare and inside partition maps, one of them written in 512-byte blocks
// although its driver descriptor says 2048.
TEST(HfsTest, ReadsVolumesOfHfsutils) {
  kvl::test::TempDir dir;
  test::WriteFile(dir / "img.hfs", std::string(800 * 1024, '\0'));
  test::WriteFile(dir / "data.txt", test::Noise(3000, 5));
  test::RunTool("/usr/bin/hformat", dir.path(), {"-l", "Test", "img.hfs"});
  // hmount notes the image in HOME, which is how the separate commands after it know their volume;
  // the order matters.
  test::RunTool("/usr/bin/hmount", dir.path(), {"img.hfs"});
  test::RunTool("/usr/bin/hmkdir", dir.path(), {":Folder"});
  // -r copies the bytes raw, without text conversion, so the noise can be compared unchanged.
  test::RunTool("/usr/bin/hcopy", dir.path(), {"-r", "data.txt", ":Folder:data.txt"});
  test::RunTool("/usr/bin/hcopy", dir.path(), {"-r", "data.txt", ":a/b"});
  test::RunTool("/usr/bin/humount", dir.path(), {});
  const std::string volume = kvl::test::ReadFile(dir / "img.hfs");
  // In the last image the volume starts at 8 * 512 = 4096. Counting in the descriptor's 2048-byte
  // blocks would look for it at 16384.
  for (const std::string& image : {volume, WithPartitionMap(volume, 512, 512), WithPartitionMap(volume, 2048, 2048),
                                   WithPartitionMap(volume, 2048, 512)}) {
    std::string error;
    std::unique_ptr<Source> hfs = OpenHfs(HfsBlobOf(image), error);
    ASSERT_TRUE(hfs) << error;
    EXPECT_STREQ(hfs->Kind(), "hfs");
    // HFS allows a slash in a name, but here it separates folders, so a/b is listed as a:b.
    ASSERT_EQ(Paths(*hfs), (std::vector<std::string>{"Folder/data.txt", "a:b"}));
    const Entry& data = *Find(*hfs, "Folder/data.txt");
    EXPECT_TRUE(data.hasFinderInfo);
    EXPECT_EQ(std::string(data.creator.begin(), data.creator.end()), "UNIX");
    std::string out;
    ASSERT_TRUE(ReadMember(*hfs, data, out, error)) << error;
    EXPECT_EQ(out, test::Noise(3000, 5));
  }
}

TEST(HfsTest, ForksOverflowExtentsAndNames) {
  HfsImage image;
  // Eight data blocks and five resource blocks, so both forks of one file id need overflow records
  // and must be told apart by fork type.
  const std::string big = test::Noise(7 * 512 + 100, 11);
  image.File(2, "big", big, test::Noise(5 * 512, 12));
  image.File(2, "icon", "", "r");
  image.File(2, "", "nameless");
  image.File(2, "..", "dots");
  image.File(2, "bell\x07", "bell");
  image.Folder(30, 2, "");
  image.File(30, "inside", "in");
  image.File(30, ".", "dot");
  std::string error;
  std::unique_ptr<Source> hfs = OpenHfs(HfsBlobOf(image.Build()), error);
  ASSERT_TRUE(hfs) << error;
  EXPECT_EQ(Paths(*hfs), (std::vector<std::string>{"_", "_/inside", "bell_", "big", "big", "icon", "icon"}));
  // The dot names are left out, and named, as every reader names what it passes over.
  std::vector<std::string> refused;
  for (const Refusal& r : hfs->Refused()) {
    refused.push_back(r.path);
    EXPECT_EQ(r.reason, "refused: a name that leaves its folder");
  }
  std::sort(refused.begin(), refused.end());
  // This "_" is the file "." inside the nameless folder 30; the nameless file at the top level is
  // listed under the same path.
  EXPECT_EQ(refused, (std::vector<std::string>{"..", "_"}));  // a "." part is tidied away
  std::string out;
  // Pieces of 333 bytes do not line up with 512-byte blocks, so reads begin and end inside
  // extents.
  ASSERT_TRUE(ReadMember(*hfs, *Find(*hfs, "big"), out, error, 333)) << error;
  EXPECT_EQ(out, big);
  ASSERT_TRUE(ReadMember(*hfs, *Find(*hfs, "big", EntryKind::ResourceFork), out, error)) << error;
  EXPECT_EQ(out, test::Noise(5 * 512, 12));
  EXPECT_EQ(Find(*hfs, "icon")->size, 0u);
  const Entry& rsrc = *Find(*hfs, "icon", EntryKind::ResourceFork);
  EXPECT_EQ(rsrc.size, 1u);
  EXPECT_FALSE(rsrc.hasFinderInfo);
  ASSERT_TRUE(ReadMember(*hfs, *Find(*hfs, "_/inside"), out, error)) << error;
  EXPECT_EQ(out, "in");
}

TEST(HfsTest, FolderDepthLimit) {
  for (uint32_t depth : {101u, 102u}) {
    HfsImage image;
    // Ids run from 100, and each folder's parent is the one before: folder 100 lies in the root,
    // 101 in 100.
    for (uint32_t i = 0; i < depth; ++i) image.Folder(100 + i, i == 0 ? 2 : 99 + i, "d");
    image.File(99 + depth, "f", "deep");
    std::string error;
    std::unique_ptr<Source> hfs = OpenHfs(HfsBlobOf(image.Build()), error);
    if (depth == 101) {
      ASSERT_TRUE(hfs) << error;
      // 101 times "d/" and the final "f" make 203 characters.
      EXPECT_EQ(hfs->Entries().at(0).path.size(), 101u * 2 + 1);
    } else {
      EXPECT_FALSE(hfs);
      EXPECT_EQ(error, "hfs: the catalog has a file outside the folder tree");
    }
  }
}

// Folders whose parents lead back to themselves: their files are reported, the rest is listed.
TEST(HfsTest, FoldersThatLeadBackToThemselves) {
  HfsImage image;
  image.Folder(100, 2, "A");
  image.Folder(101, 100, "B");
  image.Folder(102, 103, "C");  // C and D are each other's parent
  image.Folder(103, 102, "D");
  image.Folder(104, 104, "E");  // its own parent
  image.File(2, "top", "top!");
  image.File(101, "ok", "fine");
  image.File(102, "lost", "x");
  image.File(104, "gone", "y");
  std::string error, out;
  std::unique_ptr<Source> hfs = OpenHfs(HfsBlobOf(image.Build()), error);
  ASSERT_TRUE(hfs) << error;
  EXPECT_EQ(Paths(*hfs), (std::vector<std::string>{"A/B/ok", "top"}));
  ASSERT_TRUE(ReadMember(*hfs, *Find(*hfs, "A/B/ok"), out, error)) << error;
  EXPECT_EQ(out, "fine");
  ASSERT_EQ(hfs->Refused().size(), 2u);
  // The path is gathered upwards from C to D and ends where C would come again.
  EXPECT_EQ(hfs->Refused()[0].path, "D/C/lost");
  EXPECT_EQ(hfs->Refused()[1].path, "E/gone");
  for (const Refusal& refusal : hfs->Refused()) EXPECT_EQ(refusal.reason, "hfs: a folder refers to a folder listed before");
}

TEST(HfsTest, Failures) {
  HfsImage files;
  // Four such records fit a leaf, so twelve files make three leaves and the loop runs from the
  // third back to the first.
  for (int i = 0; i < 12; ++i) files.File(2, "file" + std::to_string(i), "x");
  std::string plus = HfsImage().Build();
  // The main signature stays BD and only the embedded one says H+, as in an HFS Plus volume inside
  // an HFS wrapper. This gets its own message, unlike the bare one below.
  plus.replace(1024 + 124, 2, "H+");
  std::string bareHfsPlus = HfsImage().Build();
  bareHfsPlus.replace(1024, 2, "H+");
  // Starts like a partitioned disc but has no map entries, so the valid volume behind it at byte
  // 4096 is not found.
  std::string noMap(4096, '\0');
  noMap.replace(0, 2, "ER");
  Be16(noMap, 2, 512);
  struct Case {
    std::string bytes;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {std::string(1100, '\0'), "hfs: no HFS volume found (no partition map and no HFS header at byte 1024)"},
           {bareHfsPlus, "hfs: no HFS volume found (no partition map and no HFS header at byte 1024)"},
           {plus, "hfs: this is an HFS Plus volume, which is not supported"},
           {noMap + HfsImage().Build(),
            "hfs: the image has an Apple partition map but no Apple_HFS partition with a valid HFS volume in it"},
           {files.Build(true), "hfs: the B-tree leaf chain loops"},
       }) {
    std::string error;
    EXPECT_FALSE(OpenHfs(HfsBlobOf(c.bytes), error));
    EXPECT_EQ(error, c.message);
  }
  std::string error;
  // The unchanged image opens, so the failures above come from the edits; a volume without files
  // is a valid, empty source.
  std::unique_ptr<Source> empty = OpenHfs(HfsBlobOf(HfsImage().Build()), error);
  ASSERT_TRUE(empty) << error;
  EXPECT_TRUE(empty->Entries().empty());
}

}  // namespace
}  // namespace kvl::assets
