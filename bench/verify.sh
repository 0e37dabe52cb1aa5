#!/usr/bin/env bash
# What proving every model costs a batch: zmxconv convert over the corpus
# lens files copied COPIES times (default 9: 522 files), beside the same
# run with --verify (each model read back and traced against its design),
# five times each in turns, in parallel and with -j 1. Prints the medians
# and their ratio (verifying / converting).
#   bench/verify.sh [BUILD_DIR] [COPIES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
copies="${2:-9}"
corpus="$root/../shared/corpus"
[ -d "$corpus/agf" ] || { echo "verify.sh: $corpus is not there" >&2; exit 0; }
z="$build/app/cli/zmxconv"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zmx-verify.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
mapfile -d '' lenses < <(find "$corpus" -type f \( -iname '*.zmx' -o -iname '*.zmf' -o -iname '*.zar' \) -print0)
for k in $(seq -w 1 "$copies"); do
  mkdir -p "$tmp/src/c$k"
  cp "${lenses[@]}" "$tmp/src/c$k/"
done
files=$(find "$tmp/src" -type f | wc -l)
cp "$root/tests/data/golden/Builtin.MMK" "$tmp/m.MMK"
# The aspheres are written as their conics, so that they are proven too.
run() { rm -rf "$tmp/out"; "$z" convert -q -r --mkdir --asphere-tolerance 0.01 --mmk "$tmp/m.MMK" -g "$corpus/agf" \
          -o "$tmp/out" "$@" "$tmp/src" > /dev/null 2>&1 || true; }
run  # the page cache warm
ms() { echo $(( ($2 - $1) / 1000000 )); }
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
plain=() proven=() plain1=() proven1=()
for i in 1 2 3 4 5; do
  t0=$(date +%s%N); run; t1=$(date +%s%N); plain+=("$(ms "$t0" "$t1")")
  t0=$(date +%s%N); run --verify; t1=$(date +%s%N); proven+=("$(ms "$t0" "$t1")")
  t0=$(date +%s%N); run -j 1; t1=$(date +%s%N); plain1+=("$(ms "$t0" "$t1")")
  t0=$(date +%s%N); run -j 1 --verify; t1=$(date +%s%N); proven1+=("$(ms "$t0" "$t1")")
  echo "run $i: convert ${plain[-1]} ms, --verify ${proven[-1]} ms; -j 1: ${plain1[-1]} ms, --verify ${proven1[-1]} ms"
done
models=$(find "$tmp/out" -type f | wc -l)
p=$(median "${plain[@]}") v=$(median "${proven[@]}") p1=$(median "${plain1[@]}") v1=$(median "${proven1[@]}")
echo "$files lens files ($copies copies), $models models, $(nproc) processors"
echo "medians: convert $p ms, --verify $v ms; -j 1: convert $p1 ms, --verify $v1 ms"
echo "ratio --verify / convert: $(awk -v a="$v" -v b="$p" 'BEGIN { printf "%.2f", a / b }')" \
  "(-j 1: $(awk -v a="$v1" -v b="$p1" 'BEGIN { printf "%.2f", a / b }'))"
