// kavrod devcaps --printer NAME [--devmode FILE]: enables the printer's device as an
// application's CreateDCW does, with the settings record of FILE as the application's
// (else the printer's default), and prints what the graphics library reported: the
// GDIINFO and DEVINFO under their members' names, and the output form it chose with its
// imageable area (1/256 point, from the paper's top-left corner).
#include <cstdio>
#include <string>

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
