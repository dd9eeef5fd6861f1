#pragma once

// Tests run as root, where a folder's permission bits do not stop reading (root bypasses them).
// dropPermissionOverride() removes that bypass from the calling thread's effective
// capabilities; threads started afterwards inherit it, so call it first thing in main().
// Afterwards chmod 000 really makes a folder unlistable. Answers whether permission bits now
// apply to this process (also true when it never was privileged).

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace TestSupport {

inline bool dropPermissionOverride() {
#if defined(Q_OS_LINUX)
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return geteuid() != 0;
  const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
  data[0].effective &= ~mask;
  if (syscall(SYS_capset, &header, data) != 0) return geteuid() != 0;
  return true;
#else
  return true;
#endif
}

}  // namespace TestSupport
