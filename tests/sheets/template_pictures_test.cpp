// Every dialog template of the resource file as a picture for people to look at: each is
// made with a procedure that does nothing and written into the build tree's
// pictures/sheets folder as dialog-ID.png. A small template of a resource file of the
// test's own shows that the way from a .dlg source to a picture works (its picture stays
// on the test's machine).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "sheet_resources.h"

namespace {

using namespace kavtest;

std::string sheetPictures() {
    return std::string(KAV_TOOLS_DIR) + "/../pictures/sheets";
}

class TemplatePictures : public SheetResourcesTest {
protected:
    // Makes the dialog from the template, saves it as FOLDER/dialog-ID.png and checks that the
    // file was written.
    void picture(HINSTANCE from, uint32_t id, const std::string& folder) {
        HWND dlg = CreateDialogParamW(from, MAKEINTRESOURCEW(id), nullptr, quiet, 0);
        ASSERT_NE(dlg, nullptr) << "dialog " << id << " cannot be made: error " << GetLastError();
        const std::string path = folder + "/dialog-" + std::to_string(id) + ".png";
        EXPECT_TRUE(KavPlat_SaveWindowPng(dlg, path.c_str()))
            << "dialog " << id << ": " << path << " not written, error " << GetLastError();
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        DestroyWindow(dlg);
    }
};

TEST_F(TemplatePictures, EveryTemplateOfTheResourceFile) {
    std::filesystem::create_directories(sheetPictures());
    for (const DialogResource& d : dialogTemplates(container()))
        picture(module(), d.id, sheetPictures());
}

TEST_F(TemplatePictures, ATemplateCompiledFromItsSource) {
    const std::string source = host(u"C:\\Windows\\sample-9.dlg");
    writeHostFile(source, "dialog 9\n"
                          "caption \"Sample\"\n"
                          "font 8 \"Liberation Sans\"\n"
                          "style 0x80C80080\n"
                          "rect 0 0 120 60\n"
                          "control Static -1 \"&Name:\" 0x50000000 7 9 30 8\n"
                          "control Edit 100 \"\" 0x50810080 40 7 73 12\n"
                          "control Button 1092 \"OK\" 0x50010001 7 39 50 14\n"
                          "control Button 1091 \"Cancel\" 0x50010000 63 39 50 14\n");
    const std::string vrz = host(u"C:\\Windows\\sample.vrz");
    const std::string command = std::string(KAV_TOOLS_DIR) + "/vrzc/vrzc -o " + vrz + " " + source;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    HMODULE m = LoadLibraryExW(u"C:\\Windows\\sample.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m, nullptr) << GetLastError();
    const std::vector<DialogResource> found = dialogTemplates(readHostFile(vrz));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, 9u);
    EXPECT_EQ(utf8(found[0].face), "Liberation Sans");
    ASSERT_EQ(found[0].controls.size(), 4u);
    EXPECT_EQ(utf8(found[0].controls[1].className), "Edit");
    EXPECT_EQ(found[0].controls[0].id, 0xFFFF);
    picture(reinterpret_cast<HINSTANCE>(m), 9, host(u"C:\\Windows"));
    FreeLibrary(m);
}

// The sheet header's printer icon: 32 by 32, drawn over the dialog face it leaves the
// corners as they were and covers the middle with the printer's body.
TEST_F(TemplatePictures, TheHeadersPrinterIcon) {
    HICON icon = LoadIconW(module(), MAKEINTRESOURCEW(64082));
    ASSERT_NE(icon, nullptr) << "icon 64082 is not in the resource file: error " << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof colour, &colour));
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP canvas = CreateBitmap(32, 32, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, canvas);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    HBRUSH brush = CreateSolidBrush(face);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    for (const POINT corner : {POINT{0, 0}, POINT{31, 0}, POINT{0, 31}, POINT{31, 31}})
        EXPECT_EQ(GetPixel(dc, corner.x, corner.y), face) << corner.x << "," << corner.y;
    EXPECT_NE(GetPixel(dc, 4, 16), face);
    EXPECT_NE(GetPixel(dc, 27, 16), face);
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
}

} // namespace
