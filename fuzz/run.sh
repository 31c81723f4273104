#!/usr/bin/env bash
# Runs each reader's fuzzer for a bounded time on fresh seed corpora, all four
# at once; builds nothing. Exits non-zero when any fuzzer finds a crash, leak
# or sanitizer error; the inputs that caused it are kept in BUILD_DIR/fuzz/artifacts.
#   fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS}
seconds=${2:?usage: fuzz/run.sh BUILD_DIR SECONDS}
bin=$build/fuzz
artifacts=$bin/artifacts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"

"$bin/fuzz_seeds" "$work/seeds"

readers=(bmp tga jpeg png)
pids=()
for reader in "${readers[@]}"; do
  mkdir -p "$work/corpus/$reader"
  "$bin/fuzz_$reader" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/$reader-" \
    "$work/corpus/$reader" "$work/seeds/$reader" >"$work/$reader.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!readers[@]}"; do
  reader=${readers[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'Done [0-9]* runs' "$work/$reader.log" | tail -n1 || true)
    echo "fuzz_$reader: ok (${runs:-no run count})"
  else
    echo "fuzz_$reader: FAILED" >&2
    tail -n 60 "$work/$reader.log" >&2
    status=1
  fi
done
exit $status
