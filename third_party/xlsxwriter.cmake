# libxlsxwriter, built static from the Debian source package that
# scripts/setup unpacks into .deps/ (not checked in), with its own minizip and
# dtoa, and zlib: the system's for native builds, Debian's mingw-w64 build
# (static) for Windows, so the exe stays one file.
set(TANDOR_XLSXWRITER_DIR ${PROJECT_SOURCE_DIR}/.deps/libxlsxwriter-1.1.4)
if(NOT EXISTS ${TANDOR_XLSXWRITER_DIR}/include/xlsxwriter.h)
  message(FATAL_ERROR "libxlsxwriter's source is missing at ${TANDOR_XLSXWRITER_DIR}: run scripts/setup first")
endif()

if(WIN32)
  find_library(TANDOR_ZLIB_STATIC NAMES libz.a REQUIRED)
  find_path(TANDOR_ZLIB_INCLUDE zlib.h REQUIRED)
  add_library(tandor_zlib STATIC IMPORTED)
  set_target_properties(tandor_zlib PROPERTIES IMPORTED_LOCATION ${TANDOR_ZLIB_STATIC}
                                               INTERFACE_INCLUDE_DIRECTORIES ${TANDOR_ZLIB_INCLUDE})
  set(TANDOR_ZLIB tandor_zlib)
else()
  find_package(ZLIB REQUIRED)
  set(TANDOR_ZLIB ZLIB::ZLIB)
endif()

set(lxw ${TANDOR_XLSXWRITER_DIR})
set(lxw_sources
  ${lxw}/src/app.c ${lxw}/src/chart.c ${lxw}/src/chartsheet.c ${lxw}/src/comment.c
  ${lxw}/src/content_types.c ${lxw}/src/core.c ${lxw}/src/custom.c ${lxw}/src/drawing.c
  ${lxw}/src/format.c ${lxw}/src/hash_table.c ${lxw}/src/metadata.c ${lxw}/src/packager.c
  ${lxw}/src/relationships.c ${lxw}/src/shared_strings.c ${lxw}/src/styles.c ${lxw}/src/table.c
  ${lxw}/src/theme.c ${lxw}/src/utility.c ${lxw}/src/vml.c ${lxw}/src/workbook.c
  ${lxw}/src/worksheet.c ${lxw}/src/xmlwriter.c
  ${lxw}/third_party/minizip/ioapi.c ${lxw}/third_party/minizip/zip.c
  ${lxw}/third_party/dtoa/emyg_dtoa.c)
# In place of its tmpfileplus, which falls back to %TEMP% and the current
# folder: temporary files go into the folder given, or nowhere.
add_library(xlsxwriter STATIC EXCLUDE_FROM_ALL ${lxw_sources} ${CMAKE_CURRENT_LIST_DIR}/xlsxwriter_tmpfile.c
            ${CMAKE_CURRENT_LIST_DIR}/xlsxwriter_fast_write.c
            ${CMAKE_CURRENT_LIST_DIR}/xlsxwriter_sheet_splice.c
            ${CMAKE_CURRENT_LIST_DIR}/xlsxwriter_zip_parallel.c)
set_property(SOURCE ${lxw}/src/packager.c ${lxw}/src/workbook.c ${lxw}/src/worksheet.c APPEND
             PROPERTY COMPILE_OPTIONS -include ${CMAKE_CURRENT_LIST_DIR}/xlsxwriter_fclose.h)
# Numbers written the same in every locale; no images, so no MD5; no
# encryption in its minizip.
target_compile_definitions(xlsxwriter PRIVATE USE_DTOA_LIBRARY USE_NO_MD5 NOCRYPT NOUNCRYPT)
if(WIN32)
  target_compile_definitions(xlsxwriter PRIVATE USE_FILE32API)
endif()
# Third-party code: not our warnings, no sanitizer; optimised in every build,
# for size in the Windows exe. A function used undeclared would cut its
# pointer result to an int: that stays an error.
set(lxw_warnings -Werror=implicit-function-declaration -Werror=int-conversion)
if(WIN32)
  set_property(TARGET xlsxwriter PROPERTY COMPILE_OPTIONS ${lxw_warnings} -Os)
else()
  set_property(TARGET xlsxwriter PROPERTY COMPILE_OPTIONS ${lxw_warnings} -O2)
endif()
set_property(TARGET xlsxwriter PROPERTY C_STANDARD 99)
set_property(TARGET xlsxwriter PROPERTY POSITION_INDEPENDENT_CODE ON)
set_property(SOURCE ${lxw}/src/packager.c APPEND PROPERTY COMPILE_OPTIONS
             -include ${CMAKE_CURRENT_LIST_DIR}/xlsxwriter_zlib_level.h
             -include ${CMAKE_CURRENT_LIST_DIR}/xlsxwriter_sheet_splice.h
             -include ${CMAKE_CURRENT_LIST_DIR}/xlsxwriter_zip_parallel.h)
set_property(SOURCE ${lxw}/src/worksheet.c ${lxw}/src/xmlwriter.c APPEND PROPERTY COMPILE_OPTIONS
             -include ${CMAKE_CURRENT_LIST_DIR}/xlsxwriter_fast_print.h)
set_property(SOURCE ${lxw}/src/worksheet.c APPEND PROPERTY COMPILE_OPTIONS
             -include ${CMAKE_CURRENT_LIST_DIR}/xlsxwriter_fast_cell.h)
target_include_directories(xlsxwriter SYSTEM PUBLIC ${lxw}/include ${CMAKE_CURRENT_LIST_DIR})
if(NOT WIN32)
  find_package(Threads REQUIRED)
  target_link_libraries(xlsxwriter PUBLIC Threads::Threads)
endif()
target_link_libraries(xlsxwriter PUBLIC ${TANDOR_ZLIB})
