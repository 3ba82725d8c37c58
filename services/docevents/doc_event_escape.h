// The private escapes of the document events, on the application's device context.
#pragma once

#include "winapi/windows.h"

// ExtEscape (or the test's recorder): its result, 0 or less being a failure.
int docev_Escape(HDC hdc, int escape, DWORD inputSize, LPCVOID input, DWORD outputSize, LPVOID output);
// An input-only escape; TRUE when the graphics library took it.
inline bool docev_Send(HDC hdc, int escape, DWORD size, LPCVOID input) {
    return docev_Escape(hdc, escape, size, input, 0, nullptr) > 0;
}
// An output escape with no input; TRUE when the graphics library answered.
inline bool docev_Ask(HDC hdc, int escape, DWORD size, LPVOID output) {
    return docev_Escape(hdc, escape, 0, nullptr, size, output) > 0;
}
