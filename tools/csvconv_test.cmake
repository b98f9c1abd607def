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
run(1 --layout layout.txt input.txt INPUT.TXT)
expect_bytes(input.txt "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n")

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
