#pragma once
#include <optional>
#include <string>

namespace tandor {

// The file an append leaves for its one rename: target's bytes, a CR LF
// where they end without a line end (so the first new line never joins the
// last old one), then addition's bytes, in the new file temporary beside
// target, flushed to the disk. Target is held for exclusive
// use while it is read: one that another program holds cannot be appended
// to. Nothing is left behind when it fails; error then says why.
bool WriteAppended(const std::string& target, const std::string& addition, const std::string& temporary,
                   std::wstring& error);

}  // namespace tandor
