/*
 * Checks that personal data is replaced in log text and that lookalikes stay as they are. A fixed
 * identity is built from raw homes, names and hosts, and one table of inputs and expected outputs
 * is run against it. The same table, joined into one long text, then shows that scrubbing through
 * a small buffer gives the same bytes as scrubbing in one go. Without an identity, only patterns
 * that need no known names still apply.
 */
#include "base/scrub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The inputs are untidy on purpose. Trailing slashes, empty entries, the root folder, "localhost"
// and the three-letter host must all be tidied or dropped, since replacing them would damage
// ordinary text.
kvl::ScrubIdentity TestIdentity() {
  kvl::ScrubInputs in;
  in.homes = {"/home/alice/", "/srv/data/alice2", "", "/"};
  in.names = {"alice", "jsmith", "", "ALICE"};
  in.hosts = {"Workstation7.lan", "boxy", "localhost", "abc", ""};
  return kvl::MakeScrubIdentity(in);
}

TEST(Scrub, IdentityIsSortedLongestFirstWithoutRepeats) {
  const kvl::ScrubIdentity id = TestIdentity();
  ASSERT_EQ(id.roots.size(), 2u);
  EXPECT_EQ(id.roots[0].path, "/srv/data/alice2");
  EXPECT_EQ(id.roots[1].path, "/home/alice");
  std::vector<std::string> users;
  for (const auto& u : id.users) users.push_back(u.text);
  // "alice2" comes from the last part of a home folder, not from the names. "alice" is given by a
  // home and by two names that differ only in case, yet appears once.
  EXPECT_EQ(users, (std::vector<std::string>{"alice2", "jsmith", "alice"}));
  ASSERT_EQ(id.hosts.size(), 3u);
  EXPECT_EQ(id.hosts[0].text, "Workstation7.lan");
  EXPECT_TRUE(id.hosts[0].caseBlind);
  // A host with a domain also gives its short form, so both spellings are found. Longest first
  // puts the full name ahead of the short one that begins it.
  EXPECT_EQ(id.hosts[1].text, "Workstation7");
  EXPECT_EQ(id.hosts[2].text, "boxy");
  // A short name such as "boxy" could be an ordinary word, so it matches only in its exact case.
  EXPECT_FALSE(id.hosts[2].caseBlind);
}

// Each entry serves twice: alone in the table test, and as one line of the text that is scrubbed
// in chunks.
struct Case {
  const char* in;
  const char* out;
};

// Expected scrubbing with the test identity.
const Case kCases[] = {
    // This user's home folders: only where a path begins and the name ends.
    {"open /home/alice/x.txt", "open ~/x.txt"},
    {"/srv/data/alice2", "~"},
    {" /srv/data/alice2/y", " ~/y"},
    {"/srv/data/alice2.", "~."},
    {"/srv/data/alice2x", "/srv/data/alice2x"},
    {"/srv/data/alice2.bak", "/srv/data/alice2.bak"},
    {"x/srv/data/alice2", "x/srv/data/alice2"},
    {"./srv/data/alice2", "./srv/data/alice2"},
    {"~/srv/data/alice2", "~/srv/data/alice2"},
    // Any account's home folder.
    {"/home/bob/file", "~/file"},
    {"\"/home/bob smith/f\"", "\"~/f\""},
    {"/usr/home/bob", "/usr/home/bob"},
    {"/Users/carol/x", "~/x"},
    {"C:\\Users\\Carol\\Desktop", "%USERPROFILE%\\Desktop"},
    {"\\Users\\Carol\\x", "%USERPROFILE%\\x"},
    {"c:/users/Public/x", "c:/users/Public/x"},
    {"/mnt/c/Users/dave/x", "/mnt/c/Users/<user>/x"},
    {"xC:\\Users\\Carol", "xC:%USERPROFILE%"},
    // User names only as the value of a user key.
    {"alice logged in", "alice logged in"},
    {"user=alice", "user=<user>"},
    {"Username: 'jsmith'", "Username: '<user>'"},
    {"user \t =\t \"alice\"", "user \t =\t \"<user>\""},
    {"user     =alice", "user     =alice"},
    {"username=alice2", "username=<user>"},
    {"user=alicex", "user=alicex"},
    {"user=alice.txt", "user=alice.txt"},
    {"owner: alice.", "owner: <user>."},
    {"user2=alice", "user2=alice"},
    // The computer's name: long ones in any case, short ones exactly, never inside a word.
    {"on Workstation7.lan now", "on <computer> now"},
    {"WORKSTATION7 up", "<computer> up"},
    {"boxy here", "<computer> here"},
    {"BOXY here", "BOXY here"},
    {"boxyness", "boxyness"},
    {"localhost", "localhost"},
    // Addresses.
    {"ip 192.168.1.20", "ip <ip>"},
    {"version 1.2.3.4", "version <ip>"},
    {"127.0.0.1", "127.0.0.1"},
    {"0.0.0.0", "0.0.0.0"},
    {"v1.2.3.4", "v1.2.3.4"},
    {"1.2.3.4.5", "1.2.3.4.5"},
    {"1234.1.1.1", "1234.1.1.1"},
    {"256.1.1.1", "256.1.1.1"},
    {"mac 00:1a:2B:3c:4d:5e.", "mac <mac>."},
    {"aa-bb-cc-dd-ee-ff", "<mac>"},
    {"00:1a-2b:3c:4d:5e", "00:1a-2b:3c:4d:5e"},
    {"00:1a:2b:3c:4d:5e:6f", "00:1a:2b:3c:4d:5e:6f"},
    // Windows and macOS specifics.
    {"S-1-5-21-1004336348-1177238915-682003330-512-9", "<sid>-9"},
    {"s-1-5-21-1-2-3", "<sid>"},
    {"S-1-5-21-1-2", "S-1-5-21-1-2"},
    {"D:\\x\\OneDrive - Contoso Ltd\\Docs", "D:\\x\\OneDrive\\Docs"},
    {"/Volumes/Backup Disk/x", "/Volumes/<volume> Disk/x"},
    {"'/Volumes/Backup Disk/x'", "'/Volumes/<volume>/x'"},
    {"/var/folders/ab_12/T3/x", "/var/folders/<id>/x"},
};

TEST(Scrub, ReplacesPersonalDataAndNothingElse) {
  const kvl::ScrubIdentity id = TestIdentity();
  // Where input and output are equal, the entry guards against replacing too much.
  // "user=alice.txt" stays because the name goes on after the dot, while in "owner: alice." the
  // dot ends it.
  for (const Case& c : kCases) EXPECT_EQ(kvl::Scrub(&id, c.in), c.out) << c.in;
}

TEST(Scrub, WithoutIdentityOnlyGenericPatternsApply) {
  // The host and the user value stay, as nothing says they are personal. The home folder and the
  // address are known by their shape alone.
  EXPECT_EQ(kvl::Scrub(nullptr, "Workstation7 /home/alice user=alice 10.0.0.2"),
            "Workstation7 ~ user=alice <ip>");
}

// Scrubbing chunk by chunk, with any buffer large enough for one step, gives the whole-text result.
TEST(Scrub, ChunksGiveTheSameBytesAsTheWholeText) {
  const kvl::ScrubIdentity id = TestIdentity();
  std::string all;
  for (const Case& c : kCases) all += std::string(c.in) + "\n";
  // These repeats make the text much longer than the smaller buffers, so chunk ends fall at many
  // different places around the replacements.
  for (int i = 0; i < 40; ++i) all += "path /home/alice/file" + std::to_string(i) + " on boxy; ";
  const std::string whole = kvl::Scrub(&id, all);
  // 128 is the smallest size that makes progress, as the 127-byte buffer below shows; 129 shifts
  // the chunk ends by a little.
  for (size_t capacity : {128u, 129u, 200u, 1000u}) {
    std::string pieces;
    std::vector<char> buffer(capacity);
    for (size_t at = 0; at < all.size();) {
      size_t written = 0;
      // The whole text is passed with an offset, not a slice, so what comes before the offset can
      // still decide whether a path or name begins there.
      const size_t next = kvl::ScrubChunk(&id, all.data(), all.size(), at, buffer.data(), capacity, &written);
      // Without progress this loop would never end, so the test stops here instead.
      ASSERT_GT(next, at);
      ASSERT_LE(written, capacity);
      pieces.append(buffer.data(), written);
      at = next;
    }
    EXPECT_EQ(pieces, whole) << capacity;
  }
  char small[127];
  size_t written = 99;
  // A buffer that is too small is reported by returning the offset unchanged, 5 here, with written
  // set to 0. A caller that loops must check for this.
  EXPECT_EQ(kvl::ScrubChunk(&id, all.data(), all.size(), 5, small, sizeof small, &written), 5u);
  EXPECT_EQ(written, 0u);
}

}  // namespace
