#include "print_inputs.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "../read_file.h"
#include "drawing_script.h"
#include "image_input.h"
#include "text_input.h"

namespace kavrod {

namespace {

// As large as the largest kind of input (an image) may be; each kind checks its own.
constexpr tools::InputKind kPrintInput{size_t(256) << 20, "an input of kavrod print"};

bool l_endsWith(const std::string& name, std::string_view end) {
    if (name.size() < end.size())
        return false;
    return std::equal(end.begin(), end.end(), name.end() - long(end.size()), [](char a, char b) {
        return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
    });
}

// Bytes read of an input at a time.
constexpr size_t kBlock = 64u << 10;

// Reads fd to its end in blocks, each handed to take, `read` bytes before and at most
// kPrintInput.maxBytes in all; false with the reason.
template <typename Take> bool l_readBlocks(int fd, size_t read, const Take& take, std::string& error) {
    char buffer[kBlock];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        // A file that grows while it is read is cut off at the limit, not followed.
        if (read + size_t(n) > kPrintInput.maxBytes) {
            error = tools::too_large(kPrintInput, "more than " + std::to_string(kPrintInput.maxBytes));
            return false;
        }
        read += size_t(n);
        take(std::string_view(buffer, size_t(n)));
    }
}

// Standard input read to its end; false with the reason.
bool l_readStandardInput(std::string& bytes, std::string& error) {
    bytes.clear();
    return l_readBlocks(
        STDIN_FILENO, 0, [&](std::string_view block) { bytes += block; }, error);
}

// The kind a file's name gives, after its first bytes; false when it gives none.
bool l_typeByName(const std::string& operand, InputType& type) {
    if (operand == kStandardInput)
        return false;
    if (l_endsWith(operand, ".png"))
        type = InputType::Png;
    else if (l_endsWith(operand, ".jpg") || l_endsWith(operand, ".jpeg"))
        type = InputType::Jpeg;
    else if (operand.size() >= 5 && operand.compare(operand.size() - 5, 5, ".json") == 0)
        type = InputType::Script;
    else if (l_endsWith(operand, ".txt"))
        type = InputType::Text;
    else
        return false;
    return true;
}

// The kind that the first bytes give whatever the name; false when they give none.
bool l_typeBySignature(std::string_view bytes, InputType& type) {
    if (is_png_signature(bytes))
        type = InputType::Png;
    else if (is_jpeg_signature(bytes))
        type = InputType::Jpeg;
    else if (bytes.starts_with("%PDF-"))
        type = InputType::Pdf;
    else if (bytes.starts_with("%!"))
        type = InputType::PostScript;
    else if (bytes.starts_with("\xC5\xD0\xD3\xC6"))
        type = InputType::Eps;
    else
        return false;
    return true;
}

} // namespace

PrintInputFile::~PrintInputFile() {
    if (fd >= 0)
        ::close(fd);
}

bool open_print_input(const std::string& operand, PrintInputFile& file, std::string& error) {
    file.where = "'" + operand + "'";
    file.fd = tools::open_input(operand, kPrintInput, error);
    file.front.resize(kBlock);
    size_t got = 0;
    while (file.fd >= 0 && got < kBlock) {
        const ssize_t n = ::read(file.fd, file.front.data() + got, kBlock - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            break;
        }
        if (n == 0) {
            file.whole = true;
            break;
        }
        got += size_t(n);
    }
    file.front.resize(got);
    if (file.fd >= 0 && (file.whole || got == kBlock))
        return true;
    error = "cannot read " + file.where + ": " + error;
    return false;
}

bool read_print_input_rest(PrintInputFile& file, std::string& bytes, std::string& error) {
    bytes = std::move(file.front);
    file.front.clear();
    if (file.whole || l_readBlocks(
                          file.fd, bytes.size(), [&](std::string_view block) { bytes += block; }, error))
        return true;
    error = "cannot read " + file.where + ": " + error;
    return false;
}

bool check_text_input_rest(PrintInputFile& file, BinaryCheck& check, int& fd, std::string& error) {
    check.add(file.front);
    if (!file.whole &&
        !l_readBlocks(
            file.fd, file.front.size(), [&](std::string_view block) { check.add(block); }, error)) {
        error = "cannot read " + file.where + ": " + error;
        return false;
    }
    if (::lseek(file.fd, 0, SEEK_SET) != 0) {
        error = "cannot read " + file.where + ": " + std::strerror(errno);
        return false;
    }
    fd = file.fd;
    file.fd = -1;
    return true;
}

bool print_input_type_known(const std::string& operand, std::string_view front, bool whole) {
    InputType type;
    if (whole || l_typeBySignature(front, type) || l_typeByName(operand, type))
        return true;
    // Else a script is an object: bytes whose first but spaces is no brace are none.
    const size_t bom = front.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const size_t first = front.find_first_not_of(" \t\r\n", bom);
    return first != std::string_view::npos && front[first] != '{';
}

bool read_print_input(const std::string& operand, std::string& bytes, std::string& where,
                      std::string& error) {
    if (operand == kStandardInput) {
        where = "standard input";
        if (l_readStandardInput(bytes, error))
            return true;
        error = "cannot read standard input: " + error;
        return false;
    }
    PrintInputFile file;
    const bool read = open_print_input(operand, file, error) && read_print_input_rest(file, bytes, error);
    where = file.where;
    return read;
}

InputType print_input_type(const std::string& operand, std::string_view bytes) {
    InputType type;
    if (l_typeBySignature(bytes, type) || l_typeByName(operand, type))
        return type;
    return is_drawing_script(bytes) ? InputType::Script : InputType::Text;
}

std::string refused_input_words(InputType type) {
    const char* kind = type == InputType::Pdf          ? "a PDF document"
                       : type == InputType::PostScript ? "a PostScript program"
                       : type == InputType::Eps        ? "an Encapsulated PostScript file"
                                                       : nullptr;
    if (kind == nullptr)
        return {};
    return std::string("is ") + kind +
           ": kavrod print takes drawing scripts (JSON), text files (UTF-8) and PNG or JPEG images, so make "
           "PNG or JPEG images of its pages to print them";
}

} // namespace kavrod
