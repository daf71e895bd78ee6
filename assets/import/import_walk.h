// Small pieces of the walk of a drop that matching shares and the tests reach directly.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/containers/types.h"
#include "assets/files/manifest.h"

namespace kvl::assets {

// The entry's path as compared with manifest destinations: lower case, ".rsrc" for a resource fork.
std::string EvidencePath(const Entry& entry);
// The record is a language pack's file and the path shows that language as one of its folders.
bool LanguageEvidence(std::string_view evidencePath, const ManifestRecord& record);

// The weakly canonical form of a path with '/' separators; the path as given when that fails.
std::string CanonicalPath(const std::string& path);

// One loose file as a source of one entry, its size measured now; empty when it cannot be measured.
std::shared_ptr<Source> OpenSingleFile(const std::string& canonicalPath);

// The file a cue sheet's line names when it is a FILE line, else "".
std::string CueLineName(std::string_view line);
// A FILE name is followed only when it is a plain name in the sheet's own folder: a downloaded sheet
// must not lead the importer anywhere else on the machine.
bool PlainCueName(const std::string& name);

}  // namespace kvl::assets
