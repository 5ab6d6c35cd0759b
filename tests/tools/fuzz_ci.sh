#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer (leaks
# included) and UndefinedBehaviorSanitizer in a build tree of their own, runs
# each over its seeds, then fuzzes each for a fixed time, several targets at
# once. Fails when the build breaks, a seed fails, or fuzzing finds a crash,
# undefined behaviour, a leak, a hang or runaway memory; the input that did
# it is kept beside the logs.
#
#   fuzz_ci.sh            build tree: $SC_FUZZ_BUILD_DIR or build-fuzz
#                         seconds per target: $SC_FUZZ_SECONDS (90)
#                         targets at once: $SC_FUZZ_JOBS (the number of cores)
#                         build jobs: $SC_BUILD_JOBS (the number of cores)
#                         logs and findings: $SC_ARTIFACTS/fuzz or <build>/fuzz-logs
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${SC_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${SC_FUZZ_SECONDS:-90}"
jobs="${SC_FUZZ_JOBS:-$(nproc)}"
build_jobs="${SC_BUILD_JOBS:-$(nproc)}"
start=$SECONDS

targets=()
for src in "$root"/tests/fuzz/*_fuzz.cpp; do
  name="$(basename "$src" _fuzz.cpp)"
  targets+=("$name")
done

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DSC_FUZZ=ON -DSC_BENCH=OFF >"$build/fuzz-configure.log" 2>&1 ||
  { cat "$build/fuzz-configure.log" >&2; echo "fuzz_ci.sh: configuring failed" >&2; exit 1; }
if ! cmake --build "$build" --target fuzz_targets --parallel "$build_jobs"; then
  echo "fuzz_ci.sh: the fuzz targets do not build with clang" >&2
  exit 1
fi
built=$((SECONDS - start))

logs="${SC_ARTIFACTS:+$SC_ARTIFACTS/fuzz}"
logs="${logs:-$build/fuzz-logs}"
rm -rf "$logs"
mkdir -p "$logs"
work="$(mktemp -d "${TMPDIR:-/tmp}/sc-fuzz-ci.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/runtime"
chmod 700 "$work/runtime"

export TMPDIR="$work/tmp"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/tools/lsan.supp:print_suppressions=0"

# One target: every seed once, then fuzzing for the fixed time from a copy
# of the seeds (the source tree is never written). Prints one summary line.
run_target() {
  local name="$1"
  local bin="$build/bin/fuzz_$name" seeds="$root/tests/data/fuzz/$name"
  local corpus="$work/corpus/$name" log="$logs/$name.log"
  mkdir -p "$corpus"
  # Files, not the folder: libFuzzer runs each once and writes nothing back.
  if ! find "$seeds" -type f -print0 |
    xargs -0 "$bin" -timeout=30 -artifact_prefix="$logs/$name-" >"$log" 2>&1; then
    echo "FAIL $name: a seed fails (see $log)"
    return 1
  fi
  if ! "$bin" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$logs/$name-" "$corpus" "$seeds" >>"$log" 2>&1; then
    echo "FAIL $name: fuzzing found a problem (see $log)"
    return 1
  fi
  local runs
  runs="$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  if [ -z "$runs" ]; then
    echo "FAIL $name: the fuzzer did not report its runs (see $log)"
    return 1
  fi
  echo "ok   $name: $(find "$seeds" -type f | wc -l) seeds, $runs inputs in ${seconds} s"
}
export -f run_target
export build root logs work seconds

status=0
printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_target "$1"' _ {} >"$work/summary" || status=$?
sort "$work/summary"
if [ "$status" -ne 0 ] || grep -q '^FAIL' "$work/summary"; then
  for name in "${targets[@]}"; do
    if grep -q "^FAIL $name:" "$work/summary"; then
      echo "---- $name (last lines of $logs/$name.log)" >&2
      grep -a -v '^ERROR; file ' "$logs/$name.log" | tail -n 60 >&2
    fi
  done
  echo "fuzz_ci.sh: failed; logs and inputs in $logs" >&2
  exit 1
fi
if [ "$(grep -c '^ok ' "$work/summary")" -ne "${#targets[@]}" ]; then
  echo "fuzz_ci.sh: not every target ran" >&2
  exit 1
fi
echo "fuzz_ci.sh: ${#targets[@]} targets clean (build ${built} s, total $((SECONDS - start)) s)"
