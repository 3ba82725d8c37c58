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

// Standard input read to its end; false with the reason.
bool l_readStandardInput(std::string& bytes, std::string& error) {
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        if (bytes.size() + size_t(n) > kPrintInput.maxBytes) {
            error = tools::too_large(kPrintInput, "more than " + std::to_string(kPrintInput.maxBytes));
            return false;
        }
        bytes.append(buffer, size_t(n));
    }
}

} // namespace

bool read_print_input(const std::string& operand, std::string& bytes, std::string& where,
                      std::string& error) {
    if (operand == kStandardInput) {
        where = "standard input";
        if (l_readStandardInput(bytes, error))
            return true;
        error = "cannot read standard input: " + error;
        return false;
    }
    where = "'" + operand + "'";
    if (tools::read_file(operand, kPrintInput, bytes, error))
        return true;
    error = "cannot read " + where + ": " + error;
    return false;
}

bool peek_print_input(const std::string& operand, std::string& front) {
    std::string error;
    const int fd = tools::open_input(operand, kPrintInput, error);
    if (fd < 0)
        return false;
    char bytes[16];
    ssize_t n;
    while ((n = ::read(fd, bytes, sizeof bytes)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (n < 0)
        return false;
    front.assign(bytes, size_t(n));
    return true;
}

InputType print_input_type(const std::string& operand, std::string_view bytes) {
    if (is_png_signature(bytes))
        return InputType::Png;
    if (is_jpeg_signature(bytes))
        return InputType::Jpeg;
    if (bytes.starts_with("%PDF-"))
        return InputType::Pdf;
    if (bytes.starts_with("%!"))
        return InputType::PostScript;
    if (bytes.starts_with("\xC5\xD0\xD3\xC6"))
        return InputType::Eps;
    if (operand != kStandardInput) {
        if (l_endsWith(operand, ".png"))
            return InputType::Png;
        if (l_endsWith(operand, ".jpg") || l_endsWith(operand, ".jpeg"))
            return InputType::Jpeg;
        if (operand.size() >= 5 && operand.compare(operand.size() - 5, 5, ".json") == 0)
            return InputType::Script;
        if (l_endsWith(operand, ".txt"))
            return InputType::Text;
    }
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
