// Replacing personal data in log text.
#include "base/scrub.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/log.h"

namespace kvl {

// Null until an identity is set. Scrubbing with null still replaces the general patterns (homes,
// volumes, ids, addresses) but not this computer's own names.
std::atomic<const ScrubIdentity*> gScrubIdentity{nullptr};

namespace scrub_detail {

namespace {

// WordAt folds only the text it searches, so the entries here and in the accounts list below must
// be lower case.
constexpr const char* kUserKeys[] = {"username", "user name", "user", "login", "logname", "owner", "account"};
constexpr const char* kSystemAccounts[] = {"shared", "public", "default", "all"};
// Host names too common to hide: as a computer name, "user" or "local" would be replaced wherever
// the word stood in the log. They are compared with a lower-cased name and so must be lower case.
constexpr const char* kGenericHosts[] = {"localhost", "localdomain", "local", "admin",  "desktop",
                                         "macbook",   "windows",     "unknown", "default", "laptop",
                                         "server",    "computer",    "host",   "imac",    "user"};

// A step never emits more than this many bytes, so a buffer with more free room cannot overflow.
constexpr size_t kStepRoom = 128;

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Bytes from 0x80 up count as part of a word, so a known name is not matched inside a longer one
// that continues with a non-ASCII letter.
bool IsWordByte(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '-' || c >= 0x80; }
bool IsIdByte(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsSlash(unsigned char c) { return c == '/' || c == '\\'; }
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool WordStart(const char* t, size_t p) { return p == 0 || !IsWordByte(t[p - 1]); }

// A dot ends a name only if no word byte follows. After "ab", the text "ab. Then" is an end, but
// "ab.txt" is not, because there the name is part of a longer one.
bool NameEnd(const char* t, size_t n, size_t e) {
  if (e >= n) return true;
  const unsigned char c = t[e];
  if (IsWordByte(c)) return false;
  if (c != '.') return true;
  return e + 1 >= n || !IsWordByte(t[e + 1]);
}

// Unlike NameEnd, a dot ends a host name whatever follows, so a known short name is also replaced
// when a domain comes after it.
bool HostEnd(const char* t, size_t n, size_t e) { return e >= n || !IsWordByte(t[e]); }

// Byte for byte, "/" and "\" counting as equal; `caseBlind` also folds ASCII letters.
bool SameAt(const char* t, const std::string& known, bool caseBlind) {
  // Reads known.size() bytes without a bounds check. The caller must first make sure that so many
  // remain.
  for (size_t i = 0; i < known.size(); ++i) {
    unsigned char a = t[i];
    unsigned char b = known[i];
    if (IsSlash(a) && IsSlash(b)) continue;
    if (caseBlind) {
      a = Lower(a);
      b = Lower(b);
    }
    if (a != b) return false;
  }
  return true;
}

bool EqualCaseBlind(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsStopByte(unsigned char c, bool allowSpace) {
  if (c < 0x20) return true;
  if (c == ' ') return !allowSpace;
  return strchr("\"'()*,/:;<>?[\\]{|}", c) != nullptr;
}

bool QuoteBefore(const char* t, size_t p) { return p > 0 && (t[p - 1] == '"' || t[p - 1] == '\''); }

bool MatchVolume(const char* t, size_t n, size_t p, Match& m) {
  if (p + 9 > n || memcmp(t + p, "/Volumes/", 9) != 0 || !PathStartsAt(t, p)) return false;
  // A quote just before the path lets the volume name contain spaces. Without one, the first space
  // ends it, since it could belong to the sentence.
  const size_t end = SegmentEnd(t, n, p + 9, QuoteBefore(t, p));
  if (end == p + 9 || t[p + 9] == '<') return false;
  m.keep = 9;
  m.cut = end - (p + 9);
  m.Piece("<volume>");
  return true;
}

// Takes both id folders and the slash between them as one: "/var/folders/ab/cd_1/T" becomes
// "/var/folders/<id>/T". With only one folder nothing matches.
bool MatchTempId(const char* t, size_t n, size_t p, Match& m) {
  if (p + 13 > n || memcmp(t + p, "/var/folders/", 13) != 0) return false;
  size_t q = p + 13;
  const size_t first = q;
  while (q < n && IsIdByte(t[q])) ++q;
  if (q == first || q >= n || t[q] != '/') return false;
  const size_t second = ++q;
  while (q < n && IsIdByte(t[q])) ++q;
  if (q == second) return false;
  m.keep = 13;
  m.cut = q - first;
  m.Piece("<id>");
  return true;
}

bool MatchOneDrive(const char* t, size_t n, size_t p, Match& m) {
  if (p == 0 || !IsSlash(t[p - 1]) || !WordAt(t, n, p, "onedrive") || p + 11 > n ||
      memcmp(t + p + 8, " - ", 3) != 0)
    return false;
  // Spaces belong to the name here, so the cut runs to the next slash, quote or control byte and
  // takes a name of several words whole.
  size_t q = p + 11;
  while (q < n) {
    const unsigned char c = t[q];
    if (c < 0x20 || c == '"' || c == '\'' || IsSlash(c)) break;
    ++q;
  }
  if (q == p + 11) return false;
  m.keep = 0;
  m.cut = q - p;
  m.Piece("OneDrive");
  return true;
}

bool MatchSid(const char* t, size_t n, size_t p, Match& m) {
  if (p > 0 && IsWordByte(t[p - 1])) return false;
  if (p + 9 > n || Lower(t[p]) != 's' || memcmp(t + p + 1, "-1-5-21-", 8) != 0) return false;
  size_t q = p + 9;
  size_t runs = 0;
  size_t ends[4] = {};
  // Takes up to four runs of digits and notes where each ends. Three are enough, and a "-" without
  // a digit after it is left in the text.
  while (runs < 4) {
    const size_t start = q;
    while (q < n && IsDigit(t[q])) ++q;
    if (q == start) break;
    ends[runs++] = q;
    if (runs == 4 || q + 1 >= n || t[q] != '-' || !IsDigit(t[q + 1])) break;
    ++q;
  }
  if (runs < 3) return false;
  m.keep = 0;
  m.cut = ends[runs - 1] - p;
  m.Piece("<sid>");
  return true;
}

bool MatchMac(const char* t, size_t n, size_t p, Match& m) {
  // A byte before or after that would continue the sequence refuses the match, so a longer row of
  // hex pairs, such as a hash, is not partly replaced.
  if (p > 0) {
    const unsigned char before = t[p - 1];
    if (IsWordByte(before) || before == ':') return false;
  }
  if (p + 17 > n) return false;
  // In range, because 17 bytes (six pairs and five separators) are known to remain. The same
  // separator must stand in all five places.
  const char sep = t[p + 2];
  if (sep != ':' && sep != '-') return false;
  for (size_t i = 0; i < 6; ++i) {
    const size_t at = p + 3 * i;
    if (!IsHex(t[at]) || !IsHex(t[at + 1])) return false;
    if (i < 5 && t[at + 2] != sep) return false;
  }
  const size_t e = p + 17;
  if (e < n && IsHex(t[e])) return false;
  if (e + 1 < n && t[e] == sep && IsHex(t[e + 1])) return false;
  m.keep = 0;
  m.cut = 17;
  m.Piece("<mac>");
  return true;
}

// Four numbers of one to three digits, each at most 255. A digit or dot before, or a fifth number
// after, refuses the match, so "1.2.3.4.5" stays whole, while the full stop after "10.0.0.7." does
// no harm.
bool MatchIpv4(const char* t, size_t n, size_t p, Match& m) {
  if (p > 0) {
    const unsigned char before = t[p - 1];
    if (IsLetter(before) || IsDigit(before) || before == '-' || before == '.') return false;
  }
  size_t q = p;
  int runs[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (q >= n || t[q] != '.') return false;
      ++q;
    }
    const size_t start = q;
    int value = 0;
    while (q < n && IsDigit(t[q]) && q - start < 3) value = value * 10 + (t[q++] - '0');
    if (q == start || value > 255) return false;
    if (q < n && IsDigit(t[q])) return false;  // a fourth digit
    runs[i] = value;
  }
  if (q + 1 < n && t[q] == '.' && IsDigit(t[q + 1])) return false;
  if (runs[0] == 127 || (runs[0] == 0 && runs[1] == 0 && runs[2] == 0 && runs[3] == 0)) return false;
  m.keep = 0;
  m.cut = q - p;
  m.Piece("<ip>");
  return true;
}

// The roots are sorted longest first, so a home inside another one is replaced as a whole instead
// of leaving its last part behind.
bool MatchRoot(const ScrubIdentity& id, const char* t, size_t n, size_t p, Match& m) {
  for (const ScrubRoot& root : id.roots) {
    const std::string& path = root.path;
    if (path.empty() || p + path.size() > n) continue;
    if (!SameAt(t + p, path, false) || !NameEnd(t, n, p + path.size())) continue;
    if (IsSlash(path[0]) ? !PathStartsAt(t, p) : !WordStart(t, p)) continue;
    m.keep = 0;
    m.cut = path.size();
    // Points into the identity's own string, so the identity must live until Step has copied the
    // text.
    m.text = root.replacement.c_str();
    m.textLength = root.replacement.size();
    return true;
  }
  return false;
}

bool MatchHost(const ScrubIdentity& id, const char* t, size_t n, size_t p, Match& m) {
  for (const ScrubName& host : id.hosts) {
    const size_t len = host.text.size();
    if (p + len > n || !SameAt(t + p, host.text, host.caseBlind) || !HostEnd(t, n, p + len)) continue;
    m.keep = 0;
    m.cut = len;
    m.Piece("<computer>");
    return true;
  }
  return false;
}

// The matcher at one position: true with `m` filled, false when the byte is copied as it is.
bool MatchAt(const ScrubIdentity* id, const char* t, size_t n, size_t p, Match& m) {
  // The order sets the priority. The known homes come first, as they may lie where no general
  // pattern looks; then come the general patterns; host names and user keys come last and only at
  // the start of a word.
  if (id && !id->roots.empty() && MatchRoot(*id, t, n, p, m)) return true;
  if (MatchGeneric(t, n, p, m)) return true;
  if (!id || !WordStart(t, p)) return false;
  if (MatchHost(*id, t, n, p, m)) return true;
  return IsLetter(t[p]) && MatchUserKey(*id, t, n, p, m);
}

// One step of the scan: appends to `out` and returns the next position.
size_t Step(const ScrubIdentity* id, const char* t, size_t n, size_t p, char* out, size_t& used) {
  // A match copies keep bytes, writes the replacement and skips cut bytes. There is no bounds
  // check here, so the caller must have kStepRoom bytes free. The matchers look back in the input,
  // not the output, so the text must be passed whole and not from p on.
  Match m;
  if (!MatchAt(id, t, n, p, m)) {
    out[used++] = t[p];
    return p + 1;
  }
  memcpy(out + used, t + p, m.keep);
  used += m.keep;
  memcpy(out + used, m.text, m.textLength);
  used += m.textLength;
  return p + m.keep + m.cut;
}

}  // namespace

void Match::Piece(const char* piece) {
  text = piece;
  textLength = strlen(piece);
}

bool PathStartsAt(const char* t, size_t p) {
  if (p == 0) return true;
  const unsigned char c = t[p - 1];
  // A slash, dot, tilde or word byte before means that the path began earlier, so what starts here
  // is only its middle.
  return !IsWordByte(c) && c != '.' && c != '/' && c != '\\' && c != '~';
}

bool WordAt(const char* t, size_t n, size_t p, const char* word) {
  const size_t len = strlen(word);
  if (p + len > n) return false;
  for (size_t i = 0; i < len; ++i)
    if (Lower(t[p + i]) != static_cast<unsigned char>(word[i])) return false;
  return true;
}

size_t SegmentEnd(const char* t, size_t n, size_t start, bool allowSpace) {
  size_t e = start;
  while (e < n && !IsStopByte(t[e], allowSpace)) ++e;
  while (e - start > 1 && t[e - 1] == '.') --e;
  return e;
}

bool IsSystemAccount(const char* t, size_t start, size_t end) {
  for (const char* name : kSystemAccounts)
    if (strlen(name) == end - start && WordAt(t, end, start, name)) return true;
  return false;
}

// Finds anyone's home folder, not just the known ones. "/home/ab/x" becomes "~/x". Where the path
// began earlier, only the name goes: "/mnt/Users/ab" becomes "/mnt/Users/<user>".
bool MatchAnyHome(const char* t, size_t n, size_t p, Match& m) {
  bool drive = false;
  unsigned char sep;
  size_t q;
  if (IsLetter(t[p]) && p + 2 < n && t[p + 1] == ':' && IsSlash(t[p + 2])) {
    if (p > 0 && IsWordByte(t[p - 1])) return false;
    drive = true;
    sep = t[p + 2];
    q = p + 3;
  } else if (IsSlash(t[p])) {
    sep = t[p];
    q = p + 1;
  } else {
    return false;
  }
  bool home = false;
  if (WordAt(t, n, q, "users") && q + 5 < n && IsSlash(t[q + 5])) {
    q += 6;
  } else if (!drive && sep == '/' && q + 4 < n && memcmp(t + q, "home", 4) == 0 && IsSlash(t[q + 4])) {
    q += 5;
    home = true;
  } else {
    return false;
  }
  const bool full = drive || PathStartsAt(t, p);
  // A "home" folder deeper in a path is too common a name to mean a user's home, so only "users"
  // is accepted there.
  if (home && !full) return false;
  const size_t end = SegmentEnd(t, n, q, QuoteBefore(t, p));
  // Shared accounts name no person, so "/Users/Shared" stays as it is.
  if (end == q || IsSystemAccount(t, q, end)) return false;
  if (full) {
    m.keep = 0;
    m.cut = end - p;
    m.Piece(drive || sep == '\\' ? "%USERPROFILE%" : "~");
  } else {
    m.keep = q - p;
    m.cut = end - q;
    m.Piece("<user>");
  }
  return true;
}

bool MatchGeneric(const char* t, size_t n, size_t p, Match& m) {
  const unsigned char c = t[p];
  if (IsSlash(c)) {
    if (MatchAnyHome(t, n, p, m)) return true;
    // The volume and temporary-folder patterns begin with "/", so a backslash can only have begun
    // a home path.
    if (c == '\\') return false;
    return MatchVolume(t, n, p, m) || MatchTempId(t, n, p, m);
  }
  if (IsLetter(c) && p + 1 < n && t[p + 1] == ':' && MatchAnyHome(t, n, p, m)) return true;
  if ((c == 'O' || c == 'o') && MatchOneDrive(t, n, p, m)) return true;
  if ((c == 'S' || c == 's') && MatchSid(t, n, p, m)) return true;
  if (IsHex(c) && MatchMac(t, n, p, m)) return true;
  return IsDigit(c) && MatchIpv4(t, n, p, m);
}

// Replaces a known user name only as the value of a key such as "user", because the name alone may
// be an ordinary word. In user: "ab" the key, the colon, the blank and the opening quote are kept
// and just the two bytes of the name are cut.
bool MatchUserKey(const ScrubIdentity& id, const char* t, size_t n, size_t p, Match& m) {
  if (!WordStart(t, p)) return false;
  for (const char* key : kUserKeys) {
    if (!WordAt(t, n, p, key)) continue;
    size_t k = p + strlen(key);
    // A letter or digit here means a longer word, so "user" does not match inside "users" or
    // "username".
    if (k >= n || IsDigit(t[k]) || IsLetter(t[k])) continue;
    if (t[k] == '"' || t[k] == '\'') {
      if (++k >= n) continue;
    }
    // At most four blanks are accepted on each side of the sign. This also bounds the bytes that
    // Step copies before the replacement, which must fit in kStepRoom.
    for (int blanks = 0; blanks < 4 && k < n && (t[k] == ' ' || t[k] == '\t'); ++blanks) ++k;
    if (k >= n || (t[k] != '=' && t[k] != ':')) continue;
    ++k;
    for (int blanks = 0; blanks < 4 && k < n && (t[k] == ' ' || t[k] == '\t'); ++blanks) ++k;
    if (k < n && (t[k] == '"' || t[k] == '\'')) ++k;
    for (const ScrubName& user : id.users) {
      const size_t len = user.text.size();
      if (k + len > n || !SameAt(t + k, user.text, user.caseBlind) || !NameEnd(t, n, k + len)) continue;
      m.keep = k - p;
      m.cut = len;
      m.Piece("<user>");
      return true;
    }
  }
  return false;
}

}  // namespace scrub_detail

namespace {

using scrub_detail::Step;

// Skips empty names and those already listed in another case. An empty name would match everywhere
// and cut nothing.
void AddUser(std::vector<ScrubName>& users, const std::string& text) {
  if (text.empty()) return;
  for (const ScrubName& user : users)
    if (scrub_detail::EqualCaseBlind(user.text, text)) return;
  users.push_back({text, false});
}

template <typename T>
void LongestFirst(std::vector<T>& list, size_t (*length)(const T&)) {
  std::stable_sort(list.begin(), list.end(), [length](const T& a, const T& b) { return length(a) > length(b); });
}

bool IsGenericHost(const std::string& lower) {
  for (const char* name : scrub_detail::kGenericHosts)
    if (lower == name) return true;
  return false;
}

std::string EnvOrEmpty(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

constexpr size_t kWorkArea = 4096;

}  // namespace

ScrubInputs CollectScrubInputs() {
  ScrubInputs in;
  in.homes.push_back(EnvOrEmpty("HOME"));
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
    if (found->pw_dir) in.homes.push_back(found->pw_dir);
    if (found->pw_name) in.names.push_back(found->pw_name);
  }
  for (const char* name : {"USER", "LOGNAME", "USERNAME"}) in.names.push_back(EnvOrEmpty(name));
  // Adds each home's resolved path, since a log may show a linked folder either way. The index
  // counts down from the old size, so the entries added meanwhile are not visited.
  for (size_t i = in.homes.size(); i-- > 0;) {
    char resolved[PATH_MAX];
    if (!in.homes[i].empty() && realpath(in.homes[i].c_str(), resolved)) in.homes.push_back(resolved);
  }
  // gethostname need not end a truncated name with a zero. The 256th byte is never offered to it
  // and stays zero.
  char host[256] = {};
  if (gethostname(host, 255) == 0) in.hosts.push_back(host);
  in.hosts.push_back(EnvOrEmpty("HOSTNAME"));
  return in;
}

ScrubIdentity MakeScrubIdentity(const ScrubInputs& in) {
  ScrubIdentity id;
  for (std::string home : in.homes) {
    while (home.size() > 1 && (home.back() == '/' || home.back() == '\\')) home.pop_back();
    // "/" or a bare drive such as "C:" as a root would match the beginning of almost any path.
    if (home.size() <= 2) continue;
    id.roots.push_back({home, "~"});
    const size_t slash = home.find_last_of("/\\");
    // The last folder of a home usually is the user's name, so "/home/ab" also adds "ab" to the
    // users.
    if (slash != std::string::npos && slash + 1 < home.size()) AddUser(id.users, home.substr(slash + 1));
  }
  LongestFirst<ScrubRoot>(id.roots, [](const ScrubRoot& r) { return r.path.size(); });
  for (size_t i = 0; i < id.roots.size(); ++i)
    for (size_t j = id.roots.size(); j-- > i + 1;)
      if (scrub_detail::EqualCaseBlind(id.roots[i].path, id.roots[j].path)) id.roots.erase(id.roots.begin() + j);
  for (const std::string& name : in.names) AddUser(id.users, name);
  LongestFirst<ScrubName>(id.users, [](const ScrubName& u) { return u.text.size(); });
  for (const std::string& entry : in.hosts) {
    std::vector<std::string> candidates{entry};
    // A name with a domain is entered twice, whole and up to its first dot. The sort below puts
    // the longer one first, so the domain is replaced too where it is present.
    const size_t dot = entry.find('.');
    if (dot != std::string::npos && dot >= 1) candidates.push_back(entry.substr(0, dot));
    for (const std::string& candidate : candidates) {
      // Names under four bytes would match too many ordinary words. Those of four or five must
      // match in exact case, and from six on the case is ignored.
      if (candidate.size() < 4) continue;
      std::string lower = candidate;
      for (char& c : lower) c = static_cast<char>(scrub_detail::Lower(c));
      if (IsGenericHost(lower)) continue;
      bool present = false;
      for (const ScrubName& host : id.hosts) present = present || scrub_detail::EqualCaseBlind(host.text, candidate);
      if (!present) id.hosts.push_back({candidate, candidate.size() > 5});
    }
  }
  LongestFirst<ScrubName>(id.hosts, [](const ScrubName& h) { return h.text.size(); });
  return id;
}

void EnsureScrubIdentity() {
  static std::once_flag once;
  // Runs once for the process and keeps an identity that was set beforehand. The new one is not
  // freed here, so log writers can use the pointer without a lock.
  std::call_once(once, [] {
    if (gScrubIdentity.load()) return;
    gScrubIdentity.exchange(new ScrubIdentity(MakeScrubIdentity(CollectScrubInputs())));
  });
}

std::string Scrub(const ScrubIdentity* identity, std::string_view text) {
  std::string result;
  result.reserve(text.size());
  char area[kWorkArea];
  size_t used = 0;
  size_t p = 0;
  while (p < text.size()) {
    p = Step(identity, text.data(), text.size(), p, area, used);
    // Empties the work area while it can still take one full step, and at the end of the text.
    // Testing after each step keeps the room that Step relies on.
    if (kWorkArea - used < scrub_detail::kStepRoom || p >= text.size()) {
      result.append(area, used);
      used = 0;
    }
  }
  return result;
}

// Does the same as Scrub but sends each filled area to the descriptor, so it builds no string and
// its memory stays fixed whatever the size.
void WriteScrubbed(int fd, const char* data, size_t size) {
  const ScrubIdentity* identity = gScrubIdentity.load();
  char area[kWorkArea];
  size_t used = 0;
  size_t p = 0;
  while (p < size) {
    p = Step(identity, data, size, p, area, used);
    if (kWorkArea - used < scrub_detail::kStepRoom || p >= size) {
      // A short write or an error is not retried: the log has nowhere to report its own trouble.
      while (write(fd, area, used) < 0 && errno == EINTR) {
      }
      used = 0;
    }
  }
}

// Scrubs into the caller's buffer and returns where to go on. The next call passes the same whole
// input with that position as start, so the matchers can still see the bytes before it.
size_t ScrubChunk(const ScrubIdentity* identity, const char* input, size_t size, size_t start, char* out,
                  size_t capacity, size_t* written) {
  size_t used = 0;
  size_t p = start;
  // With less than kStepRoom of capacity nothing is written and start comes back unchanged, so a
  // caller that loops must offer at least 128 bytes to move forward.
  if (start < size && capacity >= scrub_detail::kStepRoom) {
    while (p < size && capacity - used > scrub_detail::kStepRoom - 1) p = Step(identity, input, size, p, out, used);
  }
  if (written) *written = used;
  return p;
}

}  // namespace kvl
