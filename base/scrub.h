// Replacing personal data (home folders, user and computer names, addresses) in log text.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvl {

// The raw facts the identity is made from, each list in the order collected.
struct ScrubInputs {
  std::vector<std::string> homes;
  std::vector<std::string> names;
  std::vector<std::string> hosts;
};

struct ScrubRoot {
  std::string path;  // trailing slashes removed
  std::string replacement;
};

struct ScrubName {
  std::string text;
  bool caseBlind = false;
};

// Known folders and names of this user and computer, longest first; never changed once made.
struct ScrubIdentity {
  std::vector<ScrubRoot> roots;
  std::vector<ScrubName> users;
  std::vector<ScrubName> hosts;
};

// The process's identity, null until EnsureScrubIdentity has run; never freed.
extern std::atomic<const ScrubIdentity*> gScrubIdentity;

ScrubInputs CollectScrubInputs();
ScrubIdentity MakeScrubIdentity(const ScrubInputs& inputs);
// Makes the process's scrub identity once; later calls do nothing.
void EnsureScrubIdentity();

// A scrubbed copy of `text`; with a null identity only the generic patterns apply.
std::string Scrub(const ScrubIdentity* identity, std::string_view text);
// Scrubs `input` from `start` into `out` without overflowing it; stores the bytes written in
// `written` and returns the input position reached. Call again from there until it equals `size`.
size_t ScrubChunk(const ScrubIdentity* identity, const char* input, size_t size, size_t start, char* out,
                  size_t capacity, size_t* written);

namespace scrub_detail {

// One pattern's outcome at one position: `keep` bytes copied, then `text` instead of `cut` bytes.
struct Match {
  size_t keep = 0;
  size_t cut = 0;
  const char* text = "";
  size_t textLength = 0;
  void Piece(const char* piece);
};

bool MatchUserKey(const ScrubIdentity& identity, const char* text, size_t size, size_t pos, Match& match);
bool MatchAnyHome(const char* text, size_t size, size_t pos, Match& match);
bool MatchGeneric(const char* text, size_t size, size_t pos, Match& match);
bool IsSystemAccount(const char* text, size_t start, size_t end);
bool PathStartsAt(const char* text, size_t pos);
bool WordAt(const char* text, size_t size, size_t pos, const char* lowerWord);
size_t SegmentEnd(const char* text, size_t size, size_t start, bool allowSpace);

}  // namespace scrub_detail

}  // namespace kvl
