#!/usr/bin/env bash
# Runs every test: the Release build's tests (unit tests and the real-host tests), then the unit
# tests once more in a second build with AddressSanitizer and UndefinedBehaviorSanitizer.
# Run ./setup.sh first. `./test.sh --quick` skips the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
export CCACHE_BASEDIR="$PWD"
cmake --build build
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${1:-}" != "--quick" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHARREL_SANITIZE=ON "${launcher[@]}"
    # Sanitized compiles of JUCE's larger modules take a few GB each: keep their number bounded.
    cmake --build build-sanitize -j "$((jobs < 6 ? jobs : 6))"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizer-suppressions.txt
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE host
fi
