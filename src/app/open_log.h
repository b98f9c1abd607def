#pragma once
#include <string>

namespace tandor {

// Opens the file with the program Windows associates with it, or with Notepad
// where there is none. False when neither starts.
bool OpenWithAssociatedProgramOrNotepad(const std::wstring& file);

}  // namespace tandor
