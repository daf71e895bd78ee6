// The ride-script save module: its layout, the order it restores, stored records of other sizes
// and damaged modules.
#include <cstring>
#include <vector>

#include "studio/FileSystem.h"
#include "tests/game/rides/rsse_support.h"
#include "tests/kit/bytes.h"

namespace kvl::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Save() {
  wml::FileSystem::CMemFile file;
  file.Open(4096);
  EXPECT_EQ(RSSE_Save(&file), 0);
  Bytes out(static_cast<size_t>(file.GetSize()));
  file.Seek(0, 0);
  file.Read(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

int Load(const Bytes& bytes) {
  wml::FileSystem::CMemFile file;
  file.Open(4096);
  file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Seek(0, 0);
  return RSSE_Load(&file);
}

uint32_t Word(const Bytes& b, size_t at) {
  uint32_t w = 0;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}

std::vector<uint32_t> ListIds() {
  std::vector<uint32_t> ids;
  for (RSSE_SCRIPT* s = RsseFirst(); s; s = RsseNext(s)) ids.push_back(s->scriptId);
  return ids;
}

std::vector<int32_t> ObjectUsers(const RSSE_SCRIPT* s) {
  std::vector<int32_t> users;
  for (auto* o = RsseAt<RSSE_OBJECT>(s->objectList); o; o = RsseAt<RSSE_OBJECT>(o->next)) users.push_back(o->userId);
  return users;
}

using RsseSave = RsseTest;

TEST_F(RsseSave, AnEmptyEngineSavesItsStateAndPads) {
  Start("NOP");
  RSSE_KillScript(1, 0);
  RSSE_Tick();
  const Bytes b = Save();
  ASSERT_EQ(b.size(), 56u);
  EXPECT_EQ(Word(b, 0), 0x45535352u);
  EXPECT_EQ(Word(b, 4), 20u);
  EXPECT_EQ(Word(b, 8), 1u);    // initialised
  EXPECT_EQ(Word(b, 12), 1u);   // one tick
  EXPECT_EQ(Word(b, 16), 2u);   // the next id
  for (size_t at = 28; at < 48; at += 4) EXPECT_EQ(Word(b, at), 0x5f444150u);
  EXPECT_EQ(Word(b, 48), 0u);
  EXPECT_EQ(Word(b, 52), 244u);
  ASSERT_EQ(Load(b), 0);
  EXPECT_EQ(RsseFirst(), nullptr);
  EXPECT_EQ(Start("NOP"), 2u);  // ids go on after the saved one
}

// Scripts and their objects come back in the order they had, so they run as they would have; the
// saved bytes hold no arena offsets, so a second save of the loaded scripts writes the same bytes.
TEST_F(RsseSave, ScriptsComeBackInOrderWithTheirTablesAndObjects) {
  const uint32_t a = Start(
      ".walk 3\n.limbo 2\nADDOBJ 5, -1, 40, 1\nADDOBJ 5, -1, 41, 2\nNAME \"first\"\nWAITABS 500\nADD v0, 1\n"
      "top:\nWAITABS 9999\nBRANCH @top");
  const uint32_t b = Start(".vars 4\ntop:\nWAITABS 100\nBRANCH @top");
  S(a)->turbo = S(b)->turbo = 1;
  RSSE_Tick();
  S(a)->trackAnimState = 1;
  RsseVars(S(b))[2] = -9;
  const uint32_t waitA = S(a)->waitUntil;
  ASSERT_EQ(ListIds(), (std::vector<uint32_t>{b, a}));
  ASSERT_EQ(ObjectUsers(S(a)), (std::vector<int32_t>{2, 1}));
  const Bytes saved = Save();
  // The second script's walk table: its count word, then 3 entries of 32 bytes.
  size_t at = 56 + 244;
  at += 4 + Word(saved, at);  // code of b (the head)
  at += 4 + Word(saved, at);  // stack
  at += 4 + Word(saved, at);  // variables
  at += 4 + Word(saved, at);  // data
  at += 4 + Word(saved, at);  // limbo
  at += 4 + Word(saved, at);  // bounce
  EXPECT_EQ(Word(saved, at), 0u);
  at += 4;
  at += 4 + Word(saved, at);  // heads
  at += 4 + Word(saved, at);  // folder
  EXPECT_EQ(Word(saved, at), 0x204a424fu);
  at += 12 + 244;  // tag, count, size; the first script's record
  for (int block = 0; block < 6; ++block) at += 4 + Word(saved, at);
  EXPECT_EQ(Word(saved, at), 3u);
  EXPECT_EQ(Word(saved, 56 + 244 + 4 + 4 * S(b)->codeLength + 4 + 4 * 16), 16u) << "variables block of b";

  EXPECT_EQ(Word(saved, 24), 0u) << "the list head";
  for (size_t link : {0, 4, 24, 28, 32, 36, 40, 44, 48, 52, 56, 176})
    EXPECT_EQ(Word(saved, 56 + link), 0u) << "link at " << link;

  ASSERT_EQ(Load(saved), 0);
  EXPECT_EQ(ListIds(), (std::vector<uint32_t>{b, a}));
  EXPECT_EQ(ObjectUsers(S(a)), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(gRSSEState.count, 2u);
  EXPECT_EQ(gRSSEF7BE0, 2u);
  EXPECT_EQ(S(a)->trackAnimState, -1);
  EXPECT_EQ(S(a)->walkCapacity, 3u);
  EXPECT_EQ(S(a)->limboCapacity, 2u);
  EXPECT_EQ(S(a)->waitUntil, waitA);
  EXPECT_EQ(Var(b, 2), -9);
  EXPECT_STREQ(RsseAt<char>(S(a)->folder), "Rides:Test:");
  S(a)->trackAnimState = 1;  // the one field a load sets afresh
  EXPECT_EQ(Save(), saved);
  // The wait resumes: the script wakes when its time comes.
  now_ = waitA;
  RSSE_Tick();
  EXPECT_EQ(Var(a, 0), 1);
}

// Records stored at another size: a longer one's tail is dropped, a shorter one's tail reads zero.
TEST_F(RsseSave, StoredRecordsOfOtherSizesRead) {
  const uint32_t id = Start("WAITABS 100");
  S(id)->coasterHandle = 77;  // byte 224
  S(id)->answer = 5;
  const Bytes saved = Save();
  for (const uint32_t size : {300u, 200u}) {
    Bytes b(saved.begin(), saved.begin() + 52);
    kit::Put32(b, size);
    Bytes record(saved.begin() + 56, saved.begin() + 56 + 244);
    record.resize(size, 0xEE);
    b.insert(b.end(), record.begin(), record.end());
    b.insert(b.end(), saved.begin() + 56 + 244, saved.end());
    ASSERT_EQ(Load(b), 0) << size;
    EXPECT_EQ(S(id)->answer, 5);
    EXPECT_EQ(S(id)->coasterHandle, size == 300 ? 77u : 0u) << size;
  }
}

// A saved script asking a slice budget past the cap keeps running, held to it.
TEST_F(RsseSave, ASavedBudgetPastTheCapIsHeldToIt) {
  const uint32_t id = Start("top:\nADD v0, 1\nBRANCH @top");
  S(id)->sliceBudget = 0x7FFFFF00;
  S(id)->budgetLeft = 0x7FFFFF00;
  ASSERT_EQ(Load(Save()), 0);
  EXPECT_EQ(S(id)->sliceBudget, kRSSEMaxSliceBudget);
  EXPECT_EQ(S(id)->budgetLeft, kRSSEMaxSliceBudget);
  S(id)->turbo = 1;
  RSSE_Tick();
  EXPECT_EQ(Var(id, 0), static_cast<int32_t>(kRSSEMaxSliceBudget / 2));
}

TEST_F(RsseSave, DamagedModulesFailCleanly) {
  const uint32_t id = Start(".limbo 1\nADDOBJ 5, -1, 40, 1\nJSR @sub\nsub:\nWAITABS 100");
  S(id)->turbo = 1;
  RSSE_Tick();
  const Bytes saved = Save();
  for (size_t cut = 1; cut < saved.size(); ++cut) {
    Bytes b(saved.begin(), saved.end() - static_cast<ptrdiff_t>(cut));
    EXPECT_NE(Load(b), 0) << "cut " << cut;
  }
  struct Change {
    const char* name;
    size_t at;
    uint32_t word;
  };
  const size_t record = 56;
  for (const Change c : {Change{"magic", 0, 1}, Change{"pc past the code", record + 60, 999},
                         Change{"stack top", record + 64, 16}, Change{"heap top", record + 68, 17},
                         Change{"name", record + 116, 3}, Change{"ride instance", record + 200, 20000},
                         Change{"limbo count", record + 96, 2}, Change{"code block size", record + 244, 3},
                         Change{"script count", 48, 5000}}) {
    Bytes b = saved;
    std::memcpy(b.data() + c.at, &c.word, 4);
    EXPECT_EQ(Load(b), 1) << c.name;
  }
  // The code is checked as a file's: a label past its end.
  Bytes b = saved;
  const size_t code = record + 244 + 4;
  const uint32_t badLabel = kRSSEWordLabel | 99;
  std::memcpy(b.data() + code + 4 * 6, &badLabel, 4);  // JSR's operand
  EXPECT_EQ(Word(saved, code + 4 * 6) >> 24, 0x20u);
  EXPECT_EQ(Load(b), 1);
  EXPECT_EQ(Load(saved), 0);
  EXPECT_EQ(ObjectUsers(S(id)), (std::vector<int32_t>{1}));
}

// A damaged save may name a script as its own child and sound script: it is stopped once.
// Finding a script by its id keeps its answers between calls: every answer must still be the
// record in the list after scripts are killed and started and the module is loaded afresh.
TEST_F(RsseSave, AScriptFoundByItsIdIsTheOneInTheListAfterKillsStartsAndALoad) {
  const char* loop = "top:\nWAITABS 100\nBRANCH @top";
  const uint32_t a = Start(loop), b = Start(loop);
  ASSERT_NE(S(a), nullptr);
  RSSE_SCRIPT* kept = S(b);
  ASSERT_NE(kept, nullptr);
  RSSE_KillScript(a, 0);
  EXPECT_EQ(S(a), nullptr);
  const uint32_t c = Start(loop);
  ASSERT_NE(S(c), nullptr);
  EXPECT_EQ(S(c)->scriptId, c);
  EXPECT_EQ(S(a), nullptr);
  EXPECT_EQ(S(b), kept);
  const auto everyIdFindsItsRecord = [] {
    for (RSSE_SCRIPT* s = RsseFirst(); s; s = RsseNext(s)) EXPECT_EQ(S(s->scriptId), s) << s->scriptId;
  };
  everyIdFindsItsRecord();
  ASSERT_EQ(Load(Save()), 0);
  ASSERT_EQ(ListIds(), (std::vector<uint32_t>{c, b}));
  everyIdFindsItsRecord();
  EXPECT_EQ(S(a), nullptr);
}

TEST_F(RsseSave, AScriptNamedAsItsOwnRelativeIsReleasedOnce) {
  const uint32_t id = StartTurbo("REMOVECHILD\nWAITABS 100");
  Bytes b = Save();
  for (size_t field : {size_t{12}, size_t{16}, size_t{20}}) std::memcpy(b.data() + 56 + field, &id, 4);
  ASSERT_EQ(Load(b), 0);
  RSSE_Tick();  // REMOVECHILD of itself
  ASSERT_NE(S(id), nullptr);
  S(id)->childId = id;
  RSSE_KillScript(id, 4);
  EXPECT_EQ(RsseFirst(), nullptr);
  EXPECT_EQ(gRSSEState.count, 0u);
}

}  // namespace
}  // namespace kvl::test
