#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sha256.h"

// The fields of a journal line, as every version writes them: separated by
// tabs, a control byte or % inside one written %XX, so no field can break a
// line.
namespace tandor::journal {

std::string Escaped(std::string_view field);
bool Unescaped(std::string_view field, std::string& out);
// The fields of a line, split at its tabs.
std::vector<std::string_view> Fields(std::string_view line);
// A decimal number and nothing else.
bool Number(std::string_view text, std::uint64_t& value);
std::string Hex(const Sha256Digest& digest);
bool FromHex(std::string_view text, Sha256Digest& digest);

}  // namespace tandor::journal
