/*
 * Gives the low 32 bits of the root file system's id, or 0 when statvfs fails.
 */
#include <sys/statvfs.h>

#include "protect/protect.h"

namespace platform::protect {

int32_t RootVolumeSerial() {
    struct statvfs st {};
    if (statvfs("/", &st) != 0) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(st.f_fsid));
}

}  // namespace platform::protect
