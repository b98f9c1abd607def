# Runs csvconv on small files and compares the bytes it writes.
#   cmake -DCSVCONV=path -DWORK=folder -P csvconv_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(failures 0)
macro(fail what)
  message(SEND_ERROR "${what}")
  math(EXPR failures "${failures} + 1")
endmacro()

function(write name content)
  file(WRITE "${WORK}/${name}" "${content}")
endfunction()

# run(<expected exit> args...): sets out, err in the caller.
macro(run expected)
  execute_process(COMMAND "${CSVCONV}" ${ARGN} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "${expected}")
    fail("csvconv ${ARGN}: exit ${rc}, expected ${expected}; stderr: ${err}")
  endif()
endmacro()

macro(expect_bytes name expected)
  if(NOT EXISTS "${WORK}/${name}")
    fail("${name} was not written")
  else()
    file(READ "${WORK}/${name}" got HEX)
    string(HEX "${expected}" want)
    if(NOT got STREQUAL want)
      fail("${name}: bytes ${got}, expected ${want}")
    endif()
  endif()
endmacro()

# For arguments that a CMake list cannot carry (empty, or holding ';').
macro(run_separator separator)
  execute_process(COMMAND "${CSVCONV}" --separator "${separator}" ${ARGN} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("csvconv --separator '${separator}' ${ARGN}: exit ${rc}; stderr: ${err}")
  endif()
endmacro()

write(layout.txt "Artikel=8\r\nMenge=5\r\nLager=4\r\n")
write(input.txt "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n")

run(0 --layout layout.txt input.txt plain.csv)
expect_bytes(plain.csv "4711AB;3;L1\r\n12345678;10;X\r\n")

run(0 --header --quotes --layout layout.txt input.txt both.csv)
expect_bytes(both.csv "\"Artikel\";\"Menge\";\"Lager\"\r\n\"4711AB\";\"3\";\"L1\"\r\n\"12345678\";\"10\";\"X\"\r\n")

run_separator("" --layout layout.txt --header input.txt joined.csv)
expect_bytes(joined.csv "ArtikelMengeLager\r\n4711AB3L1\r\n1234567810X\r\n")

run_separator("; " --layout layout.txt input.txt two.csv)
expect_bytes(two.csv "4711AB; 3; L1\r\n12345678; 10; X\r\n")

# The layout text as stored may end its lines in any of the three ways.
write(mixed.txt "Artikel=8\rMenge=5\nLager=4")
run(0 --layout mixed.txt input.txt mixed.csv)
expect_bytes(mixed.csv "4711AB;3;L1\r\n12345678;10;X\r\n")

write(existing.csv "left over from an earlier run, longer than the new content")
run(0 --layout layout.txt input.txt existing.csv)
expect_bytes(existing.csv "4711AB;3;L1\r\n12345678;10;X\r\n")

write(refused.txt "Artikel=8\r\nMenge=8x\r\n")
run(1 --layout refused.txt input.txt refused.csv)
string(FIND "${err}" "Falsche Feldlänge- nur numerische Werte. Oder nicht definiert." at)
if(at EQUAL -1)
  fail("refused layout: stderr lacks the layout message: ${err}")
endif()
if(EXISTS "${WORK}/refused.csv")
  fail("refused layout created its output")
endif()

run(1 --layout layout.txt missing.txt none.csv)
if(EXISTS "${WORK}/none.csv")
  fail("missing input created its output")
endif()
run(1 --layout missing-layout.txt input.txt none.csv)
run(1 --layout layout.txt input.txt no-such-folder/out.csv)
# The input itself, however it is named, is refused and left as it was.
file(CREATE_LINK input.txt "${WORK}/symlink.txt" SYMBOLIC)  # relative to the link
file(CREATE_LINK "${WORK}/input.txt" "${WORK}/hardlink.txt")
file(MAKE_DIRECTORY "${WORK}/sub")
foreach(same input.txt ./input.txt sub/../input.txt symlink.txt hardlink.txt "${WORK}/input.txt")
  run(1 --layout layout.txt input.txt ${same})
  string(FIND "${err}" "same file" at)
  if(at EQUAL -1)
    fail("output ${same}: stderr does not say it is the input: ${err}")
  endif()
  expect_bytes(input.txt "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n")
endforeach()
# Names that differ only in case are two files here.
run(0 --layout layout.txt input.txt INPUT.TXT)
expect_bytes(INPUT.TXT "4711AB;3;L1\r\n12345678;10;X\r\n")
expect_bytes(input.txt "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n")

# Twenty fields do not fit: told so, not blamed on the lengths.
set(twenty "")
foreach(i RANGE 1 20)
  string(APPEND twenty "F${i}=1\r\n")
endforeach()
write(twenty.txt "${twenty}")
run(1 --layout twenty.txt input.txt twenty.csv)
string(FIND "${err}" "Zu viele Felder - höchstens 19." at)
if(at EQUAL -1)
  fail("twenty fields: stderr lacks the message: ${err}")
endif()
if(EXISTS "${WORK}/twenty.csv")
  fail("twenty fields created the output")
endif()

# The workbook, read back by Python's zipfile and ElementTree rather than by
# the library that wrote it: leading zeros, 20 digits, ANSI umlauts, an empty
# field, the header and the skipped first line.
write(wb-layout.txt "Artikel=14\r\nMenge=6\r\nText=10\r\n")
string(ASCII 246 223 196 ansi)  # ö ß Ä as single bytes
string(SUBSTRING "${ansi}" 0 1 oe)
string(SUBSTRING "${ansi}" 1 1 sz)
string(SUBSTRING "${ansi}" 2 1 ae)
write(wb-input.txt "Kopf 01\r\n040123456789017     Gr${oe}${sz}e\r\n12345678901234567890\r\n\r\n0001                ${ae}\r\n")
run(0 --format xlsx --header --layout wb-layout.txt wb-input.txt book.xlsx)
execute_process(COMMAND "${PYTHON}" "${CELLS}" "${WORK}/book.xlsx" "${WORK}/book.txt" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("the workbook cannot be read: ${err}")
else()
  file(READ "${WORK}/book.txt" got)
  set(want "sheets Daten\ncolumn 1-1 @\ncolumn 2-2 @\ncolumn 3-3 @\n")
  string(APPEND want "A1=Artikel@|B1=Menge@|C1=Text@\n")
  string(APPEND want "A2=04012345678901@|B2=7@|C2=Größe@\n")
  string(APPEND want "A3=12345678901234@|B3=567890@\n")
  string(APPEND want "A5=0001@|C5=Ä@\nignored A1:C1048576\n")
  if(NOT got STREQUAL want)
    fail("workbook cells:\n${got}expected:\n${want}")
  endif()
endif()
run(0 --format csv --header --layout wb-layout.txt wb-input.txt book.csv)
file(READ "${WORK}/book.csv" csv HEX)
string(FIND "${csv}" "3034303132333435363738393031" at)
if(at EQUAL -1)
  fail("--format csv did not write the CSV")
endif()
run(1 --format xlsx --layout refused.txt input.txt refused.xlsx)
if(EXISTS "${WORK}/refused.xlsx" OR EXISTS "${WORK}/refused.xlsx.tmp")
  fail("refused layout created a workbook")
endif()
run(2 --format ods --layout layout.txt input.txt x.xlsx)
run(2 --layout layout.txt input.txt x.xlsx --format)

run(2)
run(2 --layout layout.txt input.txt)
run(2 --layout layout.txt a b c)
run(2 --bogus --layout layout.txt input.txt x.csv)
run(2 input.txt x.csv --layout)
run(2 input.txt x.csv)
run(0 --help)
string(FIND "${out}" "--layout FILE" at)
if(at EQUAL -1)
  fail("--help does not explain the options: ${out}")
endif()
# The project's one version number, as the release files are named.
run(0 --version)
if(NOT out STREQUAL "csvconv (Tandor CSV) ${VERSION}\n")
  fail("--version printed '${out}', expected version ${VERSION}")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} csvconv checks failed")
endif()
