/*
 * Builds a ZIP archive in memory and can save it to disk. One pass over the members fills two
 * buffers: the local headers with names and data, and the central directory records that point
 * back at them. The directory is appended after the last member, followed by the end record, which
 * gives its size and offset.
 */
#include "tests/kit/zip_writer.h"

#include <zlib.h>

#include <fstream>

#include "tests/support/le_bytes.h"

namespace kvl::kit {

using kvl::test::Put16;
using kvl::test::Put32;

std::string BuildZip(const std::vector<KitZipMember>& members) {
  std::string out, dir;
  for (const KitZipMember& m : members) {
    const uint32_t crc = m.crc >= 0 ? static_cast<uint32_t>(m.crc)
                                    : static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
                                                                  static_cast<uInt>(m.data.size())));
    // The declared size goes into both size fields of the directory record and never changes the
    // bytes written: four bytes declared as ten are still stored as four.
    const uint32_t size = static_cast<uint32_t>(m.declaredSize >= 0 ? m.declaredSize : m.data.size());
    // Taken before the header is appended, since the directory must point at the header's first
    // byte. A local header is 30 bytes, so after a first member "a" with 3 data bytes the next
    // starts at 34.
    const uint32_t local = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, 0);  // flags
    Put16(out, 0);  // stored
    Put32(out, 0);  // time and date
    Put32(out, crc);
    Put32(out, 0);  // sizes are read from the central directory
    Put32(out, 0);
    Put16(out, static_cast<uint32_t>(m.name.size()));
    Put16(out, 0);
    out += m.name + m.data;

    Put32(dir, 0x02014B50);
    Put16(dir, 20);
    Put16(dir, 20);
    Put16(dir, 0);
    Put16(dir, 0);
    Put32(dir, 0);
    Put32(dir, crc);
    Put32(dir, size);
    Put32(dir, size);
    Put16(dir, static_cast<uint32_t>(m.name.size()));
    Put16(dir, 0);  // extra
    Put16(dir, 0);  // comment
    Put16(dir, 0);  // disk
    Put16(dir, 0);  // internal attributes
    Put32(dir, 0);  // external attributes
    Put32(dir, local);
    dir += m.name;
  }
  const uint32_t dirOffset = static_cast<uint32_t>(out.size());
  out += dir;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(members.size()));
  Put16(out, static_cast<uint32_t>(members.size()));
  Put32(out, static_cast<uint32_t>(dir.size()));
  Put32(out, dirOffset);
  Put16(out, 0);
  return out;
}

void WriteZip(const std::filesystem::path& file, const std::vector<KitZipMember>& members) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << BuildZip(members);
}

}  // namespace kvl::kit
