// Compiles manifest.tsv into the manifest's constant tables: sorts the records by destination,
// groups their contents and builds the index by digest. Run by the build: manifest_gen IN.tsv OUT.cpp
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Content {
  std::array<uint8_t, 32> digest{};
  uint64_t size = 0;
};

struct Record {
  std::string destination;
  int group = 0;
  int editions = 0;
  int source = 0;
  uint32_t flags = 0;
  std::vector<Content> contents;
  // Kept because shared editions are found only after sorting, when gLine no longer points at the
  // record.
  int line = 0;
};

struct Fingerprint {
  std::string path;
  Content content;
  uint64_t pressing = 0;
};

// A word's position here is the number written into the tables, so the order must match the Group
// enum; kSources follows DiscSource in the same way.
const char* const kGroups[] = {"core",    "fonts-rsrc", "movies",  "language:american", "language:english",
                               "program", "saffron",    "language-pack"};
const char* const kSources[] = {"mac", "pc", "saffron", "lang"};
// Here the position is a bit number: "us-pc" at 4 becomes 1 << 4 = 16, the value of Edition::UsPc.
// kFlags maps to the kRecord constants likewise, with "finfo" at 2 giving 4.
const char* const kEditions[] = {"us", "eur", "saffron", "lang", "us-pc", "eur-pc"};
const char* const kFlags[] = {"required", "rsrc", "finfo", "mac-settings"};

std::string gInput;
// The input line being handled, counted from 1; Fail prints it, so it must be set before anything
// that can fail on that line.
int gLine = 0;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << gInput << ":" << gLine << ": " << message << "\n";
  std::exit(1);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline yields nothing after a final separator, so the empty last field is added by hand:
  // "a,b," gives "a", "b" and "". Without it the field counts checked in main would come out one
  // short. An empty text gives no parts at all.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

template <size_t N>
int IndexOf(const char* const (&names)[N], const std::string& word, const char* what) {
  for (size_t i = 0; i < N; ++i) {
    if (word == names[i]) return static_cast<int>(i);
  }
  Fail(std::string("unknown ") + what + " \"" + word + "\"");
}

// Joins words separated by '+' into a bit set: "us+eur" gives 1 | 2 = 3. A lone "-" stands for the
// empty set, and an unknown word ends the run through IndexOf.
template <size_t N>
int BitsOf(const char* const (&names)[N], const std::string& words, const char* what) {
  if (words == "-") return 0;
  int bits = 0;
  for (const std::string& word : Split(words, '+')) bits |= 1 << IndexOf(names, word, what);
  return bits;
}

uint64_t Number(const std::string& text) {
  // The digit test comes first because stoull would accept leading blanks, a sign, or trailing
  // text after the digits.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) Fail("not a number: " + text);
  return std::stoull(text);
}

std::array<uint8_t, 32> Digest(const std::string& hex) {
  if (hex.size() != 64 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
    Fail("not a lowercase SHA-256: " + hex);
  }
  std::array<uint8_t, 32> digest{};
  // Each byte comes from two digits, so byte 3 is read from characters 6 and 7.
  for (size_t i = 0; i < 32; ++i) digest[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return digest;
}

// Octal escapes keep any byte safe inside a C string, whatever digit follows.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    // The question mark is escaped too, so that two in a row cannot begin a trigraph.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string DigestInit(const std::array<uint8_t, 32>& digest) {
  std::string out = "{{{";
  for (size_t i = 0; i < digest.size(); ++i) {
    char byte[8];
    snprintf(byte, sizeof byte, "%s0x%02x", i ? "," : "", digest[i]);
    out += byte;
  }
  return out + "}}}";
}

}  // namespace

// Runs in one pass: read and check every line, sort, number the contents, build the whole output
// in memory, then write it. Returns 2 for wrong usage and 1 for a failure, so a build step can
// stop on either.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: manifest_gen IN.tsv OUT.cpp\n";
    return 2;
  }
  gInput = argv[1];
  std::ifstream in(gInput);
  if (!in) Fail("cannot read the file");

  std::vector<Record> records;
  std::vector<Fingerprint> fingerprints;
  std::string text;
  while (std::getline(in, text)) {
    ++gLine;
    // Lines ending in CR LF keep the CR after getline, and it would otherwise stick to the last
    // field.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    const std::vector<std::string> f = Split(text, '\t');
    if (f[0] == "record") {
      if (f.size() != 7) Fail("a record has 7 fields");
      Record r;
      r.destination = f[1];
      if (r.destination.empty() || r.destination[0] == '/') Fail("a destination is relative and not empty");
      r.group = IndexOf(kGroups, f[2], "group");
      r.editions = BitsOf(kEditions, f[3], "edition");
      if (r.editions == 0) Fail("a record needs an edition");
      r.source = IndexOf(kSources, f[4], "disc source");
      r.flags = static_cast<uint32_t>(BitsOf(kFlags, f[5], "flag"));
      // A "-" leaves the record without contents; it is still written, with a hash count of 0.
      if (f[6] != "-") {
        for (const std::string& pair : Split(f[6], ',')) {
          const size_t colon = pair.find(':');
          if (colon == std::string::npos) Fail("a content is size:sha256");
          r.contents.push_back({Digest(pair.substr(colon + 1)), Number(pair.substr(0, colon))});
        }
      }
      if (r.contents.size() > 2) Fail("a record accepts at most two contents");
      r.line = gLine;
      records.push_back(std::move(r));
    } else if (f[0] == "fingerprint") {
      if (f.size() != 5) Fail("a fingerprint has 5 fields");
      Fingerprint p;
      p.path = f[1];
      // A content not known yet stays at size 0 with an all-zero digest, which no file has.
      if (f[2] != "-") p.content.size = Number(f[2]);
      if (f[3] != "-") p.content.digest = Digest(f[3]);
      p.pressing = Number(f[4]);
      fingerprints.push_back(std::move(p));
    } else {
      Fail("a line is a record or a fingerprint");
    }
  }

  // FindByDest searches this order by bytes. The sort is stable, so records sharing a destination
  // stay in input order, which settles the one found first when a caller asks for several
  // editions.
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return a.destination < b.destination; });
  for (size_t i = 1; i < records.size(); ++i) {
    // Looks back over the earlier records with the same destination, which sorting has made
    // neighbours. For editions 1, 2 and 1, the third record passes the second and then fails
    // against the first, so comparing neighbours alone would not do.
    for (size_t j = i; j-- > 0 && records[j].destination == records[i].destination;) {
      if (records[j].editions & records[i].editions) {
        // Points the message at the record's own input line instead of the last line read.
        gLine = records[i].line;
        Fail("two records of " + records[i].destination + " share an edition");
      }
    }
  }

  struct Hash {
    Content content;
    uint32_t record;
  };
  std::vector<Hash> hashes;
  std::vector<uint32_t> firstHash;
  for (size_t i = 0; i < records.size(); ++i) {
    // The count so far is where this record's hashes begin: records with 1, 2 and 0 contents start
    // at 0, 1 and 3. The hashes must be appended in record order for firstHash and hashCount to
    // describe one unbroken run.
    firstHash.push_back(static_cast<uint32_t>(hashes.size()));
    for (const Content& c : records[i].contents) hashes.push_back({c, static_cast<uint32_t>(i)});
  }
  std::vector<uint32_t> byHash(hashes.size());
  for (size_t i = 0; i < byHash.size(); ++i) byHash[i] = static_cast<uint32_t>(i);
  // Sorts positions, not the hashes themselves, which must stay grouped by record. The order has
  // to be the one FindByContent searches by.
  std::stable_sort(byHash.begin(), byHash.end(), [&](uint32_t a, uint32_t b) {
    const Content& x = hashes[a].content;
    const Content& y = hashes[b].content;
    return x.digest != y.digest ? x.digest < y.digest : x.size < y.size;
  });

  std::ostringstream out;
  // With no '/' in the path, find_last_of returns npos, and adding 1 wraps it to 0, so the whole
  // name is used.
  out << "// Made by manifest_gen from " << gInput.substr(gInput.find_last_of('/') + 1) << "; not to be edited.\n"
      << "#include \"assets/files/manifest.h\"\n\nnamespace kvl::assets {\nnamespace {\n\n";
  // C++ has no arrays of zero length, so an empty table is left out and its accessor returns
  // nullptr instead.
  if (!records.empty()) {
    out << "constexpr ManifestRecord kManifestRecords[] = {\n";
    for (size_t i = 0; i < records.size(); ++i) {
      const Record& r = records[i];
      out << "    {" << Quoted(r.destination) << ", " << firstHash[i] << ", " << r.contents.size() << ", Group{"
          << r.group << "}, " << r.editions << ", DiscSource{" << r.source << "}, " << r.flags << "},\n";
    }
    out << "};\n\n";
  }
  if (!hashes.empty()) {
    out << "constexpr ManifestHash kManifestHashes[] = {\n";
    for (const Hash& h : hashes) {
      out << "    {" << DigestInit(h.content.digest) << ", " << h.content.size << "u, " << h.record << "},\n";
    }
    out << "};\n\nconstexpr uint32_t kManifestByHash[] = {\n";
    for (uint32_t i : byHash) out << "    " << i << ",\n";
    out << "};\n\n";
  }
  if (!fingerprints.empty()) {
    out << "constexpr PressingFingerprint kPressingFingerprints[] = {\n";
    for (const Fingerprint& p : fingerprints) {
      out << "    {" << Quoted(p.path) << ", " << p.content.size << "u, " << DigestInit(p.content.digest) << ", "
          << p.pressing << "},\n";
    }
    out << "};\n\n";
  }
  out << "}  // namespace\n\n";
  // Writes the function that hands out a table and, when countName is given, the one for its size.
  // The digest index passes none because it has exactly as many entries as the hashes.
  auto accessor = [&](const char* type, const char* name, const char* table, size_t count, const char* countName) {
    out << "const " << type << "* " << name << "() { return " << (count ? table : "nullptr") << "; }\n";
    if (countName) out << "size_t " << countName << "() { return " << count << "; }\n";
  };
  accessor("ManifestRecord", "ManifestRecords", "kManifestRecords", records.size(), "ManifestRecordCount");
  accessor("ManifestHash", "ManifestHashes", "kManifestHashes", hashes.size(), "ManifestHashCount");
  accessor("uint32_t", "ManifestByHash", "kManifestByHash", hashes.size(), nullptr);
  accessor("PressingFingerprint", "PressingFingerprints", "kPressingFingerprints", fingerprints.size(),
           "PressingFingerprintCount");
  out << "\n}  // namespace kvl::assets\n";

  // Written under another name first, so a failed run leaves no half table behind.
  const std::string target = argv[2];
  const std::string part = target + ".part";
  {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    file << out.str();
    // Flushing here brings out a write error, such as a full disk, while the target is still
    // untouched. The enclosing block then closes the file before it is renamed.
    if (!file.flush()) {
      std::cerr << "cannot write " << part << "\n";
      return 1;
    }
  }
  if (std::rename(part.c_str(), target.c_str()) != 0) {
    std::cerr << "cannot rename " << part << " to " << target << "\n";
    return 1;
  }
  return 0;
}
