// The error the player sees when the online server cannot be reached, as a text table in the
// game's code page, for the error queue to show when the service client has counted such an end.
#pragma once

class XnITable;

namespace kvl::online {

// The one-row table whose row 0 says that the server cannot be reached; made once, never freed.
const XnITable* UnreachableTable();

}  // namespace kvl::online
