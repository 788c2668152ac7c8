#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build briefly (seconds each), from its seed corpus.
set -euo pipefail
build=$(cd "${1:-build-fuzz}" && pwd)
secs=${FUZZ_SECONDS:-20}
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds="$build/fuzz/seeds/$name"
  mkdir -p "$seeds"
  echo "fuzzing $name for ${secs}s"
  (cd "$build/fuzz" && "$target" -max_total_time="$secs" -rss_limit_mb=2048 "$seeds" >/dev/null 2>"$build/fuzz/$name.log") ||
    { tail -50 "$build/fuzz/$name.log"; exit 1; }
done
