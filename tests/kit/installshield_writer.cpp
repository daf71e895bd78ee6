/*
 * Writes an InstallShield cabinet set in memory: one header and numbered volumes. CabSet::Build
 * reads the set's version, directories, files and groups, and fills `header` and `volumes`. Each
 * file's bytes pass through Stored, which may compress and scramble them, and go into one volume
 * or, when split, two; the file table records where they landed. The version chooses between two
 * layouts, and offsets are noted before the data is appended, so the order of steps matters.
 */
#include "tests/kit/installshield_writer.h"

#include <nettle/md5.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace kvl::kit {

namespace {

// Writes the low 32 bits of x, lowest byte first, and extends the buffer with zeros when it is too
// short.
void Put32(std::vector<uint8_t>& v, size_t at, uint64_t x) {
  if (v.size() < at + 4) v.resize(at + 4, 0);
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
void Put64(std::vector<uint8_t>& v, size_t at, uint64_t x) {
  Put32(v, at, x & 0xFFFFFFFF);
  Put32(v, at + 4, x >> 32);
}
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  if (v.size() < at + 2) v.resize(at + 2, 0);
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
// Returns where the string starts, which callers store as its offset.
size_t PutString(std::vector<uint8_t>& v, const std::string& s) {
  const size_t at = v.size();
  v.insert(v.end(), s.begin(), s.end());
  v.push_back(0);
  return at;
}

std::string Deflate(const std::string& data, bool zlibWrapper) {
  // Negative window bits give a bare deflate stream without the zlib header and checksum.
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, zlibWrapper ? 15 : -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // deflateBound gives the worst case, so a single call with Z_FINISH can complete.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Stored(const CabFile& f) {
  std::string s;
  if (!f.compressed) {
    s = f.data;
  } else {
    // Each chunk is compressed on its own behind a 2-byte length, so packed chunks must stay below
    // 65,536 bytes. `chunk` must not be 0, or the loop never advances; empty data yields no chunk
    // at all.
    for (size_t at = 0; at < f.data.size(); at += f.chunk) {
      const std::string packed = Deflate(f.data.substr(at, f.chunk), f.zlibChunks);
      s.push_back(char(packed.size() & 0xFF));
      s.push_back(char(packed.size() >> 8));
      s += packed;
    }
  }
  if (f.obfuscated) {
    // Runs after compression, so the length bytes are changed too, and k counts through the whole
    // file, across a split. Byte 1 at k = 2 becomes 3, rotates to 0x0C and ends as 0xD9.
    for (size_t k = 0; k < s.size(); ++k) {
      const uint8_t x = uint8_t(uint8_t(s[k]) + k % 71);
      s[k] = char(uint8_t((x << 2) | (x >> 6)) ^ 0xD5);
    }
  }
  return s;
}

}  // namespace

void CabSet::Build() {
  // Version 0x01005000 has 5 in bits 12 to 15 and takes the older layout; 0x01006000 takes the
  // newer one.
  const bool form5 = (version >> 24) == 1 && ((version >> 12) & 0xF) <= 5;
  const uint64_t desc = 0x200;
  const uint64_t table = 0x400;
  header.assign(table, 0);
  Put32(header, 0, 0x28635349);
  Put32(header, 4, version);
  Put32(header, 12, desc);
  Put32(header, 16, 0x200);
  Put32(header, desc + 12, table - desc);
  Put32(header, desc + 28, directories.size());
  Put32(header, desc + 40, files.size());

  // The file table: directory pointers, (form 5) file pointers, strings, descriptors.
  std::vector<uint8_t> t(4 * directories.size() + (form5 ? 4 * files.size() : 0), 0);
  for (size_t i = 0; i < directories.size(); ++i) Put32(t, 4 * i, PutString(t, directories[i]));
  std::vector<size_t> names;
  for (const CabFile& f : files) names.push_back(PutString(t, f.name));
  const size_t descriptors = (t.size() + 7) / 8 * 8;
  t.resize(descriptors, 0);
  Put32(header, desc + 44, descriptors);

  std::map<int, std::vector<uint8_t>> data;
  std::map<int, std::vector<uint8_t>> volumeHeaders;
  // Creates the volume's header on first use, so it must be called before volumeHeaders[n] is
  // patched. Map references stay valid when a further volume is added, which the split case relies
  // on.
  auto volume = [&](int n) -> std::vector<uint8_t>& {
    if (!volumeHeaders.count(n)) {
      volumeHeaders[n].assign(84, 0);
      Put32(volumeHeaders[n], 0, 0x28635349);
      Put32(volumeHeaders[n], 28, 0xFFFFFFFF);  // first file index, set below
    }
    return data[n];
  };
  for (size_t i = 0; i < files.size(); ++i) {
    const CabFile& f = files[i];
    const std::string stored = f.linkTo >= 0 ? std::string() : Stored(f);
    std::vector<uint8_t>& first = volume(f.volume);
    // The position in the finished volume: the 84-byte header, then the data before this file. It
    // must be read before the insert below.
    const uint64_t offset = 84 + first.size();
    // splitAt counts stored bytes, not original ones, and must not exceed their number. With 100
    // stored and a split at 60, the next volume gets 40.
    const size_t here = f.splitAt >= 0 ? size_t(f.splitAt) : stored.size();
    first.insert(first.end(), stored.begin(), stored.begin() + here);
    std::vector<uint8_t>& vh = volumeHeaders[f.volume];
    Put32(vh, 32, i);  // last file index: the last file that begins here
    if (form5) {
      Put32(vh, 48, offset);
      Put32(vh, 52, f.compressed ? 0 : here);
      Put32(vh, 56, f.compressed ? here : 0);
    } else {
      Put64(vh, 60, offset);
      Put64(vh, 68, f.compressed ? 0 : here);
      Put64(vh, 76, f.compressed ? here : 0);
    }
    if (f.splitAt >= 0) {
      std::vector<uint8_t>& next = volume(f.volume + 1);
      std::vector<uint8_t>& nh = volumeHeaders[f.volume + 1];
      const uint64_t rest = stored.size() - here;
      Put32(nh, 28, i);
      if (form5) {
        Put32(nh, 36, 84 + next.size());
        Put32(nh, 40, f.compressed ? 0 : rest);
        Put32(nh, 44, f.compressed ? rest : 0);
      } else {
        Put64(nh, 36, 84 + next.size());
        Put64(nh, 44, f.compressed ? 0 : rest);
        Put64(nh, 52, f.compressed ? rest : 0);
      }
      next.insert(next.end(), stored.begin() + here, stored.end());
    }
    uint16_t flags = (f.splitAt >= 0 ? 1 : 0) | (f.obfuscated ? 2 : 0) | (f.compressed ? 4 : 0) | (f.invalid ? 8 : 0);
    uint8_t md5[16] = {};
    // The digest covers the original data, before compression, and stays zero when not wanted.
    // Only the newer layout writes it.
    if (f.md5) {
      md5_ctx c;
      md5_init(&c);
      md5_update(&c, f.data.size(), reinterpret_cast<const uint8_t*>(f.data.data()));
      md5_digest(&c, 16, md5);
    }
    if (form5) {
      const size_t s = t.size();
      // The older layout finds a descriptor through this pointer, which follows the directory
      // pointers; the newer one has none and computes 87 * i from a common start.
      Put32(t, 4 * directories.size() + 4 * i, s);
      t.resize(s + 58, 0);
      Put32(t, s, names[i]);
      Put32(t, s + 4, f.directory);
      Put16(t, s + 8, flags);
      Put32(t, s + 10, f.data.size());
      Put32(t, s + 14, stored.size());
      Put32(t, s + 38, offset);
    } else {
      const size_t s = descriptors + 87 * i;
      t.resize(s + 87, 0);
      Put16(t, s, flags);
      Put64(t, s + 2, f.data.size());
      Put64(t, s + 10, stored.size());
      Put64(t, s + 18, offset);
      std::copy(md5, md5 + 16, t.begin() + s + 26);
      Put32(t, s + 58, names[i]);
      Put16(t, s + 62, f.directory);
      Put32(t, s + 76, f.linkTo >= 0 ? uint64_t(f.linkTo) : 0);
      t[s + 84] = f.linkTo >= 0 ? 1 : 0;
      Put16(t, s + 85, uint32_t(f.volume));
    }
  }
  // The header is still exactly 0x400 long here, so the table lands where the descriptor says.
  header.insert(header.end(), t.begin(), t.end());

  // Groups: one chain in slot 0, each node followed by its descriptor and name.
  const uint64_t skip = form5 ? 72 : 18;
  for (size_t g = 0; g < groups.size(); ++g) {
    const uint64_t node = header.size() - desc;
    if (g == 0) Put32(header, desc + 62, node);
    header.resize(header.size() + 12, 0);
    const uint64_t descriptor = header.size() - desc;
    header.resize(header.size() + skip + 12, 0);
    Put32(header, desc + descriptor + skip + 4, groups[g].first);
    Put32(header, desc + descriptor + skip + 8, groups[g].last);
    const uint64_t name = PutString(header, groups[g].name) - desc;
    Put32(header, desc + node, name);
    Put32(header, desc + node + 4, descriptor);
    // The next node will begin at the present end of the header, so nothing may be appended before
    // the next round. A 0 ends the chain.
    Put32(header, desc + node + 8, g + 1 < groups.size() ? header.size() - desc : 0);
  }

  // Dropping the old volumes lets Build run again after a change without leaving any from the
  // earlier layout.
  volumes.clear();
  for (auto& [n, bytes] : data) {
    std::vector<uint8_t> v = volumeHeaders[n];
    v.insert(v.end(), bytes.begin(), bytes.end());
    volumes[n] = std::move(v);
  }
}

}  // namespace kvl::kit
