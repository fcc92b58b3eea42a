#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests. Exits non-zero on any
# failure.
#   scripts/test.sh [CTEST ARGS]       the whole suite, release build in build/
#   scripts/test.sh --sanitize [ARGS]  the whole suite under AddressSanitizer and
#                                      UndefinedBehaviorSanitizer, in build-sanitize/
#   scripts/test.sh --bench [ARGS]    the benchmarks (quorvane-bench ARGS), release
#                                      build in build/, with Pillow beside them
#   scripts/test.sh --fuzz [SECONDS [DECODER_SECONDS]]
#                                      every fuzz target for SECONDS each (default
#                                      60), the decoder target for DECODER_SECONDS
#                                      (default SECONDS), in build-fuzz/; fails on
#                                      any finding, kept in build-fuzz/findings/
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
  local decoder_seconds="${2:-$seconds}"
  local seeds="${BUILD_DIR}/seeds" found="${BUILD_DIR}/found" findings="${BUILD_DIR}/findings"
  rm -rf "$seeds" "$findings"
  mkdir -p "$seeds" "$found" "$findings"
  "${BUILD_DIR}/fuzz/quorvane-fuzz-seeds" "$seeds"
  # The conformance images beside the checkout, when they are there.
  local corpus="${ROOT}/../shared/corpus"
  if [ -d "$corpus" ]; then
    find "$corpus" -type f -size -256k ! -name '*.txt' ! -name '*.md' ! -name '*.tsv' -exec cp -t "$seeds" {} + 2>/dev/null || true
  fi
  echo "Seeds: $(ls "$seeds" | wc -l) files"
  local failed=() summary=() target name time log
  while read -r target; do
    [ -n "$target" ] || continue
    name="${target#quorvane-fuzz-}"
    time="$seconds"
    [ "$name" = decode ] && time="$decoder_seconds"
    log="${BUILD_DIR}/${name}.log"
    mkdir -p "${found}/${name}"
    echo "Fuzzing ${name} for ${time} s"
    # Qt's readers warn about every damaged file; the fuzzer makes millions.
    if ! QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*=false' "${BUILD_DIR}/fuzz/${target}" \
      -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="${findings}/${name}-" "${found}/${name}" "$seeds" >"$log" 2>&1; then
      failed+=("$name")
      tail -n 60 "$log"
    fi
    summary+=("$(printf '%-22s %12s executions %8s exec/s' "$name" \
      "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")" \
      "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")")")
  done <"${BUILD_DIR}/fuzz/targets.txt"
  printf '%s\n' "${summary[@]}"
  if [ ${#failed[@]} -gt 0 ]; then
    echo "Findings from: ${failed[*]} (in ${findings}/)"
    return 1
  fi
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
  --bench)
    shift
    install_missing_packages "${BENCH_PACKAGES[@]}"
    configure_and_build --target quorvane-bench
    cd "$BUILD_DIR"
    QT_QPA_PLATFORM=offscreen bench/quorvane-bench "$@"
    ;;
  --fuzz)
    shift
    install_missing_packages "${FUZZ_PACKAGES[@]}"
    BUILD_DIR="${ROOT}/build-fuzz"
    BUILD_TYPE=RelWithDebInfo
    CMAKE_OPTIONS=(-DQUORVANE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    configure_and_build --target quorvane-fuzzers
    sanitizer_environment
    run_fuzzer "$@"
    ;;
  *)
    install_missing_packages
    configure_and_build
    run_suite "$@"
    ;;
esac
