// The chat client over a fake chat connection: the queue and its two handlers, the joining and park
// records, the commands and the vote, the lists, their files and status words, and the parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/visits/online_parser.h"
#include "host/msl_list_vector.h"
#include "host/string_words.h"
#include "tests/game/visits/online_chat_fixture.h"

using online_test::ChatTest;
using online_test::Rec;

namespace {

using Lines = std::vector<std::string>;

}  // namespace

// ---- connection and queue ----

TEST_F(ChatTest, InitClientConnectsAndCreatesThePlayerUnderTheLoginName) {
  // OnlineControl() hands back the control that gOnlineControl holds, which the fixture deletes in
  // TearDown, so the test does not free it.
  COnlineControl* control = OnlineControl();
  // Before the login name, a placeholder of eight hexadecimal digits.
  ASSERT_EQ(control->mOwnName.size(), 8u);
  for (char16_t c : control->mOwnName) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
  control->InitClient();
  EXPECT_EQ(chat.host, "chat.test");
  EXPECT_EQ(chat.port, 6002);
  // The request carries the fixture's login: the name, then customer number 7, player number 11
  // and the password.
  EXPECT_EQ(chat.sent, (Lines{"CreatePlayer Ada 7 11 s3cret"}));
  EXPECT_EQ(control->mOwnName, u"Ada");
}

// The handler has to be picked afresh for each record, because record 54 sets mInPark in the
// middle of the drain. If it were picked once per drain, the spoken line behind it would go to the
// joining handler, which ends the visit on a type it does not know.
TEST_F(ChatTest, OneDrainHandsEachRecordToTheHandlerOfItsMoment) {
  COnlineControl* control = Joining();
  // Forgets the CreatePlayer request, so that chat.sent below holds just what the drain sends.
  chat.Clear();
  // A vote result while joining, the player made, the room ready, then a line said in the park.
  control->CallbackFn(10001, Rec(10001, {0}));
  control->CallbackFn(100, Rec(52));
  control->CallbackFn(100, Rec(54));
  control->CallbackFn(100, Rec(17, {u"Bo", u"hi"}));
  control->ProcessQueue();
  EXPECT_TRUE(control->mQueue.empty());
  EXPECT_EQ(control->mInPark, 1);
  EXPECT_FALSE(control->WantToShutDown());  // the line was not taken for a joining answer
  // Both requests answer record 52, and their values come from the online system: avatar 3, then
  // the name and id 4242 of the park with the name of city 5, looked up in the city list.
  EXPECT_EQ(chat.sent, (Lines{"SetPlayerData 3", "CreateRoom Ada's Park||Harbour|4242|256"}));
  EXPECT_EQ(ShownLines(), (Lines{"line: Thank you for your vote. 7", "line: Bo says: hi 1"}));
  EXPECT_EQ(control->mDoneVoting, 1);
  // The vote result is recognised in the park too.
  control->CallbackFn(10001, Rec(10001, {-31}));
  control->ProcessQueue();
  EXPECT_EQ(ShownLines().back(), "line: You have voted for this park already. 7");
}

TEST_F(ChatTest, ALostConnectionWhileJoiningAsksToLeaveWithTheServerError) {
  COnlineControl* control = Joining();
  // The static callback reaches the control without being handed it, and a negative code takes
  // effect at once: the checks below pass with no ProcessQueue in between.
  COnlineControl::ChatCallbackFn(-5, nullptr, nullptr);
  EXPECT_TRUE(control->WantToShutDown());
  EXPECT_EQ(NewErrors(), (std::vector<int32_t>{76}));
}

TEST_F(ChatTest, AConnectionThatDoesNotOpenSendsNothing) {
  // Has to be set before Joining(), since InitClient opens the connection there.
  chat.connects = false;
  COnlineControl* control = Joining();
  EXPECT_TRUE(chat.sent.empty());
  EXPECT_FALSE(control->WantToShutDown());  // the shell's time limit ends such a visit
}

// The record has to own its text. The vector is torn down before the queue is drained, so a record
// that kept pointers or slot handles from it would read released memory.
TEST_F(ChatTest, RecordsThatArriveAsTheClientsArgumentVectorsAreCopied) {
  COnlineControl* control = InPark();
  ArgumentVector vector{};
  uint32_t words[] = {kvl::slots::MakeWide(u"Bo", 2), kvl::slots::MakeWide(u"hey", 3)};
  Argument type{0, 0, 17}, name{0, words[0], 0}, line{0, words[1], 0};
  vector.push_back(&type);
  vector.push_back(&name);
  vector.push_back(&line);
  // The test gives up its own hold on the two words before the callback runs, so from here the
  // text lives through the vector's arguments alone.
  for (uint32_t& word : words) kvl::slots::Release(&word);
  chat.callback(100, nullptr, &vector);
  online_callee::ArgumentVectorTearDown(&vector);
  // The first argument's number 17 became the record's type, and the two wide words became its
  // tokens, as in Rec(17, {u"Bo", u"hey"}).
  control->ProcessQueue();
  EXPECT_EQ(ShownLines(), (Lines{"line: Bo says: hey 1"}));
}

// ---- joining ----

TEST_F(ChatTest, RefusalsShowTheirRowAndEndTheVisit) {
  // A row of -1 stands for an answer that ends the visit without showing an error. Type 2 is one
  // such, and so is 99, a type the joining handler has no row for.
  const struct {
    int32_t type;
    int32_t row;
  } refusals[] = {{50, 174}, {51, 175}, {43, 165}, {45, 168}, {41, 163}, {40, 162}, {48, 170}, {2, -1}, {99, -1}};
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.type);
    tap.shown.clear();
    // A control that wants to shut down stays that way, so each refusal needs a new one. The
    // delete at the end of the round clears gOnlineControl, which lets OnlineControl() make the
    // next.
    COnlineControl* control = Joining();
    control->CallbackFn(100, Rec(refusal.type));
    control->ProcessQueue();
    EXPECT_TRUE(control->WantToShutDown());
    EXPECT_EQ(control->mInPark, 0);
    // The tap writes kind, text and number. An error has no text, which leaves two spaces, as in
    // "error:  174".
    EXPECT_EQ(tap.Of("error"), refusal.row < 0 ? Lines{} : Lines{"error:  " + std::to_string(refusal.row)});
    delete control;
  }
}

// Refusals that came in one burst: the first ends the join, the rest (and a room ready after it)
// are left unhandled, so the player gets one error, not one per record.
TEST_F(ChatTest, ARefusedJoinHandlesNothingMoreTheServerSentAboutIt) {
  COnlineControl* control = Joining();
  chat.Clear();
  // Record 45 comes first, so its row 168 is the only one queued. Rows 165 and 163 for 43 and 41
  // must not follow, 52 must not ask for a room, and 54 must not set mInPark.
  for (int32_t type : {45, 43, 41, 52, 54}) control->CallbackFn(100, Rec(type));
  control->CallbackFn(10001, Rec(10001, {0}));
  control->ProcessQueue();
  EXPECT_TRUE(control->mQueue.empty());
  EXPECT_TRUE(control->WantToShutDown());
  EXPECT_EQ(control->mInPark, 0);
  EXPECT_EQ(NewErrors(), (std::vector<int32_t>{168}));
  EXPECT_TRUE(chat.sent.empty()) << "no room asked for after the refusal";
  EXPECT_EQ(control->mDoneVoting, 1) << "the vote's result is still taken";
}

// A server that sends faster than the game drains: the queue stops at its count, and at its bytes,
// dropping what comes after (logged), while the vote's result still gets in; a drain makes room.
TEST_F(ChatTest, TheRecordQueueIsBoundedByCountAndBytes) {
  COnlineControl* control = InPark();
  // Of the 5000 records 4096 are kept and the last 904 dropped, so what is already queued is not
  // pushed out by newer records.
  for (int i = 0; i < 5000; ++i) control->CallbackFn(100, Rec(1));
  EXPECT_EQ(control->mQueue.size(), 4096u);
  // A vote result is let in past the limit, hence 4097. If it were dropped, the player would not
  // learn how the vote went.
  control->CallbackFn(10001, Rec(10001, {0}));
  EXPECT_EQ(control->mQueue.size(), 4097u);
  control->ProcessQueue();
  EXPECT_TRUE(control->mQueue.empty());
  EXPECT_EQ(control->mDoneVoting, 1);
  control->CallbackFn(100, Rec(1));
  EXPECT_EQ(control->mQueue.size(), 1u);
  control->ProcessQueue();
  // Big records: 16 MiB of text is reached long before the count.
  const std::u16string big(200000, u'x');
  // The text of one record takes 400,000 bytes, at two bytes a character. 41 of them make 16.4
  // million, which fits in the 16,777,216 allowed; a 42nd would make 16.8 million and is dropped,
  // as are those after it.
  for (int i = 0; i < 100; ++i) control->CallbackFn(100, Rec(17, {u"Bo", big}));
  EXPECT_EQ(control->mQueue.size(), 41u);
  EXPECT_LE(control->mQueuedBytes, size_t{16} << 20);
  control->ProcessQueue();
  // The byte count has to fall back to zero with the drain. Anything left over would shrink the
  // room for later records until none got in.
  EXPECT_EQ(control->mQueuedBytes, 0u);
}

TEST_F(ChatTest, QuietJoiningAnswersAndTheChildLock) {
  COnlineControl* control = Joining();
  // These three answers neither end the join nor complete it: the control goes on waiting for a
  // room.
  for (int32_t type : {1, 7, 44}) control->CallbackFn(100, Rec(type));
  control->ProcessQueue();
  EXPECT_FALSE(control->WantToShutDown());
  EXPECT_EQ(control->mInPark, 0);
  // A child lock: the visit goes on without chat.
  control->CallbackFn(100, Rec(49));
  control->ProcessQueue();
  EXPECT_EQ(control->mInPark, 1);
  EXPECT_FALSE(control->WantToShutDown());
  EXPECT_EQ(tap.Of("lock-panel"), (Lines{"lock-panel:  0"}));
}

// ---- in the park ----

TEST_F(ChatTest, ParkRecordsShowTheirRowsAndKeepTheLists) {
  COnlineControl* control = InPark();
  control->AddBuddy(u"Bo", 0);
  control->AddContact(u"Bo", 0);
  control->AddBuddy(u"Cy", 0);
  tap.shown.clear();
  // The cases share one control and build on each other. Bo's buddy row depends on the contact
  // added above, and EVE shows nothing because Eve was put on the ignore list by the case before.
  const struct {
    ChatRecord record;
    const char* line;  // null: nothing shown
  } cases[] = {
      {Rec(16, {1, 1}), nullptr},
      {Rec(15, {1, 1}), "line: You are marked away. 7"},
      {Rec(35, {u"Bo"}), "line: Your buddy Bo is in this park. 7"},
      {Rec(35, {u"bo"}), "line: Your buddy bo is online. 7"},  // a contact only in the same case
      {Rec(35, {u"Bo"}), "line: Your buddy Bo is in this park. 7"},
      {Rec(35, {u"Cy"}), "line: Your buddy Cy is online. 7"},
      {Rec(35, {u"Stranger"}), nullptr},
      {Rec(19, {u"Dee", u"psst"}), "line: Dee tells you: psst 2"},
      {Rec(58, {u"Eve"}), "line: You ignore Eve. 7"},
      {Rec(58, {u"EVE"}), nullptr},
      {Rec(9999), nullptr},
  };
  for (const auto& c : cases) {
    tap.shown.clear();
    control->CallbackFn(100, c.record);
    control->ProcessQueue();
    EXPECT_EQ(ShownLines(), c.line ? Lines{c.line} : Lines{}) << c.record[0].value;
  }
  // The status is a sum: 1 for a buddy, 2 for online, 4 for in this park, 8 for ignored. Bo has 1
  // + 2 + 4 = 7, Cy 1 + 2 = 3, and Eve, who is no buddy, 8. The lookup ignores case, as "cy" and
  // "eve" show.
  EXPECT_EQ(control->GetDataForUser(u"Bo"), 7);
  EXPECT_EQ(control->GetDataForUser(u"cy"), 3);
  EXPECT_EQ(control->GetDataForUser(u"eve"), 8);
  // The whisper from Dee sets the name that a later reply goes to.
  EXPECT_EQ(control->mChatData.mReplyName, u"Dee");
  EXPECT_FALSE(control->WantToShutDown());
}

TEST_F(ChatTest, PlayersPresentAreTakenOnlyWithinTheMapAndNotTheOwnName) {
  COnlineControl* control = InPark();
  // A coordinate may be 32767 at most, so 32768 is refused. A y of -1 skips the check on x, which
  // is why 99999 passes. The own name is compared with its case, so ADA counts as somebody else
  // here, unlike in the commands, where "ADA" means the player.
  const struct {
    const char16_t* name;
    int32_t x, y;
    bool taken;
  } cases[] = {
      {u"Far", 99999, -1, true},  // at the entrance whatever x is
      {u"Out", 32768, 0, false},
      {u"In", 32767, 513, true},
      {u"Ada", 100, 100, false},  // the player
      {u"ADA", 100, 100, true},   // another name
  };
  for (const auto& c : cases) {
    tap.shown.clear();
    control->CallbackFn(100, Rec(39, {c.name, u"", 3, c.x, c.y}));
    control->ProcessQueue();
    EXPECT_EQ(tap.Of("add-contact").size(), c.taken ? 1u : 0u) << kvl::test::Utf8(c.name);
    // Ada is expected among the contacts although her record is not taken, because joining the
    // park already put her there.
    EXPECT_EQ(control->mChatData.mContacts.count(c.name) != 0, c.taken || std::u16string(c.name) == u"Ada");
  }
  // Entering, leaving: the contacts follow; a buddy's in-park flag too.
  control->AddBuddy(u"Gus", 2);
  // Gus starts with flag 2, status 3. Entering adds 4 for in this park, which gives 7, and leaving
  // takes just that part away, so he is a buddy online again with 3.
  control->CallbackFn(100, Rec(37, {u"Gus", u"", 3}));
  control->ProcessQueue();
  EXPECT_EQ(control->GetDataForUser(u"Gus"), 7);
  control->CallbackFn(100, Rec(38, {u"Gus"}));
  control->ProcessQueue();
  EXPECT_EQ(control->GetDataForUser(u"Gus"), 3);
  EXPECT_EQ(control->mChatData.mContacts.count(u"Gus"), 0u);
}

TEST_F(ChatTest, VoteResultsPickTheirRow) {
  COnlineControl* control = InPark();
  // Result 1 has no row of its own and falls to the general one for a vote that was not counted.
  const std::pair<int32_t, const char*> results[] = {
      {0, "Thank you for your vote."},       {-2, "You are not logged in to vote."},
      {-30, "You voted for this park today."}, {-31, "You have voted for this park already."},
      {1, "Your vote could not be counted."},
  };
  for (const auto& [result, line] : results) {
    tap.shown.clear();
    // Called directly, so this checks the choice of row apart from the queue and the vote
    // connection.
    control->ProcessVoteResponse(result);
    EXPECT_EQ(ShownLines(), (Lines{std::string("line: ") + line + " 7"})) << result;
  }
}

// ---- commands ----

TEST_F(ChatTest, CommandsSendTheirRequestsAfterTheAwayRules) {
  COnlineControl* control = InPark();
  // With Bo among the contacts the goto case below is sent at once. That lookup ignores case,
  // since the command says "bo".
  control->AddContact(u"Bo", 0);
  // The order of the cases matters. A reply fails before anyone has whispered; "Tell Bo again"
  // reuses the name from the tell before it; and the two earmuffs cases switch them on and off
  // around the shouts. NotAFK goes out first even when the command is then refused or lacks a
  // word.
  const struct {
    ChatRecord record;
    Lines sent;
    const char* line;
  } cases[] = {
      {Rec(0, {u"hello"}), {"NotAFK", "Say hello"}, nullptr},
      {Rec(0, {u""}), {"NotAFK"}, nullptr},
      {Rec(2, {u"hi"}), {"NotAFK"}, "line: Nobody has told you anything yet. 7"},
      {Rec(1, {u"Bo"}), {"NotAFK"}, nullptr},  // no line to tell
      {Rec(1, {u"Bo", u"psst"}), {"NotAFK", "Tell Bo psst"}, nullptr},
      {Rec(3, {u"again"}), {"NotAFK", "Tell Bo again"}, nullptr},
      {Rec(3), {"NotAFK"}, "line: Tell whom? You last told Bo. 7"},
      {Rec(13, {u"aDA"}), {"NotAFK"}, "line: You cannot ignore yourself. 7"},
      {Rec(13, {u"Bo"}), {"NotAFK", "Ignore Bo"}, nullptr},
      {Rec(14, {u"ada"}), {"NotAFK"}, "line: You cannot black mark yourself. 7"},
      {Rec(14), {"NotAFK"}, "line: Black mark whom? 7"},
      {Rec(15, {u"ADA"}), {"NotAFK"}, "line: You cannot be your own buddy. 7"},
      {Rec(15, {u"Bo"}), {"NotAFK", "AddBuddy Bo"}, nullptr},
      {Rec(17, {u"Bo"}), {"NotAFK", "Page Bo"}, nullptr},
      {Rec(20, {u""}), {"NotAFK"}, "line: Give a name. 7"},
      {Rec(20, {u"Bo"}), {"NotAFK", "Locate Bo"}, nullptr},
      {Rec(19, {u"bo"}), {"NotAFK", "Goto bo"}, nullptr},  // in this park: at once
      {Rec(19, {u"Ada"}), {"NotAFK"}, "line: You are already where you are. 7"},
      {Rec(23), {"NotAFK"}, "line: Say what? 7"},
      {Rec(24), {"NotAFK"}, "line: No such command. 7"},
      {Rec(12), {"NotAFK", "EarmuffsOn"}, nullptr},
      {Rec(4, {u"hey"}), {"NotAFK"}, "line: You cannot shout while your earmuffs are on. 7"},
      {Rec(12), {"NotAFK", "EarmuffsOff"}, nullptr},
      {Rec(4, {u"hey"}), {"NotAFK", "Shout hey"}, nullptr},
      {Rec(10, {2560}), {"NotAFK", "HearingRange 2560"}, nullptr},
      {Rec(9), {"NotAFK"}, nullptr},
  };
  for (const auto& c : cases) {
    // Just the recordings are emptied between cases. The control keeps its last told name and its
    // earmuffs, which the later cases need.
    chat.Clear();
    tap.shown.clear();
    control->DoCommand(c.record);
    EXPECT_EQ(chat.sent, c.sent) << c.record[0].value;
    EXPECT_EQ(ShownLines(), c.line ? Lines{c.line} : Lines{}) << c.record[0].value;
  }
}

TEST_F(ChatTest, AwayTwiceSaysBothRowsAroundTheAwayRequest) {
  COnlineControl* control = InPark();
  // Away is a switch, and it leaves out the NotAFK that other commands begin with. The first call
  // says the line and sends AFK; the second says the line of coming back, with no request of its
  // own after it.
  control->DoCommand(Rec(18));
  control->DoCommand(Rec(18));
  EXPECT_EQ(chat.sent, (Lines{"Say is away from the keyboard.", "AFK", "Say is back at the keyboard."}));
  // An empty typed line sends nothing at all.
  chat.Clear();
  // This differs from the say command with an empty text, which still sends NotAFK: SendText stops
  // before any command is run.
  control->SendText(u"");
  EXPECT_TRUE(chat.sent.empty());
}

TEST_F(ChatTest, PanelFormsSendOnlyWhenTheyChangeSomething) {
  COnlineControl* control = InPark();
  // With Bo already a buddy, BuddyOn has nothing to change, even in another case. Cy is not
  // ignored and the earmuffs are off, so the next two calls are idle as well.
  control->AddBuddy(u"Bo", 0);
  control->BuddyOn(u"BO");
  control->IgnoreOff(u"Cy");
  control->EarmuffsOff();
  EXPECT_TRUE(chat.sent.empty());
  // The request carries the name as the caller spelled it, "bo", though the list holds "Bo".
  control->BuddyOff(u"bo");
  control->IgnoreOn(u"Cy");
  EXPECT_EQ(chat.sent, (Lines{"NotAFK", "RemoveBuddy bo", "NotAFK", "Ignore Cy"}));
}

TEST_F(ChatTest, AGotoElsewhereWaitsForTheQuestionsOkay) {
  COnlineControl* control = InPark();
  // Zed is not among the contacts, so the question is shown and the request held back. The name
  // has to be remembered until then, since GotoPark_OK is not given it.
  control->DoCommand(Rec(19, {u"Zed"}));
  EXPECT_EQ(chat.sent, (Lines{"NotAFK"}));
  EXPECT_EQ(tap.Of("dialog"), (Lines{"dialog: Zed is in another park. Go there? 0"}));
  EXPECT_EQ(COnlineControl::GotoPark_OK(nullptr), 1);
  EXPECT_EQ(chat.sent, (Lines{"NotAFK", "Goto Zed"}));
  // The answer names another park: its download starts, and a second answer waits for it.
  control->CallbackFn(100, Rec(82, {u"Zed", u"", 0, 777}));
  control->ProcessQueue();
  EXPECT_EQ(control->mGotoInProgress, 1);
  chat.Clear();
  control->DoCommand(Rec(19, {u"Bo"}));
  EXPECT_EQ(chat.sent, (Lines{"NotAFK"}));
  // The flag has to be cleared on failure too, or the control would stay in its waiting state
  // after a trip that never happened.
  control->GotoFailed();
  EXPECT_EQ(control->mGotoInProgress, 0);
  EXPECT_EQ(ShownLines().back(), "line: The trip to the other park failed. 7");
}

TEST_F(ChatTest, AVoteRunsReleasesAndRunsAgain) {
  COnlineControl* control = InPark();
  // The second round shows that the first left nothing behind that blocks a new vote.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    chat.votes.clear();
    tap.shown.clear();
    control->VoteForThisPark();
    // The address comes from gOnlineConfig, 11 and 7 are the player and customer numbers, and 4242
    // is the id of the park being visited.
    EXPECT_EQ(chat.votes, (Lines{"VoteCreate", "VoteConnect vote.test 6005", "VoteSession 9 11 7", "VoteSend 4242 1"}));
    EXPECT_EQ(tap.Of("vote-button"), (Lines{"vote-button:  1"}));
    // A second vote while the first runs is not sent.
    control->VoteForThisPark();
    EXPECT_EQ(chat.votes.size(), 4u);
    // Stops the test here if no callback was registered, as the next line calls through the
    // pointer.
    ASSERT_NE(chat.voteCallback, nullptr);
    chat.voteCallback(0, 0, nullptr, nullptr);
    // By the end of one Update the result row is shown, the connection released and destroyed, and
    // mVote back at 0, which is what allows the next vote.
    control->Update();
    EXPECT_EQ(ShownLines().back(), "line: Thank you for your vote. 7");
    EXPECT_EQ(control->mVote, 0u);
    // The fake's counters are not reset between rounds, so exactly one release per vote gives 1,
    // then 2.
    EXPECT_EQ(chat.voteReleases, round + 1);
    EXPECT_EQ(chat.voteDestroyed, round + 1);
    EXPECT_EQ(tap.Of("vote-button").back(), "vote-button:  0");
  }
}

TEST_F(ChatTest, NoVoteInASpecialCity) {
  COnlineControl* control = InPark();
  // The list's only city is the one whose id, 5, the visited park names.
  CFSOnlineSystem::Instance()->mCityList->mRecords.front()->special = 1;
  control->VoteForThisPark();
  EXPECT_TRUE(chat.votes.empty());
  // The button is left alone as well, so it cannot stay in the state of a running vote.
  EXPECT_TRUE(tap.Of("vote-button").empty());
}

TEST_F(ChatTest, AVoteLeftOpenIsReleasedWithTheVisitAndItsResultMakesNoNewControl) {
  COnlineControl* control = InPark();
  control->VoteForThisPark();
  // Copied first because the callback is called after the control is gone, as a connection with a
  // late result might do.
  const OnlineVoteCallback late = chat.voteCallback;
  delete control;
  EXPECT_EQ(gOnlineControl, nullptr);
  EXPECT_EQ(chat.voteReleases, 1);
  EXPECT_EQ(chat.voteDestroyed, 1);
  // Late callbacks have to look at gOnlineControl and do nothing when it is null. Going through
  // OnlineControl() would make a new control that nobody asked for.
  late(0, 0, nullptr, nullptr);
  COnlineControl::ChatCallbackFn(-4, nullptr, nullptr);
  EXPECT_EQ(gOnlineControl, nullptr);
}

// ---- lists, files, status ----

TEST_F(ChatTest, StatusWordsOfBuddiesAndIgnoredNames) {
  COnlineControl* control = InPark();
  // The expected status is the flags, plus 1 for a buddy, plus 8 if ignored. HereHush is 6 + 1 + 8
  // = 15, while Hush, ignored but no buddy, is 8 alone.
  const struct {
    const char16_t* name;
    int32_t flags;  // -1: no buddy
    bool ignored;
    int32_t status;
  } cases[] = {
      {u"None", -1, false, 0}, {u"Off", 0, false, 1},  {u"Away", 2, false, 3},     {u"Here", 6, false, 7},
      {u"Hush", -1, true, 8},  {u"OffHush", 0, true, 9}, {u"HereHush", 6, true, 15},
  };
  for (const auto& c : cases) {
    if (c.flags >= 0) control->AddBuddy(c.name, c.flags);
    // Put straight into the set, so no ignore request or row comes into the test.
    if (c.ignored) control->mChatData.mIgnore.insert(c.name);
    EXPECT_EQ(control->GetDataForUser(c.name), c.status) << kvl::test::Utf8(c.name);
  }
}

TEST_F(ChatTest, TheBuddyFileComesBackInOrderAndOffline) {
  {
    COnlineControl* control = InPark();
    // The names are sorted without regard to case: bob stands between Amy and Zoe, where plain
    // character order would put him last.
    control->AddBuddy(u"Zoe", 6);
    control->AddBuddy(u"bob", 2);
    control->AddBuddy(u"Amy", 0);
    control->AddBuddy(u"BOB", 6);  // the same buddy: its first spelling stays
    control->mChatData.mIgnore.insert(u"Eve");
    // Deleting a control that has joined is what writes the two files.
    delete control;
  }
  EXPECT_EQ(ReadFile(OnlineFile("Ada.bud")), "Amy\nbob\nZoe\n");
  EXPECT_EQ(ReadFile(OnlineFile("Ada.ign")), "Eve\n");
  // No temporary file may remain beside the list once the save is over.
  EXPECT_FALSE(std::filesystem::exists(OnlineFile("Ada.bud.tmp")));
  COnlineControl* control = InPark();
  Lines buddies;
  for (const auto& [name, flags] : control->mChatData.mBuddies)
    buddies.push_back(kvl::test::Utf8(name) + " " + std::to_string(control->GetDataForUser(name.c_str())));
  // The file holds names alone, so Zoe, saved with flags 6, comes back as a plain buddy with
  // status 1 until the server reports her again.
  EXPECT_EQ(buddies, (Lines{"Amy 1", "bob 1", "Zoe 1"}));
}

TEST_F(ChatTest, ReadingStopsAtALineTooLongToHaveBeenWritten) {
  // 31 characters is the longest line that is read. The one of 32 ends the reading, so Cal after
  // it is lost too, while the names before it are kept.
  const std::string fits(31, 'f'), tooLong(32, 'x');
  std::ofstream(OnlineFile("Ada.bud"), std::ios::binary) << "Ann\n\n" << fits << "\n" << tooLong << "\nCal\n";
  std::ofstream(OnlineFile("Ada.ign"), std::ios::binary) << "Eve\nAda";  // no last line feed
  // Joining() is used because the lists are read when record 54 arrives. InPark() would have read
  // them already and cleared the requests and rows checked below.
  COnlineControl* control = Joining();
  control->mChatData.mIgnore.insert(u"EVE");
  chat.Clear();
  control->CallbackFn(100, Rec(54));
  control->ProcessQueue();
  Lines buddies;
  for (const auto& [name, flags] : control->mChatData.mBuddies) buddies.push_back(kvl::test::Utf8(name));
  // The blank line comes back as a buddy with an empty name, which sorts first.
  EXPECT_EQ(buddies, (Lines{"", "Ann", fits}));
  // Eve is ignored already: one request; the own name: only the unconditional one.
  EXPECT_EQ(chat.Sent("Ignore"), (Lines{"Ignore Eve", "Ignore Ada"}));
  EXPECT_EQ(tap.Of("line").back(), "line: You cannot ignore yourself. 7");
}

TEST_F(ChatTest, VisitsThatNeverJoinedLeaveTheFilesAlone) {
  std::ofstream(OnlineFile("Ada.bud"), std::ios::binary) << "Amy\n";
  // The three visits end before the join: no connection, no answer, and a refusal. Their lists
  // were never read, so saving them would replace the player's buddies with an empty file.
  const struct {
    bool connects;
    int32_t answer;  // 0: none
  } visits[] = {{false, 0}, {true, 0}, {true, 50}};
  for (const auto& visit : visits) {
    chat.connects = visit.connects;
    COnlineControl* control = Joining();
    if (visit.answer) {
      control->CallbackFn(100, Rec(visit.answer));
      control->ProcessQueue();
    }
    delete control;
    EXPECT_EQ(ReadFile(OnlineFile("Ada.bud")), "Amy\n");
    EXPECT_FALSE(std::filesystem::exists(OnlineFile("Ada.ign")));
  }
  // Without a connection object nothing is read either.
  COnlineControl bare;
  EXPECT_EQ(bare.LoadBuddy(""), 0);
  EXPECT_TRUE(bare.mChatData.mBuddies.empty());
}

TEST_F(ChatTest, HostileNamesKeepTheFilesReadable) {
  // Names from the server that cannot be written whole are left out.
  {
    // All five names are taken into the list, and the choice is made on writing. The 31 letters
    // are too long, U+0130 does not fit in one byte, and the line feed would split one name into
    // two lines. The accented letter fits, as byte E9.
    COnlineControl* control = InPark();
    control->AddBuddy(u"Ok", 0);
    control->AddBuddy(std::u16string(31, u'L').c_str(), 0);
    control->AddBuddy(u"Wide\u0130", 0);
    control->AddBuddy(u"Two\nLines", 0);
    control->AddBuddy(u"Caf\u00e9", 0);
    delete control;
  }
  EXPECT_EQ(ReadFile(OnlineFile("Ada.bud")), "Caf\xe9\nOk\n");
  // A chat name that would leave the folder or name another file reads and writes nothing.
  for (const char16_t* name : {u"../up", u"a:b", u"back\\slash", u"bell\u0007", u"low\u012f"}) {
    COnlineControl* control = InPark();
    // The name is changed after the join, so the lists are loaded and the control would otherwise
    // save on delete.
    control->mOwnName = name;
    // An empty path means there is no file to use. The last name is refused although it holds no
    // slash: U+012F cut to its low byte would be 2F, which is the slash.
    EXPECT_EQ(control->ListFilePath(".bud"), "") << kvl::test::Utf8(name);
    control->AddBuddy(u"Amy", 0);
    EXPECT_FALSE(control->SaveBuddy(""));
    delete control;
  }
  EXPECT_EQ(ReadFile(OnlineFile("Ada.bud")), "Caf\xe9\nOk\n");
}

// ---- the parser ----

TEST(ChatParser, LinesBecomeCommandRecords) {
  // The words of the kit's table, made without the text tables.
  COnlineParser parser;
  // The order is part of the test, since a shortened word takes the first match. "/t" finds "talk"
  // before "tell" and so becomes command 0, say.
  const char16_t* words[] = {u"say", u"talk", u"tell", u"whisper", u"reply", u"answer", u"again", u"retell",
                             u"shout", u"yell", u"emote", u"me", u"emotetell", u"metell", u"earmuffs", u"muffs",
                             u"ignore", u"block", u"blackmark", u"mark", u"buddy", u"pal", u"friend", u"mate",
                             u"page", u"beep", u"away", u"afk", u"goto", u"join", u"locate", u"find",
                             u"vote", u"rate", u"filter", u"clean"};
  // Fatal on a mismatch, because the loop below writes to 36 places by index.
  ASSERT_EQ(parser.mTokens.size(), 36u);
  for (size_t i = 0; i < 36; ++i) parser.mTokens[i].word = words[i];
  // A token without text is printed as its number, so the two empty tokens of a bare "/tell"
  // appear as "0|0|".
  const auto show = [](const ChatRecord& record) {
    std::string out;
    for (const ChatArgument& a : record) out += (a.wide.empty() ? std::to_string(a.value) : kvl::test::Utf8(a.wide)) + "|";
    return out;
  };
  // Spaces in front are kept in a spoken line but skipped before a slash. Tell splits off a name
  // and keeps the rest as one text, ignore takes one word and drops the others, and away drops
  // whatever follows it. 24 is the number for an unknown command.
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"  hi there", "0|  hi there|"},
      {u"/zzz", "24|"},
      {u"/", "24|"},
      {u"/t Bo hi", "0|Bo hi|"},  // "t": the first word in table order that starts so
      {u"/tell", "1|0|0|"},
      {u"/TELL Bo see you", "1|Bo|see you|"},
      {u"/reply", "2|"},
      {u"/reply ok", "2|ok|"},
      {u"/ignore Bo and more", "13|Bo|"},
      {u" /away now", "18|"},
      {u"/mate Cy", "15|Cy|"},
      {u"/find Dee", "20|Dee|"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(show(parser.DoParse(line)), expected) << kvl::test::Utf8(line);
}

TEST_F(ChatTest, TypedLinesAreSaidAsTypedSlashLinesToo) {
  COnlineControl* control = InPark();
  // SendText does not go through the parser: "/away" is said as text, and no AFK request is sent.
  control->SendText(u"/away");
  control->SendText(u"/page Bo");
  control->SendText(u"hello /away");
  EXPECT_EQ(chat.sent, (Lines{"NotAFK", "Say /away", "NotAFK", "Say /page Bo", "NotAFK", "Say hello /away"}));
}
