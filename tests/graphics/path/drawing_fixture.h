// Whole documents drawn on a device context of the sample printer, their stream read
// back through the stream reader and cut into the records of each page's drawing.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../stream_writers/sample_pdev_fixture.h"

namespace drawtest {

using streamtest::Decoded;
using Page = std::vector<Decoded>;
using Draw = std::function<void(HDC)>;

// The records that paint a figure (raster operation, colours, brushes): the brush layer's,
// left out so that the tests see the path, clip and pen records alone.
inline bool isPaintRecord(const std::string& op) {
    static const std::set<std::string> paint = {"AL", "AM", "AN", "An", "AO", "Ao", "AP", "Ap", "AQ"};
    return paint.count(op) != 0;
}

// The drawing of every logical page: the records after its coordinate record (and the
// thin-line record) up to its end, without paint records.
inline std::vector<Page> pagesOf(const std::vector<Decoded>& stream) {
    std::vector<Page> pages;
    bool inPage = false;
    for (size_t i = 0; i < stream.size(); ++i) {
        const std::string& op = stream[i].op;
        if (op == "ECFF") {
            pages.emplace_back();
            inPage = true;
            if (i + 1 < stream.size() && stream[i + 1].op == "FF")
                ++i;
        } else if (op == "EP" && inPage) {
            inPage = false;
        } else if (inPage && !isPaintRecord(op)) {
            pages.back().push_back(stream[i]);
        }
    }
    return pages;
}

// The record names one after another, each followed by a blank.
inline std::string ops(const Page& page) {
    std::string text;
    for (const Decoded& d : page)
        text += d.op + " ";
    return text;
}

// The first record named op, from index from on; fails the test without one.
inline const Decoded& first(const Page& page, const std::string& op, size_t from = 0) {
    static const Decoded none;
    for (size_t i = from; i < page.size(); ++i)
        if (page[i].op == op)
            return page[i];
    ADD_FAILURE() << "no " << op << " in " << ops(page);
    return none;
}

// A field of a record as the reader gives it (JSON text).
inline std::string field(const Decoded& d, const std::string& name) {
    auto it = d.fields.find(name);
    return it != d.fields.end() ? it->second : "(none)";
}

class DrawingTest : public streamtest::SamplePdevTest {
protected:
    // One document with a page drawn by each function; the drawing of each page. Every
    // drawing call must succeed.
    std::vector<Page> print(const std::vector<Draw>& pages) {
        record();
        DOCINFOW info{sizeof(DOCINFOW), u"Drawing", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc_, &info), 0) << GetLastError();
        for (const Draw& draw : pages) {
            EXPECT_GT(StartPage(dc_), 0) << GetLastError();
            defaults();
            draw(dc_);
            EXPECT_GT(EndPage(dc_), 0) << GetLastError();
        }
        EXPECT_GT(EndDoc(dc_), 0) << GetLastError();
        return pagesOf(streamtest::decode(written()));
    }
    // The context's defaults: a black one-pixel pen, a white brush, no clip, the identity,
    // the alternate fill.
    void defaults() {
        SelectObject(dc_, GetStockObject(BLACK_PEN));
        SelectObject(dc_, GetStockObject(WHITE_BRUSH));
        SelectClipRgn(dc_, nullptr);
        SetGraphicsMode(dc_, GM_ADVANCED);
        const XFORM identity{1, 0, 0, 1, 0, 0};
        SetWorldTransform(dc_, &identity);
        SetGraphicsMode(dc_, GM_COMPATIBLE);
        SetPolyFillMode(dc_, ALTERNATE);
        SetROP2(dc_, R2_COPYPEN);
    }
    Page printOne(const Draw& draw) {
        const std::vector<Page> pages = print({draw});
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? Page{} : pages[0];
    }
};

// Pens and brushes made by a test, selected into a context.
inline void selectPen(HDC dc, HPEN pen) {
    ASSERT_NE(pen, nullptr) << GetLastError();
    ASSERT_NE(SelectObject(dc, pen), nullptr);
}
inline void selectNullBrush(HDC dc) {
    SelectObject(dc, GetStockObject(NULL_BRUSH));
}
inline void selectNullPen(HDC dc) {
    SelectObject(dc, GetStockObject(NULL_PEN));
}
inline HPEN geometricPen(DWORD style, DWORD width, DWORD count = 0, const DWORD* dashes = nullptr) {
    const LOGBRUSH brush{BS_SOLID, 0, 0};
    return ExtCreatePen(PS_GEOMETRIC | style, width, &brush, count, dashes);
}

} // namespace drawtest
