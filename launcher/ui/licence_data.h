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
extern const char kLgpl3[];
extern const char kGpl2[];
extern const char kGpl3[];  // the launcher's own licence, the LICENSE file at the top of its source

}  // namespace kvl::ui::licensedata
