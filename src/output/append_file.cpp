/*
 * Joins two files into a third by streaming both through one shared buffer, so memory use doesn't
 * grow with file size. Both inputs are opened before the output is created, so a missing input
 * leaves no new file. The result is true only once the output has also closed without error.
 */
#include "append_file.h"

#include <cstddef>
#include <memory>

#include "ansi.h"
#include "exclusive_file.h"
#include "file_system.h"

namespace tandor {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

// Copies all of in to out; the last byte copied stays in last.
bool CopyAll(fs::ExclusiveInputFile& in, fs::ExclusiveOutputFile& out, char* buffer, char& last) {
  for (;;) {
    const auto got = in.Read(buffer, kChunk);
    if (!got) return false;
    if (*got == 0) return true;
    if (!out.Write(std::string_view(buffer, *got))) return false;
    last = buffer[*got - 1];
  }
}

}  // namespace

bool WriteAppended(const std::string& target, const std::string& addition, const std::string& temporary,
                   std::wstring& error) {
  const auto fail = [&](const std::wstring& what) {
    error = what + L": " + fs::LastErrorText();
    return false;
  };
  auto old = fs::ExclusiveInputFile::Open(target);
  if (!old) return fail(FromAnsi(target) + L" nicht zu öffnen");
  auto added = fs::ExclusiveInputFile::Open(addition);
  if (!added) return fail(FromAnsi(addition) + L" nicht lesbar");
  auto out = fs::ExclusiveOutputFile::Create(temporary);
  if (!out) return fail(FromAnsi(temporary) + L" nicht anzulegen");
  const auto buffer = std::make_unique<char[]>(kChunk);
  // Starting as a line end means an empty target gets no CR LF in front of the addition.
  char last = '\n';
  bool ok = CopyAll(*old, *out, buffer.get(), last);
  std::wstring what = L"Lesen oder Schreiben fehlgeschlagen";
  if (ok && last != '\n' && last != '\r') ok = out->Write("\r\n");
  char ignored = '\n';
  ok = ok && CopyAll(*added, *out, buffer.get(), ignored);
  if (ok && !out->Close()) {
    ok = false;
    what = L"Schließen fehlgeschlagen";
  }
  if (ok) return true;
  // The error text is taken first, since closing and removing the file could replace the last
  // error. The reset closes the output before its removal.
  error = what + L": " + fs::LastErrorText();
  out.reset();
  fs::RemoveFile(temporary);
  return false;
}

}  // namespace tandor
