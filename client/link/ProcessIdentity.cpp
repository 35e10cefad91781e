/*
 * Takes this process's id from the operating system when constructed.
 */
#include "client/link/ProcessIdentity.h"

#include <unistd.h>

// getpid's result is narrowed to the 32-bit id sent at authentication.
ProcessIdentity::ProcessIdentity() : m_processId(static_cast<int32_t>(getpid())) {}
