// kavrod ddd FILE: shows a device description file as JSON: its header, its
// printer-information items and the entries of its category tables, with the name of
// each record whose category has one, decoded as the library decodes it.
//
// Without --root the file is read with the defaults of a new machine: a temporary
// machine root whose driver directory is the file's own folder, so that the resource
// libraries its strings refer to are found beside it. With --root the named machine
// and its driver directory are used.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "../read_file.h"
#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "qdlib/qdlib_memory.h"
#include "common/resource_service.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace kavrod {

namespace {

// Categories whose records begin with a name string.
bool l_hasName(WORD category) {
    // Decides whether record() reads a string field 6 bytes into the record. Listing a category
    // whose records hold something else there would make other bytes be read as a name.
    switch (category) {
        case 3: // options
        case 4:
        case 5: // trays
        case 6:
        case 10: // papers
        case 11: // fonts
        case 13: // option items
        case 14:
        case 19: // paper types
        case 21: // favorites
            return true;
        default:
            return false;
    }
}

// A temporary machine whose driver directory is a link to a host folder; removed with
// everything below it (the link itself, never what it points to) when it goes.
class TemporaryMachine {
public:
    // Each path is set only once the thing it names exists, so a make() that failed halfway is
    // undone as far as it got. Errors go into ec and are dropped, since a destructor must not
    // throw.
    ~TemporaryMachine() {
        std::error_code ec;
        if (!link_.empty())
            fs::remove(link_, ec);
        if (!root_.empty())
            fs::remove_all(root_, ec);
    }

    // driverFolder must be absolute: a relative link target would be resolved from the folder that
    // holds the link, not from the working directory. On false, error holds a complete message.
    bool make(const fs::path& driverFolder, std::string& error) {
        std::error_code ec;
        const fs::path temporary = fs::temp_directory_path(ec);
        if (ec) {
            error = "no folder for temporary files: " + ec.message() + " (set TMPDIR to a writable folder)";
            return false;
        }
        // mkdtemp replaces the six X in place, so it needs a writable string; afterwards pattern
        // holds the name of the new directory.
        std::string pattern = (temporary / "kavrod-ddd-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            error = "cannot make a temporary machine root in " + temporary.string() + ": " +
                    std::strerror(errno) + " (set TMPDIR to a writable folder)";
            return false;
        }
        // Stored before the next steps can fail, so that the destructor removes the directory
        // after an early return too.
        root_ = pattern;
        if (!KavPlat_CreateMachineRoot(root_.c_str()) || !KavPlat_SetMachineRoot(root_.c_str())) {
            error =
                "cannot make a temporary machine root in " + root_ + " (" + error_words(GetLastError()) + ")";
            return false;
        }
        char driverDir[4096];
        const DWORD n = KavPlat_HostPathOf(KAVPLAT_DRIVER_DIRECTORY, driverDir, sizeof driverDir);
        if (n == 0 || n >= sizeof driverDir) {
            error = "the temporary machine has no driver directory";
            return false;
        }
        fs::path link(std::string(driverDir, n));
        // A path that ends in a separator has an empty last part: "/r/drv/" becomes "/r/drv" here,
        // so that the link takes the place of the directory itself and is not made inside it.
        while (!link.empty() && !link.has_filename())
            link = link.parent_path();
        // Whatever stands at the link's place has to go first, because a symlink cannot be made
        // over an existing name. The next call sets ec anew, so only the outcome of the linking
        // counts.
        fs::remove_all(link, ec);
        fs::create_directory_symlink(driverFolder, link, ec);
        if (ec) {
            error = "cannot link the driver directory to " + driverFolder.string() + ": " + ec.message();
            return false;
        }
        link_ = link;
        return true;
    }

private:
    std::string root_;
    fs::path link_;
};

// Both files of the pair, closed when it goes.
struct FilePair {
    // Zeroed from the start because l_dump can return before either file is opened, and the
    // destructor closes both in any case. The base, which is opened with the model as an argument,
    // is closed first.
    DFileContext model{};
    DFileContext base{};
    ~FilePair() {
        DFILE_CloseFileX(&base);
        DFILE_CloseFileX(&model);
    }
};

struct Failure {
    std::string message;
};

// Appends the JSON text of an open pair to a string. Reads go on from a context's current
// position, so each method first places it and then reads the fields in file order. After a false
// return the string ends in the middle of the text and must be thrown away.
class Dumper {
public:
    explicit Dumper(FilePair& pair) : pair_(pair) {}

    // Items are keyed by their id and may be left out, so the comma depends on firstItem and not
    // on the id. The failure text starts with a verb because cmd_ddd puts the file name in front
    // of it.
    bool printerInfo(std::string& out, Failure& failure) {
        out += "  \"printerInfo\": {";
        bool firstItem = true;
        for (DWORD id = 0; id < DDD_PRINTERINFO_ITEMS; ++id) {
            // Item 39 is part of the file only from format 0x1600 on.
            if (id == 39 && pair_.model.formatVersion < DDD_FORMAT_1600)
                continue;
            std::string value;
            bool present = true;
            if (!item(id, value, present)) {
                failure.message =
                    "is damaged: printer-information item " + std::to_string(id) + " cannot be read";
                return false;
            }
            if (!present)
                continue;
            out += firstItem ? "\n    " : ",\n    ";
            firstItem = false;
            out += "\"" + std::to_string(id) + "\": " + value;
        }
        // With no item written, the closing brace follows the opening one directly and gives "{}".
        out += firstItem ? "},\n" : "\n  },\n";
        return true;
    }

    // Categories come out in the order of DFILE_CategoryOrder, not by number, and an empty one is
    // still shown, as "[]". Entry indexes start at 1. One unreadable entry fails the whole dump.
    bool categories(std::string& out, Failure& failure) {
        out += "  \"categories\": {";
        for (DWORD c = 0; c < DDD_CATEGORY_COUNT; ++c) {
            const WORD category = DFILE_CategoryOrder[c];
            out += c == 0 ? "\n    " : ",\n    ";
            out += "\"" + std::to_string(category) + "\": [";
            WORD count = 0;
            if (DFILE_GotoDataOffsetTable(&pair_.model, category, 4) != DDD_OK ||
                DFILE_ReadU16(&pair_.model, &count) != DDD_OK) {
                failure.message =
                    "is damaged: the table of category " + std::to_string(category) + " cannot be read";
                return false;
            }
            for (WORD index = 1; index <= count; ++index) {
                std::string entry;
                if (!record(category, index, entry)) {
                    failure.message =
                        "is damaged: entry " + std::to_string(index) + " of category " +
                        std::to_string(category) +
                        " cannot be read (the file is cut short, or a record runs past its end)";
                    return false;
                }
                out += index == 1 ? "\n      " : ",\n      ";
                out += entry;
            }
            out += count == 0 ? "]" : "\n    ]";
        }
        out += "\n  }\n";
        return true;
    }

private:
    // One printer-information item as a JSON value; present is false for a single
    // string of length 0 (an absent string).
    bool item(DWORD id, std::string& out, bool& present) {
        // ddd_GotoPrinterInfoDef does two things: it returns the item's layout and places the
        // model at the item's data, so the reads below need no seek of their own.
        DFileContext* model = &pair_.model;
        const DDDPrinterInfoDef* row = ddd_GotoPrinterInfoDef(model, id);
        if (row == nullptr)
            return false;
        // A count of 0 in the layout marks a list, whose real count is a 16-bit number in front of
        // its elements. A stored count of 3 followed by 1, 2 and 3 gives "[1, 2, 3]"; a stored
        // count of 0 gives "[]".
        WORD count = row->count;
        const bool list = count == 0;
        if (list && DFILE_ReadU16(model, &count) != DDD_OK)
            return false;
        if (list)
            out += "[";
        for (WORD k = 0; k < count; ++k) {
            if (k > 0)
                out += ", ";
            // Element size 0 stands for strings, each with a 16-bit length before its text.
            if (row->elementSize == 0) {
                WORD length = 0;
                if (DFILE_ReadU16(model, &length) != DDD_OK)
                    return false;
                // An empty string inside a list is written as "" so that the elements after it
                // keep their positions; a single one makes the caller leave out the whole item.
                if (length == 0) {
                    if (!list) {
                        present = false;
                        return true;
                    }
                    out += "\"\"";
                    continue;
                }
                // The reader hands over an allocated text, which has to be freed here once
                // json_string has added it to out.
                LPWSTR text = nullptr;
                if (DFILE_ReadNegativeString(model, &text, &length) != DDD_OK)
                    return false;
                json_string(out, text);
                qdlib_MemFree(text);
                continue;
            }
            // Values of 1 and 2 bytes are widened without a sign, so the byte 0xFF shows as 255.
            // For item 2 the 4-byte value 0xFFFFFFFF shows as -1.
            DWORD value = 0;
            WORD error = DDD_OK;
            if (row->elementSize == 1) {
                BYTE b = 0;
                error = DFILE_ReadU8(model, &b);
                value = b;
            } else if (row->elementSize == 2) {
                WORD w = 0;
                error = DFILE_ReadU16(model, &w);
                value = w;
            } else {
                error = DFILE_ReadU32(model, &value);
            }
            if (error != DDD_OK)
                return false;
            // Item 2 is a signed allowance.
            out += id == 2 ? std::to_string(LONG(value)) : std::to_string(value);
        }
        if (list)
            out += "]";
        return true;
    }

    // Writes one table entry as a JSON object. An entry is a file number (1 byte), a record id (2
    // bytes) and an offset (4 bytes), and must be read in this order.
    bool record(WORD category, WORD index, std::string& out) {
        DFileContext* model = &pair_.model;
        BYTE file = 0;
        WORD id = 0;
        DWORD offset = 0;
        if (DFILE_GotoDataOffsetByIndex(model, category, index) != DDD_OK ||
            DFILE_ReadU8(model, &file) != DDD_OK || DFILE_ReadU16(model, &id) != DDD_OK ||
            DFILE_ReadU32(model, &offset) != DDD_OK)
            return false;
        // The whole record must read as its category's reader reads it: a file that ends
        // inside a record, or whose record runs past its file, is no description file.
        LPVOID whole = nullptr;
        // Only the result of this read matters, so the block is freed before the result is looked
        // at, on success and on failure alike.
        const WORD read = ddd_GetDataByIndexX(DDD_READ_ALL, model, &pair_.base, category, index, &whole);
        ddd_Free(&whole, DDD_FREE_OWN_KIND);
        if (read != DDD_OK)
            return false;
        // The full read may have moved the model. This puts it back just behind the entry, 1 + 2 +
        // 4 = 7 bytes on, where the first three reads had left it.
        if (DFILE_GotoDataOffsetByIndex(model, category, index) != DDD_OK)
            return false;
        DFILE_Skip(model, 7);
        out += "{\"index\": " + std::to_string(index) + ", \"id\": " + std::to_string(id) + ", \"file\": \"" +
               (file == DFILE_MODEL_FILE ? "model" : "base") + "\"";
        if (l_hasName(category)) {
            // The offset counts from the start of the file that holds the record, so the seek must
            // go to that file's context. The base is not open when the header names none, hence
            // the check. With offset 0x200 the name field starts at 0x206.
            DFileContext* holder = DFILE_ContextOfFile(model, &pair_.base, file);
            WORD size = 0;
            LPWSTR name = nullptr;
            // The name follows the 4 bytes that are not interpreted and the record id.
            if (!holder->open || DFILE_Seek(holder, DFILE_SEEK_SET, offset) != DDD_OK ||
                DFILE_Skip(holder, 6) != DDD_OK || LOCAL_ReadStringField(holder, &size, &name) != DDD_OK)
                return false;
            // A record without a name string gets no "name" key at all.
            if (name != nullptr) {
                out += ", \"name\": ";
                json_string(out, name);
                qdlib_MemFree(name);
            }
        }
        out += "}";
        return true;
    }

    FilePair& pair_;
};

// Takes a Windows path, opens the model, writes its header, opens the base if one is named, and
// then lets Dumper write the rest. The order matters: the base's name comes from the model's
// header, and records may lie in either file.
bool l_dump(const std::u16string& path, std::string& out, Failure& failure) {
    FilePair pair;
    if (DFILE_OpenFileX(nullptr, path.c_str(), &pair.model, nullptr) != DDD_OK) {
        failure.message = "cannot be opened as a device description file";
        return false;
    }
    FileInfo* info = nullptr;
    if (ddd_GetFileInfo(&pair.model, &info) != DDD_OK || ddd_VersionCheck(&pair.model) != DDD_OK) {
        DFREE_FreeFileInfo(info);
        failure.message = "is no device description file: its header cannot be read";
        return false;
    }
    // Copied because info is freed before the base file is opened, while the name is still needed
    // for its path and for the messages.
    const std::u16string baseName = info->baseName;
    out += "{\n  \"header\": {\"title\": ";
    json_string(out, info->title);
    out += ", \"version\": {\"major\": " + std::to_string(info->major) +
           ", \"minor\": " + std::to_string(info->minor) + ", \"build\": " + std::to_string(info->build) +
           "}, \"format\": " + std::to_string(info->formatVersion) + ", \"model\": ";
    json_string(out, info->modelName);
    out += ", \"base\": ";
    json_string(out, info->baseName);
    out += "},\n";
    DFREE_FreeFileInfo(info);

    // A file without a base name stands alone: pair.base stays closed, and a named record that
    // points to it makes record() fail.
    if (!baseName.empty()) {
        WCHAR basePath[MAX_PATH];
        if (!DFILE_MakeSiblingPath(path.c_str(), baseName.c_str(), basePath)) {
            failure.message =
                "the base file name " + in_quotes(baseName) + " is not a file name beside the model file";
            return false;
        }
        // The model is passed along, so it must already be open at this point.
        if (DFILE_OpenFileX(nullptr, basePath, &pair.base, &pair.model) != DDD_OK) {
            failure.message = "the base file " + in_quotes(baseName) +
                              " that it names cannot be opened (it belongs in the same folder)";
            return false;
        }
        if (ddd_VersionCheck(&pair.base) != DDD_OK) {
            failure.message = "the base file " + in_quotes(baseName) +
                              " is no device description file: its header cannot be read";
            return false;
        }
    }
    Dumper dumper(pair);
    if (!dumper.printerInfo(out, failure) || !dumper.categories(out, failure))
        return false;
    out += "}\n";
    return true;
}

bool l_looksLikeWindowsPath(const std::string& path) {
    // At least three characters are needed, so "C:\x" and "C:/x" match but "C:x" does not. The
    // second test matches names that start with two backslashes.
    return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
           path.rfind("\\\\", 0) == 0;
}

} // namespace

// Turns the operand into a Windows path in one of two ways, dumps the file into memory and prints
// it. The temporary machine lives until the function returns, after l_dump has closed its files,
// and is removed on every return path.
int cmd_ddd(const Arguments& args) {
    const std::string& file = args.operands[0];
    std::string error;
    std::u16string windowsPath;
    TemporaryMachine temporary;

    if (args.rootGiven && !use_machine(args, error))
        return args.fail(error);
    // A host file is read only when it is one (not a directory, a device or a huge file).
    const bool hostFile = !(args.rootGiven && l_looksLikeWindowsPath(file));
    // Only with --root can the operand be a Windows path; without it, even "C:\x" is taken as the
    // name of a host file.
    if (hostFile) {
        // The descriptor serves only as a test and is closed at once; l_dump opens the file again
        // by its Windows path.
        const int fd = tools::open_input(file, tools::kDescriptionFile, error);
        if (fd < 0)
            return args.fail(file + ": cannot read: " + error);
        ::close(fd);
    }
    if (args.rootGiven) {
        if (!hostFile) {
            windowsPath = kavplat::from_utf8(file);
        } else {
            std::error_code ec;
            const fs::path absolute = fs::absolute(file, ec);
            WCHAR buffer[MAX_PATH];
            // A failed fs::absolute is turned into length 0, so that it ends in the same message
            // as a path with no Windows form.
            const DWORD n = ec ? 0 : KavPlat_WindowsPathOf(absolute.c_str(), buffer, MAX_PATH);
            if (n == 0 || n >= MAX_PATH)
                return args.fail(file + ": lies outside the machine root " + args.root +
                                 " (give a file below it, or leave out --root)");
            windowsPath.assign(buffer, n);
        }
    } else {
        std::error_code ec;
        const fs::path absolute = fs::absolute(file, ec);
        if (ec)
            return args.fail(file + ": " + ec.message());
        if (!temporary.make(absolute.parent_path(), error))
            return args.fail(error);
        // The file name is joined on without a separator, so the directory constant has to end
        // with one.
        windowsPath =
            std::u16string(KAVPLAT_DRIVER_DIRECTORY) + kavplat::from_utf8(absolute.filename().string());
    }

    // Resource libraries are found in the driver directory of the resource service.
    resource_startToUse(nullptr, KAVPLAT_DRIVER_DIRECTORY);
    std::string out;
    Failure failure;
    // The result is kept and tested later, so that resource_finishToUse also runs after a failed
    // dump.
    const bool ok = l_dump(windowsPath, out, failure);
    resource_finishToUse();
    if (!ok)
        return args.fail(file + ": " + failure.message);
    // Printed only after the whole dump has succeeded, so a damaged file leaves no partial JSON on
    // standard output.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace kavrod
