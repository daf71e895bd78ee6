/*
 * Exercises the reference-counted chains of access items behind a CFile: a call enters at the
 * front item and moves on along m_next to the item that holds the data. Probe ends a chain as a
 * text source and Link sits in front of it. Both can raise a caller's counter when deleted, which
 * shows how long shared items live. Later cases cover memory files, the read cache and files on
 * disc. Raw item pointers kept by a case stay valid only while some chain holds the item.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "studio/FileSystem.h"
#include "studio/XnBufferAccess.h"
#include "studio/XnDiscAccess.h"
#include "studio/XnMemFileAccess.h"
#include "studio/XnSharedAccess.h"
#include "tests/host/roots_fixture.h"

using namespace wml::FileSystem;

namespace {

// An end item over a fixed text that counts its calls and deletions.
struct Probe : CAccessItem {
  // The counter belongs to the caller, so it can be read after the item is gone; null turns
  // counting off.
  explicit Probe(std::string text, int* deaths = nullptr) : data(std::move(text)), deaths(deaths) {}
  ~Probe() override {
    if (deaths) ++*deaths;
  }
  int32_t Read(void* dst, uint32_t n) override {
    ++reads;
    readSizes.push_back(n);
    const uint32_t left = static_cast<uint32_t>(data.size()) - pos;
    const uint32_t count = n < left ? n : left;
    std::memcpy(dst, data.data() + pos, count);
    pos += count;
    return static_cast<int32_t>(count);
  }
  int32_t Write(const void*, uint32_t) override { return 0; }
  int32_t Seek(int32_t offset, uint32_t origin) override {
    // The sum is made in 64 bits so that a target below zero or past the end is noticed and
    // refused with pos unchanged. In a text of 10, offset -1 from origin 2 gives 9.
    int64_t target = origin == 1 ? pos + int64_t{offset} : origin == 2 ? data.size() + int64_t{offset} : offset;
    if (target < 0 || target > static_cast<int64_t>(data.size())) return -1;
    pos = static_cast<uint32_t>(target);
    return static_cast<int32_t>(pos);
  }
  int32_t GetSize() override { return static_cast<int32_t>(data.size()); }
  int32_t GetPos() override { return static_cast<int32_t>(pos); }

  std::string data;
  uint32_t pos = 0;
  int reads = 0;
  std::vector<uint32_t> readSizes;
  int* deaths;
};

// A pass-through item that counts its deletions.
struct Link : _XnQuickPosAccess {
  explicit Link(int* deaths) : deaths(deaths) {}
  ~Link() override { ++*deaths; }
  int* deaths;
};

TEST(FileChain, ClosedFileAnswersNothing) {
  CFile file;
  char byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), -1);
  EXPECT_EQ(file.Write(&byte, 1), -1);
  EXPECT_EQ(file.Seek(0, 0), -1);
  EXPECT_EQ(file.GetSize(), -1);
  EXPECT_EQ(file.GetPos(), -1);
  EXPECT_EQ(file.MapFile(), nullptr);
  EXPECT_EQ(file.Flush(), -1);
  EXPECT_EQ(file.GetMacFileReference(), -1);
  file.Close();
  file.AttachAccessClass(nullptr);
  EXPECT_EQ(file.GetAccessClass(), nullptr);
}

TEST(FileChain, CopiesShareTheChainUntilTheLastCloses) {
  int deaths = 0;
  CFile a;
  a.AttachAccessClass(new Probe("abc", &deaths));
  a.AttachAccessClass(new Link(&deaths));
  CFile b(a);
  // A copy takes one reference, on the front item; the item behind stays at 1, held by the one
  // before it.
  EXPECT_EQ(a.GetAccessClass()->m_refCount, 2);
  EXPECT_EQ(a.GetAccessClass()->m_next->m_refCount, 1);
  a.Close();
  EXPECT_EQ(deaths, 0);
  char text[4] = {};
  EXPECT_EQ(b.Read(text, 3), 3);
  EXPECT_STREQ(text, "abc");
  CFile c;
  c = b;
  // Self-assignment must leave the count alone. A lost reference would delete the chain too early,
  // and one too many would keep deaths at 0 after both closes.
  c = c;
  b.Close();
  c.Close();
  EXPECT_EQ(deaths, 2);
}

TEST(FileChain, SharedTailOutlivesTheFrontItems) {
  int deaths = 0;
  int tailDeaths = 0;
  Probe* tail = new Probe("0123456789", &tailDeaths);
  CFile holder;
  holder.AttachAccessClass(tail);
  CFile member;
  member.AttachAccessClass(tail);
  member.AttachAccessClass(new Link(&deaths));
  member.AttachAccessClass(new Link(&deaths));
  _XnBufferAccess* cache = new _XnBufferAccess;
  ASSERT_EQ(cache->Open(16), 0);
  member.AttachAccessClass(cache);
  EXPECT_EQ(tail->m_refCount, 2);
  // Closing deletes the items in front one after another and stops at the tail, which only loses a
  // reference because holder still has one.
  member.Close();
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(tailDeaths, 0);
  EXPECT_EQ(tail->m_refCount, 1);
  holder.Close();
  EXPECT_EQ(tailDeaths, 1);
}

TEST(FileChain, AttachingAChainPutsTheOldOneBehindItsEnd) {
  int deaths = 0;
  CFile file;
  CAccessItem* a = new Link(&deaths);
  file.AttachAccessClass(a);
  CAccessItem* x = new Link(&deaths);
  CAccessItem* y = new Link(&deaths);
  x->AttachAccessClass(y);
  y->AddRef();
  // The file's old item must go behind y, the end of the new chain, giving x, y, a. Putting it
  // directly behind x would cut y off.
  file.AttachAccessClass(x);
  EXPECT_EQ(file.GetAccessClass(), x);
  EXPECT_EQ(x->m_next, y);
  EXPECT_EQ(y->m_next, a);
  EXPECT_EQ(a->m_refCount, 1);
  EXPECT_EQ(file.Flush(), -1);
  file.Close();
  EXPECT_EQ(deaths, 3);
}

struct Counted : XnRefRelease {
  explicit Counted(bool* gone) : gone(gone) {}
  ~Counted() override { *gone = true; }
  bool* gone;
};

// A new object already carries one reference, so after a single AddRef it takes two Release calls
// to delete it.
TEST(FileChain, RefReleaseCounts) {
  bool gone = false;
  Counted* object = new Counted(&gone);
  EXPECT_EQ(object->m_refCount, 1);
  EXPECT_EQ(object->AddRef(), 2);
  EXPECT_EQ(object->Release(), 1);
  EXPECT_FALSE(gone);
  EXPECT_EQ(object->Release(), 0);
  EXPECT_TRUE(gone);
}

TEST(MemoryFile, BlocksPositionsAndClampedSeeks) {
  CMemFile file;
  ASSERT_EQ(file.Open(512), 0);
  EXPECT_EQ(file.Open(512), -1);
  std::string data(1000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  EXPECT_EQ(file.Write(data.data(), 1000), 1000);
  auto* access = static_cast<_XnMemFileAccess*>(file.GetAccessClass());
  EXPECT_EQ(access->m_first->next, access->m_last);
  EXPECT_EQ(file.GetSize(), 1000);
  EXPECT_EQ(file.Seek(0, 0), 0);
  std::string back(1000, '\0');
  EXPECT_EQ(file.Read(back.data(), 1000), 1000);
  EXPECT_EQ(back, data);
  EXPECT_EQ(file.Read(back.data(), 1), 0);

  // The rows run in order and partly depend on the position left by the row before: the unknown
  // origin 7 stays at 300, and -2000 from 999 stops at 0. Targets outside the file are clamped
  // here, where Probe refuses them.
  const struct {
    int32_t offset;
    uint32_t origin;
    int32_t expected;
  } seeks[] = {{5000, 0, 1000}, {-10, 0, 0}, {300, 0, 300}, {7, 7, 300}, {-1, 2, 999}, {-2000, 1, 0}};
  for (const auto& s : seeks) EXPECT_EQ(file.Seek(static_cast<uint32_t>(s.offset), s.origin), s.expected);

  // Reads across the block boundary.
  EXPECT_EQ(file.Seek(500, 0), 500);
  // From 500, the first block supplies the 12 bytes up to 512 and the second block the other 12.
  char across[24];
  EXPECT_EQ(file.Read(across, 24), 24);
  EXPECT_EQ(std::string(across, 24), data.substr(500, 24));
}

TEST(MemoryFile, AFullBlockLeavesNoCurrentBlock) {
  CMemFile file;
  ASSERT_EQ(file.Open(512), 0);
  std::string block(512, 'a');
  EXPECT_EQ(file.Write(block.data(), 512), 512);
  auto* access = static_cast<_XnMemFileAccess*>(file.GetAccessClass());
  // A block filled exactly leaves m_current null, so the next write has to add a block, which
  // starts at offset 512.
  EXPECT_EQ(access->m_current, nullptr);
  EXPECT_EQ(file.Write("b", 1), 1);
  EXPECT_EQ(access->m_last->start, 512u);
  EXPECT_EQ(file.GetSize(), 513);
  EXPECT_EQ(file.MapFile(), nullptr);
}

TEST(ReadCache, WindowAndDirectReads) {
  std::string data(5000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  Probe* probe = new Probe(data);
  CFile source;
  source.AttachAccessClass(probe);
  _XnBufferedFile file;
  ASSERT_EQ(file.Open(source, 1024), 0);
  char small[10];
  EXPECT_EQ(file.Read(small, 10), 10);
  // A request for 10 bytes fetches a whole window of 1024, so the next 10 bytes need no call to
  // the source and reads stays at 1.
  ASSERT_EQ(probe->readSizes, std::vector<uint32_t>{1024});
  EXPECT_EQ(std::string(small, 10), data.substr(0, 10));
  EXPECT_EQ(file.Read(small, 10), 10);
  EXPECT_EQ(probe->reads, 1);
  EXPECT_EQ(std::string(small, 10), data.substr(10, 10));

  EXPECT_EQ(file.Seek(3000, 0), 3000);
  std::string big(2000, '\0');
  EXPECT_EQ(file.Read(big.data(), 2000), 2000);
  // 2000 bytes are more than the window holds, so the source is asked for exactly that many.
  EXPECT_EQ(probe->readSizes.back(), 2000u);
  EXPECT_EQ(big, data.substr(3000));

  // A read that runs past the window takes the rest directly.
  EXPECT_EQ(file.Seek(1000, 0), 1000);
  std::string run(100, '\0');
  EXPECT_EQ(file.Read(run.data(), 100), 100);
  EXPECT_EQ(run, data.substr(1000, 100));

  EXPECT_EQ(file.Seek(6000, 0), -1);
  // The refused seek still leaves the position at the end, not at 1100 where the last read
  // stopped.
  EXPECT_EQ(file.GetPos(), 5000);
}

class DiscChain : public kvl::test::RootsTest {};

TEST_F(DiscChain, ZeroReadMapAlignmentAndSharedPositions) {
  std::string data(100000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 13) >> 3);
  Put(game(), "big.bin", data);
  CDiscFile file;
  ASSERT_EQ(file.Open("big.bin", 0x80000001), 0);
  EXPECT_EQ(file.Read(nullptr, 0), 0);
  const void* whole = file.MapFile();
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(file.MapFile(), whole);
  CAccessItem* disc = file.GetAccessClass();
  // The system maps files only from aligned offsets, and 70000 is not one, so the view has to
  // begin earlier and the returned pointer must be moved up to the byte asked for.
  const auto* part = static_cast<const char*>(disc->MapFile(70000, 10));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::string(part, 10), data.substr(70000, 10));
  disc->UnmapFile(part);
  EXPECT_EQ(file.Flush(), 0);

  CFile one;
  CFile two;
  one.AttachAccessClass(disc);
  two.AttachAccessClass(disc);
  // Both chains end in the same disc item, so each needs its own shared item to keep a separate
  // position. Without them, two's seeks would move the place one reads from.
  one.AttachAccessClass(new _XnSharedAccess);
  two.AttachAccessClass(new _XnSharedAccess);
  char a[4];
  char b[4];
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(one.Read(a, 4), 4);
    EXPECT_EQ(two.Seek(10 + 4 * i, 0), 10 + 4 * i);
    EXPECT_EQ(two.Read(b, 4), 4);
    EXPECT_EQ(std::string(a, 4), data.substr(4 * i, 4));
    EXPECT_EQ(std::string(b, 4), data.substr(10 + 4 * i, 4));
  }
  file.Close();
  one.Close();
  EXPECT_EQ(two.GetSize(), 100000);
}

}  // namespace
