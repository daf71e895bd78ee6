// TrueType faces for GDI text: the game's own font files (plain or in a resource fork beside them)
// and the host's installed fonts, and the fonts made from them that measure and draw sign text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct stbtt_fontinfo;

namespace kvl::gdi_text {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

struct Face {
  std::string family;
  std::string fullName;
  std::string postScriptName;
  bool bold = false;
  bool italic = false;
  Bytes bytes;       // added faces hold their file; system faces hold nothing until used
  std::string path;  // system faces only
  int offset = 0;    // inside the file (a collection holds several)
};

// Logs "gdi: " + message the first time the key is given in the process.
void LogOnce(const std::string& key, const std::string& message);
// Tests only: every key logs again the next time it is given.
void ForgetLoggedOnceForTests();
// Adds the faces of a font file (or of the 'sfnt' resources of its ".rsrc" fork); the number added.
int AddFontFile(const std::string& path);

const std::vector<Face>& Faces();
// Scans the host's font folders on the first call.
const std::vector<Face>& SystemFaces();
// The folders the scan walks, in order, from the environment.
std::vector<std::string> FontFolders();
// Tests only: folders scanned instead of FontFolders(); must come before the first SystemFaces().
void UseFontFoldersForTests(std::vector<std::string> folders);
Bytes FaceBytes(const Face& face);
bool HasCyrillic(const Face& face);
bool LooksLikeSfnt(const std::vector<uint8_t>& bytes);
std::string NameOf(const stbtt_fontinfo& font, int nameId);
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

extern const uint16_t kCp1251High[128];

struct Style {
  std::string name;
  int32_t height = 0;
  int32_t weight = 400;
  bool italic = false;
  bool underline = false;
  int32_t charSet = 0;
};

// A face picked for a request, measuring and drawing single-byte text in two-level coverage.
class Font {
 public:
  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  static std::unique_ptr<Font> Create(const Style& style);
  // The font of a style, shared with the last few requests for the same style: a sign line tried at
  // many widths, or redrawn for every sign, looks its face up and reads its file once. Null as
  // Create gives null. Adding a font file forgets them, as it may change the face a name picks.
  static std::shared_ptr<const Font> Shared(const Style& style);
  int Ascent() const;
  int AverageWidth() const;
  std::string FamilyName() const;
  double Advance(const uint8_t* text, int count) const;
  // Sets covered pixels of the width x height buffer (rows top-down) to 255.
  void Draw(uint8_t* coverage, int width, int height, int x, int baseline, double xScale, const uint8_t* text,
            int count) const;

 private:
  struct Record;
  std::unique_ptr<Record> mRecord;
};

// The face a lower-cased name picks from a list, or null.
const Face* FindFace(const std::vector<Face>& faces, const std::string& lowerName, bool bold, bool italic);

}  // namespace kvl::gdi_text
