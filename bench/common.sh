# What the benchmark scripts share; sourced as `. "$(dirname "$0")/common.sh" NAME [BUILD_DIR]`.
# Sets root, build (default build/), corpus and tmp (removed at the end;
# a script with a trap of its own removes it there), and ends the script
# with 0 when the corpus is not there.
bench_name="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${2:-$root/build}")"
corpus="$root/../shared/corpus"
[ -d "$corpus/agf" ] || { echo "$bench_name: $corpus is not there" >&2; exit 0; }
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zmx-bench.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

# Every corpus lens file (.zmx, .zmf, .zar) copied COPIES times into
# $tmp/src: into a folder per copy (c01, c02...), or with `flat` into the
# one folder under names of their own; the builtin coefficient file as
# $tmp/m.MMK, so that no run fits one.
copy_corpus() {
  local copies="$1" layout="${2:-}" k f
  local lenses
  mapfile -d '' lenses < <(find "$corpus" -type f \( -iname '*.zmx' -o -iname '*.zmf' -o -iname '*.zar' \) -print0)
  mkdir -p "$tmp/src"
  for k in $(seq -w 1 "$copies"); do
    if [ "$layout" = flat ]; then
      for f in "${lenses[@]}"; do cp "$f" "$tmp/src/c$k-$(basename "$f")"; done
    else
      mkdir -p "$tmp/src/c$k"
      cp "${lenses[@]}" "$tmp/src/c$k/"
    fi
  done
  cp "$root/tests/data/golden/Builtin.MMK" "$tmp/m.MMK"
}

# A Wine prefix at DIR whose ZEMAX, C:\ZEMAX\ZEMAX.EXE owning .zmx, holds the
# corpus catalogs as GlassCat and the corpus lens files as Samples; its
# registry written by hand, as the Qt window reads it.
fake_zemax_prefix() {
  local prefix="$1"
  mkdir -p "$prefix/drive_c/ZEMAX" "$prefix/dosdevices"
  ln -s ../drive_c "$prefix/dosdevices/c:"
  printf 'MZ' > "$prefix/drive_c/ZEMAX/ZEMAX.EXE"
  ln -s "$(realpath "$corpus/agf")" "$prefix/drive_c/ZEMAX/GlassCat"
  ln -s "$(realpath "$corpus/zmx")" "$prefix/drive_c/ZEMAX/Samples"
  printf 'WINE REGISTRY Version 2\n\n[Software\\\\Classes\\\\.zmx\\\\Shell\\\\Open\\\\Command] 1\n@="C:\\\\ZEMAX\\\\ZEMAX.EXE %%1"\n' > "$prefix/system.reg"
}

# Milliseconds between two `date +%s%N`, and the middle of five figures.
ms() { echo $(( ($2 - $1) / 1000000 )); }
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
