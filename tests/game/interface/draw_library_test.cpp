/*
 * Tests the list of named draw objects and the base object's handling of changes. Objects are
 * added under a name and found by its hash, and a second object with the same hash is refused.
 * Emptying the list either deletes the objects or only lets go of them, which a class counting its
 * own destructions tells apart.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/interface/InterfaceDrawObject.h"

namespace {

class Counted : public InterfaceDrawObject {
 public:
  explicit Counted(int* deletions) : mDeletions(deletions) {}
  ~Counted() override { ++*mDeletions; }
  int* mDeletions;
};

class DrawLibrary : public ::testing::Test {
 protected:
  void TearDown() override { DrawObjectLibrary::RemoveAll(1); }
};

TEST(NameHash, Values) {
  // Fits xoring in each character and then multiplying by 47: 97 * 47 = 4559, xor 98 is 4525,
  // times 47 is 212675, xor 99 is 212640, times 47 is 9994080.
  EXPECT_EQ(UI_HashName("abc", 47), 9994080u);
  EXPECT_EQ(UI_HashName("", 47), 0u);
  EXPECT_EQ(UI_HashName("\x80", 1), 0xFFFFFF80u);  // high bytes enter sign-extended
}

TEST_F(DrawLibrary, DuplicateHashesAreRefusedAnywhereInTheList) {
  // Static because TearDown deletes the objects after the test body has ended, and their
  // destructors still write to the counter.
  static int deletions;
  deletions = 0;
  const char* names[] = {"first", "middle", "last"};
  for (const char* name : names) ASSERT_EQ(DrawObjectLibrary::AddDrawObject(new Counted(&deletions), name), 1);
  for (const char* name : names) {
    // On the stack, so the library must not keep it: TearDown would delete it.
    Counted duplicate(&deletions);
    EXPECT_EQ(DrawObjectLibrary::AddDrawObject(&duplicate, name), 0) << name;
    EXPECT_EQ(duplicate.mInLibrary, 0);
  }
  Counted nameless(&deletions);
  EXPECT_EQ(DrawObjectLibrary::AddDrawObject(&nameless, ""), 0);
  EXPECT_EQ(DrawObjectLibrary::AddDrawObject(nullptr, "x"), 0);
  EXPECT_EQ(DrawObjectLibrary::FindDrawObject("nothing"), nullptr);
  InterfaceDrawObject* middle = DrawObjectLibrary::FindDrawObject("middle");
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(middle->mInLibrary, 1);
  EXPECT_EQ(DrawObjectLibrary::FindDrawObject(UI_HashName("middle", 47)), middle);
}

TEST_F(DrawLibrary, LongNamesAndEmptying) {
  static int deletions;
  deletions = 0;
  auto* master = new Counted(&deletions);
  ASSERT_EQ(DrawObjectLibrary::AddDrawObject(master, "thirteenchars"), 1);
  EXPECT_EQ(DrawObjectLibrary::FindDrawObject("thirteenchars"), master);
  EXPECT_EQ(DrawObjectLibrary::FindDrawObject("thirteenchar"), nullptr);  // found by the full name's hash
  EXPECT_EQ(std::memcmp(DrawObjectLibrary::sHead->name, "thirteenchar", 12), 0);

  // Lets go without deleting, so master is still valid and can be added again.
  DrawObjectLibrary::RemoveAll(0);
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(DrawObjectLibrary::FindDrawObject("thirteenchars"), nullptr);
  ASSERT_EQ(DrawObjectLibrary::AddDrawObject(master, "again"), 1);
  DrawObjectLibrary::RemoveAll(1);
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(DrawObjectLibrary::sHead, nullptr);
}

TEST(DrawObject, FramesAndChanges) {
  InterfaceDrawObject object;
  object.mFrameCount = 4;
  object.SetFrame(4);
  EXPECT_EQ(object.mFrame, 0);
  object.SetFrame(3);
  EXPECT_EQ(object.mFrame, 3);
  object.SetFrameBase(4);
  EXPECT_EQ(object.mFrameBase, 0);
  object.SetFrameBase(3);
  EXPECT_EQ(object.mFrameBase, 3);

  DOChange change{};
  change.frame = 1;
  change.zRot = 99;
  change.pivotX = 5;
  object.Change(0, &change);
  // Neither an empty mask nor a null change may alter the object.
  object.Change(0x45, nullptr);
  EXPECT_EQ(object.mFrame, 3);
  EXPECT_EQ(object.mZRot, 0);
  object.Change(0x45, &change);
  EXPECT_EQ(object.mFrame, 1);
  EXPECT_EQ(object.mZRot, 99);
  EXPECT_EQ(object.mPivotX, 5);
  EXPECT_EQ(object.InstanceMe(), &object);
  EXPECT_EQ(object.Query(1, 2), nullptr);
}

}  // namespace
