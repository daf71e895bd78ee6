// Stand-in for the Mac utility library's strings, file items and process object until the utility
// library is built: only what the Mac file calls need.
#pragma once

#include <cstdint>

namespace KellsUtilities {

class UString {
 public:
  UString();
  explicit UString(const char* text);
  UString(const char* text, uint32_t length);
  UString(const UString& other);
  UString& operator=(const UString& other);
  virtual ~UString();

  const char* Text() const { return text_; }
  uint32_t Length() const { return length_; }

  // The text as a length-prefixed string of at most 255 bytes.
  static void c2pcpy(unsigned char* destination, const char* text);

 private:
  void Assign(const char* text, uint32_t length);
  uint32_t length_ = 0;
  char* text_;
};

// One item of the Mac file system: a file or a folder.
class UFileItem {
 public:
  virtual ~UFileItem();
  virtual void GetPath(UString& path) const;
  // A new item inside this one (the caller deletes it), or null.
  virtual UFileItem* GetItem(const UString& name, uint32_t kind) const;
};

class UFolder : public UFileItem {
 public:
  UFileItem* GetItem(const UString& name, uint32_t kind) const override;
};

class UProcess {
 public:
  // The process's folder, made once and kept.
  UFolder* GetFolder();
};

extern UProcess gThisProcess;

}  // namespace KellsUtilities
