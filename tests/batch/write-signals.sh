#!/usr/bin/env bash
# A report that cannot be written does not end the run: under a file-size
# limit the report's write fails (no SIGXFSZ), and into a pipe whose reader
# is gone (`| head -1`) it fails too (no SIGPIPE); each is told, every model is still
# written, and the run exits with 1. In one process and in several.
#   write-signals.sh ZMXCONV PROJECT_ROOT
set -euo pipefail
export LC_ALL=C
z="$(realpath "$1")"
root="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
# Forty singlets of long names: each model is 1 KB, the report some 8 KB.
for k in $(seq 1 40); do
  cp "$root/tests/data/Singlet.zmx" "$work/in/a-singlet-of-a-rather-long-name-to-lengthen-the-report-$k.zmx"
done
fail() { echo "write-signals: $*" >&2; exit 1; }
for jobs in 1 4; do
  # 4 blocks of 512 bytes: every model fits, the report does not.
  rm -rf "$work/out" && mkdir "$work/out"
  set +e
  (ulimit -f 4; "$z" convert -j $jobs --mmk "$root/tests/data/golden/Builtin.MMK" -g "$root/tests/data/glass" \
     -o "$work/out" "$work/in" > "$work/report" 2> "$work/err")
  code=$?
  set -e
  [ "$code" -eq 1 ] || fail "-j $jobs under a file-size limit exited with $code (153 is SIGXFSZ): $(cat "$work/err")"
  grep -q "write error on the standard output: File too large" "$work/err" || fail "-j $jobs: the failed report was not told"
  [ "$(ls "$work/out" | wc -l)" -eq 40 ] || fail "-j $jobs: $(ls "$work/out" | wc -l) models of 40 under a file-size limit"

  rm -rf "$work/out" && mkdir "$work/out"
  set +e
  "$z" convert -j $jobs --mmk "$root/tests/data/golden/Builtin.MMK" -g "$root/tests/data/glass" -o "$work/out" \
    "$work/in" 2> "$work/err" | { exec 0<&-; }  # the reader goes before the first line
  code=${PIPESTATUS[0]}
  set -e
  [ "$code" -eq 1 ] || fail "-j $jobs into a closed pipe exited with $code (141 is SIGPIPE)"
  grep -q "write error on the standard output: Broken pipe" "$work/err" || fail "-j $jobs: the closed pipe was not told"
  [ "$(ls "$work/out" | wc -l)" -eq 40 ] || fail "-j $jobs: $(ls "$work/out" | wc -l) models of 40 into a closed pipe"
done
echo "write-signals: the report's failures were told and every model written"
