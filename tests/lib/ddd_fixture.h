// Shared fixture of the device description reader tests: description files compiled by
// dddc from JSON sources into the machine's driver directory, resource libraries
// compiled by vrzc, and a file pair opened the way the access layer opens it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ddd/ddd_records.h"
#include "fuzz/ddd_read_all.h"
#include "qdlib/qdlib_memory.h"
#include "common/resource_service.h"
#include "support/machine.h"
#include "support/run_tool.h"

namespace ddd_test {

// Turns JSON model sources and string lists into files of the test machine's driver directory by
// running external tools, then opens a compiled model with its base file and reads records back. A
// test normally calls compile, then open into a Pair, then byId or readByIndex, which need that
// Pair still open. SetUp has to run first, because it creates the directory the tools write into
// and starts the resource service on it. Records come back as raw pointers or in a RecordPtr,
// which picks the free function from the record's own header.
inline const std::string kDddc = std::string(KAV_TOOLS_DIR) + "/dddc/dddc";
inline const std::string kVrzc = std::string(KAV_TOOLS_DIR) + "/vrzc/vrzc";

// Runs a command line; the exit status and what it printed (both streams).
inline int runCommand(const std::string& command, std::string* output = nullptr) {
    // The exit status is only passed on, so each caller has to check it; a null `output` drops the
    // printed text.
    kavtest::ToolResult r = kavtest::runTool(command);
    if (output != nullptr)
        *output = r.out;
    return r.status;
}

using kavtest::quoted;

// A model that has records of all 21 categories. @FORMAT@ is its format version,
// @BASE@ the base file its header names ("" for none); records of the base file are
// marked "file": "@BASEFILE@" ("model" without base).
inline const char* kFullModel = R"json({
  "header": {"title": "KAV Test Model", "version": "Ver:1.02.0003", "formatVersion": "@FORMAT@",
             "model": "KAV Test", "base": "@BASE@"},
  "printerInfo": {
    "1": 1, "2": -5, "3": [7, 8], "4": 999, "5": 2, "6": 65536, "7": 1, "10": 2970, "12": "0x41",
    "13": "Unused", "14": [1, 2, 3], "19": "kavrodhm.dll", "26": "0x00400010", "27": [1],
    "28": ["Form A", "", "Form C"], "30": "SOFTWARE\\Test\\", "33": "Software\\Test\\",
    "34": [9, 1], "36": ["adc.dll", "adc1.cfg"], "37": "Query", "38": "Product", "39": [12]
  },
  "records": {
    "sizeData": [
      {"id": 1, "lower": [2100, 2970], "upper": [2100, 2970]},
      {"id": 2, "lower": [42, 43], "upper": [44, 45]},
      {"id": 3, "file": "@BASEFILE@", "lower": [2016, 2886], "upper": [2017, 2887]},
      {"id": 4, "lower": [1000, 1500], "upper": [2970, 4200]}
    ],
    "paper": [
      {"id": 9, "name": "A4", "attribute": 3, "sizeId": 1, "imageableId": 3, "marginId": 2,
       "portraitArg": 26, "secondArg": 7, "duplex": 1, "duplexSizeId": 4, "additionalFlag": 5},
      {"id": 1, "file": "@BASEFILE@", "name": "Letter", "sizeId": 4, "imageableId": 3, "marginId": 2,
       "portraitArg": 2, "duplex": 2, "additionalFlag": 6}
    ],
    "tray": [{"id": 1, "name": "Tray 1", "sizeId": 4, "trayArg": 7, "papers": [9, 1], "feeds": [3],
              "duplex": 1, "secondName": "T1"}],
    "secondTray": [{"id": 2, "name": "Manual", "sizeId": 1, "trayArg": 8}],
    "deviceOption": [{"id": 4097, "name": "Duplex Unit", "selectionMethod": 1, "defaultItem": 2, "refId": 5,
      "items": [{"name": "Absent", "value": {"type": 8, "value": 0}},
                {"name": "Present", "value": {"type": 8, "value": 1}}],
      "list2": [1, 2], "list3": [3], "iconId": 1, "secondName": "DU"}],
    "documentOption": [{"id": 8, "name": "Paper Size", "selectionMethod": 1,
      "items": [{"name": "A4", "refCategory": 10, "refId": 9, "itemRefId": 4, "list1": [1], "list2": [2, 3],
                 "value": {"type": 2, "value": 9}, "iconId": 1},
                {"name": "Letter", "refCategory": 10, "refId": 1, "value": {"type": 2, "value": 1}},
                {"name": "Grouped", "value": {"type": 128, "value": 2}}]}],
    "deviceConstraint": [{"id": 1,
      "item": {"number": 1, "op": 2, "setting": 4097, "value": {"type": 8, "value": 1}},
      "code": 3, "message": "Needs the duplex unit",
      "conditions": [{"number": 1, "op": 0, "setting": 8, "value": {"type": 2, "value": 9}, "link": 2},
                     {"number": 2, "op": 1, "setting": 16, "value": {"type": 6, "text": "On"}, "link": 3}],
      "solutions": [{"setting": 16, "value": {"type": 2, "value": 1}}]}],
    "documentConstraint": [{"id": 2, "item": {"setting": 16, "value": {"type": 1, "value": true}}}],
    "imCondition": [{"id": 1, "conditions": [{"setting": 7, "value": {"type": 2, "value": 1}}],
                     "place1": 10, "place2": 20, "imageId": 1}],
    "font": [{"id": 1, "name": "Dev Gothic", "secondString": "DG", "substitutes": ["Arial", "", "Helvetica"],
              "secondNames": ["Alt"], "skipped": "01 02", "vfm": "0a 0b 0c", "additionalFlag": 6,
              "values": [{"type": 3, "value": 7}, {"type": 6, "text": "Val"}]},
             {"id": 2, "file": "@BASEFILE@", "name": "Dev Mincho"}],
    "image": [{"id": 1, "kind": 2, "attr1": 3, "attr2": 4, "skipped": "ff ee", "dib": "28 00 00 00 01 02"}],
    "vjcl": [{"id": 1, "attribute": 2, "conditions": [{"setting": 270, "value": {"type": 8, "value": 1}, "link": 4}],
              "command": "@PJL SET", "argument": "COLOR", "additionalFlag": 9}],
    "tvk": [{"id": 1, "byte1": 1, "byte2": 2, "data": "1b 25 2d"}],
    "icon": [{"id": 1, "dib": "28 00 00 00 aa bb"}],
    "paperType": [{"id": 1, "name": "Plain", "duplex": 1, "secondName": "PL"}],
    "groupedValues": [{"id": 1, "type": 1, "elementSize": 2, "hex": "00 01 00 00 01 00"},
                      {"id": 2, "type": 10, "elements": [5, 70000]},
                      {"id": 3, "type": 2, "elements": [3, 4, 5]}],
    "favorite": [{"id": 1, "name": "Fav", "settings": [
      {"setting": 8, "value": {"type": 2, "value": 9}},
      {"setting": 5000, "value": {"type": 6, "text": "Hello"}},
      {"setting": 16, "value": {"type": 9, "hex": "01 02 03 04 05 06"}}]}],
    "adcQuery": [{"id": 1, "group": 1, "code": 2, "valueType": 1, "valueSize": 1, "handler": 3, "flags": 4,
                  "targetId": 5, "strings": ["a", "bc"], "values": [{"type": 10, "value": 77}, {"type": 6, "text": "x"}]}],
    "trayIndex": [{"id": 1, "conditions": [{"setting": 32770, "value": {"type": 3, "value": 1}}],
                   "trays": [[1, 2, 3], [4, 5, 6]]}]
  }
})json";

// The full model with its placeholders filled.
inline std::string fullModel(const std::string& format, const std::string& base = "") {
    // The placeholders are filled in a copy, so the template stays whole for the next call.
    std::string s = kFullModel;
    auto replace = [&s](const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, so a value that itself contains the
        // placeholder is not replaced again and the loop ends.
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    };
    replace("@FORMAT@", format);
    // "@BASE@" does not match inside "@BASEFILE@", whose sixth character is F and not @, so the
    // order of these calls does not matter. The value goes into the JSON as it stands, so quotes
    // or backslashes in it must already be escaped.
    replace("@BASE@", base);
    // Without a base, sizeData 3, paper 1 and font 2 are marked "model" and belong to the one
    // file; with a base name such as "BASE.DDD" the same records are marked "base".
    replace("@BASEFILE@", base.empty() ? "model" : "base");
    return s;
}

// A model file and its base file, closed base first.
struct Pair {
    // Both contexts are value-initialised because the destructor hands them to DFILE_CloseFileX
    // even if nothing was ever opened.
    DFileContext model{};
    DFileContext base{};
    Pair() = default;
    // A copy would hold the same open files and close them a second time, so pairs are passed by
    // reference.
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    ~Pair() { close(); }
    // May run twice on one pair: open() calls it after a failure and the destructor calls it
    // again.
    void close() {
        DFILE_CloseFileX(&base);
        DFILE_CloseFileX(&model);
    }
};

// Frees a record with the free function of the kind in its header.
struct RecordDeleter {
    // The kind is read from the record itself, so a record must start with its DRecordHeader and a
    // test must not overwrite `kind` while a RecordPtr owns it. Taking void* lets one deleter
    // serve every record type.
    void operator()(void* record) const {
        if (record != nullptr)
            DFREE_FunctionOfKind(static_cast<DRecordHeader*>(record)->kind)(record);
    }
};
template <class T> using RecordPtr = std::unique_ptr<T, RecordDeleter>;

inline std::string text(LPCWSTR s) {
    return s == nullptr ? std::string("<none>") : kavtest::utf8(s);
}

// Base class of the tests that work on compiled description files. The resource service is reset
// before and after each test, so strings and paths loaded by one test do not reach the next.
class DddTest : public kavtest::MachineTest {
protected:
    void SetUp() override {
        // The base class goes first, since driverDir() asks it for the host path of the directory.
        MachineTest::SetUp();
        resource_ResetStateForTest();
        // Missing parent directories are created too, and an existing directory is no error.
        std::filesystem::create_directories(driverDir());
        // The resource libraries of the description strings are found in the driver
        // directory that the resource service keeps.
        resource_startToUse(nullptr, KAVPLAT_DRIVER_DIRECTORY);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the service lets go of its state while the
        // machine is still there.
        resource_ResetStateForTest();
        MachineTest::TearDown();
    }

    std::string driverDir() const { return host(KAVPLAT_DRIVER_DIRECTORY); }
    // The host path is for the tools and for direct file access; windowsPath gives the name of the
    // same file for the code under test.
    std::string hostFile(const std::string& name) const { return driverDir() + "/" + name; }
    static std::u16string windowsPath(const std::string& name) {
        // The name is appended without a separator, so the directory constant has to end with one.
        return std::u16string(KAVPLAT_DRIVER_DIRECTORY) + kavtest::utf16(name);
    }

    // Compiles a model source into the driver directory; the Windows path of the model.
    std::u16string compile(const std::string& source, const std::string& name = "TEST.DDD") {
        // The source stays beside the result, for example TEST.DDD.json next to TEST.DDD.
        // Compiling again under the same name replaces both, so a model and its base need
        // different names.
        const std::string json = hostFile(name + ".json");
        writeHostFile(json, source);
        std::string output;
        const int status = runCommand(kDddc + " -o " + quoted(hostFile(name)) + " " + quoted(json), &output);
        // An ASSERT cannot be used in a function that returns a value, so a failed compile is
        // recorded with the tool's output and the path is returned all the same.
        EXPECT_EQ(status, 0) << output;
        return windowsPath(name);
    }

    // Compiles "ID TEXT" lines into a resource library in the driver directory.
    void makeLibrary(const std::string& name, const std::string& strings) {
        // The text source is kept under the library's name plus ".txt", so it does not collide
        // with the library itself.
        const std::string source = hostFile(name + ".txt");
        writeHostFile(source, strings);
        std::string output;
        const int status =
            runCommand(kVrzc + " -o " + quoted(hostFile(name)) + " " + quoted(source), &output);
        EXPECT_EQ(status, 0) << output;
    }

    std::string fileBytes(const std::string& name) const { return readHostFile(hostFile(name)); }
    // Together with fileBytes this lets a test read a compiled file, change some bytes and write
    // it back before opening it.
    void putFileBytes(const std::string& name, const std::string& bytes) const {
        writeHostFile(hostFile(name), bytes);
    }

    // Opens the model file and, when its header names one, the base file beside it,
    // reading both headers as the access layer does.
    static WORD open(const std::u16string& path, Pair& pair) {
        // The model is opened with no other context; nothing but the model has been touched yet,
        // so a failure can return at once.
        WORD error = DFILE_OpenFileX(nullptr, path.c_str(), &pair.model, nullptr);
        if (error != DDD_OK)
            return error;
        // Starts as null because the free call below is reached even when ddd_GetFileInfo fails.
        FileInfo* info = nullptr;
        error = ddd_GetFileInfo(&pair.model, &info);
        if (error == DDD_OK)
            error = ddd_VersionCheck(&pair.model);
        // `info` is looked at only while there is no error. An empty base name means a model that
        // stands alone, and pair.base then stays as it was.
        if (error == DDD_OK && info->baseName[0] != 0) {
            WCHAR basePath[MAX_PATH];
            if (!DFILE_MakeSiblingPath(path.c_str(), info->baseName, basePath))
                error = DDD_ERR_ARGUMENT;
            // The base is opened with the model's context as last argument, so the model has to be
            // open already.
            if (error == DDD_OK)
                error = DFILE_OpenFileX(nullptr, basePath, &pair.base, &pair.model);
            if (error == DDD_OK)
                error = ddd_VersionCheck(&pair.base);
        }
        // baseName is used up to this point, so the info cannot be freed earlier; freeing it
        // before the error test covers success and failure alike.
        DFREE_FreeFileInfo(info);
        // A failure at the base file also closes the model, so the caller does not get a half-open
        // pair.
        if (error != DDD_OK)
            pair.close();
        return error;
    }

    // Record `index` of the model file's table of the category, read from the file its
    // entry names.
    static WORD readByIndex(Pair& pair, WORD category, WORD index, DWORD flags, LPVOID* record) {
        *record = nullptr;
        BYTE file = 0;
        // Looks the index up in the model file's table and returns in `file` which of the two
        // files holds the data.
        WORD error = DFILE_GotoData(DFILE_GOTO_BY_INDEX, &pair.model, &pair.base, DFILE_MODEL_FILE, category,
                                    index, &file);
        if (error != DDD_OK)
            return error;
        // The call gets no index: which record is read depends on the position DFILE_GotoData has
        // just set, so nothing may move the file in between.
        error = DFILE_GetData(flags, DFILE_ContextOfFile(&pair.model, &pair.base, file), &pair.model,
                              &pair.base, category, record);
        // The selector is stamped only on success, when there is a record to write to. The caller
        // then owns the record and has to free it by its kind.
        if (error == DDD_OK)
            static_cast<DRecordHeader*>(*record)->fileSelector = file;
        return error;
    }

    template <class T>
    static RecordPtr<T> byId(Pair& pair, WORD category, WORD id, DWORD flags = DDD_READ_ALL) {
        // Stays null when the lookup fails; the test then has a recorded failure and an empty
        // pointer, which it must check before use. The cast is unchecked, so T has to be the
        // record type of the category.
        LPVOID record = nullptr;
        const WORD error = DFILE_GetDataByIDX(flags, &pair.model, &pair.base, category, id, 0, &record);
        EXPECT_EQ(error, DDD_OK) << "category " << category << " id " << id;
        return RecordPtr<T>(static_cast<T*>(record));
    }

    static WORD tableCount(DFileContext* context, WORD category) {
        WORD count = 0;
        // The count is read only if the seek succeeded. 0xFFFF stands for either failure, so a
        // test comparing with a real count fails visibly.
        if (DFILE_GotoDataOffsetTable(context, category, 4) != DDD_OK ||
            DFILE_ReadU16(context, &count) != DDD_OK)
            return 0xFFFF;
        return count;
    }
};

} // namespace ddd_test
