#!/usr/bin/env bash
# The two release files of a build: what is in them and nothing else.
#
#   packages_test.sh VERSION TANDOR_CSV.EXE CSVCONV.EXE STARTWERTE.EXE WORK
set -euo pipefail
version=$1 exe=$2 csvconv=$3 startwerte=$4 work=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what" >&2; failures=$((failures + 1)); fi
}
same() { [ "$1" = "$2" ] || { echo "     got '$1', expected '$2'" >&2; return 1; }; }

rm -rf "$work"
"$root/packaging/make-packages" "$version" "$exe" "$csvconv" "$startwerte" "$work" >/dev/null
zip_file=$work/Tandor_CSV-$version.zip
msi_file=$work/Tandor_CSV-$version.msi

echo "== $(basename "$zip_file")"
check "holds exactly the program, csvconv, the guide with its pictures and LIESMICH.txt" \
  same "$(unzip -Z1 "$zip_file" | sort | tr '\n' ' ')" \
  "Anleitung.html LIESMICH.txt Tandor_CSV.exe csvconv.exe preview.png screenshot.png verlauf.png weitere-einstellungen.png "
mkdir -p "$work/unzipped"
unzip -q "$zip_file" -d "$work/unzipped"
check "the exe is the build's" cmp -s "$work/unzipped/Tandor_CSV.exe" "$exe"
check "csvconv is the build's" cmp -s "$work/unzipped/csvconv.exe" "$csvconv"
check "the guide's pictures and links resolve" python3 "$here/check_guide.py" "$work/unzipped/Anleitung.html"
liesmich=$work/unzipped/LIESMICH.txt
check "LIESMICH.txt starts with a UTF-8 byte-order mark" same "$(head -c3 "$liesmich" | od -An -tx1 | tr -d ' ')" efbbbf
check "LIESMICH.txt has CR LF line ends only" same "$(tr -cd '\n' <"$liesmich" | wc -c)" "$(grep -c $'\r$' "$liesmich")"
check "LIESMICH.txt names version $version" grep -q "Tandor CSV $version" "$liesmich"

echo "== $(basename "$msi_file")"
check "installs exactly the program, csvconv and the guide with its pictures" \
  same "$(msiinfo export "$msi_file" File | tail -n +4 | cut -f3 | sort | tr '\n' ' ')" \
  "Anleitung.html Tandor_CSV.exe csvconv.exe preview.png screenshot.png verlauf.png weitere-einstellungen.png "
property() { msiinfo export "$msi_file" Property | awk -F'\t' -v p="$1" '$1 == p { print $2 }' | tr -d '\r'; }
check "product version $version" same "$(property ProductVersion)" "$version"
check "no ALLUSERS: installs for the user" same "$(property ALLUSERS)" ""
# Word count 2 = compressed, + 8 = needs no elevation.
check "needs no administrator rights" same "$(msiinfo suminfo "$msi_file" | sed -n 's/^Source: \([0-9]*\).*/\1/p')" 10
check "carries Startwerte.exe to run, not to install" same "$(msiinfo export "$msi_file" Binary | tail -n +4 | cut -f1 | tr '\n' ' ')" "Startwerte "
check "no library of the terminals' maker, nor a simulator" same "$(msiinfo export "$msi_file" File | grep -ci '\.dll' || true)" 0

[ "$failures" -eq 0 ] || exit 1
