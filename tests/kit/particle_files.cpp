/*
 * Builds three binary formats in memory by appending fields to a string in file order. The sprite
 * and library files put the low byte of a number first, the scenery file the high byte. Records
 * are brought to the stated size by padding or cutting, so a test can ask for sizes that differ
 * from the data.
 */
#include "tests/kit/particle_files.h"

namespace kvl::kit {

namespace {
void Le32(std::string& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}
void Be32(std::string& out, int32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}
// Writes the count and record size, then each record from a copy resized to that size: a short one
// gains zeros, a long one loses its tail.
void Records(std::string& out, const std::vector<std::string>& records, int32_t size) {
  Le32(out, static_cast<int32_t>(records.size()));
  Le32(out, size);
  for (std::string r : records) {
    r.resize(static_cast<size_t>(size), '\0');
    out += r;
  }
}
}  // namespace

std::string EspFile(const EspDescription& d) {
  // The zeroed 268 bytes, two flags and 16 actions of 4 bytes make 334; the four customs bring it
  // to 350.
  std::string out(268, '\0');
  out.push_back(static_cast<char>(d.hasFirstPerson));
  out.push_back(static_cast<char>(d.fileFlag));
  for (const EspAction& a : d.actions) {
    out.push_back(static_cast<char>(a.firstFrame & 0xFF));
    out.push_back(static_cast<char>(a.firstFrame >> 8));
    out.push_back(static_cast<char>(a.frameCount));
    out.push_back(static_cast<char>(a.directions));
  }
  if (d.withCustom)
    for (const EspCustom& c : d.customs)
      out += std::string{static_cast<char>(c.programPlusOne), static_cast<char>(c.actionPlusOne), static_cast<char>(c.a),
                         static_cast<char>(c.b)};
  return out;
}

std::string PlbFile(const PlbLibrary& lib) {
  std::string out;
  Records(out, lib.emitters, lib.emitterRecordSize);
  Records(out, lib.effecters, lib.effecterRecordSize);
  Le32(out, lib.wordA);
  Le32(out, lib.wordB);
  return out;
}

std::string OmpFile(const std::vector<std::array<int32_t, 15>>& records, int32_t recordSize) {
  std::string out = "_JBO";
  Be32(out, static_cast<int32_t>(records.size()));
  Be32(out, recordSize);
  for (const auto& r : records) {
    std::string rec;
    for (int32_t w : r) Be32(rec, w);
    // Fifteen words fill 60 bytes, so a larger record size adds zeros and a smaller one drops the
    // last words.
    rec.resize(static_cast<size_t>(recordSize), '\0');
    out += rec;
  }
  return out;
}

}  // namespace kvl::kit
