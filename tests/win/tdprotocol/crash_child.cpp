// A caller the simulator may end: loads TDProtocol.dll from argv[1], takes
// \Daten\INVENT.TXT of USB terminal 0 into argv[2] and deletes it there.
#include <string>

#include "ansi.h"
#include "tdprotocol_library_win.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::wstring error;
  const auto td = tandor::TDProtocolLibrary::Load(tandor::FromAnsi(argv[1]), &error);
  if (!td) return 3;
  const tandor::Handle32 h = td->TD_Open(tandor::kOpenUsb, 0, 0, 0, 0, 0, 0, 1, nullptr);
  td->TD_FileDownload(h, "\\Daten\\INVENT.TXT", argv[2], 0);
  td->TD_FileDelete(h, "\\Daten\\INVENT.TXT");
  td->TD_Close(h);
  return 0;
}
