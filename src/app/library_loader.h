#pragma once

namespace tandor {

class TerminalLibrary;
class CommunicationLibrary;

// Loads the two terminal libraries from the current directory for the rest of
// the process. What it hands out is never unloaded or freed: the libraries'
// own threads and the text channel's worker may run in them until the end.
class LibraryLoader {
 public:
  virtual ~LibraryLoader() = default;
  // Null when the file cannot be loaded or lacks an operation the tool uses.
  virtual TerminalLibrary* LoadTerminal(const wchar_t* file) = 0;
  virtual CommunicationLibrary* LoadCommunication(const wchar_t* file) = 0;
};

// The files themselves, by absolute path, every operation by export ordinal.
LibraryLoader& LibraryFiles();

}  // namespace tandor
