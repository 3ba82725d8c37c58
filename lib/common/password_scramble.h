// Password scrambling.
//
// Passwords and codes the user types (secure-print and mailbox passwords, accounting
// user ids and passwords, fax confidential-box passwords) are kept in settings records,
// registry values and job data scrambled with a 4-byte key and written as base64 text.
// This is obfuscation for compatibility with stored records, not protection: anyone
// with the key reads them back. Never write these values, scrambled or not, to the
// trace log.
#pragma once

#include "winapi/windows.h"

// Results of the scrambler functions.
#define KRP_OK 0
#define KRP_ERR_NULL (-1)      // a NULL pointer argument
#define KRP_ERR_LENGTH (-2)    // an input length or capacity below 1
#define KRP_ERR_CAPACITY (-3)  // the output does not fit the capacity
#define KRP_ERR_BADTEXT (-4)   // a character outside the base64 alphabet in a text to decode
#define KRP_ERR_NOMEMORY (-10) // no memory, or a negative (or too large) length given to a size function

// The built-in scrambling key, byte 0 first.
#define KRP_DEFAULT_KEY "kvdj"
#define KRP_KEY_SIZE 4

// The key is a machine setting with the built-in key as its default, so that stored
// passwords stay readable: HKEY_LOCAL_MACHINE "SOFTWARE\Kavplat\Machine", value
// "PasswordScrambleKey", REG_BINARY of exactly 4 bytes. A missing value, or one of
// another type or size, gives the built-in key.
#define KRP_KEY_REGISTRY_PATH u"SOFTWARE\\Kavplat\\Machine"
#define KRP_KEY_REGISTRY_VALUE u"PasswordScrambleKey"

// The key in use now (the machine setting, else the built-in key).
void KRPGetKey(BYTE key[KRP_KEY_SIZE]);

// output[i] = input[i] XOR key[i mod 4]; its own inverse. *outLength gets the bytes
// written; groups of 4 bytes that fit the capacity stay written when a later one does not.
int KRPEncrypt(const BYTE* input, int length, BYTE* output, int* outLength, int capacity);
// Base64 text (RFC 4648 alphabet, "=" padding) of the bytes; no NUL is written. The
// capacity must be at least length * 4 / 3 + 1 and 4 * ceil(length / 3).
int KRPBinToB64(const BYTE* bytes, int length, char* output, int* outLength, int capacity);
// Decodes base64 text of at most `length` characters (a NUL ends it earlier); whitespace
// anywhere is skipped. The capacity must be at least 3 * ceil(length / 4).
int KRPB64ToBin(const char* text, int length, BYTE* output, int* outLength, int capacity);
// TRUE for 9-13 and 32.
BOOL local_isspace(int c);

// Scrambles and codes as base64 in one step.
int KRPEncryptAndBinToB64(const BYTE* input, int length, char* output, int* outLength, int capacity);
// Decodes base64 and unscrambles in one step.
int KRPB64ToBinAndEncrypt(const char* text, int length, BYTE* output, int* outLength, int capacity);
// Room for the base64 text of n bytes and a NUL: (n + 2) / 3 * 4 + 1.
int KRPEncryptAndBinToB64BuffSize(int n);
// Room for the bytes decoded from n characters and a NUL: 3 * ceil(n / 4) + 1.
int KRPB64ToBinAndEncryptBuffSize(int n);

// Mode 1 (its low 16 bits) scrambles and codes the wide string; any other mode decodes
// and unscrambles it. The text goes through the ANSI code page. TRUE with a new wide
// string of qdlib_memory.h in *out (the caller frees it); FALSE with *out NULL otherwise.
BOOL qdlib_EncodeOrDecodeData(DWORD mode, LPCWSTR text, LPWSTR* out);
