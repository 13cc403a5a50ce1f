#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (with AddressSanitizer
# and UndefinedBehaviorSanitizer; no benchmarks) and runs every test. Ends with
# the wall and CPU times of the build and of the tests. HALVO_BUILD_JOBS limits
# the parallel jobs of the build and of the test run (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
root="$(pwd)"
build="${HALVO_TEST_BUILD_DIR:-build/test}"
jobs="${HALVO_BUILD_JOBS:-$(nproc)}"

# One compiler cache for every clone on the machine (CI has no ccache setup of
# its own): paths below the clone are hashed relative to it and the build
# folder's own path is left out, so a clone elsewhere finds the same entries;
# precompiled headers are cached too. Settings already in the environment win.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

# Line tables are all a sanitizer report needs; full debug information would
# double what the compiler and the linker write. The check that every header
# compiles on its own takes only the headers changed since the merge base with
# main.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DHALVO_SANITIZE=ON -DHALVO_BUILD_BENCH=OFF -DHALVO_CHECK_HEADERS=CHANGED

# bash's `time` counts the CPU time of every process the command waited for
# (compilers, linkers, test programs); its report goes to a file.
TIMEFORMAT='%R s wall, %U s user, %S s system'
# User plus system time of such a line, in minutes.
cpu_minutes() { awk -F', ' '{ split($2, u, " "); split($3, s, " "); printf "%.1f", (u[1] + s[1]) / 60 }' <<<"$1"; }
times_file="$(mktemp)"
trap 'rm -f "$times_file"' EXIT
{ time cmake --build "$build" --parallel "$jobs" 2>&3; } 3>&2 2>"$times_file"
build_times="$(cat "$times_file")"
build_cpu="$(cpu_minutes "$build_times")"
status=0
{ time ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900 2>&3; } 3>&2 2>"$times_file" \
  || status=$?
test_times="$(tail -n 1 "$times_file")"
echo
echo "Build: $build_times ($build_cpu CPU-minutes)"
echo "Tests: $test_times ($(cpu_minutes "$test_times") CPU-minutes)"
exit "$status"
