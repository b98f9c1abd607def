#!/usr/bin/env bash
# Reads a built exe as Windows will: the machine, the subsystem, the imported
# DLLs, the version resource and the application icon.
#
#   check_exe.sh EXE MACHINE SUBSYSTEM VERSION [ICON_SIZES]
#
# MACHINE pei-i386 or pei-x86-64; SUBSYSTEM "Windows GUI" or "Windows CUI";
# VERSION x.y.z; ICON_SIZES e.g. "16 24 32 48" (none: no icon expected).
set -euo pipefail
exe=$1 machine=$2 subsystem=$3 version=$4 icon_sizes=${5:-}
case "$machine" in
  pei-i386) prefix=i686-w64-mingw32 ;;
  pei-x86-64) prefix=x86_64-w64-mingw32 ;;
  *) echo "unknown machine $machine" >&2; exit 2 ;;
esac

failures=0
fail() { echo "FAIL $(basename "$exe"): $*" >&2; failures=$((failures + 1)); }

headers=$("$prefix-objdump" -p "$exe")
grep -q "file format $machine\$" <<<"$headers" || fail "not $machine: $(grep -m1 'file format' <<<"$headers")"
grep -Eq "^Subsystem[[:space:]]+[0-9a-f]+[[:space:]]+\($subsystem\)" <<<"$headers" ||
  fail "subsystem is not $subsystem: $(grep -m1 '^Subsystem' <<<"$headers")"

# Only DLLs every Windows has: no toolchain runtime, and never the terminal
# libraries, which are loaded at run time from the working folder.
system_dlls='^(kernel32|user32|gdi32|shell32|comctl32|advapi32|comdlg32|ole32|oleaut32|shlwapi|uxtheme|version|ws2_32|imm32|winmm|dwmapi|shcore|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z')
[ -n "$imports" ] || fail "no import table found"
while read -r dll; do
  [ -z "$dll" ] && continue
  grep -Eq "$system_dlls" <<<"$dll" || fail "imports $dll, not a Windows system DLL"
done <<<"$imports"

# Debug sections stay in the unstripped twin, not in what ships.
debug=$("$prefix-objdump" -h "$exe" | awk '$2 ~ /^\.debug/ {print $2}' | tr '\n' ' ')
[ -z "$debug" ] || fail "carries debug sections: $debug"

resources=$("$prefix-windres" -i "$exe" -O rc 2>/dev/null || true)
numbers=${version//./, }
grep -q "FILEVERSION $numbers, 0\$" <<<"$resources" || fail "FILEVERSION is not $version"
grep -q "PRODUCTVERSION $numbers, 0\$" <<<"$resources" || fail "PRODUCTVERSION is not $version"
grep -q "VALUE \"FileVersion\", \"$version.0\"" <<<"$resources" || fail "FileVersion text is not $version.0"
grep -q "VALUE \"ProductVersion\", \"$version.0\"" <<<"$resources" || fail "ProductVersion text is not $version.0"

if [ -n "$icon_sizes" ]; then
  # The first icon group is the one Explorer shows; windres writes each
  # image's width and height as octal escapes.
  group=$(awk '/RT_GROUP_ICON/ { on = 1 } on && /^END/ { exit } on' <<<"$resources")
  [ -n "$group" ] || fail "no icon group"
  for size in $icon_sizes; do
    octal=$(printf '\\%03o' "$size")
    grep -qF "\"$octal$octal" <<<"$group" || fail "icon has no ${size}x$size image"
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$exe"): $machine, $subsystem, imports $(tr '\n' ' ' <<<"$imports")version $version${icon_sizes:+, icon $icon_sizes}"
