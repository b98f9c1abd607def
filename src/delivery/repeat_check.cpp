#include "repeat_check.h"

#include "terminal_name.h"

namespace tandor {

RepeatCheck CheckRepeat(const DeliveryJournal& journal, const std::string& remote, std::wstring_view terminal,
                        const FileDigest& digest, const std::string& backup,
                        const std::function<bool(std::uint64_t)>& taken_in_this_poll) {
  RepeatCheck check;
  const std::wstring_view port = TerminalPort(terminal);
  std::uint64_t same_elsewhere = 0;
  std::uint64_t extends_here = 0;
  std::uint64_t extends_elsewhere = 0;
  for (const std::uint64_t n : journal.UndeletedNumbers()) {
    const Delivery& d = *journal.Find(n);
    if (!d.Undeleted() || d.remote != remote) continue;
    // Written before terminals were told apart: every terminal's.
    const bool here = d.terminal.empty() || TerminalPort(d.terminal) == port;
    if (d.digest == digest) {
      // One port holds one terminal at a time: there it is always this one.
      if (here) {
        check.kind = RepeatCheck::Kind::kSame;
        check.number = n;
        return check;
      }
      if (!here && same_elsewhere == 0 && !taken_in_this_poll(n)) same_elsewhere = n;
      continue;
    }
    const bool longer = d.digest.size > 0 && d.digest.size < digest.size &&
                        DigestOfFileStart(backup, d.digest.size) == d.digest.sha256;
    if (longer) {
      if (here && extends_here == 0) extends_here = n;
      if (!here && extends_elsewhere == 0 && !taken_in_this_poll(n)) extends_elsewhere = n;
    } else if (here) {
      // Other bytes at that path there: the terminal holds a new file.
      check.gone.push_back(n);
    }
  }
  if (same_elsewhere != 0) {
    check.kind = RepeatCheck::Kind::kSame;
    check.number = same_elsewhere;
  } else if (extends_here != 0 || extends_elsewhere != 0) {
    check.kind = RepeatCheck::Kind::kExtends;
    check.number = extends_here != 0 ? extends_here : extends_elsewhere;
  }
  return check;
}

}  // namespace tandor
