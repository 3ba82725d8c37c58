// The forms database of the spooler: where it lives in the machine's registry, the
// byte layout of one form, and the standard forms of a new machine.
#pragma once

#include <array>
#include <span>

#include "internal.h"

namespace kavplat::spooler {

// Under HKEY_LOCAL_MACHINE.
inline constexpr const char16_t* kPrintersKeyPath = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
inline constexpr const char16_t* kFormsKeyPath = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";

// One form is one REG_BINARY value of the Forms key, named after the form, in
// database order (the order of the key's values). The value is exactly 28 bytes,
// seven little-endian 32-bit fields, lengths in thousandths of a millimetre:
//   offset  0  LONG   cx      sheet width, > 0
//   offset  4  LONG   cy      sheet height, > 0
//   offset  8  LONG   left    imageable area, 0 <= left < right <= cx
//   offset 12  LONG   top                     0 <= top < bottom <= cy
//   offset 16  LONG   right
//   offset 20  LONG   bottom
//   offset 24  DWORD  flags   FORM_USER, FORM_BUILTIN or FORM_PRINTER
// A value of another type or size, or whose fields break these rules, is not a form
// (it is skipped, never read past).
constexpr size_t kFormRecordSize = 28;

struct FormRecord {
    SIZEL size;
    RECTL imageable;
    DWORD flags;
};

std::array<BYTE, kFormRecordSize> encode_form(const FormRecord& form);
// False when the bytes are not a valid form record.
bool decode_form(std::span<const BYTE> bytes, FormRecord& form);
// The one check of a record's fields against each other.
bool form_record_valid(const FormRecord& form);

// The standard forms in the order of the DEVMODE paper numbers: entry i has paper
// number i + 1. Paper numbers 48 and 49 are reserved; their placeholders keep the
// positions of the forms after them.
struct StandardForm {
    const char16_t* name;
    LONG cx;
    LONG cy;
};
std::span<const StandardForm> standard_forms();
// A built-in form whose imageable area is the whole sheet.
FormRecord standard_record(const StandardForm& form);

} // namespace kavplat::spooler
