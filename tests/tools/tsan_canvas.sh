#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the canvas render tests with ThreadSanitizer in a build tree of their
# own and runs the test that renders off screen on a worker thread while the
# widget repaints, under Xvfb. Fails on any report that the suppressions
# (libraries without the sanitizer only) do not cover, and when the test does
# not run.
#
#   tsan_canvas.sh            build tree: $SC_TSAN_BUILD_DIR or build-tsan
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${SC_TSAN_BUILD_DIR:-$root/build-tsan}"
target=sc_common_ui_render_tests
filter='CanvasRender.RenderingOnAWorkerWhileTheWindowRepaints'
start=$SECONDS

flags="-fsanitize=thread -fno-omit-frame-pointer"
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSC_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >"$build/tsan-configure.log" 2>&1 ||
  { cat "$build/tsan-configure.log" >&2; exit 1; }
cmake --build "$build" --target "$target" --parallel "$(nproc)"

log="$(mktemp "${TMPDIR:-/tmp}/sc-tsan.XXXXXX")"
trap 'rm -f "$log"' EXIT
export TSAN_OPTIONS="suppressions=$root/tests/tools/tsan.supp:halt_on_error=1:exitcode=66:second_deadlock_stack=1"
export LIBGL_ALWAYS_SOFTWARE=1
status=0
bash "$root/tests/tools/with_xvfb.sh" "$build/bin/$target" --gtest_filter="$filter" \
  >"$log" 2>&1 || status=$?
cat "$log"
if grep -q "WARNING: ThreadSanitizer" "$log"; then
  echo "tsan_canvas.sh: ThreadSanitizer reported a problem" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "tsan_canvas.sh: the thread test failed (exit $status)" >&2
  exit 1
fi
if ! grep -q "^\[  PASSED  \] 1 test" "$log" || grep -q "SKIPPED" "$log"; then
  echo "tsan_canvas.sh: the thread test did not run" >&2
  exit 1
fi
echo "tsan_canvas.sh: no race reported ($((SECONDS - start)) s)"
