#!/usr/bin/env bash
#SBATCH --job-name=orvex
#SBATCH --cpus-per-task=1
#SBATCH --output=orvex-%A_%a.out
#
# Enhances every photo of a list as a Slurm job array. Each task hands the
# whole list to orvex-cli, which keeps only its own share (with N tasks, every
# Nth photo of the list from the task's index on), so the list is never split
# by hand. Submitted without --array, one job does it all.
#
# Submit (arguments after the script name are the list, a folder for the
# reports, then any orvex-cli options, which apply to every photo):
#
#   sbatch --array=0-15 scripts/slurm/orvex-array.sbatch photos.list reports \
#       --output-dir /shared/enhanced --subsample 4
#
# The list holds one photo a line. ORVEX_CLI names the program when it is not
# on PATH (sbatch passes the environment on). A task runs as many threads as it
# has CPUs (sbatch --cpus-per-task=N; an option --threads of yours wins).
# Give --array one range, with a step if you like (0-15, 1-31:2, 0-15%4): with
# a list of indexes (--array=1,5) orvex-cli cannot tell the tasks' shares and
# refuses the tasks it cannot place.
#
# Watch:        squeue --me
# Resume after a crash, a time limit or scancel: submit the same command
#   again. Results that already exist are skipped, and a result is only ever
#   in place once it is complete, so nothing is done twice or left half-written.
# Rerun only the photos that failed (jq reads the reports, one JSON a line):
#
#   jq -r 'select(.status == "failed") | .source' reports/report-*.jsonl > failed.list
#   sbatch --array=0-3 scripts/slurm/orvex-array.sbatch failed.list reports-rerun \
#       --output-dir /shared/enhanced --subsample 4
#
# A task exits 1 when any of its photos failed, so Slurm marks it FAILED. A
# second run writes its reports afresh: save the failed list before it.
set -euo pipefail

if (($# < 2)); then
  echo "usage: sbatch --array=0-N orvex-array.sbatch LIST REPORT_DIR [orvex-cli option]..." >&2
  exit 2
fi

list=$1
report_dir=$2
shift 2
mkdir -p -- "$report_dir"

# Everything but the list goes first: the options apply only to the photos
# named after them, and the whole-run ones are refused after the first photo.
# Where Slurm does not bind a task to its CPUs (TaskPlugin=task/none), orvex-cli
# would see every core of the node, however few of them the task was given.
exec "${ORVEX_CLI:-orvex-cli}" --threads "${SLURM_CPUS_PER_TASK:-1}" "$@" \
  --keep-going --skip-existing \
  --report "$report_dir/report-${SLURM_ARRAY_TASK_ID:-0}.jsonl" \
  --files-from "$list"
