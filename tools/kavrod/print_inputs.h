// The inputs of kavrod print: the bytes of each operand (a file, or standard input for
// "-") and their kind, which their first bytes tell and the file's name tells where the
// bytes leave it open.
#pragma once

#include <string>
#include <string_view>

namespace kavrod {

// Pdf, PostScript and Eps are kinds that kavrod print tells only to refuse them.
enum class InputType { Script, Png, Jpeg, Text, Pdf, PostScript, Eps };

// The operand that stands for standard input.
inline constexpr std::string_view kStandardInput = "-";

// The bytes of an operand, and where names it in messages ("'notes.txt'", "standard
// input"); false with a message that names it.
bool read_print_input(const std::string& operand, std::string& bytes, std::string& where, std::string& error);

// The first bytes of a file operand (at most 16), enough for print_input_type to tell a
// PNG or JPEG image; false when the file cannot be opened (read_print_input then says why).
bool peek_print_input(const std::string& operand, std::string& front);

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
