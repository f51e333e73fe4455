#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in their own tree and runs
# each for a short while: the committed seeds (native/fuzz/corpus/<target>,
# which also hold every input that once crashed) first, then new inputs.
#
#   bash scripts/fuzz.sh                         # every target, 15 s each (CI)
#   bash scripts/fuzz.sh json dispatch           # some targets
#   FUZZ_SECONDS=3600 FUZZ_JOBS=4 bash scripts/fuzz.sh   # long run: an hour each, 4 workers per target
#
# Targets: json dispatch base64 blob hex profile_name asset. New inputs that
# reach new code collect in $FUZZ_BUILD_DIR/corpus/<target> (kept between
# runs); a crash leaves its input in $FUZZ_BUILD_DIR/artifacts/ and fails the
# run. Replay one input: $FUZZ_BUILD_DIR/fuzz_<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-15}
JOBS=${FUZZ_JOBS:-1}
ALL=(json dispatch base64 blob hex profile_name asset)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${ALL[@]}")

command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (run scripts/setup.sh)" >&2; exit 1; }
# A tree configured from another source folder cannot be reconfigured from
# this one: start it anew.
if [ -f "$BUILD/CMakeCache.txt" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$(pwd)" "$BUILD/CMakeCache.txt"; then
  rm -rf "$BUILD"
fi
cmake -S . -B "$BUILD" -DTISKO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null

mkdir -p "$BUILD/artifacts" "$BUILD/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local t=$1
  local seeds=native/fuzz/corpus/$t work=$BUILD/corpus/$t
  mkdir -p "$work"
  local extra=()
  [ -f native/fuzz/json.dict ] && case $t in json|dispatch) extra+=(-dict=native/fuzz/json.dict) ;; esac
  [ "$JOBS" -gt 1 ] && extra+=(-fork="$JOBS" -ignore_crashes=0)
  "$BUILD/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$BUILD/artifacts/$t-" "${extra[@]}" "$work" "$seeds" >"$BUILD/logs/$t.log" 2>&1
}

pids=()
for t in "${targets[@]}"; do
  [ -x "$BUILD/fuzz_$t" ] || { echo "fuzz: no target $t" >&2; exit 1; }
  run_one "$t" &
  pids+=($!)
done

status=0
printf '%-14s %12s %10s  %s\n' target runs seconds result
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
  log=$BUILD/logs/$t.log
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' | awk '{s+=$1} END {print s+0}')
  [ "$runs" = 0 ] && runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  printf '%-14s %12s %10s  %s\n' "$t" "${runs:-?}" "$SECONDS_EACH" "$result"
  if [ $result = FAILED ]; then
    echo "---- $log (tail) ----"
    tail -40 "$log"
    ls -1 "$BUILD/artifacts/$t-"* 2>/dev/null | sed 's/^/crash input: /'
  fi
done
exit $status
