// The message strings of the resource file against the lists of the sheets'
// messages (tests/sheets/templates/*.messages): each listed string exists, its positional
// markers take exactly the listed arguments with the listed kinds, and formatting it with
// sample arguments leaves no marker over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qdlib/ordered_sprintf.h"
#include "sheet_resources.h"

namespace {

using namespace kavtest;

struct ListedMessage {
    std::string where; // FILE:LINE
    UINT id = 0;
    std::string kinds; // one letter per argument, s or d
};

std::vector<ListedMessage> listedMessages() {
    std::vector<ListedMessage> out;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(KAV_SHEET_EXPECTATIONS_DIR))
        if (e.path().extension() == ".messages")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string where = path.filename().string() + ":" + std::to_string(number);
            if (const size_t hash = line.find('#'); hash != std::string::npos)
                line.erase(hash);
            std::istringstream words(line);
            std::string id;
            if (!(words >> id))
                continue;
            char* end = nullptr;
            const unsigned long value = std::strtoul(id.c_str(), &end, 10);
            if (*end || value > 65535) {
                ADD_FAILURE() << where << ": bad string id \"" << id << "\"";
                continue;
            }
            ListedMessage m{where, UINT(value), {}};
            for (std::string kind; words >> kind;) {
                if (kind != "s" && kind != "d")
                    ADD_FAILURE() << where << ": argument kind \"" << kind << "\" is neither s nor d";
                m.kinds += kind;
            }
            out.push_back(m);
        }
    }
    return out;
}

// The arguments a format takes, one letter each (s or d), in the order the formatter
// takes them: slot by slot, each marker of a slot in format order. Markers are read as
// the formatter reads them: "%%" is a percent sign, %1s-%9d name a slot, %s and %d take
// the slot of their position; upper-case S and D take an argument and show nothing.
std::string argumentKinds(std::u16string_view format) {
    struct Marker {
        int slot;
        char kind;
    };
    std::vector<Marker> markers;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%' || i + 1 >= format.size())
            continue;
        if (format[i + 1] == u'%') {
            ++i;
            continue;
        }
        auto letter = [](char16_t c) -> char {
            return c == u's' || c == u'S' ? 's' : c == u'd' || c == u'D' ? 'd' : 0;
        };
        if (format[i + 1] >= u'1' && format[i + 1] <= u'9' && i + 2 < format.size() &&
            letter(format[i + 2])) {
            markers.push_back({format[i + 1] - u'1', letter(format[i + 2])});
            i += 2;
        } else if (letter(format[i + 1])) {
            markers.push_back({int(markers.size()), letter(format[i + 1])});
            i += 1;
        }
    }
    std::string kinds;
    for (int slot = 0; slot < int(markers.size()); ++slot)
        for (const Marker& m : markers)
            if (m.slot == slot)
                kinds += m.kind;
    return kinds;
}

// The format applied to sample arguments of the kinds given (texts "alpha", "beta"...
// and numbers 101, 102...), each passed with its own type, as the callers pass them.
constexpr const char16_t* kSampleTexts[] = {u"alpha", u"beta", u"gamma", u"delta", u"epsilon",
                                            u"zeta",  u"eta",  u"theta", u"iota"};

template <typename... Args>
int formatWith(LPWSTR out, UINT size, LPCWSTR format, const std::string& kinds, Args... args) {
    constexpr size_t taken = sizeof...(Args);
    if constexpr (taken == 9) {
        return OrderedSprintf(out, size, format, args...);
    } else {
        if (taken == kinds.size())
            return OrderedSprintf(out, size, format, args...);
        if (kinds[taken] == 's')
            return formatWith(out, size, format, kinds, args..., kSampleTexts[taken]);
        return formatWith(out, size, format, kinds, args..., int(101 + taken));
    }
}

std::u16string formatted(const std::u16string& format, const std::string& kinds) {
    std::u16string out(format.size() + 256, u'\0');
    const int n = formatWith(out.data(), UINT(out.size()), format.c_str(), kinds);
    out.resize(size_t(std::max(n, 0)));
    return out;
}

size_t count(std::u16string_view text, std::u16string_view piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::u16string_view::npos;
         at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

class Messages : public SheetResourcesTest {
protected:
    std::optional<std::u16string> text(UINT id) const {
        const WCHAR* p = nullptr;
        const int n = LoadStringW(module(), id, reinterpret_cast<LPWSTR>(&p), 0);
        if (n <= 0 || !p)
            return std::nullopt;
        return std::u16string(p, size_t(n));
    }
};

TEST_F(Messages, EveryListedMessageTakesItsArgumentsAndFormatsWithoutMarkersOver) {
    for (const ListedMessage& m : listedMessages()) {
        const std::optional<std::u16string> format = text(m.id);
        if (!format) {
            ADD_FAILURE() << m.where << ": string " << m.id << " is not in the resource file";
            continue;
        }
        const std::string takes = argumentKinds(*format);
        if (takes != m.kinds) {
            ADD_FAILURE() << m.where << ": string " << m.id << " \"" << utf8(*format)
                          << "\" takes the arguments \"" << takes << "\", the list gives \"" << m.kinds
                          << "\"";
            continue; // formatting it with too few arguments would read past them
        }
        if (m.kinds.size() > 9) {
            ADD_FAILURE() << m.where << ": string " << m.id << " takes more than nine arguments";
            continue;
        }
        // What is left of "%" in the text is the percent signs written as "%%".
        const std::u16string out = formatted(*format, m.kinds);
        if (count(out, u"%") != count(*format, u"%%"))
            ADD_FAILURE() << m.where << ": string " << m.id << " \"" << utf8(*format) << "\" formats as \""
                          << utf8(out) << "\", with a marker over";
    }
}

// The reading of markers agrees with the formatter: the kinds found are the arguments it
// takes, and a text whose markers it does not take keeps a marker over.
TEST(MessageMarkers, AreReadAsTheFormatterReadsThem) {
    const struct {
        std::u16string format;
        std::string kinds;
        std::u16string shown;
    } cases[] = {
        {u"%2d of %1s", "sd", u"102 of alpha"},
        {u"%s and %d", "sd", u"alpha and 102"},
        {u"100%% of %1d%%", "d", u"100% of 101%"},
        {u"%S%1d", "sd", u"102"},                // the hidden text and the number share slot 1
        {u"%1s and %3s", "s", u"alpha and %3s"}, // no second slot: %3s is left as it is
        {u"5%x", "", u"5%x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(argumentKinds(c.format), c.kinds) << utf8(c.format);
        EXPECT_EQ(utf8(formatted(c.format, c.kinds)), utf8(c.shown)) << utf8(c.format);
    }
}

} // namespace
