// kavrod install: makes a machine root, installs the driver files into its driver
// directory under their Windows names, registers a driver and creates a printer.
// Without options that is the sample driver "KAV C3520" and its printer; with
// --model PATH [--printer NAME] it is the given model file and the base file its header
// names, and a printer (and driver) named NAME, by default the model file's stem. --model
// also takes the name of a model shipped with the driver files ("KAV M2020", its printer
// named so by default); --list-models names them. Each new printer gets a port of its own
// (KAVPORT1:, KAVPORT2:, ...), so that two printers never share their output.
// Installing again keeps the printers that exist. --with-monitor, --with-hidden-marks and
// --with-accounting also install and register the document monitor, the hidden-mark
// library and the accounting component;
// --keep-printed-jobs makes the printer keep its printed jobs (their spool files and
// records), which the spooler otherwise removes once they are printed. It says where the
// machine root is and what became of the printer; --verbose also each file it copies and
// each registration and step of the printer's initialisation.
//
// Everything that can be wrong with the command (the model, its base file, the printer
// name, the machine root) is found before a file or key is written; files are written
// beside their targets and renamed over them (driver_files.h), so that the commands of
// other processes that have them loaded go on working.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "../read_file.h"
#include "ddd/ddd_file.h"
#include "driver_files.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace kavrod {

namespace {

constexpr const char16_t* kSamplePrinter = u"KAV C3520";
constexpr const char16_t* kSampleModelFile = u"KAVC3520.DDD";
constexpr const char16_t* kGraphicsLibrary = u"kavrodhk.dll";
constexpr const char16_t* kUserInterfaceLibrary = u"kavrodhu.dll";
constexpr const char16_t* kPortPrefix = u"KAVPORT";
// The ANSI code page of a new machine (docs/machine.md), for the base file name of a
// model installed into a machine that does not exist yet.
constexpr UINT kNewMachineCodePage = 1252;

std::string driver_files_dir() {
    return folder_from_environment("KAVROD_DRIVER_FILES", KAV_DRIVER_FILES_DIR);
}

// A model to install, read and checked before anything is written.
struct ModelFiles {
    std::string modelName; // file names as they are installed
    std::string modelBytes;
    std::string baseName; // "" when the model names no base file
    std::string baseBytes;
};

// Whether the bytes begin with a description file's header: its four texts are text up
// to their NUL, and the version text and format version read as the reader takes them.
// False with the reason.
bool description_header(const std::string& bytes, std::string& reason) {
    if (bytes.size() < DDD_PRINTERINFO_OFFSET) {
        reason = "it is too short for a model file (" + std::to_string(bytes.size()) +
                 " bytes, the header has " + std::to_string(DDD_PRINTERINFO_OFFSET) + ")";
        return false;
    }
    static constexpr size_t kTexts[][2] = {{DDD_HEADER_TITLE_OFFSET, DDD_HEADER_TITLE_SIZE},
                                           {DDD_HEADER_VERSION_OFFSET, DDD_HEADER_VERSION_SIZE},
                                           {DDD_HEADER_MODEL_OFFSET, DDD_HEADER_MODEL_SIZE},
                                           {DDD_HEADER_BASE_OFFSET, DDD_HEADER_BASE_SIZE}};
    for (const auto& [offset, size] : kTexts) {
        for (size_t i = offset; i < offset + size && bytes[i] != '\0'; ++i) {
            if (static_cast<unsigned char>(bytes[i]) < 0x20) {
                reason = "it is no device description file (its header is not one; dddc makes model files)";
                return false;
            }
        }
    }
    char version[DDD_HEADER_VERSION_SIZE + 1] = {};
    std::memcpy(version, bytes.data() + DDD_HEADER_VERSION_OFFSET, DDD_HEADER_VERSION_SIZE);
    WORD major = 0, minor = 0, build = 0;
    DWORD format = 0;
    if (DFILE_strToVersion(version, &major, &minor, &build) != DDD_OK ||
        DFILE_strToDDDFormatVersion(reinterpret_cast<const BYTE*>(bytes.data()) + DDD_HEADER_FORMAT_OFFSET,
                                    &format) != DDD_OK) {
        reason = "it is no device description file (its header has no version; dddc makes model files)";
        return false;
    }
    return true;
}

// The base file name of a model file's header ("" when it names none); false with a
// message when the name is unusable.
bool read_base_name(const std::string& header, const std::string& model, UINT codePage,
                    std::u16string& baseName, std::string& error) {
    const char* field = header.data() + DDD_HEADER_BASE_OFFSET;
    const size_t length = strnlen(field, DDD_HEADER_BASE_SIZE);
    baseName.clear();
    if (length == 0)
        return true;
    // ANSI text in the machine's code page.
    const int chars = MultiByteToWideChar(codePage, 0, field, int(length), nullptr, 0);
    if (chars <= 0) {
        error = "the base file name in the header of " + model + " is no text of the machine's code page";
        return false;
    }
    baseName.resize(size_t(chars));
    MultiByteToWideChar(codePage, 0, field, int(length), baseName.data(), chars);
    // A name with a folder part would reach outside the model's folder.
    if (baseName.find_first_of(u"\\/:") != std::u16string::npos || baseName == u"." || baseName == u"..") {
        error = "the base file name " + in_quotes(baseName) + " in " + model + " is not a plain file name";
        return false;
    }
    return true;
}

// A file of the folder by name, compared without case as Windows does.
std::optional<fs::path> find_in_folder(const fs::path& folder, const std::u16string& name) {
    std::error_code ec;
    const fs::path exact = folder / utf8(name);
    if (fs::is_regular_file(exact, ec))
        return exact;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ec)) {
        if (entry.is_regular_file(ec) &&
            kavplat::iequals(kavplat::from_utf8(entry.path().filename().string()), name))
            return entry.path();
    }
    return std::nullopt;
}

// Reads a description file and checks its header; false with a message.
bool read_description(const fs::path& path, const char* what, std::string& bytes, std::string& error) {
    std::string reason;
    if (!tools::read_file(path.string(), tools::kDescriptionFile, bytes, reason) ||
        !description_header(bytes, reason)) {
        error = std::string("cannot install the ") + what + " " + path.string() + ": " + reason;
        return false;
    }
    return true;
}

// The text of a header field in the code page, up to its NUL ("" when it is no text of it).
std::u16string header_text(const std::string& bytes, size_t offset, size_t size, UINT codePage) {
    const char* field = bytes.data() + offset;
    const int length = int(strnlen(field, size));
    const int chars = length > 0 ? MultiByteToWideChar(codePage, 0, field, length, nullptr, 0) : 0;
    std::u16string text(size_t(std::max(chars, 0)), u'\0');
    if (chars > 0)
        MultiByteToWideChar(codePage, 0, field, length, text.data(), chars);
    return text;
}

// A model file among the driver files: its file name and the model name of its header.
struct ShippedModel {
    fs::path path;
    std::u16string model;
};

// The model files shipped with the driver files, by file name: every description file
// there except the base files that another one names.
std::vector<ShippedModel> shipped_models(UINT codePage) {
    std::error_code ec;
    std::vector<ShippedModel> models;
    std::vector<std::u16string> bases;
    for (const DriverFile& file : list_driver_files(driver_files_dir(), ec)) {
        if (!kavplat::iequals(kavplat::from_utf8(file.built.extension().string()), u".DDD"))
            continue;
        std::string bytes, reason;
        if (!tools::read_file(file.built.string(), tools::kDescriptionFile, bytes, reason) ||
            !description_header(bytes, reason))
            continue;
        const std::u16string base =
            header_text(bytes, DDD_HEADER_BASE_OFFSET, DDD_HEADER_BASE_SIZE, codePage);
        if (!base.empty())
            bases.push_back(base);
        models.push_back(
            {file.built, header_text(bytes, DDD_HEADER_MODEL_OFFSET, DDD_HEADER_MODEL_SIZE, codePage)});
    }
    std::erase_if(models, [&](const ShippedModel& m) {
        const std::u16string name = kavplat::from_utf8(m.path.filename().string());
        return std::any_of(bases.begin(), bases.end(),
                           [&](const std::u16string& base) { return kavplat::iequals(base, name); });
    });
    return models;
}

// The model that --model names: a model file when the path is one, else the shipped model
// of that model name or file name. Sets the printer's default name: the model name for a
// shipped model named by it, else the file's stem. False with a message.
bool find_model(const std::string& given, UINT codePage, fs::path& path, std::string& printerName,
                std::string& error) {
    std::error_code ec;
    path = given;
    printerName = path.stem().string();
    if (fs::exists(path, ec))
        return true;
    const std::u16string name = kavplat::from_utf8(given);
    for (const ShippedModel& m : shipped_models(codePage)) {
        const std::u16string file = kavplat::from_utf8(m.path.filename().string());
        const std::u16string stem = kavplat::from_utf8(m.path.stem().string());
        if (!m.model.empty() && kavplat::iequals(m.model, name)) {
            path = m.path;
            printerName = utf8(m.model);
            return true;
        }
        if (kavplat::iequals(file, name) || kavplat::iequals(stem, name)) {
            path = m.path;
            printerName = m.path.stem().string();
            return true;
        }
    }
    error = "no model file " + given +
            " and no shipped model of that name (kavrod install --list-models "
            "names them)";
    return false;
}

// Reads the model file and the base file it names, and checks both.
bool read_model(const fs::path& model, UINT codePage, ModelFiles& files, std::string& error) {
    std::error_code ec;
    if (!fs::exists(model, ec)) {
        error = "no model file " + model.string();
        return false;
    }
    if (!kavplat::iequals(kavplat::from_utf8(model.extension().string()), u".DDD")) {
        error = "the model file " + model.string() + " does not end in .DDD (a model file is NAME.DDD)";
        return false;
    }
    files.modelName = model.filename().string();
    if (!read_description(model, "model file", files.modelBytes, error))
        return false;
    std::u16string baseName;
    if (!read_base_name(files.modelBytes, model.string(), codePage, baseName, error))
        return false;
    if (baseName.empty())
        return true;
    const fs::path folder = model.parent_path();
    const std::optional<fs::path> base = find_in_folder(folder, baseName);
    if (!base) {
        error = "the base file " + in_quotes(baseName) + " that " + files.modelName + " names is not in " +
                (folder.empty() ? std::string(".") : folder.string()) + " (it belongs beside the model file)";
        return false;
    }
    files.baseName = utf8(baseName);
    return read_description(*base, "base file", files.baseBytes, error);
}

bool write_into(const fs::path& driverDir, const std::string& name, const std::string& bytes,
                const InstallLog& log, std::string& error) {
    std::error_code ec;
    if (!replace_file(driverDir / name, bytes, ec)) {
        error = "cannot write " + (driverDir / name).string() + ": " + ec.message();
        return false;
    }
    log.step("installed " + utf8(KAVPLAT_DRIVER_DIRECTORY) + name);
    return true;
}

// Sets PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS in the "Attributes" of a printer that exists
// (docs/machine.md), keeping its other attributes; false with a message.
bool keep_printed_jobs(const std::u16string& name, std::string& error) {
    const std::u16string path = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name;
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
    if (rc == ERROR_SUCCESS) {
        DWORD attributes = 0, type = 0, size = sizeof attributes;
        rc = RegQueryValueExW(key, u"Attributes", nullptr, &type, reinterpret_cast<LPBYTE>(&attributes),
                              &size);
        if (rc == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof attributes))
            rc = ERROR_REGISTRY_CORRUPT;
        if (rc == ERROR_FILE_NOT_FOUND) {
            attributes = PRINTER_ATTRIBUTE_LOCAL;
            rc = ERROR_SUCCESS;
        }
        attributes |= PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
        if (rc == ERROR_SUCCESS)
            rc = RegSetValueExW(key, u"Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&attributes),
                                sizeof attributes);
        RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS) {
        error =
            "cannot make printer " + in_quotes(name) + " keep its printed jobs: " + error_words(DWORD(rc));
        return false;
    }
    return true;
}

// A new printer becomes the default printer of a user who has none, as on Windows.
// Where that fails the install stands, and the message says how to do it later.
void make_default_if_none(const std::u16string& name, const InstallLog& log) {
    std::u16string current;
    DWORD code = 0;
    if (default_printer(current, code) || code != ERROR_FILE_NOT_FOUND)
        return;
    if (SetDefaultPrinterW(name.c_str()))
        log.step("default printer " + utf8(name));
    else
        std::fprintf(stderr,
                     "kavrod install: printer %s not made the default printer: %s (kavrod printers "
                     "--default NAME makes it)\n",
                     in_quotes(name).c_str(), error_words(GetLastError()).c_str());
}

// The names of the spooler's forms.
std::vector<std::u16string> form_names(HANDLE printer) {
    std::vector<std::u16string> names;
    DWORD needed = 0, count = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> block(needed);
    if (needed == 0 || !EnumFormsW(printer, 1, block.data(), needed, &needed, &count))
        return names;
    for (DWORD i = 0; i < count; ++i)
        names.emplace_back(reinterpret_cast<const FORM_INFO_1W*>(block.data())[i].pName);
    return names;
}

// The forms of the spooler now, through the print server.
std::vector<std::u16string> spooler_forms() {
    HANDLE server = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(nullptr, &server, &access))
        return {};
    std::vector<std::u16string> names = form_names(server);
    ClosePrinter(server);
    return names;
}

// One line per form that the driver's printer events or upgrade added.
void print_new_forms(const std::vector<std::u16string>& before, const InstallLog& log) {
    for (const std::u16string& name : spooler_forms())
        if (std::find(before.begin(), before.end(), name) == before.end())
            log.step("form " + utf8(name) + " added");
}

// The spooler-side library that the printer data name ("" when none).
std::u16string spooler_side_library(HANDLE printer) {
    DWORD type = 0, needed = 0;
    LPWSTR value = const_cast<LPWSTR>(KAVPLAT_SPOOLER_LIBRARY_VALUE);
    if (GetPrinterDataW(printer, value, &type, nullptr, 0, &needed) != ERROR_MORE_DATA || type != REG_SZ)
        return {};
    std::vector<BYTE> data(needed);
    if (GetPrinterDataW(printer, value, &type, data.data(), needed, &needed) != ERROR_SUCCESS)
        return {};
    std::u16string name(reinterpret_cast<const char16_t*>(data.data()), needed / sizeof(char16_t));
    name.resize(std::min(name.find(u'\0'), name.size()));
    return name;
}

// The port of a new printer: KAVPORTn: with the lowest n that no printer of the machine
// has, so that each printer's output goes to a file of its own.
std::u16string free_port() {
    std::vector<std::u16string> taken;
    HKEY printers = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0, KEY_READ,
                      &printers) == ERROR_SUCCESS) {
        WCHAR name[256];
        DWORD length = 256;
        for (DWORD i = 0;
             RegEnumKeyExW(printers, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
             ++i, length = 256) {
            WCHAR port[256] = {};
            DWORD type = 0, size = sizeof port - sizeof(WCHAR);
            HKEY printer = nullptr;
            if (RegOpenKeyExW(printers, name, 0, KEY_READ, &printer) != ERROR_SUCCESS)
                continue;
            if (RegQueryValueExW(printer, u"Port", nullptr, &type, reinterpret_cast<LPBYTE>(port), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ)
                taken.emplace_back(port);
            RegCloseKey(printer);
        }
        RegCloseKey(printers);
    }
    for (unsigned n = 1;; ++n) {
        const std::u16string port = kPortPrefix + kavplat::from_utf8(std::to_string(n)) + u":";
        if (std::none_of(taken.begin(), taken.end(),
                         [&](const std::u16string& t) { return kavplat::iequals(t, port); }))
            return port;
    }
}

// Registers the driver and creates its printer on a port of its own; a printer that
// exists is kept (existed set), and with keepPrintedJobs made to keep its printed jobs. The
// driver's printer events name the spooler-side library and add the forms, its upgrade
// (registering the driver again) brings the printers that exist up to date.
bool register_printer(const std::u16string& name, const std::u16string& modelFile, bool keepPrintedJobs,
                      const InstallLog& log, bool& existed, std::string& error) {
    existed = false;
    std::u16string driverName = name, dataFile = modelFile, driverPath = kGraphicsLibrary,
                   configFile = kUserInterfaceLibrary, port = free_port();
    DRIVER_INFO_2W driver{};
    driver.cVersion = 3;
    driver.pName = driverName.data();
    driver.pEnvironment = nullptr;
    driver.pDriverPath = driverPath.data();
    driver.pDataFile = dataFile.data();
    driver.pConfigFile = configFile.data();
    const std::vector<std::u16string> formsBefore = spooler_forms();
    if (!AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver))) {
        error = "cannot register the driver " + in_quotes(name) + ": " + error_words(GetLastError());
        return false;
    }
    log.step("driver " + utf8(name) + " with " + utf8(modelFile));

    std::u16string printerName = name;
    PRINTER_INFO_2W info{};
    info.pPrinterName = printerName.data();
    info.pPortName = port.data();
    info.pDriverName = driverName.data();
    info.Attributes = keepPrintedJobs ? PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS : 0;
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (h) {
        log.step("printer " + utf8(name) + " on " + utf8(port));
        if (keepPrintedJobs)
            log.step("printer " + utf8(name) + " keeps its printed jobs");
        make_default_if_none(name, log);
        const std::u16string library = spooler_side_library(h);
        if (!library.empty())
            log.step("spooler-side library " + utf8(library));
        ClosePrinter(h);
        print_new_forms(formsBefore, log);
        return true;
    }
    if (GetLastError() == ERROR_PRINTER_ALREADY_EXISTS) {
        existed = true;
        log.step("printer " + utf8(name) + " exists");
        print_new_forms(formsBefore, log);
        if (!keepPrintedJobs)
            return true;
        if (!keep_printed_jobs(name, error))
            return false;
        log.step("printer " + utf8(name) + " keeps its printed jobs");
        return true;
    }
    error = "cannot create the printer " + in_quotes(name) + ": " + error_words(GetLastError());
    return false;
}

// A few real TrueType faces from the host's font packages (fonts-dejavu-core,
// fonts-liberation2, and fonts-wqy-microhei for the Chinese and Japanese characters the
// others lack: text falls back on it) go into the machine's Fonts folder, so that its
// font enumeration has faces to show. Faces already there are kept; one the host lacks is reported and
// left out, as the machine works without it.
void install_fonts(const InstallLog& log) {
    static constexpr const char* kFaces[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
        "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    };
    char fontsDir[4096];
    if (!KavPlat_HostPathOf(u"C:\\Windows\\Fonts", fontsDir, sizeof fontsDir)) {
        std::fprintf(stderr, "kavrod install: the Fonts folder of the machine cannot be mapped; no fonts "
                             "installed\n");
        return;
    }
    for (const char* face : kFaces) {
        const std::string name = fs::path(face).filename().string();
        const fs::path target = fs::path(fontsDir) / name;
        std::error_code ec;
        if (fs::exists(target, ec))
            continue;
        if (replace_file_by_copy(face, target, ec))
            log.step("installed C:\\Windows\\Fonts\\" + name);
        else
            std::fprintf(stderr,
                         "kavrod install: font %s not installed: %s (scripts/setup installs the font "
                         "packages)\n",
                         face, ec.message().c_str());
    }
}

// The line of the printer that install created or brought up to date: its name, its
// model file, and whether it is the default printer and keeps its printed jobs.
std::string printer_line(const std::u16string& name, const std::u16string& modelFile, bool existed,
                         bool keepPrintedJobs) {
    std::string line = "printer " + in_quotes(name) + (existed ? " upgraded" : " installed") + " (model " +
                       utf8(modelFile) + ")";
    std::u16string current;
    DWORD code = 0;
    if (default_printer(current, code) && kavplat::iequals(current, name))
        line += ", the default printer";
    if (keepPrintedJobs)
        line += ", keeps its printed jobs";
    return line;
}

} // namespace

// One line per shipped model: its model name, a tab and its file name.
int list_models() {
    for (const ShippedModel& m : shipped_models(kNewMachineCodePage))
        std::printf("%s\t%s\n", utf8(m.model).c_str(), m.path.filename().string().c_str());
    return 0;
}

int cmd_install(const Arguments& args) {
    if (args.has("--list-models"))
        return list_models();
    std::string error;
    bool existing = false;
    if (!check_install_root(args, existing, error))
        return args.fail(error);

    std::u16string printer = kSamplePrinter, modelFile = kSampleModelFile;
    ModelFiles model;
    if (args.has("--model")) {
        const UINT codePage = existing ? CP_ACP : kNewMachineCodePage;
        fs::path path;
        std::string defaultName;
        if (!find_model(args.value("--model"), codePage, path, defaultName, error) ||
            !read_model(path, codePage, model, error))
            return args.fail(error);
        modelFile = kavplat::from_utf8(model.modelName);
        const bool named = args.has("--printer");
        if (!utf16_argument(named ? args.value("--printer") : defaultName, printer, error))
            return args.fail(named ? "the printer name " + error
                                   : "the model file's name " + error + " (or give --printer NAME)");
        if (!printer_name_allowed(printer, error))
            return args.fail(named ? error
                                   : error + " (the name comes from the model file; give --printer NAME)");
    }

    if (!make_machine(args, error))
        return args.fail(error);
    char driverDir[4096];
    if (!KavPlat_HostPathOf(KAVPLAT_DRIVER_DIRECTORY, driverDir, sizeof driverDir))
        return args.fail("the driver directory of " + args.root + " cannot be mapped");
    InstallLog log;
    log.verbose = args.has("--verbose");
    std::vector<std::string> installed;
    if (!install_driver_files(driver_files_dir(), driverDir, installed, error))
        return args.fail(error);
    for (const auto& name : installed)
        log.step("installed " + utf8(KAVPLAT_DRIVER_DIRECTORY) + name);
    if (args.has("--model") &&
        (!write_into(driverDir, model.modelName, model.modelBytes, log, error) ||
         (!model.baseName.empty() && !write_into(driverDir, model.baseName, model.baseBytes, log, error))))
        return args.fail(error);
    const bool keepPrintedJobs = args.has("--keep-printed-jobs");
    bool existed = false;
    if (!register_printer(printer, modelFile, keepPrintedJobs, log, existed, error))
        return args.fail(error);
    if ((args.has("--with-monitor") && !install_monitor(printer, log, error)) ||
        (args.has("--with-hidden-marks") && !install_hidden_marks(modelFile, log, error)) ||
        (args.has("--with-accounting") && !install_accounting(log, error)))
        return args.fail(error);
    install_fonts(log);
    std::printf("machine root %s\n%s\n", KavPlat_GetMachineRoot(),
                printer_line(printer, modelFile, existed, keepPrintedJobs).c_str());
    return 0;
}

} // namespace kavrod
