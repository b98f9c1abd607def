#!/usr/bin/env bash
# The settings an installation gives (public properties and a .reg file),
# under Wine: exactly those values under the user's Startwerte key, never over
# one that is there (an upgrade keeps them), per machine under HKLM; and a
# first start with the USB roll-out's settings collects from a simulated
# terminal within 15 s.
#
#   msi_settings_test.sh VERSION TANDOR_CSV.EXE CSVCONV.EXE STARTWERTE.EXE TDPROTOCOL.DLL COMMUNICATION.DLL WORK PREFIX
set -euo pipefail
version=$1 exe=$2 csvconv=$3 startwerte=$4 sim_tdprotocol=$5 sim_communication=$6 work=$7 prefix=$8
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
same() { [ "$1" = "$2" ] || { printf '     got      %s\n     expected %s\n' "$1" "$2" >&2; return 1; }; }

"$root/packaging/make-packages" "$older" "$exe" "$csvconv" "$startwerte" "$work/older" >/dev/null
"$root/packaging/make-packages" "$version" "$exe" "$csvconv" "$startwerte" "$work/current" >/dev/null
older_msi=$(winpath "$work/older/Tandor_CSV-$older.msi")
current_msi=$(winpath "$work/current/Tandor_CSV-$version.msi")

user_key='HKCU\Software\Ostwerk\Tandor_CSV'
machine_key='HKLM\Software\Ostwerk\Tandor_CSV'
# The values of a Startwerte key, "Name TYPE data" sorted, joined by "|"; "-" when there is no key.
values() {
  local out
  out=$(win reg query "$1\\Startwerte") || { echo -; return 0; }
  printf '%s\n' "$out" | awk 'NF >= 2 && $2 ~ /^REG_/ { $1 = $1; print }' | sort | tr '\n' '|'
}
expect() { printf '%s\n' "$@" | sort | tr '\n' '|'; }

# A regedit export as a colleague's PC gives it: UTF-16, other keys beside ours.
/usr/bin/python3 - "$work/tandor.reg" <<'PY'
import sys
lines = ["Windows Registry Editor Version 5.00", "",
         "[HKEY_CURRENT_USER\\Software\\Ostwerk\\Tandor_CSV\\Startwerte]",
         '"Sicherungspfad"="C:\\\\Aus\\\\Datei\\\\"', '"Trennzeichen"=","', '"Lockup"=dword:00000001',
         '"Interface"=dword:00000001', '"Fremd"="x"', "",
         "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]",
         '"Tandor_Datei"="C:\\\\boese.exe"', ""]
open(sys.argv[1], "w", encoding="utf-16").write("\r\n".join(lines))
PY
reg_file=$(winpath "$work/tandor.reg")

# name | msiexec properties (one word each) | the values expected, "-" for no key
cases=(
  "USB roll-out|SICHERUNGSPFAD=C:\\Tandor\\Sicherung\\ AUSGABEPFAD=C:\\Tandor\\Export\\ TERMINALDATEI=\\Daten\\INVENT.TXT INTERFACE=USB TEXTMELDUNGEN=0|Sicherungspfad REG_SZ C:\\Tandor\\Sicherung\\;Pfad REG_SZ C:\\Tandor\\Export\\;Tandor_Datei REG_SZ \\Daten\\INVENT.TXT;Interface REG_DWORD 0x0;Meldungen REG_DWORD 0x0"
  "WLAN, lower case|INTERFACE=wlan WLANPORT=4711 TEXTMELDUNGEN=1|Interface REG_DWORD 0x2;Wlan_port REG_SZ 4711;Meldungen REG_DWORD 0x1"
  "Bluetooth|INTERFACE=BLUETOOTH COMPORT=COM5|Interface REG_DWORD 0x1;Com_Port REG_SZ COM5"
  "nothing given: a first start as ever||-"
  "a .reg file, the command line before it|EINSTELLUNGEN=$reg_file SICHERUNGSPFAD=C:\\Kommandozeile\\|Sicherungspfad REG_SZ C:\\Kommandozeile\\;Trennzeichen REG_SZ ,;Lockup REG_DWORD 0x1;Interface REG_DWORD 0x1"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name props wanted <<<"$c"
  echo "== $name"
  win reg delete "$user_key" /f >/dev/null || true
  # shellcheck disable=SC2086 # one word per property
  check "install exits 0" msi /i "$current_msi" /qn $props /l*v "$(winpath "$work/case.log")"
  IFS=';' read -r -a lines <<<"$wanted"
  if [ "$wanted" = - ]; then
    check "no Startwerte key" same "$(values "$user_key")" -
  else
    check "exactly those values" same "$(values "$user_key")" "$(expect "${lines[@]}")"
  fi
  check "uninstall exits 0" msi /x "$current_msi" /qn
done
check "the .reg file's other keys are not imported" same \
  "$(win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Tandor_Datei >/dev/null && echo imported)" ""

echo "== a wrong value stops the installation"
win reg delete "$user_key" /f >/dev/null || true
check "INTERFACE=LAN: install fails" eval '! msi /i "$current_msi" /qn INTERFACE=LAN'
check "nothing installed, no settings" same "$(win reg query "$user_key" >/dev/null && echo there)" ""
check "EINSTELLUNGEN of a missing file: install fails" eval '! msi /i "$current_msi" /qn EINSTELLUNGEN=C:\\fehlt.reg'

echo "== an upgrade keeps what the user changed"
win reg delete "$user_key" /f >/dev/null || true
check "$older installs" msi /i "$older_msi" /qn SICHERUNGSPFAD=C:\\Alt\\ INTERFACE=USB
win reg add "$user_key\\Startwerte" /v Sicherungspfad /d 'D:\Geaendert\' /f >/dev/null
win reg add "$user_key\\Startwerte" /v Interface /t REG_DWORD /d 2 /f >/dev/null
check "$version over it" msi /i "$current_msi" /qn SICHERUNGSPFAD=C:\\Neu\\ INTERFACE=USB WLANPORT=4711
check "changed values kept, a new one added" same "$(values "$user_key")" \
  "$(expect 'Sicherungspfad REG_SZ D:\Geaendert\' 'Interface REG_DWORD 0x2' 'Wlan_port REG_SZ 4711')"
check "uninstall exits 0" msi /x "$current_msi" /qn
check "settings kept after uninstall" same "$(values "$user_key")" \
  "$(expect 'Sicherungspfad REG_SZ D:\Geaendert\' 'Interface REG_DWORD 0x2' 'Wlan_port REG_SZ 4711')"

echo "== per machine (ALLUSERS=1)"
win reg delete "$user_key" /f >/dev/null || true
check "install exits 0" msi /i "$current_msi" /qn ALLUSERS=1 SICHERUNGSPFAD=C:\\Tandor\\ INTERFACE=USB TEXTMELDUNGEN=0 \
  /l*v "$(winpath "$work/machine.log")"
program_files=$(win cmd.exe /c echo %ProgramFiles%)
[ -e "$(win winepath.exe -u "$program_files (x86)")" ] && program_files="$program_files (x86)"
machine_dir=$(win winepath.exe -u "$program_files\\Tandor CSV")
common_menu=$(win winepath.exe -u "$(win cmd.exe /c echo %ProgramData%)\\Microsoft\\Windows\\Start Menu\\Programs")
check "the program under Program Files" test -f "$machine_dir/Tandor_CSV.exe"
check "the common Start menu" test -f "$common_menu/Tandor CSV.lnk"
check "autostart for every user" test -f "$common_menu/StartUp/Tandor CSV.lnk"
check "the settings under HKLM" same "$(values "$machine_key")" \
  "$(expect 'Sicherungspfad REG_SZ C:\Tandor\' 'Interface REG_DWORD 0x0' 'Meldungen REG_DWORD 0x0')"
check "none under HKCU" same "$(values "$user_key")" -
check "uninstall exits 0" msi /x "$current_msi" /qn ALLUSERS=1
check "the program removed" test ! -e "$machine_dir/Tandor_CSV.exe"
check "the common shortcuts removed" test ! -e "$common_menu/Tandor CSV.lnk"

echo "== the roll-out's first start collects from a USB terminal"
win reg delete "$user_key" /f >/dev/null || true
backup=$prefix/drive_c/Tandor/Sicherung
mkdir -p "$backup"
# The guide's line: without a WLAN port the first tick would stop at "Port numerischer Wert!".
check "install exits 0" msi /i "$current_msi" /qn TEXTMELDUNGEN=0 INTERFACE=USB WLANPORT=5000 \
  SICHERUNGSPFAD=C:\\Tandor\\Sicherung\\ AUSGABEPFAD=C:\\Tandor\\ TERMINALDATEI=\\Daten\\INVENT.TXT
install=$(win winepath.exe -u "$(win cmd.exe /c echo %LOCALAPPDATA%)\\Programs\\Tandor CSV")
cp "$sim_tdprotocol" "$install/TDProtocol.dll"
cp "$sim_communication" "$install/Communication.dll"
mkdir -p "$install/terminals/usb/0/Daten"
printf 'INVENTUR\r\n4006381333931   12\r\n' >"$install/terminals/usb/0/Daten/INVENT.TXT"
(cd "$install" && exec "$wine_run" "$install/Tandor_CSV.exe") >/dev/null 2>&1 &
started=$!
collected() {
  for _ in $(seq 30); do
    compgen -G "$backup/*.txt" >/dev/null && return 0
    sleep 0.5
  done
  return 1
}
check "a backup copy within 15 s" collected
check "it is the terminal's file" cmp -s "$(compgen -G "$backup/*.txt" | head -n1)" <(printf 'INVENTUR\r\n4006381333931   12\r\n')
kill "$started" 2>/dev/null || true
"$server" -k >/dev/null 2>&1 || true
wait "$started" 2>/dev/null || true

[ "$failures" -eq 0 ] || {
  echo "$failures checks failed; msiexec logs in $work" >&2
  exit 1
}
