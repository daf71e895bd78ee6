// The postcard mail and its dispatch: base64, the MIME text read back by Python's email module, the
// dialogue against a fake back end (accepting, refusing, absent), an outbox of two mails, refused
// recipients, and the mail-server line layer on socket pairs.
#include "game/postcards/postcard_mail.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/online/library_connections.h"
#include "game/panels/error_queue.h"
#include "game/postcards/postcard_dispatch.h"
#include "host/arena.h"
#include "tests/sound/device/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace pc = kvl::online::postcard;
namespace online = kvl::online;

// Runs postcard mails from filled-in fields through to an in-memory back end, and checks the
// helpers underneath (base64, counted strings, wide-text functions, line input and output) on
// their own. In the mail tests a mail is filled by hand, Send or Callback moves its dialogue on,
// and the outcome is read from MailService's recorded mails, the queued UI error rows or
// MemoryOutbox's reports. The completion tag goes with the choice of listener: the panel's tag
// leads to error rows, an outbox's own tag to that outbox. The back end, the error queue and
// gEmailHeapOutbox are global, so each must be set before a mail is driven and must not outlive
// the objects it refers to.
std::string Base64(const std::string& bytes) {
  std::string out(Base64Size(static_cast<int32_t>(bytes.size())), '\0');
  base64enc(out.data(), reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  // The buffer began as all NULs and base64 text holds none, so the first NUL marks the end of
  // what was written, even if Base64Size allows more room than that.
  out.resize(std::strlen(out.c_str()));
  return out;
}

TEST(PostcardBase64, GroupsPaddingAndLineBreaks) {
  const std::string line76(76, 'x');
  struct Case {
    std::string in, want;
  };
  // A full line is 57 bytes: 19 groups of three become 19 * 4 = 76 characters. The line break
  // follows a full line even when no data comes after it, and a 58th byte starts the next line
  // with its own padding.
  const Case cases[] = {{"", ""},
                        {"a", "YQ=="},
                        {"ab", "YWI="},
                        {"abc", "YWJj"},
                        {std::string(57, '\xff'), std::string(76, '/') + "\r\n"},
                        {std::string(57, '\xff') + std::string(1, '\0'), std::string(76, '/') + "\r\nAA=="}};
  for (const Case& c : cases) EXPECT_EQ(Base64(c.in), c.want) << c.in.size() << " bytes";
  char untouched[4] = "zz";
  // A null source must leave the destination alone, without even a terminating NUL, although the
  // length says 3.
  base64enc(untouched, nullptr, 3);
  EXPECT_STREQ(untouched, "zz");
}

// Stands in for the online service: SendMail records the mail and gives a chosen answer, while the
// other calls return empty or false because no mail test depends on them.
struct MailService : online::Backend {
  // The answer SendMail gives. It must be set before Send, because the back end is asked while
  // Send is still running.
  bool accept = true;
  std::vector<online::Mail> mails;
  bool Login(const std::u16string&, const std::u16string&, online::LoginResult&) override { return false; }
  std::string GameServerDetails() override { return {}; }
  std::u16string GameNews(uint16_t) override { return {}; }
  std::u16string ServerNews(uint16_t) override { return {}; }
  std::vector<online::City> CityList() override { return {}; }
  std::vector<online::Theme> ThemeList() override { return {}; }
  std::vector<online::Server> LogicalServerList() override { return {}; }
  std::vector<online::Park> ParksInCity(int32_t) override { return {}; }
  std::vector<online::Park> ParksInCityTop10(int32_t) override { return {}; }
  std::vector<online::Park> ParksInWorldByOwner(const std::u16string&) override { return {}; }
  std::vector<online::Park> ParkByID(int32_t) override { return {}; }
  bool PublishPark(const online::Publish&) override { return false; }
  void MarkParkVisited(int32_t) override {}
  void UnpublishPark(int32_t, int32_t) override {}
  bool SendMail(const online::Mail& mail) override {
    // Recorded before the answer, so a refused mail is listed here as well.
    mails.push_back(mail);
    return accept;
  }
};

// An outbox that keeps its mails in memory and hears the reports of what it sends.
struct MemoryOutbox : online::MailOutbox {
  // Owned copies of a mail's texts, so a queued entry does not depend on the Email it came from.
  struct Stored {
    std::string sender, subject, picture;
    std::vector<std::string> recipients;
  };
  std::vector<Stored> stored;
  std::vector<std::pair<int32_t, int32_t>> reports;
  // Takes the mail from the outbox's inherited fields and puts it at the back, so mails leave in
  // the order they were queued.
  bool WriteMailData() override {
    stored.push_back({sender, subject, picturePath, {recipients.begin(), recipients.end()}});
    return true;
  }
  // The front entry is taken to be the mail just sent, so it is dropped before the next one is
  // loaded. With "one" and "two" stored, the first call drops "one" and fills in "two"; the second
  // drops "two" and returns false with the mail untouched. The first mail must therefore be filled
  // from the front without calling this.
  bool NextMail(Email& mail) override {
    if (!stored.empty()) stored.erase(stored.begin());
    if (stored.empty()) return false;
    Fill(mail, stored.front());
    return true;
  }
  void OutboxCallback(int32_t flag, int32_t error) override { reports.emplace_back(flag, error); }
  // Texts are assigned over the old ones, but recipients are inserted into the list as it stands,
  // so the list must be empty beforehand or the previous mail's addresses would stay in it.
  void Fill(Email& mail, const Stored& s) {
    email_callee::StringAssign(&mail.sender, s.sender.data(), static_cast<uint32_t>(s.sender.size()));
    email_callee::StringAssign(&mail.subject, s.subject.data(), static_cast<uint32_t>(s.subject.size()));
    email_callee::StringAssign(&mail.picturePath, s.picture.data(), static_cast<uint32_t>(s.picture.size()));
    for (const std::string& r : s.recipients) {
      uint32_t word = 0;
      sendpostcard_callee::StringCtor(&word, r.c_str());
      sendpostcard_callee::ListInsert(&mail.recipients, 0, &word);
      // The local word is released straight after the insertion, so the list has to keep the text
      // by itself.
      sendpostcard_callee::StringDtor(&word, 0);
    }
    // With the outbox's own tag on the mail, its reports come to this outbox and not to the panel.
    mail.completionTag = completionTag;
  }
};

class PostcardMail : public testing::Test {
 protected:
  void SetUp() override {
    UI_ClearErrors();
    // SetBackend takes ownership; service_ is only a borrowed pointer for reading the results and
    // must not be used once another back end has been set.
    service_ = new MailService;
    online::SetBackend(std::unique_ptr<online::Backend>(service_));
  }
  void TearDown() override {
    for (Email* mail : made_) Email::Destruct(mail, 1);
    online::SetBackend(nullptr);
    UI_ClearErrors();
  }
  // A mail as the postcard panel makes it: subject, recipients, picture and the panel's tag.
  Email* Make(const std::vector<std::string>& to, const std::string& subject = "Hello") {
    Email* mail = sendpostcard_callee::EmailCtor(sendpostcard_callee::New(sizeof(Email)));
    // Registered at once, so TearDown destroys the mail even when an assertion ends the test
    // early.
    made_.push_back(mail);
    email_callee::StringAssign(&mail->subject, subject.data(), static_cast<uint32_t>(subject.size()));
    for (const std::string& r : to) {
      uint32_t word = 0;
      sendpostcard_callee::StringCtor(&word, r.c_str());
      sendpostcard_callee::ListInsert(&mail->recipients, 0, &word);
      sendpostcard_callee::StringDtor(&word, 0);
    }
    // The path is 14 characters long. No such file is needed, since the fake back end only records
    // the path.
    email_callee::StringAssign(&mail->picturePath, "/pics/card.jpg", 14);
    mail->completionTag = pc::PostcardSentBackTag();
    return mail;
  }
  MailService* service_ = nullptr;
  std::vector<Email*> made_;
};

TEST_F(PostcardMail, AnAcceptedMailReachesTheBackEndOnceWithItsRecipients) {
  kvl::test::LogCapture log;
  Email* mail = Make({"ann@example.test", "bob@example.test"});
  // False does not mean failure: a mail the back end refuses gives false too. In these tests true
  // comes back where no back end is set or the mail has no recipients.
  EXPECT_FALSE(mail->Send("mail.example.test", 25, nullptr, nullptr));
  ASSERT_EQ(service_->mails.size(), 1u);
  EXPECT_EQ(service_->mails[0].subject, "Hello");
  EXPECT_EQ(service_->mails[0].recipients, (std::vector<std::string>{"ann@example.test", "bob@example.test"}));
  EXPECT_EQ(service_->mails[0].picture, "/pics/card.jpg");
  EXPECT_TRUE(log.Has("postcard: handed to the online backend (to 2 addresses)"));
  // The dialogue ended inside Send: the line is gone, the quit was asked for, and the end report
  // (0, -1) shows the player nothing.
  EXPECT_EQ(pc::LineRecipients(kvl::ArenaPtr<uint8_t>::At(mail->mailLine)), nullptr);
  EXPECT_EQ(mail->quitSent, 1);
  EXPECT_EQ(mail->state, 3);
  EXPECT_TRUE(UI_QueuedErrorRows().empty());
}

TEST_F(PostcardMail, RefusedAbsentAndEmptyMailsReportWhatThePlayerSees) {
  {
    kvl::test::LogCapture log;
    service_->accept = false;
    Email* mail = Make({"ann@example.test", "bob@example.test"});
    EXPECT_FALSE(mail->Send("mail.example.test", 25, nullptr, nullptr));
    EXPECT_TRUE(log.Has("postcard: could not be handed on (to 2 addresses)"));
    // (1, 2) shows error 58; (1, -1) at the end shows nothing.
    EXPECT_EQ(UI_QueuedErrorRows(), (std::vector<int32_t>{58}));
  }
  UI_ClearErrors();
  {
    kvl::test::LogCapture log;
    online::SetBackend(nullptr);
    Email* mail = Make({"ann@example.test"});
    // Without a back end Send answers true, and neither of the "postcard:" log lines appears.
    EXPECT_TRUE(mail->Send("mail.example.test", 25, nullptr, nullptr));
    EXPECT_FALSE(log.Has("postcard:"));
  }
  {
    Email* mail = Make({});
    MemoryOutbox box;
    box.completionTag = 0x5150;
    // The panel's tag from Make is replaced by the box's, so that the report (1, 8) arrives in
    // box.reports.
    mail->completionTag = box.completionTag;
    EXPECT_TRUE(mail->Send("mail.example.test", 25, nullptr, &box));
    EXPECT_EQ(box.reports, (std::vector<std::pair<int32_t, int32_t>>{{1, 8}}));
    // The box goes out of scope at the end of this block, so the global must not keep its address.
    gEmailHeapOutbox = nullptr;
  }
}

TEST_F(PostcardMail, AnOutboxOfTwoMailsRunsThroughOneLineAndHearsTheReports) {
  MemoryOutbox box;
  box.completionTag = 0xB0C5;
  Email* first = Make({"ann@example.test"}, "one");
  Email* second = Make({"cy@example.test", "dee@example.test"}, "two");
  ASSERT_TRUE(first->SendToOutbox(&box));
  ASSERT_TRUE(second->SendToOutbox(&box));
  ASSERT_EQ(box.stored.size(), 2u);
  EXPECT_EQ(box.stored[1].recipients, (std::vector<std::string>{"cy@example.test", "dee@example.test"}));

  // A fresh mail, because Fill needs an empty recipient list. It is loaded from the front entry,
  // which NextMail then drops as already sent.
  Email* sender = sendpostcard_callee::EmailCtor(sendpostcard_callee::New(sizeof(Email)));
  made_.push_back(sender);
  box.Fill(*sender, box.stored.front());
  EXPECT_FALSE(sender->Send("mail.example.test", 25, nullptr, &box));
  // A single Send delivers both mails: after "one" the dialogue asks the outbox for the next and
  // goes on with "two".
  ASSERT_EQ(service_->mails.size(), 2u);
  EXPECT_EQ(service_->mails[0].subject, "one");
  EXPECT_EQ(service_->mails[1].recipients, (std::vector<std::string>{"cy@example.test", "dee@example.test"}));
  EXPECT_TRUE(box.stored.empty());
  // The end of the line after the last mail reaches the outbox, not the panel.
  EXPECT_EQ(box.reports, (std::vector<std::pair<int32_t, int32_t>>{{0, -1}}));
  EXPECT_TRUE(UI_QueuedErrorRows().empty());
}

TEST_F(PostcardMail, ARefusedRecipientIsReportedAndPassedOver) {
  // The dialogue driven by hand, without a line: the dispatch keeps the recipients it is named.
  Email* mail = Make({"a@example.test", "b@example.test", "c@example.test"});
  MemoryOutbox box;
  box.completionTag = 0x77;
  mail->completionTag = 0x77;
  // Send is not used here, so the test itself sets the tag, this field and the global pointer that
  // bring the reports to the box.
  mail->outbox = 1;
  gEmailHeapOutbox = &box;
  mail->state = 0;
  emailcb_callee::MailDoReset(nullptr);
  mail->Callback(120, 250, nullptr);  // the greeting: the sender goes
  mail->Callback(120, 250, nullptr);  // the sender taken: the first recipient goes
  mail->Callback(120, 250, nullptr);  // the first taken: the second goes
  mail->Callback(120, 552, nullptr);  // the second refused: reported, the third goes at once
  EXPECT_EQ(box.reports, (std::vector<std::pair<int32_t, int32_t>>{{1, 6}}));
  EXPECT_EQ(mail->state, 2);
  // Recipients are kept when they are named, not when they are accepted, so the refused b is still
  // in the list. The null line is the key for a dialogue without a connection.
  EXPECT_EQ(*pc::LineRecipients(nullptr),
            (std::vector<std::string>{"a@example.test", "b@example.test", "c@example.test"}));
  struct Case {
    int32_t code, error;
  };
  // Temporary and permanent mailbox refusals (450 and 550) share error 7, while 421 and 500 have
  // errors of their own. The reports are cleared each round so that every code is checked alone.
  for (const Case& c : {Case{421, 2}, Case{450, 7}, Case{550, 7}, Case{500, 5}}) {
    box.reports.clear();
    mail->Callback(120, c.code, nullptr);
    EXPECT_EQ(box.reports, (std::vector<std::pair<int32_t, int32_t>>{{1, c.error}})) << c.code;
  }
  box.reports.clear();
  // The event parameter is unsigned, so negative events are passed as wrapped values. Both of
  // these end in the same report, whatever the reply code.
  mail->Callback(static_cast<uint32_t>(-5), 0, nullptr);
  mail->Callback(static_cast<uint32_t>(-4), 0, nullptr);
  EXPECT_EQ(box.reports, (std::vector<std::pair<int32_t, int32_t>>{{1, -1}, {1, -1}}));
  gEmailHeapOutbox = nullptr;
}

// The body split by Python's email module: the headers, the HTML part and the image part, whose
// bytes must equal the attached file.
TEST_F(PostcardMail, TheMimeTextReadsBackAsAMailWithThePictureAttached) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  kvl::test::TempDir dir;
  std::string picture;
  // Since 37 is odd, i * 37 runs through all 256 byte values, NUL, CR and LF included. The 700
  // bytes make 12 full base64 lines of 57 bytes and one of 16, so line breaks and padding are both
  // covered.
  for (int i = 0; i < 700; ++i) picture += static_cast<char>((i * 37) & 0xFF);
  // The temporary stream closes at the end of the statement, so the file is complete before
  // AttachData reads it.
  std::ofstream(dir / "card.jpg", std::ios::binary) << picture;

  // Only the text before the line break may reach the header; otherwise the rest would become a
  // Bcc header of its own. The sender below does the same with a lone CR.
  Email* mail = Make({"ann@example.test", "bob@example.test"}, "Look\r\nBcc: x@example.test");
  email_callee::StringAssign(&mail->sender, "a\rb", 3);
  outbox_callee::WStringAssign(&mail->playerName, u"A\u0142", 2);
  outbox_callee::WStringAssign(&mail->password, u"secret", 6);
  mail->playerId = 41;
  mail->customerId = 42;
  // False is the answer for a file that was read. The attachment must be loaded before BuildBody,
  // which writes it into the text.
  EXPECT_FALSE(mail->AttachData((dir / "card.jpg").c_str()));
  mail->BuildBody();
  const std::string body = pc::Text(mail->body);
  EXPECT_NE(body.find("From: a\r\n"), std::string::npos);
  EXPECT_NE(body.find("Subject: Look\r\nX-LOOM-PlayerID: 41\r\n"), std::string::npos);
  // The name is written as the hex bytes of its UTF-16 units, low byte first: A is 0041, giving 41
  // 00, and U+0142 gives 42 01.
  EXPECT_NE(body.find("X-LOOM-PlayerName: 41 00 42 01\r\n"), std::string::npos);
  EXPECT_EQ(body.find("Password"), std::string::npos);
  EXPECT_EQ(body.find("Bcc"), std::string::npos);
  std::ofstream(dir / "mail.txt", std::ios::binary) << body;
  std::ofstream(dir / "check.py") << R"(import email, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
assert m['From'] == 'a', m['From']
assert m['To'] == 'ann@example.test, bob@example.test', m['To']
assert m.get_content_type() == 'multipart/related'
parts = m.get_payload()
assert len(parts) == 2, len(parts)
assert parts[0].get_content_type() == 'text/html'
assert b'<img src="postcard.jpg">' in parts[0].get_payload(decode=True)
assert parts[1].get_content_type() == 'image/jpeg'
assert parts[1].get_filename() == 'postcard.jpg'
assert parts[1].get_payload(decode=True) == open(sys.argv[2], 'rb').read()
print('mail ok')
)";
  // Error output goes into the same file, so a failed assertion's traceback is shown with the
  // status check below.
  const std::string command = "python3 " + (dir / "check.py").string() + " " + (dir / "mail.txt").string() + " " +
                              (dir / "card.jpg").string() + " > " + (dir / "out.txt").string() + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(dir / "out.txt");
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "mail ok\n");

  // A file that cannot be opened gives no attachment part.
  Email* bare = Make({"ann@example.test"});
  bare->AttachData((dir / "missing.jpg").c_str());
  bare->BuildBody();
  EXPECT_EQ(std::string(pc::Text(bare->body)).find("Content-Transfer-Encoding"), std::string::npos);
}

TEST(PostcardStrings, RepsRangesAndTheFormatter) {
  uint32_t one = pc::NewRep("x", 1, 1);
  EXPECT_EQ(kvl::ArenaPtr<pc::Rep>::At(one)->capacity, 3u);
  uint32_t empty = 0;
  emailcb_callee::StringInit(&empty);
  EXPECT_TRUE(pc::IsRep(empty));
  EXPECT_STREQ(pc::Text(empty), "");
  pc::FreeRep(0);  // nothing
  uint32_t source = pc::NewRep("hello", 5, 1);
  struct Case {
    uint32_t position, count;
    const char* want;
  };
  // A start past the end gives an empty text instead of failing, and a count that is too large is
  // cut to what remains: from position 2 of "hello" that is "llo".
  for (const Case& c : {Case{7, 1, ""}, Case{2, 0xFFFFFFFFu, "llo"}, Case{1, 2, "el"}}) {
    uint32_t range = 0;
    emailcb_callee::StringSubCtor(&range, &source, c.position, c.count);
    EXPECT_STREQ(pc::Text(range), c.want) << c.position;
    email_callee::StringDtor(&range, 0);
    // Destroying a string sets its word back to 0, unlike an empty string, which has a block of
    // its own.
    EXPECT_EQ(range, 0u);
  }
  // A holder may take a range of its own text.
  emailcb_callee::StringSubAssign(&source, &source, 1, 3);
  EXPECT_STREQ(pc::Text(source), "ell");
  for (uint32_t* word : {&one, &empty, &source}) email_callee::StringDtor(word, 0);

  char out[32];
  const char16_t wide[] = u"Ab\u0143";
  EXPECT_EQ(sendpostcard_callee::Sprintf(out, sizeof out, "%s%08d.jpg", "pics:", 7), 17);
  EXPECT_STREQ(out, "pics:00000007.jpg");
  // Wide characters are narrowed to their low byte, so U+0143 comes out as 0x43, the letter C.
  EXPECT_EQ(sendpostcard_callee::Sprintf(out, sizeof out, "%ls!", wide), 4);
  EXPECT_STREQ(out, "AbC!");
  // A long conversion reads 32 bits; an unknown one is copied and takes nothing.
  EXPECT_EQ(sendpostcard_callee::Sprintf(out, sizeof out, "%ld %x %5.1f %% %q", 0x100000005LL, 255, 2.25), 15);
  // 2.25 lies exactly halfway between 2.2 and 2.3 and rounds to the even digit. Width 5 adds two
  // spaces to the one in the format.
  EXPECT_STREQ(out, "5 ff   2.2 % %q");
  // Never past the caller's buffer.
  EXPECT_EQ(sendpostcard_callee::Sprintf(out, 6, "%s", "a long text"), 11);
  EXPECT_STREQ(out, "a lon");
  EXPECT_EQ(sendpostcard_callee::Sprintf(out, sizeof out, ""), 0);
  EXPECT_STREQ(out, "");
}

TEST(PostcardWide, TokensSearchesAndComparisons) {
  // An array and not a literal, because wcstok writes terminators into the text it splits.
  char16_t text[] = u"a;b,,c";
  std::vector<std::u16string> tokens;
  for (char16_t* t = kvl::online::wide::wcstok(text, u";, \n", nullptr); t;
       t = kvl::online::wide::wcstok(nullptr, u";, \n", nullptr))
    tokens.emplace_back(t);
  // Neighbouring separators count as one, so ",," gives no empty token between b and c.
  EXPECT_EQ(tokens, (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(kvl::online::wide::wcstok(nullptr, u";", nullptr), nullptr);
  const char16_t word[] = u"abc";
  EXPECT_EQ(kvl::online::wide::wcschr(word, u'b'), word + 1);
  // Searching for 0 finds the terminator itself, at index 3.
  EXPECT_EQ(kvl::online::wide::wcschr(word, 0), word + 3);
  EXPECT_EQ(kvl::online::wide::wcschr(word, u'z'), nullptr);
  EXPECT_GT(kvl::online::wide::wcscmp(u"abc", u"ab"), 0);
  EXPECT_LT(kvl::online::wide::wcscmp(u"ab", u"abc"), 0);
  EXPECT_EQ(kvl::online::wide::wcscmp(u"abc", u"abc"), 0);
  EXPECT_GT(kvl::online::wide::wcscmp(u"\uFFFF", u"a"), 0);  // units compare unsigned
}

TEST(PostcardLine, CommandLinesGoInPiecesAndRepliesAreReadWhole) {
  int pair[2];
  // This socket type keeps the boundaries of each send, so every recv below returns exactly one
  // piece.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  const int bigger = 1 << 20;
  // Nothing reads until the whole command has been sent, so the buffers must hold all 20000 bytes
  // or the send could block for good.
  setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &bigger, sizeof bigger);
  setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &bigger, sizeof bigger);
  Connection line;
  line.socket.descriptor = pair[0];
  const std::string command(20000, 'c');
  // The result is the size of the last piece only: 20000 - 2 * 8192 = 3616. The total is kept in
  // sentBytes.
  EXPECT_EQ(line.SendCommandLine(command.c_str()), 3616);
  EXPECT_EQ(line.sentBytes, 20000u);
  std::vector<ssize_t> pieces;
  static char piece[16384];
  for (int i = 0; i < 3; ++i) pieces.push_back(recv(pair[1], piece, sizeof piece, 0));
  EXPECT_EQ(pieces, (std::vector<ssize_t>{8192, 8192, 3616}));
  close(pair[1]);

  int stream[2];
  // A stream has no message boundaries, so the reader must split the replies at their line ends
  // and keep the rest for later calls.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stream), 0);
  Connection reader;
  reader.socket.descriptor = stream[0];
  const std::string replies = "250-first\r\n250 last\r\n250 ok\r\n354 go\r\nnot a reply\r\n";
  ASSERT_EQ(write(stream[1], replies.data(), replies.size()), static_cast<ssize_t>(replies.size()));
  char copy[64] = {};
  // The dash in "250-first" says more lines follow, so reading goes on to "250 last", and that
  // last line is the one copied.
  EXPECT_EQ(reader.RecvResponse(copy, sizeof copy, true), 250);
  EXPECT_STREQ(copy, "250 last");
  EXPECT_EQ(reader.RecvResponse(nullptr, 0, true), 250);
  // "354 go" takes 8 bytes with its line end and "not a reply" takes 13, which makes 21.
  EXPECT_EQ(reader.waiting, 21);  // "354 go" and the next line wait
  EXPECT_EQ(reader.RecvResponse(copy, sizeof copy, false), 354);
  // Closed before the last read, so that after the line without a code the reader meets the end of
  // the stream and does not wait for more.
  close(stream[1]);
  EXPECT_EQ(reader.RecvResponse(copy, sizeof copy, false), 0);  // the rest is no reply; the line ends
  EXPECT_STREQ(copy, "not a reply");

  CSock sock;
  // Null data answers 1 and a zero length answers 0, on a socket that was never connected.
  EXPECT_EQ(sock.SendData(nullptr, 4), 1);
  EXPECT_EQ(sock.SendData("x", 0), 0);
}

}  // namespace
