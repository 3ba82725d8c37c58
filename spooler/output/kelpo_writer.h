// The field writer of the KELPO output operations and the reader of record payloads
// (stream byte order, bounds-checked): operands are assembled in a small buffer that
// goes out through _PutData when it is full and at the end of the record; variable
// parts that need no swap go out in one piece. After the first failed write nothing
// more is written.
#pragma once

#include <bit>
#include <cstring>

#include "byte_order.h"
#include "output/kelpo_output.h"
#include "parser/record_object.h"

static_assert(std::endian::native == std::endian::little, "swap2b/swap4b assume a little-endian host");

namespace kelpo {

class Writer {
public:
    explicit Writer(INIDRIVER* ctx) : ctx_(ctx) {}
    // A record: its two opcode bytes as they stand in the command stream.
    Writer(INIDRIVER* ctx, WORD opcode) : ctx_(ctx) {
        u8(BYTE(opcode & 0xFF));
        u8(BYTE(opcode >> 8));
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void u8(BYTE v) {
        room(1);
        buffer_[used_++] = v;
    }
    void u16(WORD v) {
        const WORD s = swap2b(v);
        put(&s, 2);
    }
    void u32(DWORD v) {
        const DWORD s = swap4b(v);
        put(&s, 4);
    }
    void f32(float v) {
        const float s = swapfl(v);
        put(&s, 4);
    }
    // Bytes copied unchanged; a large piece goes out in one call.
    void bytes(LPCBYTE data, DWORD count) {
        if (count == 0 || data == nullptr)
            return;
        if (count <= sizeof buffer_ - used_) {
            put(data, count);
            return;
        }
        flush();
        if (ok_)
            ok_ = _PutData(ctx_, data, count);
    }
    void zeros(DWORD count) {
        for (DWORD i = 0; i < count; ++i)
            u8(0);
    }
    // Non-zero when every byte of the record was written.
    BOOL finish() {
        flush();
        return ok_;
    }

private:
    void put(const void* data, size_t count) {
        room(count);
        std::memcpy(buffer_ + used_, data, count);
        used_ += count;
    }
    void room(size_t count) {
        if (used_ + count > sizeof buffer_)
            flush();
    }
    void flush() {
        if (used_ > 0 && ok_)
            ok_ = _PutData(ctx_, buffer_, DWORD(used_));
        used_ = 0;
    }

    INIDRIVER* ctx_;
    BYTE buffer_[512];
    size_t used_ = 0;
    BOOL ok_ = TRUE;
};

// A record payload in the stream's byte order (little-endian); reads past the end give 0.
class Payload {
public:
    explicit Payload(LPBYTE payload)
        : data_(payload), length_(payload != nullptr ? TVKObjHeader(payload)->dwLength : 0) {}
    bool has(DWORD size) const { return data_ != nullptr && size <= length_; }
    DWORD length() const { return length_; }
    LPBYTE data() const { return data_; }
    BYTE u8(DWORD at) const { return at < length_ ? data_[at] : 0; }
    WORD u16(DWORD at) const {
        uint16_t v = 0;
        kav_get_u16le({data_, length_}, at, &v);
        return v;
    }
    DWORD u32(DWORD at) const {
        uint32_t v = 0;
        kav_get_u32le({data_, length_}, at, &v);
        return v;
    }
    float f32(DWORD at) const { return std::bit_cast<float>(u32(at)); }

private:
    LPBYTE data_;
    DWORD length_;
};

} // namespace kelpo
