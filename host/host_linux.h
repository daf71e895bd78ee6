// Linux answers to the processor behaviour the game was written for, and to the Mac's thread priority call.
#pragma once

namespace kvl::host_linux {

// Integer division by zero and the overflowing signed division give the Mac's results instead of
// ending the process. Installed once; later calls do nothing.
void DivideLikeTheMac();

}  // namespace kvl::host_linux

// Class 9 (background) runs the calling thread at nice 19 and idle I/O; any other class at nice 0
// and best-effort I/O level 4. Returns 0.
int pthread_set_qos_class_self_np(int qosClass, int relativePriority);
