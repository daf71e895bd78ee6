#pragma once
#include <string>
namespace kvl { std::string FindHostPath(const std::string& gamePath); }
