#!/usr/bin/env bash
# Builds everything and runs every test: unit and host tests, the unit tests
# again held to SSE2, Steinberg's validator, the end-to-end editor test, the
# page tests in Chromium, the fonts, the unit tests under ASan+UBSan with the
# fuzzers, the concurrency tests under TSan, and the DSP tests built with a
# distribution's flags.
# Exits non-zero if any stage fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

passed=0; failed=0; failures=()
stage() { # name command...
  local name=$1; shift
  printf '\n=== %s ===\n' "$name"
  local start=$SECONDS
  if "$@"; then
    passed=$((passed + 1)); printf '=== %s: ok (%ss)\n' "$name" $((SECONDS - start))
  else
    failed=$((failed + 1)); failures+=("$name"); printf '=== %s: FAILED (%ss)\n' "$name" $((SECONDS - start))
  fi
}

scripts/deps.sh || exit 1
scripts/fonts.sh || exit 1

bundle="build/QuorvelEQ_artefacts/Release/VST3/QUORVEL EQ.vst3"
validator=".cache/vst3sdk/build/bin/Release/validator"

ctest_all() { (cd build && ctest --output-on-failure -j "$(nproc)" --timeout 900); }
validate() { "$validator" "$bundle" >build/validator.log 2>&1 && "$validator" -e "$bundle" >>build/validator.log 2>&1 \
               || { cat build/validator.log; return 1; }; grep -E '^Result:' build/validator.log; }
web_tests() { (cd tests/web && { [ -d node_modules ] || npm ci --silent --no-audit --no-fund; } && node --test); }
fonts_test() { /usr/bin/python3 tests/web/fonts.test.py "$root/.cache/fonts"; }
sanitized() {
  # The clang build that the fuzzers need also runs the whole unit suite
  # under AddressSanitizer and UndefinedBehaviorSanitizer.
  FUZZ_JOBS=$(scripts/build.sh --jobs) scripts/fuzz.sh build-fuzz >build-fuzz.log 2>&1 \
    || { tail -n 60 build-fuzz.log; return 1; }
  grep -E '^\[fuzz\]|^Done [0-9]+ runs' build-fuzz.log
  scripts/build.sh build-fuzz -- quorvel_tests quorvel_dsp_tests >/dev/null \
    && build-fuzz/tests/quorvel_dsp_tests --gtest_brief=1 && build-fuzz/tests/quorvel_tests --gtest_brief=1
}
baseline() {
  # The unit tests again with every vector path held to SSE2, the golden
  # session among them: the baseline must give the same samples.
  QUORVEL_SIMD=sse2 build/tests/quorvel_dsp_tests --gtest_brief=1 \
  && QUORVEL_SIMD=sse2 build/tests/quorvel_tests --gtest_brief=1
}
packaged() {
  # The DSP suite as a distribution would build it: its own flags, every
  # instruction of x86-64-v3 (fused multiply-add included) allowed anywhere.
  local flags="-march=x86-64-v3 -O2"
  scripts/build.sh build-packaged -DCMAKE_BUILD_TYPE=None "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    -DQUORVEL_BUILD_BENCH=OFF -- quorvel_dsp_tests \
  && build-packaged/tests/quorvel_dsp_tests --gtest_brief=1 \
  && QUORVEL_SIMD=sse2 build-packaged/tests/quorvel_dsp_tests --gtest_brief=1
}
tsan() {
  scripts/build.sh build-tsan -DQUORVEL_BUILD_BENCH=OFF \
    "-DCMAKE_C_FLAGS=-fsanitize=thread" "-DCMAKE_CXX_FLAGS=-fsanitize=thread" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" -- quorvel_tests \
  && TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/quorvel_tests --gtest_filter='*Concurrency*'
}

stage build scripts/build.sh build
[ "$failed" -eq 0 ] || { echo "stages: 0 passed, 1 failed"; exit 1; }
stage "unit, host and editor tests" ctest_all
stage "unit tests held to SSE2" baseline
stage "VST3 validator" validate
stage "page tests" web_tests
stage fonts fonts_test
stage "ASan+UBSan tests and fuzzers" sanitized
stage "TSan concurrency tests" tsan
stage "DSP tests built with x86-64-v3 -O2" packaged

printf '\n'
[ "$failed" -eq 0 ] || printf 'failed stages: %s\n' "${failures[*]}"
printf 'stages: %d passed, %d failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
