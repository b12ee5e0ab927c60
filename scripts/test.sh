#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs every test:
#   0. the clang-format check of every tracked C++ file and the layer check of the includes;
#   1. the normal build (build/, warnings are errors): all tests, the window's tests on Qt's
#      offscreen platform and under a virtual X server, the fuzz corpus replays included, and
#      each window test executable once more as one process (label "gui_whole"); then the
#      synthesis built again with clang -O3 must render the same bytes (determinism);
#   2. the ASan+UBSan build (build/asan, at -O1, test code at -O0), made beside the tests of
#      step 1: all tests again, each in its own process;
#   3. the ThreadSanitizer build (build/tsan, without the window): only the executables of the
#      tests that start a thread (labels "stress" and "thread", target murmel_tsan_tests; the
#      plug-in's LV2 build with its three-thread host among them), and those tests;
#   4. the Debian packages (label "package"), made beside steps 2 and 3: built from a copy of
#      the tree, checked with lintian, unpacked into a throwaway root and run. It compiles the
#      project once more, so the test runs of the other steps leave it out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"
# Tests spend most of their time waiting (virtual X servers, window managers, sound devices
# that play in real time), so ctest runs four per core.
test_jobs=$((4 * jobs))
# Linked with lld where it is installed: the 120 and more executables of each configuration
# link in a fifth of the time.
link=()
if command -v ld.lld >/dev/null; then
  link=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
    -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
fi
# Line tables only: enough for sanitizer reports and backtraces, and much cheaper to compile and
# link than full debug information.
debug=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
bash scripts/check-format.sh
bash scripts/check-layers.sh
rm -rf build/CMakeCache.txt build/asan/CMakeCache.txt build/tsan/CMakeCache.txt
mkdir -p build

# A build that runs beside the tests of the stage before, at a lower priority: the tests wait
# on X servers and sound devices most of the time, and the build takes the cores they leave
# idle, while a test that needs a core gets it first. Its output is shown when it is waited for.
# Each runs in a session of its own, so that a failing stage ends it with all its processes.
background() {
  local log=$1
  shift
  setsid --wait nice -n 10 "$@" >"$log" 2>&1 &
  background_pid=$!
  background_pids+=("$background_pid")
}
background_pids=()
trap 'for pid in "${background_pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done' EXIT
finish() {
  local pid=$1 log=$2 what=$3
  if ! wait "$pid"; then
    cat "$log"
    echo "FAILED: $what"
    exit 1
  fi
  cat "$log"
}

bash scripts/build.sh build "${debug[@]}" "${link[@]}" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
# The sanitizer builds optimise at -O1, as AddressSanitizer recommends: every check stays, the
# reports keep their lines, and the instrumented code compiles in about two thirds of the time.
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
background build/asan-build.log bash scripts/build.sh build/asan "${sanitized[@]}" "${link[@]}" \
  -DMURMEL_SANITIZE=address -DMURMEL_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
asan_build=$background_pid
ctest --test-dir build --output-on-failure -j "$test_jobs" -LE package
bash scripts/check-clang-render.sh build
finish "$asan_build" build/asan-build.log "the ASan+UBSan build"

# The Debian packages build from a copy of the tree beside the sanitizer tests.
background build/package-test.log ctest --test-dir build --output-on-failure -L package
package_test=$background_pid
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  ctest --test-dir build/asan --output-on-failure -LE 'gui_whole|package' -j "$test_jobs"
cmake -S . -B build/tsan -G Ninja "${sanitized[@]}" "${link[@]}" -DMURMEL_SANITIZE=thread -DMURMEL_BENCH=OFF -DMURMEL_GUI=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build/tsan -j "$jobs" --target murmel_tsan_tests
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build/tsan --output-on-failure -L 'stress|thread' -j "$test_jobs"
finish "$package_test" build/package-test.log "the Debian package test"
echo "all tests passed"
