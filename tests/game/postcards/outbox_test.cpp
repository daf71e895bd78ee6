// The outbox's files and the address book, on a user folder of the test's own.
#include "game/postcards/outbox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/postcards/postcard_dispatch.h"
#include "game/postcards/postcard_mail.h"
#include "game/shell/korvoland.h"
#include "host/msl.h"
#include "tests/host/roots_fixture.h"
#include "tests/support/small_disk.h"

namespace kvl::test {
namespace {

using Numbers = std::vector<uint32_t>;

class OutboxFiles : public RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    savedComplaint_ = gOnlineConfig.complainEmail;
    gOnlineConfig.complainEmail = "complaints@park.invalid";
  }
  void TearDown() override {
    gOnlineConfig.complainEmail = savedComplaint_;
    RootsTest::TearDown();
  }
  std::filesystem::path Slot(const char* name = "1Ann") const { return user() / "save" / "users" / name; }
  std::filesystem::path Box() const { return Slot() / "outbox"; }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Queues one mail whose picture is a small file outside the outbox.
  void Queue(Outbox& box, const std::string& subject, std::vector<std::string> to = {"a@b.c"}) {
    const std::filesystem::path picture = top() / ("card-" + subject + ".jpg");
    std::ofstream(picture, std::ios::binary) << "JPEG " << subject;
    box.sender = "nobody@nowhere.invalid";
    box.subject = subject;
    box.recipients.assign(to.begin(), to.end());
    box.picturePath = picture.string();
    ASSERT_TRUE(box.WriteMailData());
    EXPECT_FALSE(std::filesystem::exists(picture));  // moved into the outbox
  }
  // A mail's two files written straight into the outbox folder.
  void Mail(uint32_t number, const std::string& subject = "card") const {
    char name[16];
    std::snprintf(name, sizeof name, "%08x", number);
    std::filesystem::create_directories(Box());
    std::ofstream(Box() / (std::string(name) + ".dat"), std::ios::binary)
        << "1\n2\n2026\nme@b.c\n" << subject << "\na@b.c\n";
    std::ofstream(Box() / (std::string(name) + ".jpg"), std::ios::binary) << "JPEG " << subject;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Box())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string savedComplaint_;
};

TEST_F(OutboxFiles, FirstLoginMakesTheFolderAndABookOfTheComplaintAddress) {
  Outbox box;
  ASSERT_TRUE(box.Load(u"save:users:1Ann"));
  EXPECT_TRUE(std::filesystem::is_directory(Box()));
  EXPECT_EQ(box.QueueCount(), 0u);
  EXPECT_FALSE(box.First());
  EXPECT_FALSE(box.Next());
  EXPECT_EQ(box.mCursor, 0u);

  AddressBook book;
  EXPECT_FALSE(book.Load(u"save:users:1Ann"));
  EXPECT_EQ(book.mEntries, std::vector<std::string>{"complaints@park.invalid"});
  EXPECT_EQ(book.First(), "complaints@park.invalid");
  EXPECT_EQ(book.Next(), "");
}

TEST_F(OutboxFiles, MailsAreNumberedAfterTheLastQueuedOne) {
  Outbox box;
  ASSERT_TRUE(box.Load(u"save:users:1Ann"));
  Queue(box, "first", {"a@b.c", "d@e.f"});
  EXPECT_TRUE(std::filesystem::is_regular_file(Box() / "00000000.dat"));
  EXPECT_EQ(Read(Box() / "00000000.jpg"), "JPEG first");
  EXPECT_EQ(box.picturePath, (Box() / "00000000.jpg").string());
  int32_t now = processinstruction_callee::Time(nullptr);
  const processinstruction_callee::Tm* tm = processinstruction_callee::LocalTime(&now);
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(Read(Box() / "00000000.dat"), std::to_string(tm->dayOfMonth) + "\n" + std::to_string(tm->month + 1) +
                                              "\n" + std::to_string(tm->year + 1900) +
                                              "\nnobody@nowhere.invalid\nfirst\na@b.c\nd@e.f\n");
  Queue(box, "second");
  Queue(box, "third");
  EXPECT_EQ(box.Queue(), (Numbers{0, 1, 2}));
  EXPECT_EQ(box.SendList(), (Numbers{0, 1, 2}));  // a new mail is marked for sending

  // Mail 2 goes; the next one takes its number again.
  ASSERT_TRUE(box.First());
  ASSERT_TRUE(box.Next());
  ASSERT_TRUE(box.Next());
  EXPECT_EQ(box.subject, "third");
  box.MarkToDelete();
  EXPECT_TRUE(box.Delete());
  EXPECT_FALSE(std::filesystem::exists(Box() / "00000002.dat"));
  EXPECT_FALSE(std::filesystem::exists(Box() / "00000002.jpg"));
  EXPECT_EQ(box.SendList(), (Numbers{0, 1}));
  EXPECT_EQ(box.subject, "first");  // the first queued mail is current again
  Queue(box, "fourth");
  EXPECT_EQ(box.Queue(), (Numbers{0, 1, 2}));
  EXPECT_EQ(Read(Box() / "00000002.jpg"), "JPEG fourth");
}

TEST_F(OutboxFiles, TheIndexHoldsQueueDeleteListAndSendList) {
  {
    Outbox box;
    ASSERT_TRUE(box.Load(u"save:users:1Ann"));
    Queue(box, "a");
    Queue(box, "b");
    Queue(box, "c");
    ASSERT_TRUE(box.First());
    box.UnmarkToSend();  // mail 0: no mark
    ASSERT_TRUE(box.Next());
    box.UnmarkToSend();
    box.MarkToDelete();
    box.MarkToDelete();  // no repeat
    box.Save();
  }
  EXPECT_EQ(Read(Box() / "outbox.dat"), "0\n1\n2\n\n1\n\n2\n");
  Outbox again;
  ASSERT_TRUE(again.Load(u"save:users:1Ann"));
  EXPECT_EQ(again.Queue(), (Numbers{0, 1, 2}));
  EXPECT_EQ(again.DeleteList(), (Numbers{1}));
  EXPECT_EQ(again.SendList(), (Numbers{2}));
  // The walk reads each mail and ends back at the front.
  std::vector<std::string> subjects;
  for (bool more = again.First(); more; more = again.Next()) subjects.push_back(again.subject);
  EXPECT_EQ(subjects, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(again.mCursor, 0u);
}

TEST_F(OutboxFiles, ReadingTheIndex) {
  const struct {
    const char* name;
    std::string index;
    Numbers queue, remove, send;
  } cases[] = {
      {"no final line end", "4\n7", {4, 7}, {}, {}},
      {"blanks, signs and junk", "  12\n+3\nx\n\n-1\n", {12, 3, 0}, {0xFFFFFFFFu}, {}},
      {"too large is held to the range", "99999999999\n\n\n5\n", {0x7FFFFFFFu}, {}, {5}},
      {"a long line ends everything", "1\n2\n\n" + std::string(128, '3') + "\n\n4\n", {1, 2}, {}, {}},
      {"carriage returns stay in the line", "6\r\n\r\n\n", {6, 0}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(Box());
    std::ofstream(Box() / "outbox.dat", std::ios::binary) << c.index;
    // Every queued mail is there, so that the index alone decides what is read.
    for (uint32_t number : c.queue) Mail(number);
    Outbox box;
    ASSERT_TRUE(box.Load(u"save:users:1Ann"));
    EXPECT_EQ(box.Queue(), c.queue);
    EXPECT_EQ(box.DeleteList(), c.remove);
    EXPECT_EQ(box.SendList(), c.send);
  }
}

// The player's files may have been made or grown by hand: an index, a mail and an address book
// give no more than the outbox keeps, and a full outbox or book takes nothing the next login would
// not read back.
TEST_F(OutboxFiles, FilesGiveNoMoreThanTheOutboxKeeps) {
  std::string index;
  for (uint32_t n = 0; n < kOutboxMostMails + 10; ++n) {
    Mail(n);
    index += std::to_string(n) + "\n";
  }
  index += "\n\n" + index;  // every mail marked for sending too
  std::ofstream(Box() / "outbox.dat", std::ios::binary) << index;
  std::string many = "1\n2\n2026\nme@b.c\nmany\n";
  for (int i = 0; i < 400; ++i) many += "r" + std::to_string(i) + "@b.c\n";
  std::ofstream(Box() / "00000000.dat", std::ios::binary) << many;
  Outbox box;
  ASSERT_TRUE(box.Load(u"save:users:1Ann"));
  EXPECT_EQ(box.QueueCount(), kOutboxMostMails);
  EXPECT_EQ(box.Queue().back(), kOutboxMostMails - 1);
  EXPECT_EQ(box.SendList().size(), kOutboxMostMails);
  ASSERT_TRUE(box.First());
  ASSERT_EQ(box.recipients.size(), kMailMostRecipients);
  EXPECT_EQ(box.recipients.back(), "r255@b.c");
  const std::filesystem::path picture = top() / "card-more.jpg";
  std::ofstream(picture, std::ios::binary) << "JPEG more";
  box.picturePath = picture.string();
  EXPECT_FALSE(box.WriteMailData());
  EXPECT_EQ(Read(picture), "JPEG more");
  EXPECT_FALSE(std::filesystem::exists(Box() / "00000400.dat.new"));

  std::string book;
  for (int i = 0; i < 3000; ++i) book += "a" + std::to_string(10000 + i) + "@b.c\n";
  Put(Slot(), "addrbook.dat", book);
  AddressBook addresses;
  ASSERT_TRUE(addresses.Load(u"save:users:1Ann"));
  EXPECT_EQ(addresses.Count(), static_cast<int32_t>(kAddressBookMost) + 1);  // and the complaint address
  EXPECT_EQ(addresses.Add("new@b.c"), -1);
  EXPECT_EQ(addresses.Add("a10000@b.c"), 0);
  EXPECT_TRUE(addresses.Remove(0));
  EXPECT_TRUE(addresses.Remove(0));
  EXPECT_GE(addresses.Add("new@b.c"), 0);
  EXPECT_EQ(addresses.Count(), static_cast<int32_t>(kAddressBookMost));
}

TEST_F(OutboxFiles, AFailedIndexWriteQueuesNothingAndKeepsTheOldIndex) {
  Outbox box;
  ASSERT_TRUE(box.Load(u"save:users:1Ann"));
  Queue(box, "kept");
  const std::string before = Read(Box() / "outbox.dat");
  EXPECT_EQ(before, "0\n\n\n0\n");
  std::filesystem::create_directories(Box() / "outbox.dat.new");  // the temporary name cannot be made
  const std::filesystem::path picture = top() / "card-lost.jpg";
  std::ofstream(picture, std::ios::binary) << "JPEG lost";
  box.subject = "lost";
  box.picturePath = picture.string();
  EXPECT_FALSE(box.WriteMailData());
  EXPECT_EQ(Read(Box() / "outbox.dat"), before);
  EXPECT_EQ(box.Queue(), (Numbers{0}));
  EXPECT_EQ(box.SendList(), (Numbers{0}));
  EXPECT_FALSE(std::filesystem::exists(Box() / "00000001.dat"));
  EXPECT_FALSE(std::filesystem::exists(Box() / "00000001.jpg"));
  EXPECT_EQ(Read(picture), "JPEG lost");  // put back where it was
  std::filesystem::remove(Box() / "outbox.dat.new");
  EXPECT_TRUE(box.WriteMailData());
  EXPECT_EQ(Read(Box() / "outbox.dat"), "0\n1\n\n\n0\n1\n");
}

// A full disk under the outbox: wherever the space runs out (the mail's data, its picture copied
// from another disk, the index), the new mail is refused and the outbox stays as it was, also as
// the next login reads it; once there is room the same mail is queued.
TEST_F(OutboxFiles, AFullDiskRefusesTheNewMailAndKeepsWhatWasQueued) {
  SmallDisk disk(Box(), "64k");
  if (!disk.mounted()) GTEST_SKIP() << disk.error();
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  Outbox box;
  ASSERT_TRUE(box.Load(u"save:users:1Ann"));
  Queue(box, "kept");
  const std::string data = Read(Box() / "00000000.dat");
  const std::filesystem::path picture = top() / "card-lost.jpg";
  std::ofstream(picture, std::ios::binary) << "JPEG lost";
  for (size_t freePages : {0, 1, 2}) {
    SCOPED_TRACE(freePages);
    std::filesystem::remove(Box() / ".filler");
    ASSERT_TRUE(disk.Fill(freePages * page));
    box.subject = "lost";
    box.picturePath = picture.string();
    EXPECT_FALSE(box.WriteMailData());
    EXPECT_EQ(box.Queue(), (Numbers{0}));
    EXPECT_EQ(box.picturePath, picture.string());
    EXPECT_EQ(Read(picture), "JPEG lost");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Box())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".filler", "00000000.dat", "00000000.jpg", "outbox.dat"}));
    Outbox next;
    ASSERT_TRUE(next.Load(u"save:users:1Ann"));
    EXPECT_EQ(next.Queue(), (Numbers{0}));
    ASSERT_TRUE(next.First());
    EXPECT_EQ(next.subject, "kept");
    EXPECT_EQ(Read(Box() / "00000000.dat"), data);
    EXPECT_EQ(Read(Box() / "00000000.jpg"), "JPEG kept");
  }
  std::filesystem::remove(Box() / ".filler");
  box.subject = "lost";
  box.picturePath = picture.string();
  ASSERT_TRUE(box.WriteMailData());
  EXPECT_EQ(Read(Box() / "00000001.jpg"), "JPEG lost");
  EXPECT_FALSE(std::filesystem::exists(picture));
  EXPECT_EQ(Read(Box() / "outbox.dat"), "0\n1\n\n\n0\n1\n");
}

TEST_F(OutboxFiles, AMailThatCannotBeWrittenOrReadChangesNothing) {
  Outbox box;
  ASSERT_TRUE(box.Load(u"save:users:1Ann"));
  std::filesystem::create_directories(Box() / "00000000.dat");  // a folder where the file would go
  box.picturePath = (top() / "none.jpg").string();
  EXPECT_FALSE(box.WriteMailData());
  EXPECT_EQ(box.QueueCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(Box() / "outbox.dat"));
  EXPECT_FALSE(box.ReadMailData(7));
  // A mail whose picture is gone could never be sent: refused, its data taken back.
  std::filesystem::remove(Box() / "00000000.dat");
  EXPECT_FALSE(box.WriteMailData());
  EXPECT_EQ(box.QueueCount(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(Box()));
}

// Mails the index names whose files are gone (removed before the index was saved, by a build that
// stopped in between, or by hand) are left out at the load, marks and all: the cards behind them are
// read, marked and deleted as ever, and the next index written names only what is there.
TEST_F(OutboxFiles, ALoadLeavesOutMailsWhoseFilesAreGone) {
  std::filesystem::create_directories(Box());
  std::ofstream(Box() / "outbox.dat", std::ios::binary) << "0\n1\n2\n3\n\n2\n\n0\n1\n3\n";
  Mail(1, "real");
  Mail(2, "data only");
  std::filesystem::remove(Box() / "00000002.jpg");
  Mail(3, "picture only");
  std::filesystem::remove(Box() / "00000003.dat");
  Outbox box;
  ASSERT_TRUE(box.Load(u"save:users:1Ann"));
  EXPECT_EQ(box.Queue(), (Numbers{1}));
  EXPECT_EQ(box.SendList(), (Numbers{1}));
  EXPECT_EQ(box.DeleteList(), (Numbers{}));
  ASSERT_TRUE(box.First());
  EXPECT_EQ(box.subject, "real");
  EXPECT_FALSE(box.Next());
  ASSERT_TRUE(box.Save());
  EXPECT_EQ(Read(Box() / "outbox.dat"), "1\n\n\n1\n");
  box.MarkToDelete();
  EXPECT_FALSE(box.Delete());
  EXPECT_EQ(Read(Box() / "outbox.dat"), "\n\n");
  // Only the files of the marked card go; what the index never named is left as it was.
  EXPECT_EQ(Names(), (std::vector<std::string>{"00000002.dat", "00000003.jpg", "outbox.dat"}));
}

// The index is written before any file goes. When it cannot be written (something stands at its
// temporary name), the mails marked for deletion stay whole: files, queue and marks, in memory and as
// the next login reads them. Once it can be written they go.
TEST_F(OutboxFiles, DeletingKeepsEverythingWhenTheIndexCannotBeWritten) {
  Outbox box;
  ASSERT_TRUE(box.Load(u"save:users:1Ann"));
  Queue(box, "a");
  Queue(box, "b");
  const std::string index = Read(Box() / "outbox.dat");
  ASSERT_EQ(index, "0\n1\n\n\n0\n1\n");
  ASSERT_TRUE(box.First());
  box.UnmarkToSend();
  box.MarkToDelete();
  std::filesystem::create_directories(Box() / "outbox.dat.new");
  EXPECT_TRUE(box.Delete());
  EXPECT_EQ(box.Queue(), (Numbers{0, 1}));
  EXPECT_EQ(box.SendList(), (Numbers{1}));
  EXPECT_EQ(box.DeleteList(), (Numbers{0}));
  EXPECT_EQ(box.subject, "a");
  EXPECT_EQ(Read(Box() / "outbox.dat"), index);
  EXPECT_EQ(Read(Box() / "00000000.jpg"), "JPEG a");
  Outbox next;
  ASSERT_TRUE(next.Load(u"save:users:1Ann"));
  EXPECT_EQ(next.Queue(), (Numbers{0, 1}));

  std::filesystem::remove(Box() / "outbox.dat.new");
  EXPECT_TRUE(box.Delete());
  EXPECT_EQ(box.Queue(), (Numbers{1}));
  EXPECT_EQ(box.DeleteList(), (Numbers{}));
  EXPECT_EQ(Read(Box() / "outbox.dat"), "1\n\n\n1\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"00000001.dat", "00000001.jpg", "outbox.dat"}));
}

// A delivered mail leaves the lists at once, but its files stay while the index on the disk names it:
// the next index written takes them away, but never the files of a new mail given its number.
TEST_F(OutboxFiles, ADeliveredMailsFilesGoOnlyWithAnIndexWithoutIt) {
  Outbox box;
  ASSERT_TRUE(box.Load(u"save:users:1Ann"));
  Queue(box, "a");
  Queue(box, "b");
  Queue(box, "c");
  ASSERT_TRUE(box.First());
  box.UnmarkToSend();
  ASSERT_TRUE(box.Next());
  box.UnmarkToSend();
  ASSERT_TRUE(box.Save());
  Email* mail = sendpostcard_callee::EmailCtor(sendpostcard_callee::New(sizeof(Email)));
  ASSERT_NE(mail, nullptr);

  // Mail 2 went while the index could not be written: its files stay, as the index on the disk says.
  std::filesystem::create_directories(Box() / "outbox.dat.new");
  EXPECT_FALSE(box.NextMail(*mail));
  EXPECT_EQ(box.Queue(), (Numbers{0, 1}));
  EXPECT_EQ(Read(Box() / "outbox.dat"), "0\n1\n2\n\n\n2\n");
  EXPECT_EQ(Read(Box() / "00000002.jpg"), "JPEG c");
  // A new card takes number 2 again, and keeps its files when its index is written.
  std::filesystem::remove(Box() / "outbox.dat.new");
  Queue(box, "d");
  EXPECT_EQ(Read(Box() / "outbox.dat"), "0\n1\n2\n\n\n2\n");
  EXPECT_EQ(Read(Box() / "00000002.jpg"), "JPEG d");

  // Mail 0 went the same way; the next index written takes its files.
  box.First();
  box.MarkToSend();
  ASSERT_TRUE(box.Next());
  ASSERT_TRUE(box.Next());
  box.UnmarkToSend();
  std::filesystem::create_directories(Box() / "outbox.dat.new");
  EXPECT_FALSE(box.NextMail(*mail));
  EXPECT_EQ(Read(Box() / "00000000.jpg"), "JPEG a");
  std::filesystem::remove(Box() / "outbox.dat.new");
  ASSERT_TRUE(box.Save());
  EXPECT_EQ(Read(Box() / "outbox.dat"), "1\n2\n\n\n");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"00000001.dat", "00000001.jpg", "00000002.dat", "00000002.jpg", "outbox.dat"}));
  Email::Destruct(mail, 1);
}

TEST_F(OutboxFiles, TheAddressBook) {
  Put(Slot(), "addrbook.dat", "zed@b.c\n\nann@b.c\nzed@b.c\ncomplaints@park.invalid\n");
  Put(Slot("2Bob"), "addrbook.dat", "bob@b.c\n");
  AddressBook book;
  ASSERT_TRUE(book.Load(u"save:users:1Ann"));
  // The blank line is an empty entry, first; repeats and the complaint address stand once.
  EXPECT_EQ(book.mEntries, (std::vector<std::string>{"", "ann@b.c", "complaints@park.invalid", "zed@b.c"}));
  EXPECT_EQ(book.Add("complaints@park.invalid"), 2);
  EXPECT_EQ(book.Add("bea@b.c"), 2);
  EXPECT_EQ(book.Count(), 5);
  EXPECT_FALSE(book.Remove(5));
  EXPECT_FALSE(book.Remove(-1));
  EXPECT_TRUE(book.Remove(0));
  ASSERT_TRUE(book.Save(u"save:users:1Ann"));
  EXPECT_EQ(Read(Slot() / "addrbook.dat"), "ann@b.c\nbea@b.c\ncomplaints@park.invalid\nzed@b.c\n");

  // Another slot's login takes that slot's book alone.
  ASSERT_TRUE(book.Load(u"save:users:2Bob"));
  EXPECT_EQ(book.mEntries, (std::vector<std::string>{"bob@b.c", "complaints@park.invalid"}));
}

}  // namespace
}  // namespace kvl::test
