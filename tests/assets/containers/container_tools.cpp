/*
 * Runs packing tools through the shell, writes their input files and reads members back from an
 * opened source for comparison. A tool failure ends RunTool through a gtest assert, which leaves
 * only that function, not the test that called it. Read failures come back as false with a
 * message.
 */
#include "tests/assets/containers/container_tools.h"

#include <fstream>
#include <memory>

#include "tests/support/child_process.h"

namespace kvl::assets::test {

namespace {
std::string Quoted(const std::string& s) {
  std::string out = "'";
  // An embedded quote closes the string, adds an escaped quote and opens it again: it's becomes
  // 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
}  // namespace

void RunTool(const std::string& tool, const std::filesystem::path& folder, const std::vector<std::string>& args) {
  ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " is missing: run scripts/setup.sh, which installs it";
  std::string command = "cd " + Quoted(folder.string()) + " && " + Quoted(tool);
  for (const std::string& a : args) command += " " + Quoted(a);
  // HOME is the work folder, so state a tool keeps in its home reaches the next run in that
  // folder.
  const kvl::test::ChildResult r = kvl::test::RunChild("/bin/sh", {"-c", command}, {{"HOME", folder.string()}});
  ASSERT_EQ(r.exitCode, 0) << command << "\n" << r.out << r.err;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Noise(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    out[i] = static_cast<char>(seed >> 24);
  }
  return out;
}

const Entry* Find(const Source& source, const std::string& path, EntryKind kind) {
  for (const Entry& e : source.Entries()) {
    // A file with two forks has two entries of one path, so the kind must match too.
    if (e.path == path && e.kind == kind) return &e;
  }
  return nullptr;
}

std::vector<std::string> Paths(const Source& source) {
  std::vector<std::string> out;
  for (const Entry& e : source.Entries()) out.push_back(e.path);
  return out;
}

bool ReadMember(Source& source, const Entry& entry, std::string& out, std::string& error, size_t chunk) {
  out.clear();
  std::unique_ptr<Stream> stream = source.Open(entry, error);
  if (!stream) return false;
  std::vector<char> buffer(chunk);
  for (;;) {
    const int64_t r = stream->Read(buffer.data(), buffer.size(), error);
    // Pieces read before the failure stay in out.
    if (r < 0) return false;
    if (r == 0) return true;
    out.append(buffer.data(), static_cast<size_t>(r));
  }
}

}  // namespace kvl::assets::test
