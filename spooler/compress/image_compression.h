// The image stage: images turned by a quarter when flagged and their pixels compressed
// in place (ZODU, baseline JPEG, delta row or MMR) when the result is smaller; the
// compression library record and the stage's job-level resources.
#pragma once

#include "tempfiles/temp_files.h"
#include "winapi/windows.h"

struct INIDRIVER;
struct CompressLibrary;

// ---- compression library --------------------------------------------------------------

// Loads the compression library from its full path; NULL when it cannot be used.
CompressLibrary* Compress_LoadCompress32(LPCWSTR path);
// Frees the library and its record; the library's result.
int Compress_FreeCompress32(CompressLibrary* library);
// Forwarders to the loaded library's bitmap compression: 0 success, 1 error (also when
// no library is given). Method 1 is delta row, 2 MMR.
int Compress_InitBitmap32(CompressLibrary* library, DWORD method, DWORD width, DWORD lines,
                          DWORD bytesPerLine);
int Compress_CompressBitmap32(CompressLibrary* library, LPCBYTE bits, DWORD lines, LPDWORD compressedSize);
// Copies the compressed bits of the last run into out (size bytes of room, at least the
// compressed size; 1 when it is less).
int Compress_GetBitmap32(CompressLibrary* library, LPBYTE out, DWORD size);
int Compress_FinishBitmap32(CompressLibrary* library);

// ---- image stage ------------------------------------------------------------------------

// Compression methods of the image head (requested and used).
#define IMAGECOMP_METHOD_NONE 0
#define IMAGECOMP_METHOD_JPEG 4
#define IMAGECOMP_METHOD_MMR 6
#define IMAGECOMP_METHOD_DELTAROW 7
#define IMAGECOMP_METHOD_ZODU 8
// Colour kinds of the image head.
#define IMAGECOMP_KIND_GRAY 3
#define IMAGECOMP_KIND_COLOR 4
#define IMAGECOMP_KIND_JPEG 5
#define IMAGECOMP_KIND_INDEX_GRAY 10
#define IMAGECOMP_KIND_INDEX_COLOR 11
// Images of fewer data bytes are not compressed.
#define IMAGECOMP_MIN_LENGTH 1024u
// The raster operation under which JPEG may be used: kind 2, source copy.
#define IMAGECOMP_ROP_KIND 2
#define IMAGECOMP_ROP_SRCCOPY 204u

// ImageComp_CompressImageData's results.
#define IMAGECOMP_COMPRESSED 0
#define IMAGECOMP_RAW 1
#define IMAGECOMP_TEMPFILE_ERROR 4096
// The bit of a method's result that marks a temporary-file read-back failure.
#define IMAGECOMP_READBACK_BIT 0x1000
// The methods' results.
#define IMAGECOMP_DONE 0
#define IMAGECOMP_NO_ENCODER 2
#define IMAGECOMP_NOT_SMALLER 3
#define IMAGECOMP_NO_MEMORY 4
#define IMAGECOMP_TEMPFILE_FAILED 5
#define IMAGECOMP_MISSING_ARGUMENTS 16
#define IMAGECOMP_READBACK_FAILED 4101

// A work area of a job, reused and grown for each image.
struct ImageRotation {
    DWORD size;
    LPBYTE buffer;
};

// One image as the compression sees it. The pointers lead into the image record's head,
// whose fields the compression rewrites when it replaces the pixels.
struct ImageCompDesc {
    BYTE compressible; // 1 when the pixels follow the head
    BYTE bitsPerPixel; // 24 for colour kind 4, else the bits per component
    WORD width;
    WORD height;
    LPBYTE pUsedMethod; // u8
    BYTE requestedMethod;
    LPBYTE pColorKind;   // u8
    LPBYTE pDataLength;  // u32, little-endian: the bytes of pixels the record holds
    TempFile* pTempFile; // the job's image temporary file
    BYTE ropKind;        // the current raster operation (0 and 0 when there is none)
    DWORD ropValue;
    LPCBYTE pPalette;
    WORD paletteEntries;
    WORD paletteBytes;
    CompressLibrary* library;
    // The job's work area of the in-memory ZODU road and of the JPEG compressor's
    // coefficients, kept from image to image; NULL: an area for this image alone.
    ImageRotation* pWork;
};

// The image stage of one record object: EA sets up the job's image temporary file and
// rotation work area, EB releases them, images are turned and compressed; each object
// then goes to the attribute cache. The cache's result, or 0 when EA cannot set up the
// temporary file or an image's compressed data cannot be read back.
int ImageComp(INIDRIVER* ctx, LPBYTE payload);
// The method for the image (IMAGECOMP_METHOD_*), NONE when it is not compressed.
BYTE ImageComp_GetCompressMethod(const ImageCompDesc* desc);
// Compresses the pixels in place with the chosen method: IMAGECOMP_COMPRESSED, _RAW or
// _TEMPFILE_ERROR.
int ImageComp_CompressImageData(ImageCompDesc* desc, LPBYTE pixels);
// The methods; their results are IMAGECOMP_DONE and the codes above.
int ImageComp_CompressImageData_byMethod(ImageCompDesc* desc, LPBYTE pixels, BYTE method);
int _ImageComp_CompressByZODU(ImageCompDesc* desc, LPBYTE pixels);
int _ImageComp_CompressByJPEG(ImageCompDesc* desc, LPBYTE pixels);
int _ImageComp_CompressByDeltaRowMMR(ImageCompDesc* desc, LPBYTE pixels, BYTE method);
// The bytes of pixels an image of the description needs: ((width x bits + 7) / 8) x height.
DWORD ImageComp_RawLength(const ImageCompDesc* desc);
// The work buffer of the in-memory ZODU road (freed with GlobalFree); NULL when memory is short,
// which sends the encoder's output through the temporary file.
LPBYTE ImageComp_AllocWorkBuffer(DWORD size);
// At least size bytes of the work area, grown (its old bytes dropped) when it is
// smaller, through allocate; NULL, with the area emptied, when that fails.
LPBYTE ImageComp_WorkArea(ImageRotation* area, SIZE_T size, LPBYTE (*allocate)(DWORD size));
// Large blocks kept from job to job of the process (global memory, at most two), so that a
// page's image and its coefficients do not meet fresh memory again in the next job: one
// of at least size bytes, or NULL; and a block given back (freed when it is small, or
// when the kept ones are larger).
LPBYTE ImageComp_TakeSpare(SIZE_T size);
void ImageComp_KeepSpare(LPBYTE block);
// The image stage's work area at the job's end, kept as above from the process's first
// job on: the next job's coefficients then meet no fresh memory. Most of a JPEG's area is
// never touched (its packed store is sized for blocks that are all nonzero), so keeping it
// costs a one-job print little beside its peak.
void ImageComp_KeepWorkArea(LPBYTE block);

// An application's JPEG image of the direct image escape (colour kind 5, no method used
// yet) decoded in place of its data: three components as colour kind 4 (blue, green,
// red), one as an 8-bit image of kind 11 with a grey palette, so that it is judged,
// converted and compressed as any image is. FALSE, with the record as it came, for other
// records, for data that do not decode to the record's size, and when memory is short.
BOOL DirectJpeg_Decode(INIDRIVER* ctx, LPBYTE payload);

// Turns the pixels by a quarter into the work area: the result has width lines of
// height pixels, each line padded to a multiple of alignment bytes; *out points into the
// area. 0 rotated; 1 not (a depth other than 8, 16, 24 or 32 bits, no memory).
int imgrot_ImageRotation(ImageRotation* area, DWORD width, DWORD height, DWORD stride, DWORD bitsPerPixel,
                         LPCBYTE pixels, DWORD alignment, LPBYTE* out);
// Turns a flagged image record ("CQ" / "Cq") with its head: TRUE when it was turned.
BOOL GetRotateImage(INIDRIVER* ctx, LPBYTE payload);
BOOL GetRotateImageF(INIDRIVER* ctx, LPBYTE payload);
// Frees the image stage's job resources (work area, temporary file) and clears its handle.
void ImageComp_DeleteRotation(INIDRIVER* ctx);
