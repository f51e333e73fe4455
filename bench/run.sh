#!/usr/bin/env bash
# Every speed and memory figure in one run: builds what is missing, measures
# each command and whole-program path beside the raw work it wraps (its
# floor) on this machine, and prints one table of ratios against the goals.
#
#   bash bench/run.sh                  # about ten minutes
#   BENCH_REPETITIONS=9 bash bench/run.sh
#
# Results land in build/bench-results/ (table.md, the raw JSON and logs);
# BUILD_DIR names another build tree.
set -euo pipefail
cd "$(dirname "$0")/.."

REPS=${BENCH_REPETITIONS:-5}
export BUILD_DIR=${BUILD_DIR:-build}
bash scripts/setup.sh >/dev/null
bash scripts/build.sh --all >/dev/null
for t in vault_bench io_bench bench_make_profile; do
  [ -x "$BUILD_DIR/bench/$t" ] || { echo "bench: $BUILD_DIR/bench/$t was not built (is libbenchmark-dev installed?)" >&2; exit 1; }
done
build=$(realpath -m "$BUILD_DIR")
export TISKO_BUILD_DIR=$build TISKO_BINARY=${TISKO_BINARY:-$build/app/tisko-notes}

out=$build/bench-results
work=$build/bench-work   # on the disk the data would live on, not in memory
rm -rf "$out" "$work"
mkdir -p "$out" "$work"
export TISKO_BENCH_DIR=$work

# The command benchmarks: their repetitions interleaved at random with those
# of the raw work, so a burst of other load falls on both alike. Freed memory
# stays with the process on both sides, so the figures compare the work done
# rather than how often the kernel hands out fresh pages.
gb=(--benchmark_repetitions="$REPS" --benchmark_enable_random_interleaving=true
    --benchmark_min_time=0.2 --benchmark_out_format=json)
tunables=glibc.malloc.mmap_threshold=268435456:glibc.malloc.trim_threshold=536870912
echo "bench: vault commands (unlock, blobs, password change, index) ..." >&2
GLIBC_TUNABLES=$tunables "$BUILD_DIR/bench/vault_bench" "${gb[@]}" --benchmark_out="$out/vault.json" >"$out/vault.log" 2>&1
echo "bench: notes, pictures and page assets ..." >&2
GLIBC_TUNABLES=$tunables "$BUILD_DIR/bench/io_bench" "${gb[@]}" --benchmark_out="$out/io.json" >"$out/io.log" 2>&1

# The whole program, in its window under Xvfb.
echo "bench: cold start and memory beside MiniBrowser ..." >&2
node bench/startup/startup.mjs --runs 5 >"$out/startup.txt" 2>&1 || echo "bench: start-up measurement failed (see $out/startup.txt)" >&2
# The page's rows, each beside its floor in the same window. The two
# profile scripts share one profile of 10,000 notes, made by the first.
echo "bench: opening a profile of 10,000 notes ..." >&2
node bench/open_profile.mjs --notes 10000 --runs 3 --root "$work/profile" --json "$out/open.json" >"$out/open.log" 2>&1 ||
  echo "bench: profile opening failed (see $out/open.log)" >&2
echo "bench: switching, typing and searching among 10,000 notes ..." >&2
node bench/big_profile.mjs --notes 10000 --root "$work/profile" --json "$out/profile.json" >"$out/profile.log" 2>&1 ||
  echo "bench: the 10,000-note profile failed (see $out/profile.log)" >&2
echo "bench: opening, typing in and saving notes of 10 KB to 1 MB ..." >&2
node bench/big_note.mjs --json "$out/note.json" >"$out/note.log" 2>&1 ||
  echo "bench: the big notes failed (see $out/note.log)" >&2

rm -rf "$work"
node bench/report.mjs "$out" | tee "$out/table.md"
