// Licence texts shown in the Licences panel, compiled into the program; each ends in a NUL.
#pragma once

namespace kvl::ui::licensedata {

extern const char kSdl[];
extern const char kZlib[];
extern const char kLibarchive[];
extern const char kXz[];
extern const char kStb[];
extern const char kFredoka[];
extern const char kNunito[];
extern const char kLgpl[];

}  // namespace kvl::ui::licensedata
