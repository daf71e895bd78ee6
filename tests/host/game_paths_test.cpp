#include "host/game_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "host/file_handles.h"
#include "tests/host/roots_fixture.h"

namespace fs = std::filesystem;

namespace {

using kvl::PathParts;

TEST(SplitGamePath, Table) {
  struct Row {
    uint32_t page;
    std::string path;
    PathParts parts;
  };
  const Row rows[] = {
      {0, "KVL:Korvo Data:Data:Movies:x.mov", {"Data", "Movies", "x.mov"}},
      {0, "kvl:korvo data:data:movies:x.mov", {"data", "movies", "x.mov"}},
      {0, "Korvo:Korvo Data:Data:x", {"Data", "x"}},
      {0, "KVL:Korvo Data:Korvo:Korvo Data:x", {"Korvo", "Korvo Data", "x"}},  // one prefix only
      {0, "Data\\Movies\\x.mov", {"Data", "Movies", "x.mov"}},
      {0, "data/movies//x.mov", {"data", "movies", "x.mov"}},
      {0, ":Data:/\\x:", {"Data", "x"}},
      {0, "", {}},
      {0, "::/\\", {}},
      {0, "a:.:b", {"a", "b"}},
      {0, "a:..:b", {"a", "..", "b"}},
      {0, "KVL:Korvo Dat", {"KVL", "Korvo Dat"}},
      {932, "Data:\x95\x5C.tga", {"Data", "\x95\x5C.tga"}},  // trail byte 0x5C is no separator
      {0, "Data:\x95\\x.tga", {"Data", "\x95", "x.tga"}},     // in the one-byte page it is
      {932, "a:\x82", {"a", "\x82"}},                          // a lead byte at the end stands alone
  };
  for (const Row& r : rows) {
    kvl::SetGameCodePage(r.page);
    EXPECT_EQ(kvl::SplitGamePath(r.path), r.parts) << r.path;
  }
  kvl::SetGameCodePage(0);
  EXPECT_EQ(kvl::JoinParts({"data", "ui.wad"}), "data/ui.wad");
  EXPECT_EQ(kvl::JoinParts({}), "");
}

TEST(EqualNoCase, AsciiFoldsOnlyAndPairsCompareExactly) {
  EXPECT_TRUE(kvl::EqualNoCase("DATA.tga", "data.TGA"));
  EXPECT_TRUE(kvl::EqualNoCase("", ""));
  EXPECT_FALSE(kvl::EqualNoCase("a", "ab"));
  EXPECT_FALSE(kvl::EqualNoCase("\xC9", "\xE9"));
  kvl::SetGameCodePage(932);
  EXPECT_FALSE(kvl::EqualNoCase("\x82\x41", "\x82\x61"));  // the trail byte is not a letter here
  EXPECT_TRUE(kvl::EqualNoCase("\x82\x41X", "\x82\x41x"));
  kvl::SetGameCodePage(0);
}

TEST(PackMayHold, Table) {
  const std::pair<const char*, bool> rows[] = {
      {"data/levels/x/a.tga", true},
      {"data/ui.wad", true},
      {"DATA/UI.WAD.rsrc", true},
      {"data/levels/x/sound/a.sdt", true},
      {"data/global/sound/a.map", true},
      {"data/levels/x/foo.sam", false},
      {"data/levels/x/a.sdt", false},
      {"data/levels//sound/a.sdt", false},
      {"data/language/french/t.str", true},
      {"data/language/french/sub/t.str", false},
      {"data/language/t.str", false},
      {"data/global/speech/lips.wad", true},
      {"data/levels/x/speech/lips/a.lip", true},
      {"data/levels/x/other/lips/a.lip", false},
      {"data/levels.old/a.tga", false},
      {"data/.tga", false},
      {"data/noextension", false},
      {"a.mov", true},
  };
  for (auto [path, answer] : rows) EXPECT_EQ(kvl::PackMayHold(path), answer) << path;
}

using GamePaths = kvl::test::RootsTest;

TEST_F(GamePaths, EveryFormOfOneNameFindsOneFileCaseBlind) {
  const fs::path film = Put(game(), "data/movies/x.mov");
  for (const char* name : {"KVL:Korvo Data:Data:Movies:x.mov", "kvl:korvo data:data:movies:X.MOV",
                           "Data\\Movies\\x.mov", "data/movies//x.mov"})
    EXPECT_EQ(kvl::FindHostPath(name), film.string()) << name;
  EXPECT_EQ(kvl::FindHostPath("DATA:LEVELS:X.TGA"), "");
  const fs::path tga = Put(game(), "data/levels/x.tga");
  EXPECT_EQ(kvl::FindHostPath("DATA:LEVELS:X.TGA"), tga.string());
  EXPECT_EQ(kvl::FindHostPath(""), user().string());
  EXPECT_EQ(kvl::FindHostPath("::"), user().string());
}

TEST_F(GamePaths, RootPrecedence) {
  Put(game(), "data/a.txt", "game");
  const fs::path copy = Put(user(), "Data/A.TXT", "user");
  EXPECT_EQ(kvl::FindHostPath("data:a.txt"), copy.string());

  // Packs hold only the kinds they may replace, and only as files.
  Put(game(), "data/ui.wad");
  Put(game(), "data/levels/x/foo.sam");
  Put(game(), "data/levels/x/sound/a.sdt");
  Put(game(), "data/levels/x/b.tga");
  kvl::PackDirs() = {pack(1), pack(2)};
  Put(pack(1), "data/ui.wad");
  const fs::path later = Put(pack(2), "data/ui.wad");
  const fs::path bank = Put(pack(1), "data/levels/x/sound/a.sdt");
  Put(pack(1), "data/levels/x/foo.sam");
  fs::create_directories(pack(1) / "data/levels/x/b.tga");  // a folder where a file is named
  EXPECT_EQ(kvl::FindHostPath("data:ui.wad"), (pack(1) / "data/ui.wad").string());
  kvl::PackDirs() = {pack(2), pack(1)};
  EXPECT_EQ(kvl::FindHostPath("data:ui.wad"), later.string());
  EXPECT_EQ(kvl::FindHostPath("data:levels:x:sound:a.sdt"), bank.string());
  EXPECT_EQ(kvl::FindHostPath("data:levels:x:foo.sam"), (game() / "data/levels/x/foo.sam").string());
  EXPECT_EQ(kvl::FindHostPath("data:levels:x:b.tga"), (game() / "data/levels/x/b.tga").string());
  {
    kvl::WithoutPacks outer;
    {
      kvl::WithoutPacks inner;
    }
    EXPECT_EQ(kvl::FindHostPath("data:ui.wad"), (game() / "data/ui.wad").string());
  }
  EXPECT_EQ(kvl::FindHostPath("data:ui.wad"), later.string());
}

TEST_F(GamePaths, FilmsFallBackToTgq) {
  const fs::path tgq = Put(game(), "data/Movies/jug.tgq");
  EXPECT_EQ(kvl::FindHostPath("Data:Movies:jug.MOV"), tgq.string());
  Put(game(), "data/Movies/.tgq");
  EXPECT_EQ(kvl::FindHostPath("Data:Movies:.mov"), "");  // a bare extension is not retried
}

TEST_F(GamePaths, WritingLandsInTheUserFolderOnly) {
  fs::create_directories(user() / "save");
  Put(game(), "Save/Slot1/game.sav");
  const std::string path = kvl::HostPathForWriting("Save:Slot1:game.sav");
  EXPECT_EQ(path, (user() / "save/Slot1/game.sav").string());
  EXPECT_TRUE(fs::is_directory(user() / "save/Slot1"));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(kvl::HostPathForWriting(""), user().string());
  kvl::config().userFolder.clear();
  EXPECT_EQ(kvl::HostPathForWriting("a"), "");
}

TEST_F(GamePaths, RefusedPathsResolveToNothing) {
  Put(top(), "secret.txt");
  Put(game(), "ok.txt");
  fs::create_symlink(top(), user() / "out");
  for (const char* name : {"..:secret.txt", "data:..:..:secret.txt", "out:secret.txt", "ok\x01.txt", "a\nb"}) {
    EXPECT_EQ(kvl::FindHostPath(name), "") << name;
    EXPECT_EQ(kvl::HostPathForWriting(name), "") << name;
  }
  EXPECT_EQ(kvl::HostPathForWriting("out:made:x"), "");
  EXPECT_FALSE(fs::exists(top() / "made"));
}

// Whatever the game path, a found or writing path lies under one of the roots.
TEST_F(GamePaths, ResolvedPathsStayUnderTheirRoots) {
  Put(top(), "outside/secret");
  Put(game(), "data/a.tga");
  Put(user(), "data/b");
  fs::create_symlink(top() / "outside", user() / "link");
  fs::create_symlink(top() / "outside", game() / "data" / "glink");
  kvl::PackDirs() = {pack(1)};
  Put(pack(1), "data/a.tga");

  const std::string pieces[] = {"data", "DATA", "a.tga", "b", "..", ".", "link", "glink", "secret", "outside",
                                ":", "/", "\\", "\x01", "\x82", "\x5C", "KVL:Korvo Data:", "x.mov", " "};
  std::mt19937 random(5);
  auto under = [](const fs::path& root, const std::string& path) {
    const fs::path base = fs::canonical(root);
    const fs::path p = fs::weakly_canonical(path);
    return std::mismatch(base.begin(), base.end(), p.begin(), p.end()).first == base.end();
  };
  for (int round = 0; round < 1500; ++round) {
    kvl::SetGameCodePage(round % 2 ? 932 : 0);
    std::string path;
    const int count = 1 + static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) path += pieces[random() % std::size(pieces)];
    const std::string found = kvl::FindHostPath(path);
    if (!found.empty()) {
      EXPECT_TRUE(under(user(), found) || under(game(), found) || under(pack(1), found)) << path << " -> " << found;
    }
    const std::string writing = kvl::HostPathForWriting(path);
    if (!writing.empty()) {
      EXPECT_TRUE(under(user(), writing)) << path << " -> " << writing;
    }
  }
  EXPECT_EQ(fs::directory_iterator(top() / "outside")->path().filename(), "secret");
  EXPECT_EQ(std::distance(fs::directory_iterator(top() / "outside"), fs::directory_iterator()), 1);
}

TEST_F(GamePaths, GameFileEditionAndTimes) {
  Put(user(), "u.txt");
  Put(game(), "data/g.txt");
  EXPECT_TRUE(kvl::IsGameFile("Data:G.TXT"));
  EXPECT_FALSE(kvl::IsGameFile("u.txt"));
  EXPECT_FALSE(kvl::IsGameFile("data"));
  const fs::path edition = top() / "edition";
  fs::create_directories(edition / "Data/language");
  EXPECT_EQ(kvl::EditionOf(edition), "kvl");
  fs::create_directories(edition / "Data/language/AMERICAN");
  EXPECT_EQ(kvl::EditionOf(edition), "vla");
  EXPECT_NE(kvl::FileTimeOf(game() / "data/g.txt"), 0u);
  EXPECT_EQ(kvl::FileTimeOf(game() / "none"), 0u);
  // Some thirty thousand years on (a file system may keep such a time): no FILETIME holds it.
  EXPECT_EQ(kvl::FileTimeOfSeconds(int64_t{1000000000000}), 0u);
  EXPECT_EQ(kvl::GamePathForReading("none:x"), "none:x");
}

// Inside a listing scope every lookup answers as it does outside one: letter case aside, roots in
// order, links out of a root refused, folders and missing names as before.
TEST_F(GamePaths, ListedLookupsAnswerAsLookupsOnTheDisc) {
  Put(game(), "data/levels/park1/Rides.sam");
  Put(game(), "data/both.sam");
  Put(user(), "DATA/Both.SAM");
  Put(game(), "data/dangling/keep");
  fs::create_symlink(top() / "nowhere", game() / "data" / "dangling" / "gone.sam");
  Put(top(), "outside/secret.sam");
  fs::create_symlink(top() / "outside", game() / "data" / "out");
  fs::create_symlink(game() / "data" / "levels", game() / "data" / "inlink");
  fs::create_directories(game() / "data/folder.sam");
  kvl::SetGameCodePage(932);
  Put(game(), "data/\xe8\xa1\xa8.sam");
  const char* names[] = {"data:levels:park1:rides.sam", "KVL:Korvo Data:DATA:LEVELS:PARK1:RIDES.SAM",
                         "data:both.sam", "data:folder.sam", "data:levels:park2:rides.sam",
                         "data:dangling:gone.sam", "data:dangling:GONE.SAM", "data:out:secret.sam",
                         "data:inlink:park1:rides.sam", "data:\x95\x5c.sam", "nothing", "data", ""};
  std::vector<std::string> onDisc;
  for (const char* name : names) onDisc.push_back(kvl::FindHostPath(name));
  EXPECT_NE(onDisc[0], "");
  EXPECT_EQ(onDisc[2], (user() / "DATA/Both.SAM").string());
  EXPECT_EQ(onDisc[7], "");
  kvl::ListingScope scope;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(kvl::FindHostPath(names[i]), onDisc[i]) << names[i];
}

// A writer that notes the file it made keeps its thread's listings, the file among them, when nothing
// else changed in between; a change on another thread in between drops them all.
TEST_F(GamePaths, AWritersNotedFileJoinsItsListing) {
  Put(user(), "data/rides/Old.hmp");
  Put(user(), "data/rides/Linked.hmp");
  Put(top(), "outside/secret");
  const auto make = [](const std::string& gamePath) {
    const std::string host = kvl::HostPathForWriting(gamePath);
    std::ofstream(host) << "map";
    kvl::NoteFileMade(host);
    return host;
  };
  kvl::ListingScope scope;
  ASSERT_EQ(kvl::FindHostPath("data:rides:new.hmp"), "");
  Put(user(), "data/rides/behind.hmp");  // made behind the file layer's back: unseen while the listing lasts
  // The writing lookup finds another spelling of the name through the listing.
  EXPECT_EQ(kvl::HostPathForWriting("DATA:RIDES:OLD.HMP"), (user() / "data/rides/Old.hmp").string());
  kvl::NoteFileMade((user() / "data/rides/Old.hmp").string());
  const std::string made = make("data:rides:new.hmp");
  EXPECT_EQ(made, (user() / "data/rides/new.hmp").string());
  EXPECT_EQ(kvl::FindHostPath("Data:Rides:NEW.hmp"), made);
  EXPECT_EQ(kvl::FindHostPath("data:rides:behind.hmp"), "");
  // Another thread's change between the lookup and the note: every listing is read again.
  const std::string host = kvl::HostPathForWriting("data:rides:third.hmp");
  std::thread([] { EXPECT_TRUE(kvl::HostPathForWriting("data:other.hmp").size() > 0); }).join();
  std::ofstream(host) << "map";
  kvl::NoteFileMade(host);
  EXPECT_EQ(kvl::FindHostPath("data:rides:third.hmp"), host);
  EXPECT_EQ(kvl::FindHostPath("data:rides:behind.hmp"), (user() / "data/rides/behind.hmp").string());
  // A file in a folder the writing lookup made.
  EXPECT_EQ(kvl::FindHostPath("data:tracks:a.hmp"), "");
  EXPECT_EQ(make("data:tracks:a.hmp"), (user() / "data/tracks/a.hmp").string());
  EXPECT_EQ(kvl::FindHostPath("data:tracks:a.hmp"), (user() / "data/tracks/a.hmp").string());
  // Another spelling listed as a file but a link out of the user folder by now is refused all the same.
  ASSERT_EQ(kvl::FindHostPath("data:rides:LINKED.HMP"), (user() / "data/rides/Linked.hmp").string());
  fs::remove(user() / "data/rides/Linked.hmp");
  fs::create_symlink(top() / "outside/secret", user() / "data/rides/Linked.hmp");
  EXPECT_EQ(kvl::HostPathForWriting("data:rides:linked.hmp"), "");
}

// The user folder is made when a path is written into it and it is not there.
TEST_F(GamePaths, WritingMakesTheUserFolder) {
  for (const char* path : {"x.sav", "save:slot:x.sav"}) {
    fs::remove_all(user());
    const std::string host = kvl::HostPathForWriting(path);
    EXPECT_EQ(host, (user() / kvl::JoinParts(kvl::SplitGamePath(path))).string());
    EXPECT_TRUE(fs::is_directory(fs::path(host).parent_path())) << path;
  }
}

// A change made through the file layer while a scope lives is seen by the next lookup, on this
// thread or another; one made behind its back is seen once the scope has ended.
TEST_F(GamePaths, ListingsFollowTheFileLayersChanges) {
  Put(game(), "data/old.sam");
  {
    kvl::ListingScope scope;
    ASSERT_EQ(kvl::FindHostPath("data:new.sam"), "");
    ASSERT_EQ(kvl::FindHostPath("data:later:x.sam"), "");
    const auto made = NS_Tessel::CreateFile("data:New.sam", NS_Tessel::GENERIC_WRITE, 0, nullptr,
                                            NS_Tessel::CREATE_NEW, 0, nullptr);
    ASSERT_NE(made, NS_Tessel::INVALID_HANDLE_VALUE);
    NS_Tessel::CloseHandle(made);
    EXPECT_EQ(kvl::FindHostPath("data:new.sam"), (user() / "data/New.sam").string());
    EXPECT_TRUE(NS_Tessel::MoveFile("data:new.sam", "data:moved.sam"));
    EXPECT_EQ(kvl::FindHostPath("data:new.sam"), "");
    EXPECT_EQ(kvl::FindHostPath("DATA:MOVED.SAM"), (user() / "data/moved.sam").string());
    EXPECT_TRUE(NS_Tessel::CreateDirectory("data:later", nullptr));
    EXPECT_TRUE(NS_Tessel::CopyFile("data:old.sam", "data:later:x.sam", 1));
    EXPECT_EQ(kvl::FindHostPath("data:later:x.sam"), (user() / "data/later/x.sam").string());
    EXPECT_TRUE(NS_Tessel::DeleteFile("data:moved.sam"));
    EXPECT_EQ(kvl::FindHostPath("data:moved.sam"), "");
    std::thread([] { EXPECT_TRUE(NS_Tessel::DeleteFile("data:later:x.sam")); }).join();
    EXPECT_EQ(kvl::FindHostPath("data:later:x.sam"), "");
  }
  for (int load = 0; load < 2; ++load) {
    kvl::ListingScope scope;
    const std::string found = kvl::FindHostPath("data:behind.sam");
    EXPECT_EQ(found, load == 0 ? "" : (game() / "data/Behind.sam").string());
    Put(game(), "data/Behind.sam");
  }
  {
    kvl::ListingScope scope;
    fs::rename(game() / "data/Behind.sam", game() / "data/Renamed.sam");
  }
  kvl::ListingScope scope;
  EXPECT_EQ(kvl::FindHostPath("data:behind.sam"), "");
  EXPECT_EQ(kvl::FindHostPath("data:renamed.sam"), (game() / "data/Renamed.sam").string());
}

}  // namespace
