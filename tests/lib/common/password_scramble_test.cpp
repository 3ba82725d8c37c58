// Password scrambling: XOR with the key, base64 coding and decoding, the combined steps,
// the wide-string front and the machine setting that holds the key.
#include <cstring>
#include <string>
#include <vector>

#include "common/password_scramble.h"
#include "qdlib/qdlib_memory.h"
#include "support/machine.h"

namespace {

using kavtest::utf8;

// Tests password scrambling layer by layer: the XOR step, the base64 step, the two combined, and
// the wide-string function on top. Plain bytes are XORed with a repeating four-byte key and then
// coded as base64; decoding runs the same steps backwards. The helpers start the output count at
// -1 and return just the counted bytes, so a call that sets no count gives an empty result. The
// fixture can store another key in the registry, which the later scrambling calls then use.
std::vector<BYTE> bytesOf(std::string_view s) {
    return std::vector<BYTE>(s.begin(), s.end());
}

// Since XOR undoes itself, this helper also unscrambles. The buffer has at least one byte even for
// a capacity of 0, so out.data() is a real pointer. It uses EXPECT because ASSERT cannot be used
// in a function that returns a value.
std::string scramble(std::string_view input, int capacity = 64) {
    std::vector<BYTE> out(size_t(capacity > 0 ? capacity : 1));
    int n = -1;
    const auto in = bytesOf(input);
    EXPECT_EQ(KRPEncrypt(in.data(), int(in.size()), out.data(), &n, capacity), KRP_OK);
    return std::string(out.begin(), out.begin() + (n > 0 ? n : 0));
}

std::string toBase64(std::string_view input) {
    // The size covers the coded text and one character more, as 5 for one to three bytes; the
    // resize to n below drops what was not used.
    std::string out(KRPEncryptAndBinToB64BuffSize(int(input.size())), '\0');
    int n = -1;
    const auto in = bytesOf(input);
    EXPECT_EQ(KRPBinToB64(in.data(), int(in.size()), out.data(), &n, int(out.size())), KRP_OK);
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

// Decodes text; the result code and the bytes.
std::pair<int, std::string> fromBase64(std::string_view text) {
    // Four characters give at most three bytes, so this buffer is larger than the result can be
    // and an error code comes from the text, not from the capacity.
    std::vector<BYTE> out(text.size() + 4);
    int n = -1;
    const int code = KRPB64ToBin(text.data(), int(text.size()), out.data(), &n, int(out.size()));
    return {code, std::string(out.begin(), out.begin() + (n > 0 ? n : 0))};
}

class PasswordScrambleTest : public kavtest::MachineTest {
protected:
    // Size and type are free so that a test can also store a value that does not qualify as a key.
    // A failed ASSERT leaves this helper only, not the test that called it.
    void setKey(const void* bytes, DWORD size, DWORD type = REG_BINARY) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, KRP_KEY_REGISTRY_PATH, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, KRP_KEY_REGISTRY_VALUE, 0, type, static_cast<const BYTE*>(bytes), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

TEST_F(PasswordScrambleTest, KnownVectorsScrambleAndCode) {
    struct Case {
        const char* plain;
        const char* scrambledHex;
        const char* base64;
    };
    const Case cases[] = {
        {"a", "0a", "Cg=="},
        {"ab", "0a14", "ChQ="},
        {"abc", "0a1407", "ChQH"},
        {"1234", "5a44575e", "WkRXXg=="},
        // Five bytes use the key bytes 0, 1, 2, 3 and 0 again.
        {"abcde", "0a14070e0e", "ChQHDg4="},
        {"password", "1b61ed54493d4f88", "GxcXGRwZFg4="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        const std::string scrambled = scramble(c.plain);
        std::string hex;
        // The unsigned type matters: a negative char would be widened with its sign, and 0xff
        // would print as ffffffff, too long for the three-byte buffer.
        for (unsigned char b : scrambled) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        EXPECT_EQ(hex, c.scrambledHex);
        EXPECT_EQ(scramble(scrambled), c.plain); // its own inverse
        EXPECT_EQ(toBase64(scrambled), c.base64);

        std::string combined(64, '\0');
        int n = 0;
        ASSERT_EQ(KRPEncryptAndBinToB64(reinterpret_cast<const BYTE*>(c.plain), int(std::strlen(c.plain)),
                                        combined.data(), &n, int(combined.size())),
                  KRP_OK);
        // The one-call form must give the same text as the two steps above: "ab" becomes 0a 14 and
        // then "ChQ=".
        EXPECT_EQ(combined.substr(0, size_t(n)), c.base64);

        std::vector<BYTE> back(64);
        ASSERT_EQ(
            KRPB64ToBinAndEncrypt(c.base64, int(std::strlen(c.base64)), back.data(), &n, int(back.size())),
            KRP_OK);
        EXPECT_EQ(std::string(back.begin(), back.begin() + n), c.plain);
    }
}

TEST_F(PasswordScrambleTest, EveryByteValueRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // The lengths leave each remainder when divided by 3 (base64 groups) and by 4 (key length), so
    // whole and partial last groups both occur.
    for (size_t length : {1u, 2u, 3u, 4u, 5u, 255u, 256u}) {
        SCOPED_TRACE(length);
        const std::string input = all.substr(0, length);
        const int capacity = KRPEncryptAndBinToB64BuffSize(int(length));
        std::string text(size_t(capacity), '\0');
        int n = 0;
        ASSERT_EQ(KRPEncryptAndBinToB64(reinterpret_cast<const BYTE*>(input.data()), int(length), text.data(),
                                        &n, capacity),
                  KRP_OK);
        // Each started group of three bytes gives four characters: 4 bytes give (4 + 2) / 3 * 4 =
        // 8, and 256 give 344. The count leaves out the spare character in the capacity.
        EXPECT_EQ(n, int((length + 2) / 3 * 4));
        const int backCapacity = KRPB64ToBinAndEncryptBuffSize(n);
        std::vector<BYTE> back(static_cast<size_t>(backCapacity));
        int m = 0;
        ASSERT_EQ(KRPB64ToBinAndEncrypt(text.data(), n, back.data(), &m, backCapacity), KRP_OK);
        // The strings are built from a count, so the comparison includes the zero byte that starts
        // each input.
        EXPECT_EQ(std::string(back.begin(), back.begin() + m), input);
    }
}

TEST_F(PasswordScrambleTest, ArgumentAndCapacityErrors) {
    BYTE in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BYTE out[16] = {};
    char text[16] = {};
    int n = 0;
    EXPECT_EQ(KRPEncrypt(nullptr, 4, out, &n, 16), KRP_ERR_NULL);
    EXPECT_EQ(KRPEncrypt(in, 4, nullptr, &n, 16), KRP_ERR_NULL);
    EXPECT_EQ(KRPEncrypt(in, 4, out, nullptr, 16), KRP_ERR_NULL);
    EXPECT_EQ(KRPEncrypt(in, 0, out, &n, 16), KRP_ERR_LENGTH);
    // A capacity of 0 is reported as a bad length, not as too little room.
    EXPECT_EQ(KRPEncrypt(in, 4, out, &n, 0), KRP_ERR_LENGTH);

    // Groups already written stay when a later one does not fit.
    std::memset(out, 0xEE, sizeof out);
    // The eight bytes go in groups of four: the first fits into 6, the second would need 8. So n
    // is 4, and out[4] keeps its 0xEE fill.
    EXPECT_EQ(KRPEncrypt(in, 8, out, &n, 6), KRP_ERR_CAPACITY);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(out[0], BYTE(1 ^ 'k'));
    EXPECT_EQ(out[4], 0xEE);
    // The fifth byte is a partial group of its own and needs a fifth byte of room.
    EXPECT_EQ(KRPEncrypt(in, 5, out, &n, 4), KRP_ERR_CAPACITY);
    EXPECT_EQ(n, 4);

    // One byte is 4 characters: capacity 4 works, 3 does not.
    EXPECT_EQ(KRPBinToB64(in, 1, text, &n, 4), KRP_OK);
    // For one byte the formula below gives only 1 * 4 / 3 + 1 = 2, yet a whole group of 4 is
    // written, so the capacity must meet both limits.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(KRPBinToB64(in, 1, text, &n, 3), KRP_ERR_CAPACITY);
    // Three bytes need length * 4 / 3 + 1 = 5.
    EXPECT_EQ(KRPBinToB64(in, 3, text, &n, 4), KRP_ERR_CAPACITY);
    EXPECT_EQ(KRPBinToB64(in, 3, text, &n, 5), KRP_OK);
    EXPECT_EQ(KRPBinToB64(nullptr, 3, text, &n, 5), KRP_ERR_NULL);
    EXPECT_EQ(KRPBinToB64(in, 0, text, &n, 5), KRP_ERR_LENGTH);

    // "QUJD" decodes to three bytes, so 3 is just enough; this layer asks for no room for a NUL.
    EXPECT_EQ(KRPB64ToBin("QUJD", 4, out, &n, 2), KRP_ERR_CAPACITY);
    EXPECT_EQ(KRPB64ToBin("QUJD", 4, out, &n, 3), KRP_OK);
    EXPECT_EQ(KRPB64ToBin("QUJD", 0, out, &n, 3), KRP_ERR_LENGTH);
    EXPECT_EQ(KRPB64ToBin(nullptr, 4, out, &n, 3), KRP_ERR_NULL);

    // The combined calls pass on the errors of their steps: three bytes need a capacity of 5 here
    // as well.
    EXPECT_EQ(KRPEncryptAndBinToB64(in, 3, text, &n, 4), KRP_ERR_CAPACITY);
    EXPECT_EQ(KRPEncryptAndBinToB64(in, 0, text, &n, 4), KRP_ERR_LENGTH);
    EXPECT_EQ(KRPB64ToBinAndEncrypt("QUJD", 4, out, &n, 2), KRP_ERR_CAPACITY);
    EXPECT_EQ(KRPB64ToBinAndEncrypt(nullptr, 4, out, &n, 2), KRP_ERR_NULL);

    // The scratch block cannot be had.
    KavPlat_FailAllocations(0, 1);
    // Length and capacity are good, so the failed allocation is the only cause left. The failure
    // is set up anew before the second call and switched off at the end, so that later allocations
    // work.
    EXPECT_EQ(KRPEncryptAndBinToB64(in, 3, text, &n, 16), KRP_ERR_NOMEMORY);
    KavPlat_FailAllocations(0, 1);
    EXPECT_EQ(KRPB64ToBinAndEncrypt("QUJD", 4, out, &n, 16), KRP_ERR_NOMEMORY);
    KavPlat_FailAllocations(0, 0);
}

TEST_F(PasswordScrambleTest, Base64PaddingAndDecoding) {
    // 1, 2 and 3 bytes give 4 characters with two, one and no "=".
    EXPECT_EQ(toBase64("\x01"), "AQ==");
    EXPECT_EQ(toBase64("\x01\x02"), "AQI=");
    EXPECT_EQ(toBase64("\x01\x02\x03"), "AQID");
    // FB FF splits into the six-bit values 62, 63 and 60, which covers the two alphabet characters
    // that are neither letters nor digits.
    EXPECT_EQ(toBase64("\xFB\xFF"), "+/8=");

    struct Case {
        std::string text;
        int code;
        std::string bytes;
    };
    // An unfinished group counts by its bits: two characters hold 12 and give one byte, three hold
    // 18 and give two, and a single one holds 6 and gives none.
    const Case cases[] = {
        {"QUJD", KRP_OK, "ABC"},
        {"QUI=", KRP_OK, "AB"},
        {"QQ==", KRP_OK, "A"},
        // Whitespace is skipped anywhere.
        {" \tQU\r\nJ D\v\f", KRP_OK, "ABC"},
        {"QUJD\nQUJD", KRP_OK, "ABCABC"},
        // A text that ends inside a group gives the bytes completed so far.
        {"QUJDQQ", KRP_OK, "ABCA"},
        {"QUJDQUI", KRP_OK, "ABCAB"},
        {"QUJDQ", KRP_OK, "ABC"},
        // A NUL ends the text.
        {std::string("QUJD\0QUJD", 9), KRP_OK, "ABC"},
        // A padded group ends the text.
        {"QQ==QUJD", KRP_OK, "A"},
        // Characters outside the alphabet are refused, bytes of 128 and more too.
        {"QU*D", KRP_ERR_BADTEXT, ""},
        {"QU\xC3\xA9", KRP_ERR_BADTEXT, ""},
        {"Q===", KRP_ERR_BADTEXT, ""},
        {"QQ=A", KRP_ERR_BADTEXT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [code, bytes] = fromBase64(c.text);
        EXPECT_EQ(code, c.code);
        // For a refused text just the code is compared; the bytes decoded before the error are
        // left open.
        if (code == KRP_OK) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }

    // Only the given length is read: the text need not be terminated.
    const char unterminated[4] = {'Q', 'U', 'J', 'D'};
    BYTE out[8] = {};
    int n = 0;
    EXPECT_EQ(KRPB64ToBin(unterminated, 2, out, &n, 3), KRP_OK);
    // Q and U are 16 and 20, in bits 010000 and 010100; the first eight bits are 0x41, "A".
    // Reading on to J and D would give three bytes.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(out[0], 'A');

    EXPECT_TRUE(local_isspace(' '));
    for (int c = 9; c <= 13; ++c)
        EXPECT_TRUE(local_isspace(c)) << c;
    // 8 and 14 lie directly outside the range 9 to 13, tab to carriage return.
    EXPECT_FALSE(local_isspace(8));
    EXPECT_FALSE(local_isspace(14));
    EXPECT_FALSE(local_isspace('A'));
}

TEST_F(PasswordScrambleTest, BufferSizes) {
    EXPECT_EQ(KRPEncryptAndBinToB64BuffSize(0), 1);
    // The size is (n + 2) / 3 * 4 + 1, so 4 bytes need 2 * 4 + 1 = 9.
    EXPECT_EQ(KRPEncryptAndBinToB64BuffSize(1), 5);
    EXPECT_EQ(KRPEncryptAndBinToB64BuffSize(3), 5);
    EXPECT_EQ(KRPEncryptAndBinToB64BuffSize(4), 9);
    EXPECT_EQ(KRPEncryptAndBinToB64BuffSize(-1), KRP_ERR_NOMEMORY);
    // The coded size would not fit into an int. The error comes back in place of a size, so a
    // caller must check for it before allocating.
    EXPECT_EQ(KRPEncryptAndBinToB64BuffSize(0x7FFFFFFF), KRP_ERR_NOMEMORY);
    EXPECT_EQ(KRPB64ToBinAndEncryptBuffSize(4), 4);
    // Three bytes for each four characters and one more: 8 / 4 * 3 + 1 = 7.
    EXPECT_EQ(KRPB64ToBinAndEncryptBuffSize(8), 7);
    EXPECT_EQ(KRPB64ToBinAndEncryptBuffSize(-1), KRP_ERR_NOMEMORY);

    // Text without padding or with whitespace decodes within the size given for it,
    // with room left for a NUL.
    for (const char* text : {"QUJDQUI", "QUJDQQ", "QUJD\nQUJD\n"}) {
        SCOPED_TRACE(text);
        const int n = int(std::strlen(text));
        const int capacity = KRPB64ToBinAndEncryptBuffSize(n);
        std::vector<BYTE> out(static_cast<size_t>(capacity));
        int m = 0;
        ASSERT_EQ(KRPB64ToBinAndEncrypt(text, n, out.data(), &m, capacity), KRP_OK);
        // Strictly less, because the NUL needs a byte: the seven characters of "QUJDQUI" give 5
        // bytes, so the capacity must be at least 6.
        EXPECT_LT(m, capacity);
    }
}

TEST_F(PasswordScrambleTest, WideStringsRoundTripThroughTheAnsiCodePage) {
    struct Case {
        const char16_t* password;
        const char16_t* encoded; // nullptr: not checked
    };
    const Case cases[] = {
        {u"password", u"GxcXGRwZFg4="},
        {u"a", u"Cg=="},
        {u"P@ss w0rd!", nullptr},
        {u"caf\u00e9", nullptr}, // in code page 1252
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.password));
        LPWSTR encoded = nullptr;
        ASSERT_TRUE(qdlib_EncodeOrDecodeData(1, c.password, &encoded));
        ASSERT_NE(encoded, nullptr);
        if (c.encoded != nullptr) {
            EXPECT_EQ(utf8(encoded), utf8(c.encoded));
        }
        // Only the low 16 bits of the mode count; any other mode decodes.
        LPWSTR decoded = nullptr;
        ASSERT_TRUE(qdlib_EncodeOrDecodeData(0, encoded, &decoded));
        EXPECT_EQ(utf8(decoded), utf8(c.password));
        qdlib_MemFree(decoded);
        decoded = nullptr;
        // 0x10002 has 2 in its low 16 bits and decodes, while 0x10001 further down has 1 and
        // encodes like mode 1.
        ASSERT_TRUE(qdlib_EncodeOrDecodeData(0x10001 + 1, encoded, &decoded));
        EXPECT_EQ(utf8(decoded), utf8(c.password));
        qdlib_MemFree(decoded);
        LPWSTR again = nullptr;
        ASSERT_TRUE(qdlib_EncodeOrDecodeData(0x10001, c.password, &again));
        EXPECT_EQ(utf8(again), utf8(encoded));
        // Each successful call hands out its own block, which the caller releases with
        // qdlib_MemFree.
        qdlib_MemFree(again);
        qdlib_MemFree(encoded);
    }

    // Starting from a pointer that is not null shows that a refused call sets it to null.
    LPWSTR out = reinterpret_cast<LPWSTR>(1);
    EXPECT_FALSE(qdlib_EncodeOrDecodeData(1, u"", &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(qdlib_EncodeOrDecodeData(1, nullptr, &out));
    EXPECT_FALSE(qdlib_EncodeOrDecodeData(1, u"x", nullptr));
    // Text that is no base64 does not decode.
    EXPECT_FALSE(qdlib_EncodeOrDecodeData(2, u"not*base64", &out));
    EXPECT_EQ(out, nullptr);
    // Decoding a text without padding still leaves room for the NUL.
    ASSERT_TRUE(qdlib_EncodeOrDecodeData(2, u"GxcXGRwZ", &out));
    // Eight characters give six bytes, and the size function allows 7 for them, which leaves one
    // for the NUL.
    EXPECT_EQ(utf8(out), "passwo");
    qdlib_MemFree(out);
}

TEST_F(PasswordScrambleTest, DoubleByteCodePage) {
    // The code page must be set before encoding, as it decides the bytes that are scrambled: 2 * 2
    // + 3 = 7 here.
    setDword(u"AnsiCodePage", 932);
    const char16_t* password = u"\u30d1\u30b9abc"; // two double-byte characters and three letters
    LPWSTR encoded = nullptr;
    ASSERT_TRUE(qdlib_EncodeOrDecodeData(1, password, &encoded));
    // Seven ANSI bytes give twelve characters of base64.
    EXPECT_EQ(std::char_traits<char16_t>::length(encoded), 12u);
    LPWSTR decoded = nullptr;
    ASSERT_TRUE(qdlib_EncodeOrDecodeData(0, encoded, &decoded));
    EXPECT_EQ(utf8(decoded), utf8(password));
    qdlib_MemFree(decoded);
    qdlib_MemFree(encoded);
}

TEST_F(PasswordScrambleTest, TheKeyIsAMachineSetting) {
    BYTE key[KRP_KEY_SIZE] = {};
    KRPGetKey(key);
    EXPECT_EQ(std::memcmp(key, KRP_DEFAULT_KEY, KRP_KEY_SIZE), 0);

    const BYTE other[4] = {0x01, 0x02, 0x03, 0x04};
    setKey(other, sizeof other);
    KRPGetKey(key);
    EXPECT_EQ(std::memcmp(key, other, KRP_KEY_SIZE), 0);
    // 0x10 XOR 01, 02, 03, 04 gives 11, 12, 13, 14, and the fifth byte takes 01 again. The new key
    // applies without any restart.
    EXPECT_EQ(scramble("\x10\x10\x10\x10\x10"), "\x11\x12\x13\x14\x11");

    // A value of another size or type is no key: the built-in key stands.
    const BYTE longer[5] = {1, 2, 3, 4, 5};
    setKey(longer, sizeof longer);
    KRPGetKey(key);
    // The array still held the other key before this call, so the built-in key must really have
    // been written over it.
    EXPECT_EQ(std::memcmp(key, KRP_DEFAULT_KEY, KRP_KEY_SIZE), 0);
    const DWORD number = 0x01020304;
    setKey(&number, sizeof number, REG_DWORD);
    KRPGetKey(key);
    // This value has the right size of four bytes, so it is the type alone that rules it out.
    EXPECT_EQ(std::memcmp(key, KRP_DEFAULT_KEY, KRP_KEY_SIZE), 0);
    EXPECT_EQ(scramble("abcde"), "\x0a\x14\x07\x0e\x0e");
}

} // namespace
