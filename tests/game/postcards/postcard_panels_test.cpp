// Postcards where the game meets them, headless: asking and taking, the postcard panel's send road
// (into the outbox logged out, to the online back end logged in), the address book panel, and the
// outbox panel with its marks, preview and sending through the mail dispatch.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "engine/core/display.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/MessageCentre.h"
#include "game/lobby/lobby.h"
#include "game/panels/dialogs.h"
#include "game/panels/ui_main.h"
#include "game/postcards/outbox.h"
#include "game/postcards/outbox_panel.h"
#include "game/postcards/postcard_address_book.h"
#include "game/postcards/postcard_dispatch.h"
#include "game/postcards/postcard_panel.h"
#include "game/postcards/postcard_picture.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "studio/FileSystem.h"
#include "studio/XnITable.h"
#include "tests/game/online/online_fixture.h"
#include "tests/kit/pictures.h"
#include "tests/kit/text_resources.h"

namespace online_test {
namespace {

struct MailService : FakeService {
  std::vector<online::Mail> mails;
  std::vector<std::string> pictures;  // the picture files' bytes when they were handed over
  bool takes = true;
  bool SendMail(const online::Mail& mail) override {
    mails.push_back(mail);
    std::ifstream in(mail.picture, std::ios::binary);
    pictures.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return takes;
  }
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Postcards : public OnlineSystemTest {
 protected:
  void SetUp() override {
    OnlineSystemTest::SetUp();
    auto service = std::make_unique<MailService>();
    mail_ = service.get();
    service_ = service.get();
    online::SetBackend(std::move(service));
    gOnlineConfig.mailServer = "mail.test";
    gOnlineConfig.mailPort = 2525;
    gOnlineConfig.complainEmail = "complaints@park.invalid";
    // Interface rows "R<n>", so the panels' texts can be told apart.
    std::vector<std::string> rows;
    for (int r = 0; r < 460; ++r) rows.push_back("R" + std::to_string(r));
    const std::string bytes = kvl::kit::StringTable(1006, rows);
    wml::FileSystem::CMemFile file;
    ASSERT_EQ(file.Open(static_cast<int32_t>(bytes.size()) + 64), 0);
    file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    file.Seek(0, 0);
    TableFactory factory;
    XnResource* made = nullptr;
    ASSERT_EQ(factory.CreateInterface(file, &made, 1006, nullptr), 0);
    table_ = static_cast<XnITable*>(made);
    table_->m_mbToUnicode = &font_.converter;
    savedTable_ = gText.mTables[4];
    gText.mTables[4] = table_;
    savedGameWindow_ = gGameWindow;
    gGameWindow = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 909, 0, 0, 2048, 1536);
    savedType_ = CGameType::Instance().GetGameType();
    CGameType::Instance().SetGameType(kGameTypeNormal);
    savedTexel_ = gei_TextureSettings.mTexelFormat;
    gei_TextureSettings.mTexelFormat = 5;
    UserInfo()->mOutbox.Load(u"save:users:1Ann");
    UserInfo()->mAddressBook.Load(u"save:users:1Ann");
    gPostcardTempFolder.clear();
    gPostcardCounter = 0;
    TakePicture();
  }
  void TearDown() override {
    if (gAddressBookPanel) UI_SendMessage(gAddressBookPanel, 4, 0, 0);
    if (gPostcardPanel) UI_SendMessage(gPostcardPanel, 4, 0, 0);
    if (gOutboxPanel) UI_SendMessage(gOutboxPanel, 4, 0, 0);
    Pump();
    delete gPostcard;
    gPostcard = nullptr;
    gPostcardWanted = false;
    gPostcardDelay = 0;
    if (!gPostcardTempFolder.empty()) fs::remove_all(gPostcardTempFolder);
    gPostcardTempFolder.clear();
    delete gUserInfo;
    gUserInfo = nullptr;
    gGame.paused = 0;
    gGameWindow = savedGameWindow_;
    gText.mTables[4] = savedTable_;
    table_->m_mbToUnicode = nullptr;
    table_->Release();
    CGameType::Instance().SetGameType(savedType_);
    gei_TextureSettings.mTexelFormat = savedTexel_;
    OnlineSystemTest::TearDown();
  }
  // A card as the third interface pass leaves it, without the screen (no renderer here).
  static void TakePicture() {
    delete gPostcard;
    gPostcard = new Postcard;
    gPostcard->load_sources();
    gPostcard->generate();
  }
  static InterfaceEditBox* Box(int32_t id) {
    InterfaceWindow* w = gPostcardPanel ? gPostcardPanel->GetWindow(id) : nullptr;
    return w && w->WhatAmI() == 5 ? static_cast<InterfaceEditBox*>(w) : nullptr;
  }
  static void Type(int32_t id, const char16_t* text) {
    ASSERT_NE(Box(id), nullptr);
    Box(id)->SetText(text);
    Pump();
  }
  static void PressSend() {
    UI_SendMessage(gPostcardPanel, 256, -1, 0);
    Pump();
  }
  static void LogIn(uint32_t childLock = kChildLockEmail) {
    CFSOnlineSystem* online = CFSOnlineSystem::Instance();
    online->mLoggedIn = 1;
    online->mChildLock = childLock;
    online->mEmailAddress = u"ann@example.test";
    online->mPlayerId = 41;
    online->mCustomerId = 42;
  }
  fs::path Box() const { return dir_ / "save" / "users" / "1Ann" / "outbox"; }
  // Queues a mail whose picture is a kit JPEG of the given size.
  void QueueMail(const std::string& subject, int width = 640, int height = 240) {
    const fs::path picture = dir_ / ("queued-" + subject + ".jpg");
    std::vector<kvl::kit::Rgba> pixels(static_cast<size_t>(width) * height, kvl::kit::Rgba{200, 30, 60, 255});
    const std::vector<uint8_t> jpeg = kvl::kit::Jpeg(width, height, false, pixels);
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    Outbox& box = UserInfo()->mOutbox;
    box.subject = subject;
    box.recipients = {"a@b.c", subject + "@d.e"};
    box.picturePath = picture.string();
    ASSERT_TRUE(box.WriteMailData());
  }
  static std::vector<int32_t> Errors() { return UI_QueuedErrorRows(); }

  MailService* mail_ = nullptr;
  XnITable* table_ = nullptr;
  XnITable* savedTable_ = nullptr;
  InterfaceWindow* savedGameWindow_ = nullptr;
  int32_t savedType_ = 0;
  int32_t savedTexel_ = 0;
};

TEST(PostcardAddresses, TheAddressCheck) {
  const struct {
    const char16_t* text;
    bool valid;
  } cases[] = {
      {u"a@b.c", true},
      {u"a@b.c; d@e.fg,h@i.j\nk@l.m", true},
      {u"@b.c", false},
      {u"a@.c", false},
      {u"a@bc", false},
      {u"", false},
      {u";, ;", false},          // separators only: no address at all
      {u"a@b.c\u010A", false},  // its low byte would become a line feed
      {u"a@b.c\u00e9", false},
      {u"a@b.c\rx", false},
      {u"R211", false},  // the field's first text
  };
  for (const auto& c : cases) EXPECT_EQ(AddressesValid(c.text), c.valid) << std::string(c.text, c.text + 0);
  EXPECT_EQ(PostcardAddresses(u";a@b.c,,d@e.f \n"), (std::vector<std::string>{"a@b.c", "d@e.f"}));
}

TEST(PostcardAddresses, EveryFailedCompletionShowsAnError) {
  const struct {
    int32_t completion, error, row;
  } cases[] = {{0, 5, 0}, {0, -1, 0}, {1, 0, 52}, {1, 1, 57}, {1, 2, 58}, {1, 3, 59}, {1, 4, 59},
               {1, -1, 57}, {1, 5, 57}, {1, 6, 57}, {1, 7, 57}, {1, 8, 57}};
  for (const auto& c : cases) EXPECT_EQ(PostcardErrorRow(c.completion, c.error), c.row) << c.completion << c.error;
}

TEST_F(Postcards, ThePictureIsTakenOnTheThirdPassWithTheInterfaceHidden) {
  UI_DoPostcard();
  EXPECT_NE(gGame.paused, 0);
  EXPECT_EQ(gUIRootWindow->GetAttr() & UIATTR_SHOWN, 0u);
  EXPECT_FALSE(UI_PostcardPending());
  EXPECT_FALSE(UI_PostcardPending());
  EXPECT_TRUE(UI_PostcardPending());
  gGame.paused = 0;
  gUIRootWindow->Show(1);
  gPostcardWanted = false;
}

TEST_F(Postcards, LoggedOutTheUntouchedPostcardGoesIntoTheOutbox) {
  CreatePostcardPanel();
  ASSERT_NE(gPostcardPanel, nullptr);
  EXPECT_EQ(std::u16string(gPostcardAddressText), u"R211");
  Type(kPostcardAddressId, u"a@b.c;d@e.f");
  const size_t posted = CMessageCentre::Get()->posted.size();
  PressSend();
  EXPECT_EQ(gPostcardPanel, nullptr);
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(mail_->mails.empty());
  // The outbox holds mail 0 with the default subject; the picture carries the default message.
  const Outbox& box = UserInfo()->mOutbox;
  ASSERT_EQ(box.Queue(), std::vector<uint32_t>{0});
  const std::string data = Read(Box() / "00000000.dat");
  EXPECT_NE(data.find("\nR216\na@b.c\nd@e.f\n"), std::string::npos) << data;
  // The card decodes as the outbox panel reads it: 640 x 240, every row written.
  std::vector<uint8_t> rgb(640 * 240 * 3, 1);
  EXPECT_TRUE(read_JPEG_fileChecked((Box() / "00000000.jpg").string().c_str(), rgb.data()));
  EXPECT_NE(std::vector<uint8_t>(rgb.end() - 3 * 640, rgb.end()), std::vector<uint8_t>(3 * 640, 1));
  EXPECT_EQ(std::u16string(gPostcardMessageText), u"R217");
  // The park hears that a postcard went into the outbox.
  const auto& after = CMessageCentre::Get()->posted;
  ASSERT_GT(after.size(), posted);
  EXPECT_EQ(after.back().type, 19);
  EXPECT_EQ(after.back().value, 8);
}

TEST_F(Postcards, LoggedInThePostcardGoesToTheBackEndAtOnce) {
  LogIn();
  CreatePostcardPanel();
  Type(kPostcardSubjectId, u"Hello\u0001there\u0100");
  Type(kPostcardAddressId, u"a@b.c d@e.f");
  const size_t posted = CMessageCentre::Get()->posted.size();
  PressSend();
  ASSERT_EQ(mail_->mails.size(), 1u);
  // The card went: the park's "postcard sent" event (7), once.
  std::vector<int32_t> events;
  for (size_t i = posted; i < CMessageCentre::Get()->posted.size(); ++i)
    if (CMessageCentre::Get()->posted[i].type == 19) events.push_back(CMessageCentre::Get()->posted[i].value);
  EXPECT_EQ(events, std::vector<int32_t>{7});
  EXPECT_EQ(mail_->mails[0].subject, "Hello?there?");
  EXPECT_EQ(mail_->mails[0].recipients, (std::vector<std::string>{"a@b.c", "d@e.f"}));
  EXPECT_EQ(mail_->mails[0].picture, fs::path(gPostcardTempFolder + "00000000.jpg"));
  EXPECT_EQ(mail_->pictures[0].substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(UserInfo()->mOutbox.QueueCount(), 0u);
  EXPECT_TRUE(Errors().empty());

  // A second postcard in the run takes the next numbered copy; the folder is the run's own.
  TakePicture();
  CreatePostcardPanel();
  Type(kPostcardAddressId, u"a@b.c");
  PressSend();
  ASSERT_EQ(mail_->mails.size(), 2u);
  EXPECT_EQ(mail_->mails[1].picture, fs::path(gPostcardTempFolder + "00000001.jpg"));
  EXPECT_TRUE(fs::is_regular_file(gPostcardTempFolder + "00000000.jpg"));
  struct stat info {};
  ASSERT_EQ(::stat(gPostcardTempFolder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A back end that refuses: one error, and the card waits in the outbox as a logged-out one does.
  mail_->takes = false;
  TakePicture();
  CreatePostcardPanel();
  Type(kPostcardAddressId, u"a@b.c");
  PressSend();
  EXPECT_EQ(Errors(), std::vector<int32_t>{58});
  EXPECT_EQ(CMessageCentre::Get()->posted.back().value, 8) << "kept in the outbox, not sent";
  ASSERT_EQ(UserInfo()->mOutbox.Queue(), std::vector<uint32_t>{0});
  EXPECT_NE(Read(Box() / "00000000.dat").find("\na@b.c\n"), std::string::npos);
}

// The program ships no mail service: logged in, the connection is refused at once. The player is
// told the card did not go, and the card is kept in the outbox for a later send.
TEST_F(Postcards, LoggedInWithoutAMailServiceTheCardWaitsInTheOutbox) {
  LogIn();
  online::SetBackend(nullptr);
  mail_ = nullptr;
  service_ = nullptr;
  CreatePostcardPanel();
  Type(kPostcardSubjectId, u"Hi");
  Type(kPostcardAddressId, u"a@b.c;d@e.f");
  const size_t posted = CMessageCentre::Get()->posted.size();
  PressSend();
  EXPECT_EQ(gPostcardPanel, nullptr);
  EXPECT_EQ(Errors(), std::vector<int32_t>{57});
  ASSERT_EQ(UserInfo()->mOutbox.Queue(), std::vector<uint32_t>{0});
  const std::string data = Read(Box() / "00000000.dat");
  EXPECT_NE(data.find("ann@example.test\nHi\na@b.c\nd@e.f\n"), std::string::npos) << data;
  EXPECT_TRUE(fs::is_regular_file(Box() / "00000000.jpg"));
  const auto& after = CMessageCentre::Get()->posted;
  ASSERT_GT(after.size(), posted);
  EXPECT_EQ(after.back().value, 8);
}

TEST_F(Postcards, WithoutMailTheLoginRefusesThePanel) {
  LogIn(0);  // the child lock forbids e-mail
  CreatePostcardPanel();
  EXPECT_EQ(gPostcardPanel, nullptr);
  EXPECT_EQ(Errors(), std::vector<int32_t>{78});
}

TEST_F(Postcards, BadAddressesKeepThePanelOpen) {
  CreatePostcardPanel();
  PressSend();  // the field's first text is no address
  EXPECT_NE(gPostcardPanel, nullptr);
  EXPECT_EQ(UserInfo()->mOutbox.QueueCount(), 0u);
  Type(kPostcardAddressId, u";, ;");
  PressSend();
  EXPECT_NE(gPostcardPanel, nullptr);
}

TEST_F(Postcards, ACardThatCannotBeSavedIsReported) {
  CreatePostcardPanel();
  Type(kPostcardAddressId, u"a@b.c");
  gPostcardTempFolder = (dir_ / "missing" / "folder/").string();
  PressSend();
  // Kept nowhere, the card is lost: the box says so in words of its own (a ready-made text, row 0),
  // not with the row a card kept in the outbox shows.
  EXPECT_EQ(Errors(), std::vector<int32_t>{0});
  EXPECT_EQ(UserInfo()->mOutbox.QueueCount(), 0u);
  gPostcardTempFolder.clear();
}

TEST_F(Postcards, TheAddressBookPanel) {
  UserInfo()->mAddressBook.Add("ann@b.c");
  UserInfo()->mAddressBook.Add("nn@b.c");
  CreatePostcardPanel();
  CreateAddressBook();
  ASSERT_NE(gAddressBookPanel, nullptr);
  InterfaceListControl2* list = AddressBookList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 3);  // ann, complaints, nn

  // Picking the same row twice adds it once, replacing the field's first text.
  UI_SendMessage(gAddressBookPanel, 1024, kAddressBookListId, 0);
  UI_SendMessage(gAddressBookPanel, 1024, kAddressBookListId, 0);
  EXPECT_EQ(std::u16string(gPostcardAddressText), u";ann@b.c");
  // "nn@b.c" stands inside "ann@b.c" already.
  UI_SendMessage(gAddressBookPanel, 1024, kAddressBookListId, 2);
  EXPECT_EQ(std::u16string(gPostcardAddressText), u";ann@b.c");

  // A typed address the book holds is stored once and still added to the recipients.
  auto enter = [](const char16_t* text) {
    InterfaceWindow* name = gAddressBookPanel->GetWindow(kAddressBookNameId);
    name->SetText(text);
    UI_SendMessage(name, 65547, 13, 0);
    Pump();
  };
  enter(u"complaints@park.invalid");
  EXPECT_EQ(UserInfo()->mAddressBook.Count(), 3);
  EXPECT_EQ(std::u16string(gPostcardAddressText), u";ann@b.c;complaints@park.invalid");
  enter(u"zed@b.c");
  EXPECT_EQ(UserInfo()->mAddressBook.Count(), 4);
  EXPECT_EQ(list->GetCount(), 4);
  enter(u"not an address");
  EXPECT_EQ(UserInfo()->mAddressBook.Count(), 4);

  // Removing asks first.
  list->SetCurrent(0);
  Pump();
  UI_SendMessage(gAddressBookPanel, 256, kAddressBookRemoveId, 0);
  Pump();
  EXPECT_EQ(UserInfo()->mAddressBook.Count(), 4);
  DeleteEntryOK(reinterpret_cast<void*>(static_cast<intptr_t>(0)));
  EXPECT_EQ(UserInfo()->mAddressBook.Count(), 3);
  EXPECT_EQ(list->GetCount(), 3);
  // The park's contact row removes nothing.
  DeleteEntryOK(reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
  EXPECT_EQ(UserInfo()->mAddressBook.Count(), 3);

  // An empty entry hides itself and everything after it.
  UserInfo()->mAddressBook.Add("");
  FillAddressList(true);
  EXPECT_EQ(list->GetCount(), 0);
}

// An address goes to the recipients whole or not at all: one of 63 characters is added whole, a
// longer book entry is not offered, and one that would not fit the recipients is not added.
TEST_F(Postcards, TheAddressBookNeverCutsAnAddress) {
  const std::string longest = std::string(57, 'a') + "@b.cde";   // 63 characters
  const std::string longer = std::string(58, 'b') + "@b.cde";    // 64
  UserInfo()->mAddressBook.Add(longest);
  UserInfo()->mAddressBook.Add(longer);
  CreatePostcardPanel();
  CreateAddressBook();
  ASSERT_NE(gAddressBookPanel, nullptr);
  InterfaceListControl2* list = AddressBookList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 2);  // the 63 and the complaint address
  std::vector<std::u16string> rows;
  for (int32_t row = 0; row < list->GetCount(); ++row) {
    int32_t data = 0;
    list->GetData(row, &data);
    rows.push_back(AddressRowText(data));
  }
  EXPECT_EQ(rows, (std::vector<std::u16string>{std::u16string(longest.begin(), longest.end()),
                                                u"complaints@park.invalid"}));
  UI_SendMessage(gAddressBookPanel, 1024, kAddressBookListId, 0);
  const std::u16string whole = u";" + std::u16string(longest.begin(), longest.end());
  EXPECT_EQ(std::u16string(gPostcardAddressText), whole);
  // Too long to be offered, too long to be added.
  AddToAddressField(std::u16string(longer.begin(), longer.end()).c_str());
  EXPECT_EQ(std::u16string(gPostcardAddressText), whole);

  // Recipients nearly full: an address that would not fit whole is left out.
  std::u16string full(kPostcardAddressUnits - 8, u'x');
  std::copy(full.begin(), full.end(), gPostcardAddressText);
  gPostcardAddressText[full.size()] = 0;
  AddToAddressField(u"a@b.cd");  // 7 with its ';': fits, to the last unit
  full += u";a@b.cd";
  EXPECT_EQ(std::u16string(gPostcardAddressText), full);
  AddToAddressField(u"e@f.g");
  EXPECT_EQ(std::u16string(gPostcardAddressText), full);
}

TEST_F(Postcards, AnEmptyOutboxOpensNoPanelAndHidesTheIcon) {
  LogIn();
  EXPECT_EQ(CreateOnlineOutboxPanel(), 0);
  EXPECT_EQ(gOutboxPanel, nullptr);
}

TEST_F(Postcards, TheOutboxPanelDeletesMarkedMailsAndSendsTheOthersOnOneConnection) {
  LogIn();
  QueueMail("one");
  QueueMail("two");
  QueueMail("three");
  ASSERT_EQ(CreateOnlineOutboxPanel(), 1);
  InterfaceListControl2* list = OutboxList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 3);
  int32_t data = 0;
  list->GetData(0, &data);
  EXPECT_EQ(data, kOutboxSendBit);  // every mail starts marked for sending

  // Selecting a row shows its recipients.
  list->SetCurrent(1);
  Pump();
  EXPECT_EQ(std::u16string(gPostcardAddressText), u"a@b.c\ntwo@d.e\n");
  // The delete column of row 1, then its send column: setting one clears the other.
  UI_SendMessage(gOutboxPanel, 1028, kOutboxListId, 3);
  list->GetData(1, &data);
  EXPECT_EQ(data, 1 | kOutboxDeleteBit);
  UI_SendMessage(gOutboxPanel, 1028, kOutboxListId, 2);
  list->GetData(1, &data);
  EXPECT_EQ(data, 1 | kOutboxSendBit);
  UI_SendMessage(gOutboxPanel, 1028, kOutboxListId, 3);

  UI_SendMessage(gOutboxPanel, 256, -1, 0);
  Pump();
  EXPECT_EQ(gOutboxPanel, nullptr);
  // Mail 1 was deleted; 0 and 2 went on one connection, and their files with them.
  ASSERT_EQ(mail_->mails.size(), 2u);
  EXPECT_EQ(mail_->mails[0].subject, "one");
  EXPECT_EQ(mail_->mails[1].subject, "three");
  EXPECT_EQ(mail_->mails[1].recipients, (std::vector<std::string>{"a@b.c", "three@d.e"}));
  EXPECT_EQ(mail_->pictures[1].substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(UserInfo()->mOutbox.QueueCount(), 0u);
  for (const char* name : {"00000000.dat", "00000000.jpg", "00000001.dat", "00000001.jpg", "00000002.dat", "00000002.jpg"})
    EXPECT_FALSE(fs::exists(Box() / name)) << name;
  EXPECT_EQ(Read(Box() / "outbox.dat"), "\n\n");
  EXPECT_TRUE(Errors().empty());
}

// A mail with more recipients than the recipients window holds: the scroll bar shows, its end
// value 0 lies at its top (the first recipients shown), and its down arrow (id 2) scrolls on
// through the list. The bar was ranged the other way up: its down arrow stood at 0 already and
// moved nothing.
TEST_F(Postcards, TheRecipientsScrollBarsDownArrowScrollsOn) {
  LogIn();
  Outbox& box = UserInfo()->mOutbox;
  QueueMail("many");
  box.First();
  ASSERT_EQ(CreateOnlineOutboxPanel(), 1);
  Pump();  // the first row's selection, which shows its own recipients
  InterfaceWindow* text = gOutboxPanel->GetWindow(kOutboxRecipientsId);
  ASSERT_NE(text, nullptr);
  // Thirty recipients, each on a line of its own.
  std::u16string many;
  for (int i = 0; i < 30; ++i) many += u"r" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"@d.e\n";
  std::copy(many.begin(), many.end(), gPostcardAddressText);
  gPostcardAddressText[many.size()] = 0;
  CalcEmailAddressScrollBar();
  auto* bar = static_cast<InterfaceScrollBar*>(text->GetWindow(kOutboxRecipientsBarId));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->WhatAmI(), 3);
  ASSERT_TRUE(bar->GetAttr() & UIATTR_SHOWN) << "taller than the window";
  EXPECT_EQ(bar->mMax, 0) << "the top end";
  EXPECT_GT(bar->mMin, 0);
  EXPECT_EQ(bar->GetValue(), 0);
  UI_SendMessage(bar, 256, 2, 0);
  Pump();
  EXPECT_EQ(bar->GetValue(), 1);
}

TEST_F(Postcards, EverythingMarkedForDeletionIsDeletedAndNothingSent) {
  LogIn();
  QueueMail("one");
  QueueMail("two");
  ASSERT_EQ(CreateOnlineOutboxPanel(), 1);
  UI_SendMessage(gOutboxPanel, 256, kOutboxDeleteAllId, 0);
  UI_SendMessage(gOutboxPanel, 256, -1, 0);
  Pump();
  EXPECT_TRUE(mail_->mails.empty());
  EXPECT_EQ(UserInfo()->mOutbox.QueueCount(), 0u);
  EXPECT_EQ(gOutboxSendingBox, nullptr);
}

TEST_F(Postcards, AFailedSendKeepsTheMailsQueuedAndSaysSo) {
  LogIn();
  QueueMail("one");
  QueueMail("two");
  mail_->takes = false;
  ASSERT_EQ(CreateOnlineOutboxPanel(), 1);
  UI_SendMessage(gOutboxPanel, 256, -1, 0);
  Pump();
  EXPECT_EQ(UserInfo()->mOutbox.Queue(), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(UserInfo()->mOutbox.SendList(), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(Errors(), std::vector<int32_t>{58});
  EXPECT_EQ(gOutboxStatus[0], 1);
  // The sending box closes at the next frame's look at the status.
  ASSERT_NE(gOutboxSendingBox, nullptr);
  UI_SendMessage(gOutboxSendingBox, 30, 0, 0);
  Pump();
  EXPECT_EQ(gOutboxSendingBox, nullptr);
}

TEST_F(Postcards, OnlyACardSizedPictureIsDrawn) {
  QueueMail("card");
  QueueMail("large", 800, 600);
  std::vector<uint8_t> rgb(640 * 240 * 3, 7);
  EXPECT_TRUE(read_JPEG_fileChecked((Box() / "00000000.jpg").string().c_str(), rgb.data()));
  EXPECT_NEAR(rgb[0], 200, 8);
  std::vector<uint8_t> untouched(640 * 240 * 3, 7);
  kvl::test::LogCapture log;
  EXPECT_FALSE(read_JPEG_fileChecked((Box() / "00000001.jpg").string().c_str(), untouched.data()));
  EXPECT_NE(log.Text().find("not a 640x240 postcard"), std::string::npos);
  EXPECT_FALSE(read_JPEG_fileChecked((Box() / "none.jpg").string().c_str(), untouched.data()));
  EXPECT_NE(log.Text().find("can't open"), std::string::npos);
  // A damaged picture ends its decoding without ending the game.
  std::ofstream(dir_ / "broken.jpg", std::ios::binary) << Read(Box() / "00000000.jpg").substr(0, 300);
  EXPECT_FALSE(read_JPEG_fileChecked((dir_ / "broken.jpg").string().c_str(), untouched.data()));
}

}  // namespace
}  // namespace online_test
