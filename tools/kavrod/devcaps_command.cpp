// kavrod devcaps --printer NAME [--devmode FILE]: enables the printer's device as an
// application's CreateDCW does, with the settings record of FILE as the application's
// (else the printer's default), and prints what the graphics library reported: the
// GDIINFO and DEVINFO under their members' names, and the output form it chose with its
// imageable area (1/256 point, from the paper's top-left corner). With --capabilities it
// prints instead what DeviceCapabilitiesW answers for every capability.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "ddd/printer_description.h"
#include "devdata.h"
#include "kavrod.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

// Members of one JSON object, written as "name": value pairs.
class Members {
public:
    void add(const char* name, const std::string& value) {
        out_ += out_.empty() ? "{" : ", ";
        out_ += '"';
        out_ += name;
        out_ += "\": " + value;
    }
    void add(const char* name, long long value) { add(name, std::to_string(value)); }
    std::string done() const { return out_.empty() ? "{}" : out_ + "}"; }

private:
    std::string out_;
};

std::string l_point(LONG x, LONG y, const char* a, const char* b) {
    Members m;
    m.add(a, x);
    m.add(b, y);
    return m.done();
}

std::string l_chroma(const CIECHROMA& c) {
    Members m;
    m.add("x", c.x);
    m.add("y", c.y);
    m.add("Y", c.Y);
    return m.done();
}

std::string l_colorInfo(const COLORINFO& c) {
    Members m;
    m.add("Red", l_chroma(c.Red));
    m.add("Green", l_chroma(c.Green));
    m.add("Blue", l_chroma(c.Blue));
    m.add("Cyan", l_chroma(c.Cyan));
    m.add("Magenta", l_chroma(c.Magenta));
    m.add("Yellow", l_chroma(c.Yellow));
    m.add("AlignmentWhite", l_chroma(c.AlignmentWhite));
    m.add("RedGamma", c.RedGamma);
    m.add("GreenGamma", c.GreenGamma);
    m.add("BlueGamma", c.BlueGamma);
    m.add("MagentaInCyanDye", c.MagentaInCyanDye);
    m.add("YellowInCyanDye", c.YellowInCyanDye);
    m.add("CyanInMagentaDye", c.CyanInMagentaDye);
    m.add("YellowInMagentaDye", c.YellowInMagentaDye);
    m.add("CyanInYellowDye", c.CyanInYellowDye);
    m.add("MagentaInYellowDye", c.MagentaInYellowDye);
    return m.done();
}

std::string l_gdiInfo(const GDIINFO& g) {
    Members m;
    m.add("ulVersion", g.ulVersion);
    m.add("ulTechnology", g.ulTechnology);
    m.add("ulHorzSize", g.ulHorzSize);
    m.add("ulVertSize", g.ulVertSize);
    m.add("ulHorzRes", g.ulHorzRes);
    m.add("ulVertRes", g.ulVertRes);
    m.add("cBitsPixel", g.cBitsPixel);
    m.add("cPlanes", g.cPlanes);
    m.add("ulNumColors", g.ulNumColors);
    m.add("flRaster", g.flRaster);
    m.add("ulLogPixelsX", g.ulLogPixelsX);
    m.add("ulLogPixelsY", g.ulLogPixelsY);
    m.add("flTextCaps", g.flTextCaps);
    m.add("ulDACRed", g.ulDACRed);
    m.add("ulDACGreen", g.ulDACGreen);
    m.add("ulDACBlue", g.ulDACBlue);
    m.add("ulAspectX", g.ulAspectX);
    m.add("ulAspectY", g.ulAspectY);
    m.add("ulAspectXY", g.ulAspectXY);
    m.add("xStyleStep", g.xStyleStep);
    m.add("yStyleStep", g.yStyleStep);
    m.add("denStyleStep", g.denStyleStep);
    m.add("ptlPhysOffset", l_point(g.ptlPhysOffset.x, g.ptlPhysOffset.y, "x", "y"));
    m.add("szlPhysSize", l_point(g.szlPhysSize.cx, g.szlPhysSize.cy, "cx", "cy"));
    m.add("ulNumPalReg", g.ulNumPalReg);
    m.add("ciDevice", l_colorInfo(g.ciDevice));
    m.add("ulDevicePelsDPI", g.ulDevicePelsDPI);
    m.add("ulPrimaryOrder", g.ulPrimaryOrder);
    m.add("ulHTPatternSize", g.ulHTPatternSize);
    m.add("ulHTOutputFormat", g.ulHTOutputFormat);
    m.add("flHTFlags", g.flHTFlags);
    m.add("ulVRefresh", g.ulVRefresh);
    m.add("ulBltAlignment", g.ulBltAlignment);
    m.add("ulPanningHorzRes", g.ulPanningHorzRes);
    m.add("ulPanningVertRes", g.ulPanningVertRes);
    return m.done();
}

std::string l_devInfo(const DEVINFO& d) {
    Members m;
    m.add("flGraphicsCaps", d.flGraphicsCaps);
    m.add("lfDefaultFont", json_logfont(d.lfDefaultFont));
    m.add("lfAnsiVarFont", json_logfont(d.lfAnsiVarFont));
    m.add("lfAnsiFixFont", json_logfont(d.lfAnsiFixFont));
    m.add("cFonts", d.cFonts);
    m.add("iDitherFormat", d.iDitherFormat);
    m.add("cxDither", d.cxDither);
    m.add("cyDither", d.cyDither);
    // A handle of this process says nothing to a reader: only whether there is one.
    m.add("hpalDefault", d.hpalDefault != nullptr ? "true" : "false");
    return m.done();
}

std::string l_form(const PrinterForm& f) {
    Members m;
    std::string name;
    size_t n = 0;
    while (n < 32 && f.name[n] != 0)
        ++n;
    json_string(name, std::u16string_view(f.name, n));
    m.add("name", name);
    m.add("width", f.width);
    m.add("length", f.length);
    Members area;
    area.add("left", f.left);
    area.add("top", f.top);
    area.add("right", f.right);
    area.add("bottom", f.bottom);
    m.add("imageableArea", area.done());
    m.add("landscape", f.landscape);
    m.add("replaced", f.replaced);
    return m.done();
}

// How an answer is shown: a number, or a list of entries of one kind.
enum class CapabilityKind { Number, Extent, Words, Sizes, Names64, Names24, Resolutions };

struct CapabilityRow {
    WORD capability;
    const char* name;
    CapabilityKind kind;
};

// Every capability the platform defines, in the order of their numbers.
constexpr CapabilityRow kCapabilities[] = {
    {DC_FIELDS, "DC_FIELDS", CapabilityKind::Number},
    {DC_PAPERS, "DC_PAPERS", CapabilityKind::Words},
    {DC_PAPERSIZE, "DC_PAPERSIZE", CapabilityKind::Sizes},
    {DC_MINEXTENT, "DC_MINEXTENT", CapabilityKind::Extent},
    {DC_MAXEXTENT, "DC_MAXEXTENT", CapabilityKind::Extent},
    {DC_BINS, "DC_BINS", CapabilityKind::Words},
    {DC_DUPLEX, "DC_DUPLEX", CapabilityKind::Number},
    {DC_SIZE, "DC_SIZE", CapabilityKind::Number},
    {DC_EXTRA, "DC_EXTRA", CapabilityKind::Number},
    {DC_VERSION, "DC_VERSION", CapabilityKind::Number},
    {DC_DRIVER, "DC_DRIVER", CapabilityKind::Number},
    {DC_BINNAMES, "DC_BINNAMES", CapabilityKind::Names24},
    {DC_ENUMRESOLUTIONS, "DC_ENUMRESOLUTIONS", CapabilityKind::Resolutions},
    {DC_FILEDEPENDENCIES, "DC_FILEDEPENDENCIES", CapabilityKind::Names64},
    {DC_TRUETYPE, "DC_TRUETYPE", CapabilityKind::Number},
    {DC_PAPERNAMES, "DC_PAPERNAMES", CapabilityKind::Names64},
    {DC_ORIENTATION, "DC_ORIENTATION", CapabilityKind::Number},
    {DC_COPIES, "DC_COPIES", CapabilityKind::Number},
    {DC_BINADJUST, "DC_BINADJUST", CapabilityKind::Number},
    {DC_EMF_COMPLIANT, "DC_EMF_COMPLIANT", CapabilityKind::Number},
    {DC_DATATYPE_PRODUCED, "DC_DATATYPE_PRODUCED", CapabilityKind::Number},
    {DC_COLLATE, "DC_COLLATE", CapabilityKind::Number},
    {DC_MANUFACTURER, "DC_MANUFACTURER", CapabilityKind::Number},
    {DC_MODEL, "DC_MODEL", CapabilityKind::Number},
    {DC_PERSONALITY, "DC_PERSONALITY", CapabilityKind::Number},
    {DC_PRINTRATE, "DC_PRINTRATE", CapabilityKind::Number},
    {DC_PRINTRATEUNIT, "DC_PRINTRATEUNIT", CapabilityKind::Number},
    {DC_PRINTERMEM, "DC_PRINTERMEM", CapabilityKind::Number},
    {DC_MEDIAREADY, "DC_MEDIAREADY", CapabilityKind::Number},
    {DC_STAPLE, "DC_STAPLE", CapabilityKind::Number},
    {DC_PRINTRATEPPM, "DC_PRINTRATEPPM", CapabilityKind::Number},
    {DC_COLORDEVICE, "DC_COLORDEVICE", CapabilityKind::Number},
    {DC_NUP, "DC_NUP", CapabilityKind::Number},
    {DC_MEDIATYPENAMES, "DC_MEDIATYPENAMES", CapabilityKind::Number},
    {DC_MEDIATYPES, "DC_MEDIATYPES", CapabilityKind::Number},
};

// Bytes of one entry of a list.
size_t l_entryBytes(CapabilityKind kind) {
    switch (kind) {
        case CapabilityKind::Words:
            return sizeof(WORD);
        case CapabilityKind::Sizes:
            return sizeof(POINT);
        case CapabilityKind::Names64:
            return DC_PAPERNAME_CHARS * sizeof(WCHAR);
        case CapabilityKind::Names24:
            return DC_BINNAME_CHARS * sizeof(WCHAR);
        case CapabilityKind::Resolutions:
            return 2 * sizeof(LONG);
        default:
            return 0;
    }
}

// Entry i of a list as JSON; a name ends at its first NUL or at the end of its field.
std::string l_entry(CapabilityKind kind, const std::vector<BYTE>& buffer, size_t i) {
    const BYTE* at = buffer.data() + i * l_entryBytes(kind);
    if (kind == CapabilityKind::Words) {
        WORD w = 0;
        std::memcpy(&w, at, sizeof w);
        return std::to_string(w);
    }
    if (kind == CapabilityKind::Sizes || kind == CapabilityKind::Resolutions) {
        LONG v[2] = {};
        std::memcpy(v, at, sizeof v);
        if (kind == CapabilityKind::Resolutions)
            return "[" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + "]";
        return l_point(v[0], v[1], "x", "y");
    }
    const size_t chars = l_entryBytes(kind) / sizeof(WCHAR);
    std::u16string name(chars, u'\0');
    std::memcpy(name.data(), at, chars * sizeof(WCHAR));
    name.resize(std::min(name.find(u'\0'), chars));
    std::string text;
    json_string(text, name);
    return text;
}

// The answer of one capability: asked once without an output and, for a list, once more
// with a buffer of the entries the first answer counts.
std::string l_capability(const std::u16string& printer, const CapabilityRow& row, const DEVMODEW* devmode) {
    const int n = DeviceCapabilitiesW(printer.c_str(), nullptr, row.capability, nullptr, devmode);
    if (row.kind == CapabilityKind::Number || n < 0)
        return std::to_string(n);
    if (row.kind == CapabilityKind::Extent)
        return l_point(LOWORD(DWORD(n)), HIWORD(DWORD(n)), "x", "y");
    // Room for one entry at least: an empty list may still write its terminator.
    std::vector<BYTE> buffer(l_entryBytes(row.kind) * size_t(std::max(n, 1)), 0);
    const int m = DeviceCapabilitiesW(printer.c_str(), nullptr, row.capability,
                                      reinterpret_cast<LPWSTR>(buffer.data()), devmode);
    if (m < 0)
        return std::to_string(m);
    std::string values;
    for (int i = 0; i < std::min(n, m); ++i)
        values += (i == 0 ? "" : ", ") + l_entry(row.kind, buffer, size_t(i));
    return "{\"count\": " + std::to_string(m) + ", \"values\": [" + values + "]}";
}

// kavrod devcaps --capabilities: every answer as one JSON object, one member a line.
int l_capabilities(const Arguments& args, const std::u16string& name, const std::string& record) {
    HANDLE h = nullptr;
    std::u16string printerName = name;
    if (!OpenPrinterW(printerName.data(), &h, nullptr))
        return args.fail(printer_open_words(args, name, GetLastError()));
    ClosePrinter(h);
    const auto* devmode = record.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(record.data());
    std::string out = "{";
    for (const CapabilityRow& row : kCapabilities) {
        out += out.size() == 1 ? "\n  \"" : ",\n  \"";
        out += row.name;
        out += "\": " + l_capability(name, row, devmode);
    }
    out += "\n}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Whether the printer has what the record's settings name that the graphics library
// takes from its lists (device_settings_allowed), the record merged into the printer's
// default as an application's; false with the words. A printer whose description does
// not open is left to the graphics library to judge.
bool l_recordAllowed(const Arguments& args, const std::u16string& name, const std::string& record,
                     std::string& failure) {
    failure.clear();
    HANDLE hPrinter = nullptr;
    Finfo* handle = nullptr;
    std::string ignored;
    if (!open_described_printer(args, name, hPrinter, handle, ignored))
        return true;
    bool allowed = true;
    const RecordEdit check = [&](TVKDEVMODE* devmode, PrinterData* printerData, std::string&) {
        allowed = device_settings_allowed(handle, devmode, printerData, failure);
        return true;
    };
    std::string merged, error;
    printer_settings_record(handle, hPrinter, name, record, args.value("--devmode"), check, merged, error);
    cddd_Close(handle);
    resource_finishToUse();
    ClosePrinter(hPrinter);
    return allowed;
}

} // namespace

int cmd_devcaps(const Arguments& args) {
    const std::string& printer = args.value("--printer");
    const std::string& devmodeFile = args.value("--devmode");
    std::u16string name;
    std::string error;
    if (!utf16_argument(printer, name, error))
        return args.fail("the printer name " + error);
    std::string record;
    if (!devmodeFile.empty() && !read_settings_record(devmodeFile, record, error))
        return args.fail(error);
    if (!use_machine(args, error))
        return args.fail(error);
    if (args.has("--capabilities"))
        return l_capabilities(args, name, record);

    if (!record.empty() && !l_recordAllowed(args, name, record, error))
        return args.fail("printer " + in_quotes(name) + " has no device for the settings record in '" +
                         devmodeFile + "': " + error);
    HDC dc = CreateDCW(u"WINSPOOL", name.c_str(), nullptr,
                       record.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(record.data()));
    if (dc == nullptr) {
        const DWORD code = GetLastError();
        if (code == ERROR_INVALID_PRINTER_NAME)
            return args.fail(printer_open_words(args, name, code));
        return args.fail("the graphics library gives printer " + in_quotes(name) +
                         " no device: " + error_words(code));
    }
    GDIINFO gdiInfo{};
    DEVINFO devInfo{};
    const auto* pdev = static_cast<const DEVDATA*>(KavPlat_GetDevicePdev(dc));
    if (!KavPlat_GetDeviceInfo(dc, &gdiInfo, &devInfo) || pdev == nullptr) {
        DeleteDC(dc);
        return args.fail("printer " + in_quotes(name) + " has no physical device");
    }
    const std::string out = "{\n  \"gdiinfo\": " + l_gdiInfo(gdiInfo) +
                            ",\n  \"devinfo\": " + l_devInfo(devInfo) +
                            ",\n  \"form\": " + l_form(pdev->outputForm) + "\n}\n";
    DeleteDC(dc);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace kavrod
