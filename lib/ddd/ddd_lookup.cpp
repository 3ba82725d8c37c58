// The small part of the description access that the reader itself needs: a record by
// id through the model file's tables (trays and papers fetch their size records this
// way), and the header of a file with its version check.
#include <cstring>

#include "ddd/ddd_records.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"

// Fetches one record in two steps: DFILE_GotoDataByID leaves the read position of the owning file
// on the record, and DFILE_GetData then reads from there, so nothing may move that position in
// between. The header side works alike: ddd_GetFileInfo parses the fixed header into a record, and
// ddd_VersionCheck copies its numbers into the context. These calls move the read position and
// don't restore it.
WORD DFILE_GetDataByIDX(DWORD flags, DFileContext* model, DFileContext* base, WORD category, WORD id,
                        WORD itemNumber, LPVOID* record) {
    if (record == nullptr)
        return DDD_ERR_ARGUMENT;
    *record = nullptr;
    BYTE file = 0;
    WORD error = DFILE_GotoDataByID(model, base, DFILE_MODEL_FILE, category, id, itemNumber, &file);
    if (error != DDD_OK)
        return error;
    WORD readCategory = category;
    // A nonzero item number has led to an option's item, not the option itself, so it is read as
    // the item kind. Categories other than 3 and 4 have already failed in DFILE_GotoDataByID.
    if (itemNumber != 0)
        readCategory =
            category == DDD_KIND_DEVICE_OPTION ? DDD_KIND_DEVICE_OPTION_ITEM : DDD_KIND_DOCUMENT_OPTION_ITEM;
    LPVOID read = nullptr;
    error = DFILE_GetData(flags, DFILE_ContextOfFile(model, base, file), model, base, readCategory, &read);
    if (error != DDD_OK)
        return error;
    // The file byte of the table entry: a table in the model file can point to a record in the
    // base file.
    static_cast<DRecordHeader*>(read)->fileSelector = file;
    *record = read;
    return DDD_OK;
}

namespace {

// A header text: NUL-terminated within its field, else the whole field.
LPWSTR l_headerText(const BYTE* field, size_t size) {
    // Sized for the title, so no longer field may be passed.
    CHAR text[DDD_HEADER_TITLE_SIZE + 1];
    std::memcpy(text, field, size);
    text[size] = 0;
    return allocAndCopyMB2WC(DFILE_AnsiCodePage(), text, nullptr);
}

} // namespace

WORD ddd_GetFileInfo(DFileContext* context, FileInfo** info) {
    if (info == nullptr)
        return DDD_ERR_ARGUMENT;
    *info = nullptr;
    BYTE header[DDD_PRINTERINFO_OFFSET];
    // A file shorter than the header fails in the bounds-checked read.
    WORD error = DFILE_Seek(context, DFILE_SEEK_SET, 0);
    if (error == DDD_OK)
        error = DFILE_ReadFile(context, header, sizeof header);
    if (error != DDD_OK)
        return error;

    CHAR version[DDD_HEADER_VERSION_SIZE + 1];
    std::memcpy(version, header + DDD_HEADER_VERSION_OFFSET, DDD_HEADER_VERSION_SIZE);
    version[DDD_HEADER_VERSION_SIZE] = 0;
    WORD major = 0;
    WORD minor = 0;
    WORD build = 0;
    DWORD format = 0;
    // Both versions are parsed before the allocation, so a bad text leaves nothing to free.
    error = DFILE_strToVersion(version, &major, &minor, &build);
    if (error == DDD_OK)
        error = DFILE_strToDDDFormatVersion(header + DDD_HEADER_FORMAT_OFFSET, &format);
    if (error != DDD_OK)
        return error;

    auto* record = static_cast<FileInfo*>(DALLOC_AllocData(context, DDD_KIND_FILEINFO));
    if (record == nullptr)
        return DDD_ERR_MEMORY;
    record->title = l_headerText(header + DDD_HEADER_TITLE_OFFSET, DDD_HEADER_TITLE_SIZE);
    record->modelName = l_headerText(header + DDD_HEADER_MODEL_OFFSET, DDD_HEADER_MODEL_SIZE);
    record->baseName = l_headerText(header + DDD_HEADER_BASE_OFFSET, DDD_HEADER_BASE_SIZE);
    if (record->title == nullptr || record->modelName == nullptr || record->baseName == nullptr) {
        DFREE_FreeFileInfo(record);
        return DDD_ERR_MEMORY;
    }
    record->major = major;
    record->minor = minor;
    record->build = build;
    record->formatVersion = format;
    *info = record;
    return DDD_OK;
}

WORD ddd_VersionCheck(DFileContext* context) {
    FileInfo* info = nullptr;
    const WORD error = ddd_GetFileInfo(context, &info);
    if (error != DDD_OK)
        return error;
    // For example, 1, 2 and 3 pack to 0x01020003.
    context->packedVersion = DFILE_PackVersion(info->major, info->minor, info->build);
    context->formatVersion = info->formatVersion;
    DFREE_FreeFileInfo(info);
    return DDD_OK;
}
