// The one code page of game text and game file names, and every conversion between game bytes,
// UTF-16 and the host's UTF-8 names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kvl {

uint32_t CodePageOfLanguage(uint32_t languageId);
void UseCodePageOfLanguage(uint32_t languageId);
void SetGameCodePage(uint32_t codePage);
// 0 means the first 256 Unicode characters, one byte each.
uint32_t GameCodePage();

bool IsLeadByte(uint32_t codePage, uint8_t byte);
bool IsGameLeadByte(uint8_t byte);

// Exact conversions: false when a character has no exact round trip in the page.
bool EncodeCodePage(uint32_t codePage, const std::u16string& text, std::string& out);
bool DecodeCodePage(uint32_t codePage, const std::string& bytes, std::u16string& out);

// Lossy, cached per character: a unit the page cannot hold becomes the replacement byte.
std::string NarrowGameText(const char16_t* units, size_t count, char replacement, bool& lossy);
// A byte or pair that does not decode becomes "?".
std::u16string WidenGameText(const char* bytes, size_t count);

// A host entry's name as game bytes, and game bytes as a host name.
std::string GameNameOf(const std::filesystem::path& hostPath);
std::filesystem::path HostNameOf(const std::string& gameName);

}  // namespace kvl
