# The judgement section of the benchmarks: the points of on-beat presses (and 20 ms off) by the
# keys for 0 to 3 lanes away at every level's speed. Sourced by scripts/bench.
# $1: the release build folder. Prints the table, then "judgement on-beat: min=3 max=3"
# (target: 3 and 3); returns non-zero when an on-beat press scores less.
bench_judgement() {
    local build="$1"
    local program="$build/bench/bench_judgement"
    if [ ! -x "$program" ]; then
        echo "judgement: $program is not built" >&2
        return 1
    fi
    echo "# judgement: points per press (-1: none), columns 0 to 3 lanes away; target: 3 on the beat"
    "$program"
}
