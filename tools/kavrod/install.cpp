// kavrod install: makes a machine root, installs the driver files into its driver
// directory under their Windows names, registers a driver and creates a printer.
// Without options that is the sample driver "KAV C3520" and its printer; with
// --model PATH [--printer NAME] it is the given model file and the base file its header
// names, and a printer (and driver) named NAME, by default the model file's stem.
// Installing again keeps the printers that exist.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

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
constexpr const char16_t* kPort = u"KAVPORT1:";

// The model file's header: the base file name field.
constexpr size_t kBaseNameOffset = 160;
constexpr size_t kBaseNameSize = 64;

std::string driver_files_dir() {
    const char* env = std::getenv("KAVROD_DRIVER_FILES");
    return (env && *env) ? env : KAV_DRIVER_FILES_DIR;
}

struct InstallArgs {
    std::optional<std::string> model;
    std::optional<std::string> printer;
};

bool parse_install_args(const std::vector<std::string>& args, InstallArgs& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<std::string>* target = nullptr;
        std::string option;
        std::optional<std::string> inlineValue;
        for (const char* name : {"--model", "--printer"}) {
            const size_t n = std::strlen(name);
            if (a == name || (a.compare(0, n, name) == 0 && a.size() > n && a[n] == '=')) {
                option = name;
                target = option == "--model" ? &out.model : &out.printer;
                if (a.size() > n)
                    inlineValue = a.substr(n + 1);
            }
        }
        if (!target) {
            error = "unexpected argument '" + a + "'";
            return false;
        }
        if (!inlineValue && i + 1 >= args.size()) {
            error = option + " needs a value";
            return false;
        }
        *target = inlineValue ? *inlineValue : args[++i];
        if ((*target)->empty()) {
            error = option + " needs a value";
            return false;
        }
    }
    if (out.printer && !out.model) {
        error = "--printer goes with --model";
        return false;
    }
    return true;
}

// The base file name of a model file's header ("" when it names none); false with a
// message when the file is no model file or the name is unusable.
bool read_base_name(const fs::path& model, std::u16string& baseName, std::string& error) {
    std::ifstream in(model, std::ios::binary);
    if (!in) {
        error = "cannot open " + model.string();
        return false;
    }
    std::array<char, kBaseNameOffset + kBaseNameSize> header{};
    in.read(header.data(), std::streamsize(header.size()));
    if (size_t(in.gcount()) < header.size()) {
        error = model.string() + " is too short for a model file";
        return false;
    }
    const char* field = header.data() + kBaseNameOffset;
    const size_t length = strnlen(field, kBaseNameSize);
    baseName.clear();
    if (length == 0)
        return true;
    // ANSI text in the machine's code page.
    const int chars = MultiByteToWideChar(CP_ACP, 0, field, int(length), nullptr, 0);
    if (chars <= 0) {
        error = "the base file name in " + model.string() + " cannot be read";
        return false;
    }
    baseName.resize(size_t(chars));
    MultiByteToWideChar(CP_ACP, 0, field, int(length), baseName.data(), chars);
    // A name with a folder part would reach outside the model's folder.
    if (baseName.find_first_of(u"\\/:") != std::u16string::npos || baseName == u"." || baseName == u"..") {
        error =
            "the base file name '" + utf8(baseName) + "' in " + model.string() + " is not a plain file name";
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

bool copy_into(const fs::path& from, const fs::path& driverDir, const std::string& installedName,
               std::string& error) {
    std::error_code ec;
    fs::copy_file(from, driverDir / installedName, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        error = "cannot install " + from.string() + ": " + ec.message();
        return false;
    }
    std::printf("installed %s%s\n", utf8(KAVPLAT_DRIVER_DIRECTORY).c_str(), installedName.c_str());
    return true;
}

// Registers the driver and creates its printer on the port; a printer that exists is kept.
bool register_printer(const std::u16string& name, const std::u16string& modelFile, std::string& error) {
    std::u16string driverName = name, dataFile = modelFile, driverPath = kGraphicsLibrary,
                   configFile = kUserInterfaceLibrary, port = kPort;
    DRIVER_INFO_2W driver{};
    driver.cVersion = 3;
    driver.pName = driverName.data();
    driver.pEnvironment = nullptr;
    driver.pDriverPath = driverPath.data();
    driver.pDataFile = dataFile.data();
    driver.pConfigFile = configFile.data();
    if (!AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver))) {
        error =
            "cannot register the driver " + utf8(name) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    std::printf("driver %s with %s\n", utf8(name).c_str(), utf8(modelFile).c_str());

    std::u16string printerName = name;
    PRINTER_INFO_2W info{};
    info.pPrinterName = printerName.data();
    info.pPortName = port.data();
    info.pDriverName = driverName.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (h) {
        ClosePrinter(h);
        std::printf("printer %s on %s\n", utf8(name).c_str(), utf8(port).c_str());
        return true;
    }
    if (GetLastError() == ERROR_PRINTER_ALREADY_EXISTS) {
        std::printf("printer %s exists\n", utf8(name).c_str());
        return true;
    }
    error = "cannot create the printer " + utf8(name) + " (error " + std::to_string(GetLastError()) + ")";
    return false;
}

// Copies the model file and its base file into the driver directory; the model file's
// Windows name comes back in modelName.
bool install_model(const fs::path& model, const fs::path& driverDir, std::u16string& modelName,
                   std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(model, ec)) {
        error = "no model file " + model.string();
        return false;
    }
    const std::string fileName = model.filename().string();
    modelName = kavplat::from_utf8(fileName);
    if (!kavplat::iequals(kavplat::from_utf8(model.extension().string()), u".DDD")) {
        error = "a model file ends in .DDD: " + model.string();
        return false;
    }
    std::u16string baseName;
    if (!read_base_name(model, baseName, error))
        return false;
    std::optional<fs::path> base;
    if (!baseName.empty()) {
        base = find_in_folder(model.parent_path(), baseName);
        if (!base) {
            error = "the base file " + utf8(baseName) + " that " + fileName + " names is not in " +
                    (model.parent_path().empty() ? std::string(".") : model.parent_path().string());
            return false;
        }
    }
    if (!copy_into(model, driverDir, fileName, error))
        return false;
    return !base || copy_into(*base, driverDir, utf8(baseName), error);
}

// A few real TrueType faces from the host's font packages (fonts-dejavu-core and
// fonts-liberation2) go into the machine's Fonts folder, so that its font enumeration
// has faces to show. Faces already there are kept; one the host lacks is reported and
// left out, as the machine works without it.
void install_fonts() {
    static constexpr const char* kFaces[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    };
    char fontsDir[4096];
    if (!KavPlat_HostPathOf(u"C:\\Windows\\Fonts", fontsDir, sizeof fontsDir)) {
        std::fprintf(stderr, "kavrod install: the Fonts folder cannot be mapped\n");
        return;
    }
    for (const char* face : kFaces) {
        const std::string name = fs::path(face).filename().string();
        std::error_code ec;
        if (fs::copy_file(face, fs::path(fontsDir) / name, fs::copy_options::skip_existing, ec))
            std::printf("installed C:\\Windows\\Fonts\\%s\n", name.c_str());
        else if (ec)
            std::fprintf(stderr, "kavrod install: font %s not installed: %s\n", face, ec.message().c_str());
    }
}

} // namespace

int cmd_install(const Options& options) {
    InstallArgs args;
    std::string error;
    if (!parse_install_args(options.args, args, error)) {
        std::fprintf(stderr, "kavrod install: %s\n", error.c_str());
        return 2;
    }
    std::error_code ec;
    fs::create_directories(options.root, ec);
    if (!KavPlat_CreateMachineRoot(options.root.c_str()) || !KavPlat_SetMachineRoot(options.root.c_str())) {
        std::fprintf(stderr, "kavrod install: cannot make a machine root at %s\n", options.root.c_str());
        return 1;
    }
    char driverDir[4096];
    if (!KavPlat_HostPathOf(KAVPLAT_DRIVER_DIRECTORY, driverDir, sizeof driverDir)) {
        std::fprintf(stderr, "kavrod install: the driver directory cannot be mapped\n");
        return 1;
    }
    std::vector<std::string> installed;
    if (!install_driver_files(driver_files_dir(), driverDir, installed, error)) {
        std::fprintf(stderr, "kavrod install: %s\n", error.c_str());
        return 1;
    }
    for (const auto& name : installed)
        std::printf("installed %s%s\n", utf8(KAVPLAT_DRIVER_DIRECTORY).c_str(), name.c_str());

    std::u16string printer = kSamplePrinter, modelFile = kSampleModelFile;
    if (args.model) {
        if (!install_model(*args.model, driverDir, modelFile, error)) {
            std::fprintf(stderr, "kavrod install: %s\n", error.c_str());
            return 1;
        }
        printer = args.printer ? kavplat::from_utf8(*args.printer)
                               : kavplat::from_utf8(fs::path(*args.model).stem().string());
    }
    if (!register_printer(printer, modelFile, error)) {
        std::fprintf(stderr, "kavrod install: %s\n", error.c_str());
        return 1;
    }
    install_fonts();
    std::printf("machine root %s\n", KavPlat_GetMachineRoot());
    return 0;
}

} // namespace kavrod
