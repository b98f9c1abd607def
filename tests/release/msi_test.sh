#!/usr/bin/env bash
# The per-user MSI under Wine, as a user without administrator rights meets it:
# install (with and without autostart), start from the shortcut, upgrade in
# place, refuse a downgrade, uninstall and keep what belongs to the user.
#
#   msi_test.sh VERSION TANDOR_CSV.EXE CSVCONV.EXE STARTWERTE.EXE SHORTCUT_RUN.EXE WORK PREFIX
#
# PREFIX is a Wine prefix of this test alone; it is made afresh on every run,
# so nothing installed by an earlier run is found.
set -euo pipefail
version=$1 exe=$2 csvconv=$3 startwerte=$4 shortcut_run=$5 work=$6 prefix=$7
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wine_run=$root/cmake/wine-run
server=/usr/lib/wine/wineserver64
older=0.0.1

failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what" >&2; failures=$((failures + 1)); fi
}

export WINEPREFIX=$prefix
"$server" -k >/dev/null 2>&1 || true
rm -rf "$prefix" "$prefix.lock" "$work"
mkdir -p "$work"
trap '"$server" -k >/dev/null 2>&1 || true' EXIT

win() { "$wine_run" "$@" 2>/dev/null | tr -d '\r'; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
msi() { "$wine_run" msiexec "$@" >/dev/null 2>&1; }
refused() { ! msi "$@"; }

"$root/packaging/make-packages" "$older" "$exe" "$csvconv" "$startwerte" "$work/older" >/dev/null
"$root/packaging/make-packages" "$version" "$exe" "$csvconv" "$startwerte" "$work/current" >/dev/null
# The same version built again: a new product code, as every rebuild has.
"$root/packaging/make-packages" "$version" "$exe" "$csvconv" "$startwerte" "$work/rebuilt" >/dev/null
older_msi=$(winpath "$work/older/Tandor_CSV-$older.msi")
current_msi=$(winpath "$work/current/Tandor_CSV-$version.msi")
rebuilt_msi=$(winpath "$work/rebuilt/Tandor_CSV-$version.msi")

local_win=$(win cmd.exe /c echo %LOCALAPPDATA%)
appdata_win=$(win cmd.exe /c echo %APPDATA%)
install_win="$local_win\\Programs\\Tandor CSV"
menu_win="$appdata_win\\Microsoft\\Windows\\Start Menu\\Programs"
install=$(win winepath.exe -u "$install_win")
menu=$(win winepath.exe -u "$menu_win")
startup=$menu/StartUp
echo "install folder: $install_win"
echo "start menu:     $menu_win"

# Installed copies of Tandor CSV, and the version of the one there.
copies() { win reg query 'HKCU\Software\Microsoft\Installer\Products' /s | grep -c 'ProductName *REG_SZ *Tandor CSV$' || true; }
installed_version() {
  win reg query 'HKCU\Software\Microsoft\Installer\Products' /s |
    awk '/ProductName +REG_SZ +Tandor CSV$/ { found = 1 } found && /Version +REG_DWORD/ { print $3; exit }'
}
version_word() { # MSI's packed product version: major << 24 | minor << 16 | build
  local IFS=.
  set -- $1
  printf '0x%x' $((($1 << 24) | ($2 << 16) | $3))
}
program_files() { (cd "$install" 2>/dev/null && ls -1 | sort | tr '\n' ' '); }
expected_files="Anleitung.html Tandor_CSV.exe csvconv.exe preview.png screenshot.png verlauf.png weitere-einstellungen.png "
link() { win "$shortcut_run" show "$1"; }
# Target and working folder of a shortcut, compared without a closing backslash.
link_is() {
  local got
  got=$(link "$1" | sed 's/\\$//' | tr '\n' '|')
  [ "$got" = "$2|$install_win|" ] || {
    echo "     $1: $got" >&2
    return 1
  }
}
same() { [ "$1" = "$2" ] || { echo "     got '$1', expected '$2'" >&2; return 1; }; }
exists() { [ -e "$1" ]; }
absent() { [ ! -e "$1" ]; }
key_has() { win reg query "$1" /v "$2" >/dev/null; }
key_lacks() { ! win reg query "$1" /v "$2" >/dev/null; }

echo "== $older, AUTOSTART=0"
check "install exits 0" msi /i "$older_msi" /qn AUTOSTART=0 /l*v "$(winpath "$work/older.log")"
check "the program files, nothing else" same "$(program_files)" "$expected_files"
check "start menu: Tandor CSV" link_is "$menu_win\\Tandor CSV.lnk" "$install_win\\Tandor_CSV.exe"
check "start menu: Tandor CSV Anleitung" link_is "$menu_win\\Tandor CSV Anleitung.lnk" "$install_win\\Anleitung.html"
check "no autostart shortcut" absent "$startup/Tandor CSV.lnk"
check "one installed copy" same "$(copies)" 1

echo "== $version over $older"
check "install exits 0" msi /i "$current_msi" /qn /l*v "$(winpath "$work/current.log")"
check "one installed copy" same "$(copies)" 1
check "it is $version" same "$(installed_version)" "$(version_word "$version")"
check "the program files, nothing else" same "$(program_files)" "$expected_files"
check "the exe is the one packed" cmp -s "$install/Tandor_CSV.exe" "$exe"
check "start menu: Tandor CSV" link_is "$menu_win\\Tandor CSV.lnk" "$install_win\\Tandor_CSV.exe"
check "start menu: Tandor CSV Anleitung" link_is "$menu_win\\Tandor CSV Anleitung.lnk" "$install_win\\Anleitung.html"
check "autostart: Tandor CSV" link_is "$menu_win\\StartUp\\Tandor CSV.lnk" "$install_win\\Tandor_CSV.exe"

echo "== started from its shortcut, without the maker's libraries"
started=$(win "$shortcut_run" start "$menu_win\\Tandor CSV.lnk" | tr '\n' '|')
check "says Communication.dll fehlt! and exits 0" same "$started" "Communication.dll fehlt!|0|"

# What the user and the program leave: the maker's libraries beside the exe,
# settings, the activity log, backups outside and inside the program folder.
touch "$install/TDProtocol.dll" "$install/Communication.dll"
mkdir -p "$install/Sicherung" "$prefix/drive_c/Tandor/Sicherung"
echo backup >"$install/Sicherung/2018012901140509.txt"
echo backup >"$prefix/drive_c/Tandor/Sicherung/2018012901140509.txt"
log=$(win winepath.exe -u "$local_win\\Ostwerk\\Tandor_CSV\\Tandor_CSV.log")
mkdir -p "$(dirname "$log")"
echo "2018-01-29 14:05:09 Start" >"$log"
win reg add 'HKCU\Software\Ostwerk\Tandor_CSV\Startwerte' /v Sicherungspfad /d 'C:\Tandor\Sicherung\' /f >/dev/null

echo "== $older over $version"
check "downgrade refused" refused /i "$older_msi" /qn /l*v "$(winpath "$work/downgrade.log")"
check "refused for the newer version installed" grep -aq "WIX_DOWNGRADE_DETECTED = {" "$work/downgrade.log"
check "one installed copy" same "$(copies)" 1
check "still $version" same "$(installed_version)" "$(version_word "$version")"
check "the exe is still there" cmp -s "$install/Tandor_CSV.exe" "$exe"

echo "== $version rebuilt over $version"
check "install exits 0" msi /i "$rebuilt_msi" /qn /l*v "$(winpath "$work/rebuilt.log")"
check "one installed copy" same "$(copies)" 1
check "autostart: Tandor CSV" link_is "$menu_win\\StartUp\\Tandor CSV.lnk" "$install_win\\Tandor_CSV.exe"
check "start menu: Tandor CSV" link_is "$menu_win\\Tandor CSV.lnk" "$install_win\\Tandor_CSV.exe"
check "the maker's libraries kept" exists "$install/Communication.dll"

echo "== uninstall"
check "uninstall exits 0" msi /x "$rebuilt_msi" /qn /l*v "$(winpath "$work/uninstall.log")"
check "no installed copy" same "$(copies)" 0
for f in $expected_files; do check "$f removed" absent "$install/$f"; done
check "start menu: Tandor CSV removed" absent "$menu/Tandor CSV.lnk"
check "start menu: Tandor CSV Anleitung removed" absent "$menu/Tandor CSV Anleitung.lnk"
check "autostart shortcut removed" absent "$startup/Tandor CSV.lnk"
check "the installer's own values removed" key_lacks 'HKCU\Software\Ostwerk\Tandor_CSV\Installation' Programm
check "settings kept" key_has 'HKCU\Software\Ostwerk\Tandor_CSV\Startwerte' Sicherungspfad
check "backup folder kept" exists "$prefix/drive_c/Tandor/Sicherung/2018012901140509.txt"
check "backup folder in the program folder kept" exists "$install/Sicherung/2018012901140509.txt"
check "the maker's libraries kept" exists "$install/TDProtocol.dll"
check "activity log kept" exists "$log"

[ "$failures" -eq 0 ] || {
  echo "$failures checks failed; msiexec logs in $work" >&2
  exit 1
}
