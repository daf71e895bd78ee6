// A file's time stamp: a Windows file time.
#pragma once

#include "host/tessel_types.h"

struct XnFileStamp {
  NS_Tessel::FILETIME m_fileTime;
};
