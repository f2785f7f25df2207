#!/usr/bin/env bash
# Configures and builds one build folder.
#   scripts/build.sh FOLDER [cmake options...] [-- targets...]
#   scripts/build.sh --jobs      prints the number of compile jobs it would use
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
opts=(); targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
  opts+=("$1"); shift
done
# About 2 GB of memory per compile job (JUCE's GUI module needs it), of the
# memory free now: other builds on the machine count.
mem_gb=$(awk '/MemAvailable/ {print int($2 / 1048576)}' /proc/meminfo)
jobs=$(( mem_gb / 2 )); [ "$jobs" -ge 1 ] || jobs=1
[ "$jobs" -le "$(nproc)" ] || jobs=$(nproc)
jobs=${QUORVEL_JOBS:-$jobs}
[ "$dir" != "--jobs" ] || { echo "$jobs"; exit 0; }
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${opts[@]}" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; exit 1; }
fi
if [ "${#targets[@]}" -gt 0 ]; then
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
else
  cmake --build "$dir" -j "$jobs"
fi
