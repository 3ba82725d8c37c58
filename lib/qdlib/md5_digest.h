// MD5 message digest (RFC 1321) for the printer identifier. The state is opaque storage
// for the library's own context so that callers need not see its header.
#pragma once

#include <cstddef>

#include "winapi/windows.h"

#define MD5_DIGEST_BYTES 16u

#ifndef KAV_KERNEL
// Only the user-mode libraries make identifiers; the kernel variant has no MD5.
struct md5_state_t {
    alignas(8) BYTE storage[96];
};

void md5_init(md5_state_t* state);
void md5_append(md5_state_t* state, const BYTE* data, size_t bytes);
void md5_finish(md5_state_t* state, BYTE digest[MD5_DIGEST_BYTES]);
#endif
