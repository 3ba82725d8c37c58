// MD5 through libmd (user-mode only: the kernel variant makes no identifiers).
#ifndef KAV_KERNEL
#include "qdlib/md5_digest.h"

#include <md5.h>
// libmd may offer the same names as macros; ours are functions.
#undef md5_init
#undef md5_append
#undef md5_finish

#include <new>

static_assert(sizeof(MD5_CTX) <= sizeof(md5_state_t::storage), "md5_state_t too small for MD5_CTX");
static_assert(alignof(MD5_CTX) <= alignof(md5_state_t), "md5_state_t under-aligned for MD5_CTX");
static_assert(MD5_DIGEST_LENGTH == MD5_DIGEST_BYTES);

static MD5_CTX* md5_context(md5_state_t* state) {
    return std::launder(reinterpret_cast<MD5_CTX*>(state->storage));
}

void md5_init(md5_state_t* state) {
    MD5Init(new (state->storage) MD5_CTX);
}

void md5_append(md5_state_t* state, const BYTE* data, size_t bytes) {
    if (bytes != 0)
        MD5Update(md5_context(state), data, bytes);
}

void md5_finish(md5_state_t* state, BYTE digest[MD5_DIGEST_BYTES]) {
    MD5Final(digest, md5_context(state));
}
#endif
