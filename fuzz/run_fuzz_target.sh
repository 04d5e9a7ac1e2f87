#!/bin/sh
# Runs one fuzz target for a number of seconds over its seed corpus.
#   run_fuzz_target.sh <target> <seed corpus> <work folder> <seconds>
# New inputs go to <work folder>/corpus (the seeds stay as they are), a
# finding to <work folder>/crash-*, the fuzzer's figures to
# <work folder>/fuzz.log. Exits non-zero on a finding.
set -u
# Host leaks are not the question here: the fuzz platform checks after each
# input that the driver code gave back all its pool, and LeakSanitizer's
# scan after every input would cost most of the run.
target=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work/corpus"
"$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 -print_final_stats=1 -detect_leaks=0 \
  -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$work/fuzz.log" 2>&1
status=$?
if [ $status -ne 0 ]; then
  tail -n 60 "$work/fuzz.log"
  echo "fuzz target $(basename "$target") failed (exit $status); the input is in $work/"
  exit $status
fi
# The last status line: executions, coverage, corpus size.
echo "$(basename "$target"): $(grep -E '^#[0-9]+' "$work/fuzz.log" | tail -n 1)"
