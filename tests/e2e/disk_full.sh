#!/usr/bin/env bash
# Runs the disk-full cases of e2e_tests with a real full disk: a 64 KiB tmpfs
# that Wine reaches through Z:. Exits 77 (ctest: skipped) where the machine
# refuses the mount; the simulator's partial download and the conversion's
# write-failure tests stand in for it then.
#   disk_full.sh WINE-RUN E2E_TESTS.exe
set -uo pipefail
wine_run=$1
tests=$2

dir=$(mktemp -d /tmp/tandor-full-XXXXXX)
cleanup() {
  umount "$dir" 2>/dev/null || umount -l "$dir" 2>/dev/null
  rmdir "$dir" 2>/dev/null
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=64k tmpfs "$dir" 2>/dev/null; then
  echo "SKIPPED: this machine refuses 'mount -t tmpfs' (root is needed): no real disk-full run"
  exit 77
fi
TANDOR_FULL_DISK=$dir "$wine_run" "$tests" --gtest_filter='*DiskFull*'
