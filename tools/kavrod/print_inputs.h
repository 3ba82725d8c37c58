// The inputs of kavrod print: the bytes of each operand (a file, or standard input for
// "-") and their kind, which their first bytes tell and the file's name tells where the
// bytes leave it open.
#pragma once

#include <string>
#include <string_view>

namespace kavrod {

class BinaryCheck;

// Pdf, PostScript and Eps are kinds that kavrod print tells only to refuse them.
enum class InputType { Script, Png, Jpeg, Text, Pdf, PostScript, Eps };

// The operand that stands for standard input.
inline constexpr std::string_view kStandardInput = "-";

// The bytes of an operand, and where names it in messages ("'notes.txt'", "standard
// input"); false with a message that names it.
bool read_print_input(const std::string& operand, std::string& bytes, std::string& where, std::string& error);

// A file operand opened for kavrod print, with its first block read (up to 64 KiB), so
// that its kind is told before the rest is read: kept (read_print_input_rest) or only
// checked as text (check_text_input_rest).
struct PrintInputFile {
    std::string where; // "'notes.txt'", for messages
    int fd = -1;
    std::string front;
    bool whole = false; // front is the whole file
    PrintInputFile() = default;
    PrintInputFile(const PrintInputFile&) = delete;
    PrintInputFile& operator=(const PrintInputFile&) = delete;
    ~PrintInputFile();
};

// Opens a file operand and reads its first block; false with a message that names it,
// as read_print_input's.
bool open_print_input(const std::string& operand, PrintInputFile& file, std::string& error);

// The file's bytes: its front and the rest read after it; false with a message.
bool read_print_input_rest(PrintInputFile& file, std::string& bytes, std::string& error);

// Reads the rest of the file in blocks into check (the front too), keeping none of it,
// then hands over its descriptor, back at the file's start, to be read again as it
// prints (check.size() bytes); false with a message.
bool check_text_input_rest(PrintInputFile& file, BinaryCheck& check, int& fd, std::string& error);

// True when print_input_type of the operand is the same for every file that begins with
// front (whole: that is the file): its name, or its first bytes, tell its kind.
bool print_input_type_known(const std::string& operand, std::string_view front, bool whole);

// The kind of an input (operand "-" for standard input, which has no name):
// - bytes that begin with the PNG signature are a PNG image, with a JPEG start of image
//   a JPEG image, with "%PDF-" a PDF document, with "%!" a PostScript program and with
//   the binary header C5 D0 D3 C6 an Encapsulated PostScript file, whatever the name;
// - else a name ending in .png, .jpg or .jpeg (any case) is that image (damaged, it is
//   refused as one), in .json a drawing script, in .txt (any case) a text;
// - else bytes that are a JSON object with "pages" (or begin '{"pages"') are a drawing
//   script, and anything else is a text (refused when it is a binary file's).
InputType print_input_type(const std::string& operand, std::string_view bytes);

// For a kind that kavrod print refuses (a PDF document, PostScript), why, after the
// input's name: "is a PDF document: kavrod print takes ..."; empty for the others.
std::string refused_input_words(InputType type);

} // namespace kavrod
