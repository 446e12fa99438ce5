# How the project's scripts build and run the harnesses (sourced by
# scripts/fuzz and scripts/fuzz-grow).
#   fuzz_build <root>
# sets up the machine and builds the harnesses in build-fuzz/ (clang, ASan
# and UBSan, the code under test instrumented for libFuzzer).
#   fuzz_run <root> <harness> <libFuzzer arguments>...
# runs build-fuzz/fuzz/<harness>_fuzz with the sanitizer runtime first in the
# process, its dictionary when it has one, and the limits every run shares.
fuzz_build() {
    local root="$1"
    "$root/scripts/setup"
    cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_C_COMPILER=clang \
          -DCMAKE_CXX_COMPILER=clang++ -DKESTRUNE_SANITIZE=ON -DKESTRUNE_FUZZ=ON >/dev/null
    cmake --build "$root/build-fuzz" --target fuzzers
}

fuzz_run() {
    local root="$1" h="$2"
    shift 2
    # The wsprintf harness formats its pieces one call each: a longer input
    # only makes more of them, at a cost.
    local max_len=4096
    [ "$h" = wsprintf ] && max_len=1024
    local options=(-rss_limit_mb=4096 -max_len="$max_len")
    [ -f "$root/fuzz/$h.dict" ] && options+=(-dict="$root/fuzz/$h.dict")
    # The interpreter's own allocations, never freed before exit, would
    # drown any leak report in the harnesses that embed it; leaks of Python
    # objects are the reference-count tests' business. The others are
    # checked for leaks as they run.
    local leaks=1
    case "$h" in ostrel|pyconvert) leaks=0 ;; esac
    LD_PRELOAD="$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)" \
    ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=1" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$root/build-fuzz/fuzz/${h}_fuzz" "${options[@]}" "$@"
}
