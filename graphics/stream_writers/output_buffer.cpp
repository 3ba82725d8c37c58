// The output buffer of a physical device and the object head of the command stream.
#include "stream_writers/output_buffer.h"

#include <cstring>

#include "byte_order.h"
#include "command_stream.h"

namespace {

// Bytes of one write at least this large go to the spooler straight from the caller's
// memory in one call (an image's rows), not in pieces through the buffer.
constexpr DWORD kDirectBytes = DWORD(64) << 10;

// Hands count bytes to the spooler, those of the buffer unless bytes says others; a
// failed or short write sets the output-failed bit.
BOOL l_engineWrite(DEVDATA* pdev, DWORD count, const BYTE* bytes = nullptr) {
    DWORD written = 0;
    LPVOID from = const_cast<BYTE*>(bytes != nullptr ? bytes : pdev->outBuffer);
    if (!EngWritePrinter(pdev->printer, from, count, &written) || written != count) {
        pdev->deviceFlags |= PDEV_OUTPUT_FAILED;
        return FALSE;
    }
    return TRUE;
}

void l_append(DEVDATA* pdev, const BYTE* bytes, DWORD n) {
    if (n == 0)
        return;
    std::memcpy(pdev->outNext, bytes, n);
    pdev->outNext += n;
    pdev->outCount += n;
}

} // namespace

void psinitbuf(DEVDATA* pdev) {
    pdev->outCapacity = PDEV_OUTPUT_CAPACITY;
    pdev->outNext = pdev->outBuffer;
    pdev->outCount = 0;
}

BOOL psflush(DEVDATA* pdev) {
    if (pdev->deviceFlags & PDEV_OUTPUT_FAILED) {
        psinitbuf(pdev);
        return FALSE;
    }
    if (pdev->outCount == 0)
        return TRUE;
    const BOOL ok = l_engineWrite(pdev, pdev->outCount);
    psinitbuf(pdev);
    return ok;
}

namespace {

BOOL l_write(DEVDATA* pdev, const void* bytes, DWORD n);

// Closes an open record's data with zeros.
BOOL l_payOwed(DEVDATA* pdev) {
    static const BYTE zeros[1024] = {};
    while (pdev->outOwed != 0) {
        const DWORD piece = pdev->outOwed < sizeof zeros ? pdev->outOwed : DWORD(sizeof zeros);
        pdev->outOwed -= piece;
        if (!l_write(pdev, zeros, piece))
            return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL pswrite(DEVDATA* pdev, const void* bytes, DWORD n) {
    if (pdev->outOwed != 0 && n != 0 && !l_payOwed(pdev))
        return FALSE;
    return l_write(pdev, bytes, n);
}

BOOL pspayowed(DEVDATA* pdev) {
    return l_payOwed(pdev);
}

BOOL pswriteowed(DEVDATA* pdev, const void* bytes, DWORD n, DWORD owedAfter) {
    pdev->outOwed = 0;
    if (!l_write(pdev, bytes, n))
        return FALSE;
    pdev->outOwed = owedAfter;
    return TRUE;
}

namespace {

BOOL l_write(DEVDATA* pdev, const void* bytes, DWORD n) {
    if (pdev->deviceFlags & PDEV_OUTPUT_FAILED)
        return FALSE;
    if (n == 0)
        return TRUE;
    if (bytes == nullptr)
        return FALSE;
    const BYTE* next = static_cast<const BYTE*>(bytes);
    if (n <= pdev->outCapacity - pdev->outCount) {
        l_append(pdev, next, n);
        return TRUE;
    }
    if (!psflush(pdev))
        return FALSE;
    if (n >= kDirectBytes)
        return l_engineWrite(pdev, n, next);
    DWORD rest = n;
    while (rest > 1024) {
        const DWORD piece = rest < PDEV_OUTPUT_CAPACITY ? rest : PDEV_OUTPUT_CAPACITY;
        std::memcpy(pdev->outBuffer, next, piece);
        const BOOL ok = l_engineWrite(pdev, piece);
        psinitbuf(pdev);
        if (!ok)
            return FALSE;
        next += piece;
        rest -= piece;
    }
    l_append(pdev, next, rest);
    return TRUE;
}

} // namespace

BOOL psputword(DEVDATA* pdev, WORD value) {
    uint8_t bytes[2];
    kav_put_u16be(bytes, 0, value);
    return pswrite(pdev, bytes, sizeof bytes);
}

BOOL psputlong(DEVDATA* pdev, DWORD value) {
    uint8_t bytes[4];
    kav_put_u32be(bytes, 0, value);
    return pswrite(pdev, bytes, sizeof bytes);
}

BOOL psputfloat(DEVDATA* pdev, FLOAT value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return psputlong(pdev, bits);
}

BOOL tvk_writeheader(DEVDATA* pdev, uint16_t opcode, DWORD length) {
    uint8_t head[TVK_HEADER_SIZE];
    kav_put_u16le(head, 0, opcode);
    kav_put_u32le(head, 2, length);
    return pswrite(pdev, head, sizeof head);
}

namespace {

// Whether a record of length payload bytes goes straight into the buffer's room.
bool l_fitsRoom(const DEVDATA* pdev, DWORD length) {
    return pdev->outOwed == 0 && (pdev->deviceFlags & PDEV_OUTPUT_FAILED) == 0 &&
           length <= pdev->outCapacity - pdev->outCount &&
           TVK_HEADER_SIZE <= pdev->outCapacity - pdev->outCount - length;
}

// The head laid out in the buffer itself: built aside, its bytes would be read back in
// wider pieces than they were stored in, which stalls the copy.
void l_putHead(DEVDATA* pdev, uint16_t opcode, DWORD length) {
    BYTE* head = pdev->outNext;
    head[0] = BYTE(opcode);
    head[1] = BYTE(opcode >> 8);
    head[2] = BYTE(length);
    head[3] = BYTE(length >> 8);
    head[4] = BYTE(length >> 16);
    head[5] = BYTE(length >> 24);
    pdev->outNext += TVK_HEADER_SIZE;
    pdev->outCount += TVK_HEADER_SIZE;
}

} // namespace

BYTE* tvk_placerecord(DEVDATA* pdev, uint16_t opcode, DWORD length) {
    if (!l_fitsRoom(pdev, length))
        return nullptr;
    l_putHead(pdev, opcode, length);
    BYTE* payload = pdev->outNext;
    pdev->outNext += length;
    pdev->outCount += length;
    return payload;
}

BOOL tvk_writerecord(DEVDATA* pdev, uint16_t opcode, const void* payload, DWORD length) {
    if (length != 0 && payload == nullptr)
        return FALSE;
    // A record that fits the buffer's room goes in with one copy: most records are a
    // glyph's or a setting's few bytes, written many times a page.
    if (l_fitsRoom(pdev, length)) {
        l_putHead(pdev, opcode, length);
        const auto* bytes = static_cast<const BYTE*>(payload);
        if (length >= 8 && length <= 16) {
            // A glyph's or a setting's payload: two fixed copies (which may overlap) in
            // place of a call.
            std::memcpy(pdev->outNext, bytes, 8);
            std::memcpy(pdev->outNext + length - 8, bytes + length - 8, 8);
            pdev->outNext += length;
            pdev->outCount += length;
        } else {
            l_append(pdev, bytes, length);
        }
        return TRUE;
    }
    if (!tvk_writeheader(pdev, opcode, length))
        return FALSE;
    return pswrite(pdev, payload, length);
}
