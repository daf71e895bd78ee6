// Member names come from the archive, so they are untrusted: every reader tidies them the same way
// before listing, so that nothing that writes members to disk can be led outside its folder.
#pragma once

#include <string>
#include <string_view>

namespace kvl::assets {

// Drops empty and "." components (so no leading or trailing '/') and turns NUL and other control
// bytes into '_'. A ".." component is left for the caller to judge, since readers differ on it.
std::string TidyMemberPath(std::string_view path);

// True when some component between slashes is exactly "..".
bool HasDotDotComponent(std::string_view path);

}  // namespace kvl::assets
