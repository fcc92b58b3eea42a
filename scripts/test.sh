#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests. Exits non-zero on any
# failure.
#   scripts/test.sh [CTEST ARGS]       the whole suite, release build in build/
#   scripts/test.sh --sanitize [ARGS]  the whole suite under AddressSanitizer and
#                                      UndefinedBehaviorSanitizer, in build-sanitize/
#   scripts/test.sh --fuzz [SECONDS]   the decoder fuzzer for SECONDS (default 60),
#                                      in build-fuzz/; findings in build-fuzz/findings/
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

run_suite() {
  cd "$BUILD_DIR"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure "$@"
}

# Any report, leaks included, stops the process with a failure, but for the
# third-party leaks listed in scripts/lsan-suppressions.txt.
sanitizer_environment() {
  export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_init_order=1"
  export LSAN_OPTIONS="suppressions=${ROOT}/scripts/lsan-suppressions.txt:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
}

run_fuzzer() {
  local seconds="${1:-60}"
  local seeds="${BUILD_DIR}/seeds" found="${BUILD_DIR}/found" findings="${BUILD_DIR}/findings"
  rm -rf "$seeds" "$findings"
  mkdir -p "$seeds" "$found" "$findings"
  "${BUILD_DIR}/fuzz/quorvane-fuzz-seeds" "$seeds"
  # The conformance images beside the checkout, when they are there.
  local corpus="${ROOT}/../shared/corpus"
  if [ -d "$corpus" ]; then
    find "$corpus" -type f -size -256k ! -name '*.txt' ! -name '*.md' ! -name '*.tsv' -exec cp -t "$seeds" {} + 2>/dev/null || true
  fi
  echo "Fuzzing the decoder for ${seconds} s with $(ls "$seeds" | wc -l) seed files"
  QT_QPA_PLATFORM=offscreen "${BUILD_DIR}/fuzz/quorvane-fuzz-decode" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="${findings}/" "$found" "$seeds"
}

case "${1:-}" in
  --sanitize)
    shift
    install_missing_packages
    BUILD_DIR="${ROOT}/build-sanitize"
    BUILD_TYPE=RelWithDebInfo
    CMAKE_OPTIONS=(-DQUORVANE_SANITIZE=ON)
    configure_and_build
    sanitizer_environment
    run_suite "$@"
    ;;
  --fuzz)
    shift
    install_missing_packages "${FUZZ_PACKAGES[@]}"
    BUILD_DIR="${ROOT}/build-fuzz"
    BUILD_TYPE=RelWithDebInfo
    CMAKE_OPTIONS=(-DQUORVANE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    configure_and_build --target quorvane-fuzz-decode quorvane-fuzz-seeds
    sanitizer_environment
    run_fuzzer "$@"
    ;;
  *)
    install_missing_packages
    configure_and_build
    run_suite "$@"
    ;;
esac
