#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded number
# of inputs (and at most FUZZ_SECONDS, default 40, per target) over a scratch
# copy of its seed corpus; fails on any crash.
#   scripts/fuzz.sh [build folder, default build-fuzz] [runs, default 20000]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
runs=${2:-20000}
seconds=${FUZZ_SECONDS:-40}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

mapfile -t fuzzers < <(find "$root/tests/fuzz" -maxdepth 1 -name '*Fuzzer.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
[ "${#fuzzers[@]}" -gt 0 ] || { echo "no fuzzers in tests/fuzz" >&2; exit 1; }

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVEL_FUZZ=ON -DQUORVEL_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target "${fuzzers[@]}" -j "${FUZZ_JOBS:-4}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for fuzzer in "${fuzzers[@]}"; do
    name=$(printf '%s' "${fuzzer%Fuzzer}" | tr '[:upper:]' '[:lower:]')
    corpus="$scratch/$name"
    mkdir -p "$corpus"
    [ -d "$root/tests/fuzz/corpus/$name" ] && cp -R "$root/tests/fuzz/corpus/$name/." "$corpus/"
    echo "[fuzz] $fuzzer: $runs runs or ${seconds}s over ${corpus#"$scratch/"}"
    if ! (cd "$scratch" && "$build/tests/fuzz/$fuzzer" -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$scratch/$fuzzer-" "$corpus"); then
        echo "[fuzz] $fuzzer failed; reproducer(s):" >&2
        mkdir -p "$build/fuzz-artifacts"
        rm -f "$build/fuzz-artifacts/$fuzzer-"*
        cp "$scratch/$fuzzer-"* "$build/fuzz-artifacts/" 2>/dev/null && ls "$build/fuzz-artifacts" >&2 || true
        status=1
    fi
done
exit $status
