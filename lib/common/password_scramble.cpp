// Password scrambling: XOR with a 4-byte key, then base64.
#include "common/password_scramble.h"

#include <cstdint>
#include <cstring>

#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"

namespace {

// Turns password text into base64 of its XOR with a 4-byte key, and back. To store a value, the
// wide string becomes ANSI bytes, is scrambled, then coded; to read it, the text is decoded first
// and XORed second, since XOR undoes itself. The key is fetched anew on each scrambling pass and
// no state is kept between calls, so both directions must see the same key. Intermediate copies
// live in heap blocks that are zeroed before they are freed.
constexpr char B64CHR[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr BYTE kB64Pad = '=';
constexpr BYTE kB64None = 0xFF;

// Value of each alphabet character, 0xFF for every other character below 128.
struct B64Table {
    // Real values are 0 to 63, so 0xFF can't be mistaken for one.
    BYTE value[128];
    constexpr B64Table() : value() {
        for (BYTE& v : value)
            v = kB64None;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(B64CHR[i])] = static_cast<BYTE>(i);
    }
};
constexpr B64Table B64TBL;

constexpr BYTE krpkey[KRP_KEY_SIZE] = {'k', 'v', 'd', 'j'};

// Clears a block that held a password before it is freed.
void l_wipe(void* block, size_t bytes) {
    // Volatile keeps the compiler from dropping these writes as dead stores to memory that is
    // about to be freed.
    volatile BYTE* p = static_cast<volatile BYTE*>(block);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = 0;
}

// The caller passes the block's size, which must not exceed what was allocated; NULL is accepted,
// so cleanup paths need no test.
void l_freeWiped(void* block, size_t bytes) {
    if (block == nullptr)
        return;
    l_wipe(block, bytes);
    qdlib_MemFree(block);
}

// For n of 0 or more. The 64-bit sum can't overflow for an int length: l_ceilDiv(4, 3) is 6 / 3 =
// 2.
int64_t l_ceilDiv(int64_t n, int64_t d) {
    return (n + d - 1) / d;
}

} // namespace

void KRPGetKey(BYTE key[KRP_KEY_SIZE]) {
    // The built-in key goes in first, so that each failure below leaves a complete key.
    std::memcpy(key, krpkey, KRP_KEY_SIZE);
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KRP_KEY_REGISTRY_PATH, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return;
    BYTE stored[KRP_KEY_SIZE];
    DWORD type = 0;
    // In: the room in stored; out: the bytes of the value. A longer value makes the query fail
    // instead of being cut.
    DWORD size = sizeof stored;
    // Type and size are tested before the copy, because a shorter value would leave part of stored
    // uninitialised.
    if (RegQueryValueExW(hKey, KRP_KEY_REGISTRY_VALUE, nullptr, &type, stored, &size) == ERROR_SUCCESS &&
        type == REG_BINARY && size == KRP_KEY_SIZE)
        std::memcpy(key, stored, KRP_KEY_SIZE);
    RegCloseKey(hKey);
}

BOOL local_isspace(int c) {
    return (c >= 9 && c <= 13) || c == 32;
}

// The result may contain zero bytes ('k' at index 0 XOR 'k' is 0), so callers must go by
// *outLength and not look for a NUL.
int KRPEncrypt(const BYTE* input, int length, BYTE* output, int* outLength, int capacity) {
    if (input == nullptr || output == nullptr || outLength == nullptr)
        return KRP_ERR_NULL;
    if (length < 1 || capacity < 1)
        return KRP_ERR_LENGTH;
    BYTE key[KRP_KEY_SIZE];
    KRPGetKey(key);
    *outLength = 0;
    int i = 0;
    while (i < length) {
        // Whole groups of 4, then the remaining 1-3 bytes.
        const int group = length - i >= KRP_KEY_SIZE ? KRP_KEY_SIZE : length - i;
        // Checked per group, before writing: length 6 with capacity 5 stores 4 bytes, then fails
        // with *outLength at 4.
        if (group > capacity - *outLength)
            return KRP_ERR_CAPACITY;
        for (int k = 0; k < group; ++k)
            output[i + k] = static_cast<BYTE>(input[i + k] ^ key[k]);
        *outLength += group;
        i += group;
    }
    return KRP_OK;
}

int KRPBinToB64(const BYTE* bytes, int length, char* output, int* outLength, int capacity) {
    if (bytes == nullptr || output == nullptr || outLength == nullptr)
        return KRP_ERR_NULL;
    if (length < 1 || capacity < 1)
        return KRP_ERR_LENGTH;
    const int64_t textLength = 4 * l_ceilDiv(length, 3);
    // Neither bound covers the other: 3 bytes need 5 by the first and 4 by the second, 4 bytes
    // need 6 and 8.
    if (capacity < int64_t(length) * 4 / 3 + 1 || capacity < textLength)
        return KRP_ERR_CAPACITY;
    int out = 0;
    for (int i = 0; i < length; i += 3) {
        const int n = length - i >= 3 ? 3 : length - i;
        const uint32_t b0 = bytes[i];
        const uint32_t b1 = n > 1 ? bytes[i + 1] : 0;
        const uint32_t b2 = n > 2 ? bytes[i + 2] : 0;
        // Missing bytes count as zero. A single 0x2A gives 0x2A0000, whose top two sextets are 10
        // and 32, so the text is "Kg==".
        const uint32_t bits = (b0 << 16) | (b1 << 8) | b2;
        output[out++] = B64CHR[(bits >> 18) & 0x3F];
        output[out++] = B64CHR[(bits >> 12) & 0x3F];
        output[out++] = n > 1 ? B64CHR[(bits >> 6) & 0x3F] : char(kB64Pad);
        output[out++] = n > 2 ? B64CHR[bits & 0x3F] : char(kB64Pad);
    }
    *outLength = out;
    return KRP_OK;
}

int KRPB64ToBin(const char* text, int length, BYTE* output, int* outLength, int capacity) {
    if (text == nullptr || output == nullptr || outLength == nullptr)
        return KRP_ERR_NULL;
    if (length < 1 || capacity < 1)
        return KRP_ERR_LENGTH;
    if (capacity < 3 * l_ceilDiv(length, 4))
        return KRP_ERR_CAPACITY;
    *outLength = 0;
    // Characters are read only within the given length (a NUL ends the text earlier);
    // the text need not be terminated.
    int pos = 0;
    int written = 0;
    bool ended = false;
    while (!ended) {
        uint32_t bits = 0;
        int taken = 0;   // alphabet characters of this group
        int padding = 0; // "=" seen in this group
        while (taken + padding < 4) {
            while (pos < length && text[pos] != 0 && local_isspace(static_cast<BYTE>(text[pos])))
                ++pos;
            // Running out of text inside a group is no error, so unpadded "Kg" decodes like
            // "Kg==". A single leftover character completes no byte and adds nothing.
            if (pos >= length || text[pos] == 0) {
                ended = true;
                break;
            }
            const BYTE c = static_cast<BYTE>(text[pos++]);
            if (c == kB64Pad) {
                // Padding may only fill the third and fourth place of a group.
                if (taken < 2)
                    return KRP_ERR_BADTEXT;
                ++padding;
                continue;
            }
            // Once "=" was seen, only more "=" or whitespace may complete the group: "Kg=A" is
            // refused. The test for 128 must precede the lookup, as the table ends there.
            if (padding > 0 || c >= 128 || B64TBL.value[c] == kB64None)
                return KRP_ERR_BADTEXT;
            // The four places land at bits 18, 12, 6 and 0, the reverse of the split in
            // KRPBinToB64.
            bits |= uint32_t(B64TBL.value[c]) << (18 - 6 * taken);
            ++taken;
        }
        // 4 characters give 3 bytes, 3 give 2, 2 give 1: the bytes completed so far.
        const int bytes = taken >= 2 ? taken - 1 : 0;
        if (written + bytes > capacity)
            return KRP_ERR_CAPACITY;
        for (int k = 0; k < bytes; ++k)
            output[written++] = static_cast<BYTE>(bits >> (16 - 8 * k));
        // Whatever follows a padded group is neither read nor checked.
        if (padding > 0)
            ended = true; // a padded group ends the text
    }
    *outLength = written;
    return KRP_OK;
}

int KRPEncryptAndBinToB64(const BYTE* input, int length, char* output, int* outLength, int capacity) {
    if (input == nullptr || output == nullptr || outLength == nullptr)
        return KRP_ERR_NULL;
    if (length < 1 || capacity < 1)
        return KRP_ERR_LENGTH;
    const size_t scratchSize = size_t(length) + 1;
    auto* scratch = static_cast<BYTE*>(qdlib_MemAlloc(scratchSize));
    if (scratch == nullptr)
        return KRP_ERR_NOMEMORY;
    int scrambled = 0;
    int result = KRPEncrypt(input, length, scratch, &scrambled, int(scratchSize - 1));
    if (result == KRP_OK)
        result = KRPBinToB64(scratch, scrambled, output, outLength, capacity);
    // Wiped on failure too: XOR with the key turns these bytes back into the password.
    l_freeWiped(scratch, scratchSize);
    return result;
}

int KRPB64ToBinAndEncrypt(const char* text, int length, BYTE* output, int* outLength, int capacity) {
    if (text == nullptr || output == nullptr || outLength == nullptr)
        return KRP_ERR_NULL;
    if (length < 1 || capacity < 1)
        return KRP_ERR_LENGTH;
    // Room for everything the text can decode to (at least length + 1 bytes).
    const int64_t decodedMax = 3 * l_ceilDiv(length, 4);
    // The larger bound depends on the length: 1 character gives 3 against 2, 4 characters give 3
    // against 5.
    const size_t scratchSize = size_t(decodedMax > int64_t(length) + 1 ? decodedMax : int64_t(length) + 1);
    auto* scratch = static_cast<BYTE*>(qdlib_MemAlloc(scratchSize));
    if (scratch == nullptr)
        return KRP_ERR_NOMEMORY;
    int decoded = 0;
    int result = KRPB64ToBin(text, length, scratch, &decoded, int(decodedMax));
    // Text that decodes to nothing, such as whitespace alone, reaches KRPEncrypt with length 0 and
    // comes back as KRP_ERR_LENGTH.
    if (result == KRP_OK)
        result = KRPEncrypt(scratch, decoded, output, outLength, capacity);
    l_freeWiped(scratch, scratchSize);
    return result;
}

int KRPEncryptAndBinToB64BuffSize(int n) {
    if (n < 0)
        return KRP_ERR_NOMEMORY;
    // Adding in 64 bits keeps n near INT32_MAX from overflowing. For n = 4: 6 / 3 * 4 + 1 = 9,
    // that is 8 characters and the NUL.
    const int64_t size = int64_t(n + int64_t(2)) / 3 * 4 + 1;
    return size > INT32_MAX ? KRP_ERR_NOMEMORY : int(size);
}

int KRPB64ToBinAndEncryptBuffSize(int n) {
    if (n < 0)
        return KRP_ERR_NOMEMORY;
    // 3 * ceil(n / 4): a text with whitespace or without padding decodes to more than
    // n / 4 * 3 bytes, and the result also needs room for its NUL.
    return int(3 * l_ceilDiv(n, 4) + 1);
}

BOOL qdlib_EncodeOrDecodeData(DWORD mode, LPCWSTR text, LPWSTR* out) {
    if (out == nullptr)
        return FALSE;
    *out = nullptr;
    if (text == nullptr || text[0] == 0)
        return FALSE;
    LPSTR ansi = nullptr;
    DWORD ansiLength = 0;
    if (!qdlib_WideCharToMultiByte(text, &ansi, &ansiLength, 0) || ansi == nullptr)
        return FALSE;
    const size_t ansiBlockSize = size_t(ansiLength) + 1;

    BOOL ok = FALSE;
    const bool encode = (mode & 0xFFFF) == 1;
    // A length of 0 or beyond int gives -1, and the size functions give a negative code; both skip
    // the allocation and still reach the cleanup of ansi.
    const int capacity = ansiLength < 1 || ansiLength > INT32_MAX ? -1
                         : encode ? KRPEncryptAndBinToB64BuffSize(int(ansiLength))
                                  : KRPB64ToBinAndEncryptBuffSize(int(ansiLength));
    BYTE* result = capacity > 0 ? static_cast<BYTE*>(qdlib_MemAlloc(size_t(capacity))) : nullptr;
    if (result != nullptr) {
        int resultLength = 0;
        const int code = encode
                             ? KRPEncryptAndBinToB64(reinterpret_cast<const BYTE*>(ansi), int(ansiLength),
                                                     reinterpret_cast<char*>(result), &resultLength, capacity)
                             : KRPB64ToBinAndEncrypt(ansi, int(ansiLength), result, &resultLength, capacity);
        // The block was zeroed and is one byte longer than any result, so the result ends
        // in a NUL.
        if (code == KRP_OK && resultLength < capacity) {
            // The conversion is given no length for result, so it depends on the NUL behind the
            // bytes.
            DWORD wideLength = 0;
            ok = qdlib_MultiByteToWideChar(reinterpret_cast<LPCSTR>(result), out, &wideLength, 0);
        }
        // When decoding, this block holds the readable password.
        l_freeWiped(result, size_t(capacity));
    }
    l_freeWiped(ansi, ansiBlockSize);
    // Resets whatever a failed conversion may have left, so the caller never frees a pointer after
    // FALSE.
    if (!ok)
        *out = nullptr;
    return ok;
}
