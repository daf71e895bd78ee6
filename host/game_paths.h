// Game paths (Mac or Windows style, any case, game code page) resolved over the host's folders laid
// over one another: user folder, language pack, asset packs, bonus rides, content rides, game
// folder, converted worlds. Only the user folder is ever written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvl {

inline constexpr const char kProjectDirMac[] = "KVL:Korvo Data:";
inline constexpr const char kRemoteDirMac[] = "Korvo:Korvo Data:";

using PathParts = std::vector<std::string>;

// Parts between "/", ":" and "\"; no empty parts, no "."; one project-folder prefix dropped.
PathParts SplitGamePath(const std::string& gamePath);
std::string JoinParts(const PathParts& parts);
// ASCII letters fold; double-byte characters of the game code page compare exactly.
bool EqualNoCase(const std::string& a, const std::string& b);

// Whether the parts may be resolved at all: no "..", no control bytes.
bool SafeParts(const PathParts& parts);

std::filesystem::path FindChild(const std::filesystem::path& folder, const std::string& name);
// An existing entry under the root, never outside it; empty when there is none.
std::filesystem::path FindUnder(const std::filesystem::path& root, const PathParts& parts);
std::filesystem::path FindHostPathUnder(const std::filesystem::path& root, const PathParts& parts);
std::filesystem::path FindHostPathOf(const PathParts& parts);
// The host path of a game file through every root in order; empty when none holds it.
std::string FindHostPath(const std::string& gamePath);
// The host path under the user folder, its folders made; empty when the path is refused.
std::string HostPathForWriting(const std::string& gamePath);
// For a writer that has just made (or replaced) a regular file at the path HostPathForWriting gave
// it: the change drops every listing, as ForgetListings does, except on this thread when nothing else
// changed since its listings were read, where the file joins its folder's listing instead.
void NoteFileMade(const std::string& hostPath);
std::string GamePathForReading(const char* gamePath);
std::string GamePathForWriting(const char* gamePath);

// The unpacked asset-pack folders, later ones winning.
std::vector<std::filesystem::path>& PackDirs();

extern thread_local bool gWithoutPacks;
// While one lives, this thread's lookups and listings skip the language pack and the asset packs.
class WithoutPacks {
 public:
  WithoutPacks() : saved_(gWithoutPacks) { gWithoutPacks = true; }
  ~WithoutPacks() { gWithoutPacks = saved_; }
  WithoutPacks(const WithoutPacks&) = delete;
  WithoutPacks& operator=(const WithoutPacks&) = delete;

 private:
  bool saved_;
};

// While one lives, this thread's lookups answer from one listing per folder, read the first time
// the folder is looked into, instead of a status call per entry: a level's load resolves hundreds
// of files in the same few folders. Every change made through the file layer, on any thread, drops
// the listings; a change made outside it may go unseen until the scope ends.
class ListingScope {
 public:
  ListingScope();
  ~ListingScope();
  ListingScope(const ListingScope&) = delete;
  ListingScope& operator=(const ListingScope&) = delete;
};
// Called after the file layer makes, removes or renames an entry. A lookup for writing drops them
// too, for the writers that change the entry it names right after it.
void ForgetListings();

bool PackMayHold(const std::string& slashJoined);
bool IsSoundBankFolder(const std::string& folder);
bool IsGameFile(const std::string& gamePath);
// "vla" when the game folder holds the US-English language, else "kvl".
std::string EditionOf(const std::filesystem::path& gameFolder);
// The modification time as a FILETIME value; 0 when it cannot be read.
uint64_t FileTimeOf(const std::filesystem::path& hostPath);
// The same from a modification time in seconds since 1970.
uint64_t FileTimeOfSeconds(int64_t seconds);

}  // namespace kvl
