/*
 * Drives wide file streams that live in arena blocks and compares what reaches the host file
 * system byte by byte. NewStream constructs a block, FilebufOpen attaches a file to its buffer,
 * OstreamWrite narrows text into that buffer, and FilebufClose comes before the file is checked.
 * Errors show up in two ways: buffer calls answer them in their results, while stream writes set
 * bits in the state part of the same block. Further tests cover the shared classic locale, the
 * open mode table and the buffer dispatcher.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/arena.h"
#include "host/msl_filebuf.h"
#include "host/msl_locale.h"
#include "tests/host/roots_fixture.h"

namespace {

// Handles built by LocaleConstruct point at one implementation and raise its count;
// LocaleRefPtrDestroy lowers it again. The test compares the count with a value read here, because
// other holders of the classic locale may already exist.
TEST(MslLocale, ClassicLocaleSharedAndFacetMadeOnce) {
  LocaleRefPtr a{}, b{};
  LocaleConstruct(&a);
  LocaleConstruct(&b);
  const LocaleRefPtr* classic = v51033_callee::LocaleClassic();
  EXPECT_EQ(a.imp, classic->imp);
  EXPECT_EQ(b.imp, classic->imp);
  const uint32_t count = *classic->count;
  EXPECT_GE(count, 3u) << "the classic reference and the two new ones";
  LocaleRefPtrAssign(&a, &a);
  LocaleRefPtrAssign(&a, &b);
  EXPECT_EQ(*classic->count, count) << "same implementation: no count changes";
  EXPECT_EQ(std::string(classic->imp->name->chars), "C");
  EXPECT_EQ(classic->imp->name->length, 1u);

  LocaleFacet* facet = UseFacetCodecvtWcharChar(&a);
  EXPECT_EQ(UseFacetCodecvtWcharChar(&b), facet);
  EXPECT_EQ(facet->type, kCodecvtWcharCharType);
  EXPECT_EQ(facet->refCount, 1u);
  // The facet is stored at the index given by its id, so the array must hold at least id + 1
  // entries.
  EXPECT_GE(classic->imp->facets.size, gIdCodecvtWcharChar + 1);
  EXPECT_EQ(classic->imp->facets.data[0], nullptr) << "slots below the id stay empty";
  LocaleRefPtrDestroy(&a, 0);
  LocaleRefPtrDestroy(&b, 0);
  EXPECT_EQ(*classic->count, count - 2);
}

TEST(MslFilebuf, OpenModeTable) {
  struct Row {
    uint32_t mode;
    const char* host;
  };
  // The modes are sums of bits: 8 reads, 16 writes, 4 adds b, 1 appends and 32 truncates. So 60 =
  // 32 + 16 + 8 + 4 gives w+b. Sums with neither 8 nor 16, and those joining 1 with 8, have no
  // host mode. kOpenAte does not change the string.
  for (const Row& r : {Row{8, "r"}, Row{12, "rb"}, Row{16, "w"}, Row{48, "w"}, Row{17, "a"}, Row{20, "wb"},
                       Row{52, "wb"}, Row{21, "ab"}, Row{24, "r+"}, Row{28, "r+b"}, Row{56, "w+"}, Row{60, "w+b"},
                       Row{8 | kOpenAte, "r"}, Row{25, nullptr}, Row{0, nullptr}, Row{32, nullptr}, Row{9, nullptr}}) {
    const char* host = msl_filebuf::HostMode(r.mode);
    if (r.host)
      EXPECT_STREQ(host, r.host) << r.mode;
    else
      EXPECT_EQ(host, nullptr) << r.mode;
  }
}

class MslStreamTest : public kvl::test::RootsTest {
 protected:
  // A wide file stream as the game builds it: a zeroed 272-byte arena block.
  static char* NewStream(bool output) {
    char* block = static_cast<char*>(kvl::ArenaAllocZeroed(kWideFileStreamSize));
    if (output)
      ignore_callee::OfstreamCtor(block, true);
    else
      ignore_callee::IfstreamCtor(block, true);
    return block;
  }
  // Both destructors get 0 because buffer and state are parts of one block, which ArenaFree then
  // releases as a whole. Freeing first would leave the destructors working on released memory.
  static void DeleteStream(char* block) {
    ignore_callee::FilebufDtor(msl_filebuf::FilebufOf(block), 0);
    OstreamIosBaseDtor(msl_filebuf::StateOf(block), 0);
    kvl::ArenaFree(block);
  }
  // Lines read back the way the chat reads them: the get area first, the dispatcher when empty.
  static std::vector<std::u16string> ReadLines(const char* gamePath) {
    char* in = NewStream(false);
    BasicFilebufWchar* b = msl_filebuf::FilebufOf(in);
    EXPECT_EQ(ignore_callee::FilebufOpen(b, gamePath, kOpenIn), 1);
    // The list starts with one empty line and each newline adds another, so a file that ends in a
    // newline yields a final empty string.
    std::vector<std::u16string> lines(1);
    for (;;) {
      int32_t u;
      // gptr and egptr are byte offsets from gArenaBase, so taking one 16-bit unit moves gptr by
      // 2.
      if (b->gptr < b->egptr) {
        u = *reinterpret_cast<uint16_t*>(kvl::gArenaBase + b->gptr);
        b->gptr += 2;
      } else {
        // uflow takes the unit it answers, so gptr must not be advanced a second time here.
        u = MslStreamBufVirtual(b, kVirtUflow);
      }
      if (u == kWideEof) break;
      if (u == u'\n')
        lines.emplace_back();
      else
        lines.back() += static_cast<char16_t>(u);
    }
    EXPECT_EQ(ignore_callee::FilebufClose(b), 1);
    DeleteStream(in);
    return lines;
  }
};

TEST_F(MslStreamTest, BuddyListWrittenAndReadBack) {
  char* out = NewStream(true);
  MacIosBase* state = msl_filebuf::StateOf(out);
  EXPECT_EQ(state->fill, u' ');
  EXPECT_EQ(state->flags, 0x1002u);
  EXPECT_EQ(state->precision, 6);
  EXPECT_EQ(state->type, gOfsWVtbl + 12);
  EXPECT_EQ(msl_filebuf::StateOf(out), reinterpret_cast<MacIosBase*>(out + kStreamStateOffset));
  BasicFilebufWchar* b = msl_filebuf::FilebufOf(out);
  EXPECT_EQ(b->type, gIfsWVtblD);
  EXPECT_EQ(b->noConversion, 1);
  ASSERT_EQ(ignore_callee::FilebufOpen(b, "buddies.txt", kOpenOut), 1);
  // U+00C9 fits in one byte and reaches the file as C9. U+FFFF between x and y is dropped, which
  // leaves xy.
  for (const char16_t* name : {u"Alice", u"\u00C9mile", u"x\uFFFFy"}) {
    ignore_callee::OstreamWrite(out, name);
    ignore_callee::OstreamWrite(out, u"\n");
  }
  EXPECT_EQ(state->state, 0u) << "U+FFFF is skipped without error";
  WostreamFlush(out);
  EXPECT_EQ(state->state, 0u);
  ASSERT_EQ(ignore_callee::FilebufClose(b), 1);
  EXPECT_EQ(kvl::test::ReadFile(user() / "buddies.txt"), "Alice\n\xC9mile\nxy\n");
  DeleteStream(out);

  // Bytes are widened one to one, so C9 comes back as U+00C9, while the dropped U+FFFF is gone for
  // good.
  EXPECT_EQ(ReadLines("buddies.txt"), (std::vector<std::u16string>{u"Alice", u"\u00C9mile", u"xy", u""}));
}

TEST_F(MslStreamTest, StreamsOpenGamePathsOnly) {
  // Host files beside the user folder, by relative and absolute name: never opened by a stream.
  const std::filesystem::path outside = Put(top(), "secret.txt", "secret");
  const std::string absolute = outside.string();
  for (const char* name : {"../secret.txt", "..:secret.txt", absolute.c_str(), "/etc/hostname", "missing.txt"}) {
    EXPECT_EQ(filebuf_char_callee::Fopen(name, "r"), 0u) << name;
    EXPECT_EQ(filebuf_char_callee::Fopen(name, "rb"), 0u) << name;
  }
  // Append mode could create or extend a file, so the text of the outside file is checked along
  // with the zero handle.
  EXPECT_EQ(filebuf_char_callee::Fopen("../secret.txt", "a"), 0u);
  EXPECT_EQ(kvl::test::ReadFile(outside), "secret");
  // An absolute-looking name for writing is a game path under the user folder.
  const uint32_t written = filebuf_char_callee::Fopen(absolute.c_str(), "w");
  ASSERT_NE(written, 0u);
  EXPECT_EQ(filebuf_char_callee::Fclose(written), 0);
  // relative_path drops the root: a host file /a/secret.txt becomes a/secret.txt below user(). The
  // outside file must keep its text although its full name was opened with w.
  EXPECT_TRUE(std::filesystem::exists(user() / outside.relative_path()));
  EXPECT_EQ(kvl::test::ReadFile(outside), "secret");
}

TEST_F(MslStreamTest, WidthFillAndAdjustment) {
  char* out = NewStream(true);
  MacIosBase* state = msl_filebuf::StateOf(out);
  BasicFilebufWchar* b = msl_filebuf::FilebufOf(out);
  ASSERT_EQ(ignore_callee::FilebufOpen(b, "pad.txt", kOpenOut), 1);
  state->fill = u'*';
  state->width = 10;
  ignore_callee::OstreamWrite(out, u"abcd");
  // A write uses up the width and resets it to 0, so every padded write below has to set it again.
  EXPECT_EQ(state->width, 0);
  state->flags |= kIosLeft;
  state->width = 10;
  ignore_callee::OstreamWrite(out, u"abcd");
  // The old adjustment bits are cleared first so that kIosInternal stands alone. For text it puts
  // the fill in front.
  state->flags = (state->flags & ~kIosAdjustMask) | kIosInternal;
  state->width = 6;
  ignore_callee::OstreamWrite(out, u"\u0141");  // the high byte is lost
  // A width below the text length adds no fill and cuts nothing off.
  state->width = 2;
  ignore_callee::OstreamWrite(out, u"long");
  ignore_callee::FilebufClose(b);
  // The four writes in order: six stars and abcd, abcd and six stars, five stars and 41 (the low
  // byte of U+0141), then long without fill.
  EXPECT_EQ(kvl::test::ReadFile(user() / "pad.txt"), "******abcdabcd******\x2A\x2A\x2A\x2A\x2A\x41long");
  DeleteStream(out);
}

TEST_F(MslStreamTest, FailuresShowInResultsAndState) {
  Put(user(), "data.txt", "\xE9z");
  char* in = NewStream(false);
  BasicFilebufWchar* b = msl_filebuf::FilebufOf(in);
  EXPECT_EQ(BasicFilebufWcharOps::sync(b), -1) << "closed";
  EXPECT_EQ(BasicFilebufWcharOps::close(b), nullptr);
  EXPECT_EQ(ignore_callee::FilebufOpen(b, "data.txt", 25), 0);
  EXPECT_EQ(ignore_callee::FilebufOpen(b, "missing.txt", kOpenIn), 0);
  ASSERT_EQ(ignore_callee::FilebufOpen(b, "data.txt", kOpenIn), 1);
  // Kept for the checks after the close, when this number must be refused and the next open must
  // answer one more.
  const uint32_t handle = b->file;
  EXPECT_EQ(ignore_callee::FilebufOpen(b, "data.txt", kOpenIn), 0) << "already open";
  EXPECT_EQ(BasicFilebufWcharOps::underflow(b), 0xE9);
  EXPECT_EQ(BasicFilebufWcharOps::uflow(b), 0xE9) << "peeked, then taken once";
  EXPECT_EQ(BasicFilebufWcharOps::uflow(b), u'z');
  // Peeking at the end of the file must leave gptr where it was.
  const uint32_t gptr = b->gptr;
  EXPECT_EQ(BasicFilebufWcharOps::underflow(b), kWideEof);
  EXPECT_EQ(b->gptr, gptr);
  // The end marker as argument carries no unit to write, so overflow succeeds even on a file
  // opened for reading.
  EXPECT_EQ(BasicFilebufWcharOps::overflow(b, kWideEof), 0);

  // Writing to a file opened for reading: the host write fails and output stops.
  MacIosBase* state = msl_filebuf::StateOf(in);
  ignore_callee::OstreamWrite(in, u"abc");
  EXPECT_EQ(state->state & (kIosBadbit | kIosFailbit), kIosBadbit | kIosFailbit);
  ignore_callee::FilebufClose(b);
  EXPECT_EQ(filebuf_char_callee::Fclose(handle), -1) << "the table forgot it";

  // A later open gets a newer handle; a failed one took none.
  ASSERT_EQ(ignore_callee::FilebufOpen(b, "data.txt", kOpenIn | kOpenAte), 1);
  EXPECT_EQ(b->file, handle + 1);
  EXPECT_EQ(BasicFilebufWcharOps::uflow(b), kWideEof) << "ate positions at the end";
  // Fgetc takes a host address made from the arena base and the handle. It gives -1 at the end of
  // the file, and also for an address that belongs to no open file.
  EXPECT_EQ(filebuf_callee::Fgetc(reinterpret_cast<uint64_t>(kvl::gArenaBase + b->file)), -1);
  EXPECT_EQ(filebuf_callee::Fgetc(0xFFFFFFFFFFull), -1);
  DeleteStream(in);

  MacIosBase* lone = static_cast<MacIosBase*>(kvl::ArenaAllocZeroed(sizeof(MacIosBase)));
  OstreamIosInit(lone, 0);
  EXPECT_EQ(lone->state, kIosBadbit);
  // With kIosFailbit in the exception mask, setting that bit logs a throw line, and the call still
  // returns.
  lone->exceptions = kIosFailbit;
  testing::internal::CaptureStderr();
  MslIosSetstate(lone, kIosFailbit);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "msl: throw !std::exception!!std::ios_base::failure!!: ios_base failure in clear (not propagated)"),
            std::string::npos);
  // The 1 leaves freeing the block to the destructor, so no ArenaFree follows.
  OstreamIosBaseDtor(lone, 1);
}

TEST_F(MslStreamTest, WriteWithoutBufferAndGameBufferDispatch) {
  char* out = NewStream(true);
  MacIosBase* state = msl_filebuf::StateOf(out);
  state->rdbuf = 0;
  ignore_callee::OstreamWrite(out, u"x");
  EXPECT_EQ(state->state & (kIosBadbit | kIosFailbit), kIosBadbit | kIosFailbit);

  // A game class's buffer: its type word is the offset of a table in the arena.
  auto* table = static_cast<uint32_t*>(kvl::ArenaAllocZeroed(64));
  // Byte offsets 28, 40 and 44 are words 7, 10 and 11. The dispatcher reaches the table through
  // the buffer's first word: 700, held in the slot at 28, answers 0, while the values in the other
  // two slots answer -1.
  table[28 / 4] = 700;
  table[40 / 4] = 701;
  table[44 / 4] = 702;
  uint32_t buffer[4] = {kvl::ArenaOffset(table), 0, 0, 0};
  EXPECT_EQ(MslStreamBufVirtual(buffer, kVirtSync), 0);
  EXPECT_EQ(MslStreamBufVirtual(buffer, 700), 0) << "the table's sync slot";
  EXPECT_EQ(MslStreamBufVirtual(buffer, 701), -1);
  EXPECT_EQ(MslStreamBufVirtual(buffer, 702), -1);
  EXPECT_EQ(MslPutOverflow(buffer, 'a'), -1);
  kvl::ArenaFree(table);
  DeleteStream(out);
}

}  // namespace
