#!/usr/bin/env bash
# What a crash in the middle of a batch leaves: zmxconv convert is killed
# with SIGKILL at random moments, the parent alone (its workers follow) or
# the whole run at once, over a folder of models of an earlier run. Every
# model must then be whole old or whole new, byte for byte, none lost, and
# the temporaries the kills left must go with the next run once they are
# older than a minute. Then three runs at once into one folder, and a run
# whose worker is killed alone.
#   kill-at-random.sh ZMXCONV PROJECT_ROOT [ROUNDS]
set -euo pipefail
export LC_ALL=C  # the messages grepped for are the English ones
z="$(realpath "$1")"
root="$(realpath "$2")"
rounds="${3:-20}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The samples several times over, and the corpus lens files where ../shared is.
mkdir -p "$work/in" "$work/glass"
cp "$root"/samples/glass/* "$work/glass/"
for k in 1 2 3 4 5 6; do
  mkdir -p "$work/in/s$k"
  cp "$root"/samples/*.zmx "$root"/samples/*.zmf "$work/in/s$k/"
done
corpus="$root/../shared/corpus"
if [ -d "$corpus/zmx" ]; then
  cp "$corpus"/agf/* "$work/glass/"
  for k in 1 2 3; do
    mkdir -p "$work/in/c$k"
    cp "$corpus"/zmx/* "$work/in/c$k/"
  done
fi
cp "$root/tests/data/golden/Builtin.MMK" "$work/m.MMK"
convert() { "$z" convert -q -r -j 4 --mkdir --mmk "$work/m.MMK" -g "$work/glass" "$@" "$work/in" > /dev/null 2>&1 || true; }

# The old models differ from the new ones: other wavelengths, other indices.
convert --wave 0.5,0.6 -o "$work/old"
start=$(date +%s%N)
convert -o "$work/new"
took=$(( ($(date +%s%N) - start) / 1000000 + 1 ))  # ms
models=$(find "$work/new" -type f | wc -l)
same=$(cd "$work/new" && find . -type f -exec cmp -s {} "$work/old/{}" \; -print | wc -l)
if [ "$models" -lt 20 ] || [ "$same" -gt 0 ]; then
  echo "kill-at-random: $models models, $same of them the same old and new: nothing to tell apart" >&2
  exit 1
fi

left=0
for round in $(seq "$rounds"); do
  rm -rf "$work/out"
  cp -r "$work/old" "$work/out"
  setsid "$z" convert -q -r -j 4 --mmk "$work/m.MMK" -g "$work/glass" -o "$work/out" "$work/in" > /dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v ms=$(( RANDOM % (took + took / 4 + 1) )) 'BEGIN { printf "%.3f", ms / 1000 }')"
  if (( round % 2 )); then
    kill -9 "$pid" 2> /dev/null || true
  else
    kill -9 -- "-$pid" 2> /dev/null || true
  fi
  wait "$pid" 2> /dev/null || true
  while kill -0 -- "-$pid" 2> /dev/null; do sleep 0.01; done  # the workers too
  bad=0
  while IFS= read -r -d '' f; do
    rel="${f#"$work/out/"}"
    case "$(basename "$rel")" in .zmxtmp-*) left=$((left + 1)); continue ;; esac
    if ! cmp -s "$f" "$work/new/$rel" && ! cmp -s "$f" "$work/old/$rel"; then
      echo "kill-at-random: round $round: $rel is neither the old model nor the new one" >&2
      bad=1
    fi
  done < <(find "$work/out" -type f -print0)
  while IFS= read -r -d '' f; do
    rel="${f#"$work/old/"}"
    [ -f "$work/out/$rel" ] || { echo "kill-at-random: round $round: $rel is gone" >&2; bad=1; }
  done < <(find "$work/old" -type f -print0)
  [ "$bad" = 0 ] || exit 1
done

# The next run removes what the kills left (aged past a minute here) and
# writes every model.
find "$work/out" -name '.zmxtmp-*' -exec touch -d '2 minutes ago' {} +
convert -o "$work/out"
if [ -n "$(find "$work/out" -name '.zmxtmp-*')" ]; then
  echo "kill-at-random: the next run left temporaries" >&2
  exit 1
fi
diff -r "$work/new" "$work/out" > /dev/null || { echo "kill-at-random: the next run did not write every model" >&2; exit 1; }
# Three runs at once into one folder: every model whole, none unwritten, no
# temporary left.
mkdir -p "$work/together"
for k in 1 2 3; do
  "$z" convert -q -r -j 4 --mmk "$work/m.MMK" -g "$work/glass" -o "$work/together" "$work/in" > /dev/null \
    2> "$work/together-$k.err" &
done
wait
if grep -h "not written" "$work"/together-*.err; then
  echo "kill-at-random: runs at once into one folder left models unwritten" >&2
  exit 1
fi
[ -z "$(find "$work/together" -name '.zmxtmp-*')" ] || { echo "kill-at-random: runs at once left temporaries" >&2; exit 1; }
diff -r "$work/new" "$work/together" > /dev/null || { echo "kill-at-random: runs at once wrote other models" >&2; exit 1; }

# A worker killed alone: the run goes on, tells each input that worker had
# as not converted and why, and does not exit 0. Two workers over many
# inputs, so that one is still converting when it is found and killed.
mkdir -p "$work/many"
for k in $(seq 300); do
  mkdir -p "$work/many/s$k"
  cp "$root"/samples/*.zmx "$root"/samples/*.zmf "$work/many/s$k/"
done
told=0
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  rm -rf "$work/w"
  "$z" convert -q -r -j 2 --mkdir --mmk "$work/m.MMK" -g "$work/glass" -o "$work/w" "$work/many" > /dev/null 2> "$work/w.err" &
  pid=$!
  worker=
  for k in $(seq 200); do
    worker=$(pgrep -P "$pid" | head -1 || true)
    [ -n "$worker" ] && break
    sleep 0.001
  done
  [ -n "$worker" ] && kill -9 "$worker" 2> /dev/null || true
  rc=0
  wait "$pid" || rc=$?
  if grep -q ": not converted: the worker converting it ended (killed by signal 9)" "$work/w.err"; then
    [ "$rc" != 0 ] || { echo "kill-at-random: a run whose worker was killed exited 0" >&2; exit 1; }
    told=1
    break
  fi
done
[ "$told" = 1 ] || { echo "kill-at-random: a killed worker's inputs were never told" >&2; exit 1; }

echo "kill-at-random: $rounds kills of a run of $models models (about $took ms): every model whole old or whole new;" \
  "the kills left $left temporaries in all, and a later run removes them; three runs at once into one folder" \
  "wrote every model whole; a killed worker's inputs are told"
