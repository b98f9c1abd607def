#pragma once
#include <string>

namespace tandor {

// The temporary files of one try of an output, beside its final name and
// named for this writer alone (computer and process), so that another PC
// writing into the same folder never takes them for its own:
// "bestand.csv.LAGER2-4711.tmp", its append part ".teil" and the new records
// it is made from ".quelle". ascii: the name's bytes outside ASCII as '_'
// (the workbook library opens its file through the 8-bit API).
std::string ScratchNameOf(const std::string& final_name, bool ascii = false);
std::string ScratchPartOf(const std::string& scratch);
std::string ScratchSourceOf(const std::string& scratch);
// Removes the three where they are; false when one is there and stays.
bool RemoveScratch(const std::string& scratch);

}  // namespace tandor
