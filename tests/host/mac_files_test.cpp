/*
 * Checks the classic Mac file calls as they run over host folders: file specs, resource files, the
 * volume query and the process folder. FSMakeFSSpec turns a colon path into a spec, and
 * HostPathOfSpec leads from that spec back to the host file. The debug options are a resource that
 * exists only in the configuration, and they go through the usual order of make spec, open, look
 * up and close. Files are placed in the fixture's game folder before they are looked up.
 */
#include "host/mac_files.h"

#include <gtest/gtest.h>

#include "host/kells_core.h"
#include "tests/host/roots_fixture.h"

namespace fs = std::filesystem;

namespace {

using MacFiles = kvl::test::RootsTest;

// The length goes in the first byte, so text must be at most 255 bytes or the count wraps.
std::basic_string<unsigned char> Pascal(const std::string& text) {
  std::basic_string<unsigned char> s(1, static_cast<unsigned char>(text.size()));
  s.append(text.begin(), text.end());
  return s;
}

// Packs the first character into the top byte, so "DOPT" becomes 0x444F5054. The uint8_t casts
// stop a negative char from spreading its sign into the higher bytes.
constexpr uint32_t MacFourCC(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
         uint8_t(code[3]);
}

std::string SpecName(const FSSpec& spec) { return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]); }

TEST_F(MacFiles, SpecsRememberTheirHostPaths) {
  const fs::path film = Put(game(), "Data/Movies/x.mov");
  FSSpec spec{};
  EXPECT_EQ(FSMakeFSSpec(0, 0, Pascal("Data:Movies:x.mov").c_str(), &spec), noErr);
  EXPECT_EQ(spec.vRefNum, -1);
  EXPECT_EQ(SpecName(spec), "x.mov");
  EXPECT_EQ(kvl::HostPathOfSpec(spec), film.string());

  FSSpec missing{};
  // A marker value that shows whether a failed call writes to the spec.
  missing.parID = 77;
  EXPECT_EQ(FSMakeFSSpec(0, 0, Pascal("Data:none.mov").c_str(), &missing), fnfErr);
  EXPECT_EQ(missing.parID, 77);  // untouched
  EXPECT_EQ(kvl::HostPathOfSpec(missing), "");

  const std::string longName(70, 'L');
  const fs::path longFile = Put(game(), "d/" + longName);
  FSSpec cut{};
  EXPECT_EQ(FSMakeFSSpec(0, 0, Pascal("d:" + longName).c_str(), &cut), noErr);
  // The spec holds at most 63 characters of a name, yet the full host path still comes back, so it
  // cannot be rebuilt from the name alone.
  EXPECT_EQ(SpecName(cut), std::string(63, 'L'));
  EXPECT_EQ(kvl::HostPathOfSpec(cut), longFile.string());
}

TEST_F(MacFiles, SpecsOfOneNameInTwoFoldersStayApart) {
  const fs::path first = Put(game(), "a/same.mov");
  const fs::path second = Put(game(), "b/same.mov");
  FSSpec one{}, two{};
  ASSERT_EQ(FSMakeFSSpec(0, 0, Pascal("a:same.mov").c_str(), &one), noErr);
  ASSERT_EQ(FSMakeFSSpec(0, 0, Pascal("b:same.mov").c_str(), &two), noErr);
  // The names are equal, so parID is what tells the two specs apart.
  EXPECT_NE(one.parID, two.parID);
  EXPECT_EQ(kvl::HostPathOfSpec(one), first.string());
  EXPECT_EQ(kvl::HostPathOfSpec(two), second.string());
}

TEST_F(MacFiles, DebugOptionsResource) {
  FSSpec spec{};
  EXPECT_EQ(FSMakeFSSpec(0, 0, Pascal("debug options").c_str(), &spec), fnfErr);
  kvl::config().debugOptions = {0xFF, 0x00, 0xFF, 0xFF};  // as --windowed sets them
  // No such file was put on disk; the spec exists because debugOptions is now set.
  ASSERT_EQ(FSMakeFSSpec(0, 0, Pascal("debug options").c_str(), &spec), noErr);
  EXPECT_EQ(spec.parID, 100);
  EXPECT_EQ(SpecName(spec), "debug options");
  EXPECT_EQ(FSpOpenResFile(&spec, 0), 100);
  EXPECT_EQ(CurResFile(), 100);
  char** resource = GetNamedResource(MacFourCC("DOPT"), Pascal("debug options").c_str());
  ASSERT_NE(resource, nullptr);
  // The explicit length is needed because the second byte is zero and would end a C string.
  EXPECT_EQ(std::string(*resource, 4), std::string("\xFF\x00\xFF\xFF", 4));
  EXPECT_EQ(GetNamedResource(MacFourCC("DOPU"), Pascal("debug options").c_str()), nullptr);
  EXPECT_EQ(GetNamedResource(MacFourCC("DOPT"), Pascal("debug option").c_str()), nullptr);
  // Closing a number that is not open must leave the current resource file as it is.
  CloseResFile(5);
  EXPECT_EQ(CurResFile(), 100);
  CloseResFile(100);
  EXPECT_EQ(CurResFile(), 0);
  EXPECT_EQ(GetNamedResource(MacFourCC("DOPT"), Pascal("debug options").c_str()), nullptr);
  UseResFile(5);
  EXPECT_EQ(GetNamedResource(MacFourCC("DOPT"), Pascal("debug options").c_str()), nullptr);

  Put(game(), "other");
  FSSpec other{};
  ASSERT_EQ(FSMakeFSSpec(0, 0, Pascal("other").c_str(), &other), noErr);
  // An ordinary file makes a valid spec but cannot be opened for resources.
  EXPECT_EQ(FSpOpenResFile(&other, 0), -1);
}

TEST_F(MacFiles, VolumesStringsAndTheProcessFolder) {
  unsigned char volume[8] = {};
  int16_t ref = 0;
  int32_t dir = 0;
  EXPECT_EQ(HGetVol(volume, &ref, &dir), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(volume), 4), "\x03KVL");
  EXPECT_EQ(ref, -1);
  EXPECT_EQ(dir, 2);
  EXPECT_EQ(HGetVol(nullptr, nullptr, nullptr), noErr);

  auto text = Pascal("abc:Z9");
  UpperString(text.data(), false);
  EXPECT_EQ(text, Pascal("ABC:Z9"));
  EXPECT_STREQ(p2cstr(text.data()), "ABC:Z9");
  // Address 16 is not readable memory, so this passes only if p2cstr hands such a small pointer
  // back without touching it.
  EXPECT_EQ(p2cstr(reinterpret_cast<unsigned char*>(16)), reinterpret_cast<char*>(16));
  UpperString(nullptr, false);

  KellsUtilities::UFolder* folder = KellsUtilities::gThisProcess.GetFolder();
  // The folder is one shared object and is not deleted here, unlike the items from GetItem, which
  // the caller deletes.
  EXPECT_EQ(folder, KellsUtilities::gThisProcess.GetFolder());
  KellsUtilities::UString path;
  folder->GetPath(path);
  EXPECT_STREQ(path.Text(), "KVL:Korvo Data:");

  Put(game(), "readme.txt");
  fs::create_directories(game() / "Development Data");
  // The file exists, but asking for it as a folder must find nothing.
  EXPECT_EQ(folder->GetItem(KellsUtilities::UString("readme.txt"), MacFourCC("fold")), nullptr);
  EXPECT_EQ(folder->GetItem(KellsUtilities::UString("none"), MacFourCC("TEXT")), nullptr);
  KellsUtilities::UFileItem* file = folder->GetItem(KellsUtilities::UString("readme.txt"), MacFourCC("TEXT"));
  ASSERT_NE(file, nullptr);
  file->GetPath(path);
  // Even a file's path ends in a colon.
  EXPECT_STREQ(path.Text(), "KVL:Korvo Data:readme.txt:");
  delete file;
  KellsUtilities::UFileItem* data = folder->GetItem(KellsUtilities::UString("development data"), MacFourCC("fold"));
  ASSERT_NE(data, nullptr);
  data->GetPath(path);
  // The lookup ignores case, and the path repeats the name as asked for, not as spelt on disk.
  EXPECT_STREQ(path.Text(), "KVL:Korvo Data:development data:");
  delete data;
}

}  // namespace
