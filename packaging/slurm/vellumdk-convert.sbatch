#!/bin/bash
# A Slurm job array that converts a list of files, one array task per file, each task one
# run of vellumdk-convert. The list holds the input paths separated by NUL bytes (as
# `find ... -print0` writes them), so any file name can be listed; task N converts entry
# N (from 0) into OUTDIR/<file name>.pdf. Submit it with one task per entry:
#
#   find /shared/in -type f -print0 > /shared/list
#   n=$(tr -cd '\0' < /shared/list | wc -c)
#   sbatch --array=0-$((n - 1))%8 vellumdk-convert.sbatch /shared/list /shared/out
#
# Each task's exit code is vellumdk-convert's (0 converted, 1 failed, 3 no such input);
# `sacct -j JOBID --format=JobID,State,ExitCode` lists the tasks that did not convert.
#SBATCH --job-name=vellumdk-convert
#SBATCH --output=vellumdk-convert-%A_%a.out
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
#SBATCH --time=00:15:00
set -euo pipefail

if [ $# -ne 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=0-N vellumdk-convert.sbatch LIST OUTDIR" >&2
  exit 2
fi
list="$1"
outdir="$2"
index="$SLURM_ARRAY_TASK_ID"

# Entry number $index of the NUL-separated list, read without ever handing it to a shell
# or a command line as code.
input=""
n=0
while IFS= read -r -d '' entry; do
  if [ "$n" -eq "$index" ]; then
    input="$entry"
    break
  fi
  n=$((n + 1))
done < "$list"
if [ -z "$input" ]; then
  echo "vellumdk-convert.sbatch: the list $list has no entry $index" >&2
  exit 2
fi

name="${input##*/}"
# The file name with its extension: report.ps and report.png in one list make
# report.ps.pdf and report.png.pdf, never one PDF over the other.
exec vellumdk-convert --json -- "$outdir/$name.pdf" "$input"
