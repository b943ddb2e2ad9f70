#!/usr/bin/env bash
# Runs orvex-cli as Slurm job arrays on a real single-node Slurm that this script
# starts on this machine (munged, slurmctld and slurmd from Debian's munge and
# slurm-wlm packages, with their own key, socket, ports and folders, so a Slurm
# already on the machine is never touched), and checks the cluster recipe:
#   1. a 4-task array over a list of 40 photos saves every result once, byte for
#      byte as a local run, and its reports list every photo once, from the
#      task whose share it is;
#   2. an array cancelled mid-way and submitted again finishes the set, skips
#      what was done, and leaves no torn or temporary file.
# Needs root (the daemons run as root). Where they cannot run here it prints
# "test-slurm: SKIPPED: <reason>" and exits 0; a failed check exits 1. With
# --required (scripts/test.sh as root, where the bootstrap installed Slurm and
# munge) a daemon that does not start is a failure too: a broken recipe must not
# pass as a skip.
#
# Usage: scripts/test-slurm.sh [--required] [BUILD_DIR]   (default: build)
set -euo pipefail

required=0
if [[ ${1:-} == --required ]]; then
  required=1
  shift
fi

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-build}
[[ $build_dir == /* ]] || build_dir=$PWD/$build_dir
cli=$build_dir/src/cli/orvex-cli
array_script=$repo/scripts/slurm/orvex-array.sbatch
sample=$repo/samples/coffee.bmp
tasks=4
photos=40
# Slow enough (about a third of a second a photo on one core) that a
# cancellation lands while the array is still working.
job_options=(-q --threads 1 --engine exact --subsample 4)

# A run inside someone's Slurm or Kubernetes job must not pass its own task
# index on to the local run or to the test's arrays.
while read -r var; do unset "$var"; done < <(compgen -v | grep -E '^(SLURM_|SBATCH_|SQUEUE_|SCANCEL_|JOB_COMPLETION_INDEX$|ORVEX_)' || true)
# Result names carry the locale's decimal separator, and the report reader
# below decodes \u escapes only in a UTF-8 locale.
export LC_ALL=C.UTF-8
export PATH=$PATH:/usr/sbin:/sbin

say() { printf 'test-slurm: %s\n' "$*"; }
skip() {
  ((required)) && fail "$* (the cluster test is required here)"
  say "SKIPPED: $*"
  skipping=1
  exit 0
}
fail() { printf 'test-slurm: FAILED: %s\n' "$*" >&2; exit 1; }
now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }
seconds() { printf '%d.%d s' $(($1 / 1000)) $(($1 % 1000 / 100)); }

[[ -x $cli ]] || fail "no orvex-cli at $cli (build it first)"
[[ -r $sample ]] || fail "no sample photo at $sample"
((EUID == 0)) || skip "needs root to run munged, slurmctld and slurmd"
for cmd in munged munge unmunge slurmctld slurmd sbatch squeue scancel sinfo scontrol; do
  command -v "$cmd" >/dev/null || skip "$cmd is missing (apt-get install slurm-wlm munge)"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvex-slurm.XXXXXX")
tmp=$(cd "$tmp" && pwd -P)
# munged wants every folder above its socket open to all.
chmod 755 "$tmp"
skipping=0
jobs=()

# Stops daemons by their pid files (name:pidfile), making sure each pid is
# still that daemon, and waits until they are gone.
stop_daemons() {
  local entry pid pids=() i alive
  for entry; do
    [[ -s ${entry#*:} ]] || continue
    pid=$(<"${entry#*:}")
    [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == *"${entry%%:*}"* ]] || continue
    kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
  done
  for ((i = 0; i < 50; i++)); do
    alive=0
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null && alive=1
    done
    ((alive)) || return 0
    sleep 0.2
  done
  kill -KILL "${pids[@]}" 2>/dev/null || true
}

cleanup() {
  local rc=$? i
  set +e
  trap - EXIT INT TERM HUP
  # A reader that went away must not stop the daemons from being stopped.
  trap '' PIPE
  if ((rc != 0 && !skipping)); then
    for f in "$tmp"/logs/*.out; do
      [[ -s $f ]] && { echo "--- job log ${f##*/}:"; tail -n 20 "$f"; }
    done
    ((${#jobs[@]})) && { echo "--- slurmctld log:"; tail -n 15 "$tmp/log/slurmctld.log"; }
  fi
  # Job steps outlive slurmd, so the jobs go first.
  if ((${#jobs[@]})) && [[ -s $tmp/slurmctld.pid ]]; then
    scancel "${jobs[@]}" 2>/dev/null
    for ((i = 0; i < 75; i++)); do
      [[ -z $(squeue -h -o %i -j "$(IFS=,; echo "${jobs[*]}")" 2>/dev/null) ]] && break
      sleep 0.2
    done
  fi
  stop_daemons "slurmd:$tmp/slurmd.pid" "slurmctld:$tmp/slurmctld.pid"
  stop_daemons "munged:$tmp/munge/munged.pid"
  rm -rf "$tmp"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 141' PIPE
trap 'exit 143' TERM

# A free TCP port, so the daemons never meet a Slurm already on this machine.
free_port() {
  local p
  for _ in {1..100}; do
    p=$((20000 + RANDOM % 40000))
    [[ $p != "${1:-}" ]] || continue
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return 0; }
  done
  return 1
}

# --- daemons -------------------------------------------------------------------
t0=$(now_ms)
mkdir -p "$tmp"/{munge,state,spool,log,logs}
chmod 700 "$tmp/munge"
dd if=/dev/urandom of="$tmp/munge/munge.key" bs=1024 count=1 status=none
chmod 600 "$tmp/munge/munge.key"
chmod 755 "$tmp/munge"
socket=$tmp/munge/munge.socket
munged --key-file="$tmp/munge/munge.key" --socket="$socket" \
  --pid-file="$tmp/munge/munged.pid" --log-file="$tmp/munge/munged.log" \
  --seed-file="$tmp/munge/munged.seed" </dev/null >"$tmp/munge/munged.out" 2>&1 ||
  skip "munged did not start: $(tail -n 1 "$tmp/munge/munged.out")"
munge -n -S "$socket" | unmunge -S "$socket" >/dev/null 2>&1 ||
  skip "munged does not answer on its socket"

node=$(uname -n)
node=${node%%.*}
cpus=$(nproc)
ctld_port=$(free_port) && slurmd_port=$(free_port "$ctld_port") || skip "no free TCP port"
export SLURM_CONF=$tmp/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=orvextest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
SlurmdParameters=config_overrides
MpiDefault=none
ReturnToService=2
KillWait=5
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=512 State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF

slurmctld </dev/null >"$tmp/log/slurmctld.out" 2>&1 ||
  skip "slurmctld did not start: $(tail -n 1 "$tmp/log/slurmctld.out")"
for ((i = 0; ; i++)); do
  scontrol ping 2>/dev/null | grep -q 'is UP' && break
  ((i < 100)) || skip "slurmctld does not answer: $(tail -n 1 "$tmp/log/slurmctld.log" 2>/dev/null)"
  sleep 0.2
done
slurmd -N "$node" </dev/null >"$tmp/log/slurmd.out" 2>&1 ||
  skip "slurmd did not start: $(tail -n 1 "$tmp/log/slurmd.out")"
for ((i = 0; ; i++)); do
  [[ $(sinfo -h -n "$node" -o %T 2>/dev/null) == idle* ]] && break
  ((i < 150)) || skip "slurmd did not register: $(tail -n 1 "$tmp/log/slurmd.log" 2>/dev/null)"
  sleep 0.2
done
say "single-node Slurm up on $node ($cpus CPUs, ports $ctld_port/$slurmd_port) in $(seconds $(($(now_ms) - t0)))"

# --- the photos ------------------------------------------------------------------
# Different content each: the sample enhanced 40 ways, in JPEG and PNG, then given
# names that a list has to carry as they are. The list names them relative to
# the folder the jobs run in, so a line may start with a dash.
t0=$(now_ms)
gen=$tmp/gen
mkdir -p "$gen" "$tmp/photos"
cp "$sample" "$gen/sample.bmp"
gen_args=(-q --subsample 4 --quality 90)
for ((i = 0; i < photos; i++)); do
  format=jpeg
  ((i % 4 == 3)) && format=png
  scaling=linear
  ((i >= photos / 2)) && scaling=wpgw
  gen_args+=(--format "$format" --scaling "$scaling" --slope $((i % (photos / 2) + 1)) "$gen/sample.bmp")
done
"$cli" "${gen_args[@]}" || fail "orvex-cli could not make the test photos"
rm "$gen/sample.bmp"
stems=("with space" "it's" 'say "cheese"' "café crème" "-starts-with-dash" 'back\slash'
  "Ελληνικά" "日本語" 'dollar $HOME' "star*")
list=$tmp/photos.list
: >"$list"
i=0
while IFS= read -r made; do
  stem="photo $i"
  ((i < ${#stems[@]})) && stem="${stems[i]} $i"
  mv "$gen/$made" "$tmp/photos/$stem.${made##*.}"
  printf '%s\n' "$stem.${made##*.}" >>"$list"
  i=$((i + 1))
done < <(ls "$gen")
((i == photos)) || fail "made $i test photos, not $photos"
[[ $(md5sum "$tmp"/photos/* | cut -d' ' -f1 | sort -u | wc -l) == "$photos" ]] ||
  fail "two test photos are the same"
declare -A position
i=0
while IFS= read -r path; do position[$path]=$i; i=$((i + 1)); done <"$list"
say "made $photos photos in $(seconds $(($(now_ms) - t0)))"

# --- the local run every array is compared with -----------------------------------
t0=$(now_ms)
local_dir=$tmp/local
(cd "$tmp/photos" && "$cli" "${job_options[@]}" --no-shard --output-dir "$local_dir" --files-from "$list") ||
  fail "the local run failed"
# The hidden record of each result's source (.NAME.source) is left out; any other file is not.
expected=$(cd "$local_dir" && find . -mindepth 1 ! -name '.*.source' -printf '%P\n' | LC_ALL=C sort)
[[ $(grep -c '' <<<"$expected") == "$photos" ]] || fail "the local run made $(grep -c '' <<<"$expected") results, not $photos"
say "local run (no Slurm): $photos results in $(seconds $(($(now_ms) - t0)))"

# --- helpers for the checks ---------------------------------------------------------

# The decoded value of a string field of one JSON line (no jq on a bare machine).
json_string() {
  local field=$1 line=$2 s out='' c i=0 cp lo ch
  local re='"'$field'"[[:space:]]*:[[:space:]]*"(([^"\\]|\\.)*)"'
  [[ $line =~ $re ]] || return 1
  s=${BASH_REMATCH[1]}
  while ((i < ${#s})); do
    c=${s:i:1}
    if [[ $c != '\' ]]; then
      out+=$c
      i=$((i + 1))
      continue
    fi
    c=${s:i+1:1}
    i=$((i + 2))
    case $c in
      b) out+=$'\b' ;;
      f) out+=$'\f' ;;
      n) out+=$'\n' ;;
      r) out+=$'\r' ;;
      t) out+=$'\t' ;;
      u)
        cp=$((16#${s:i:4}))
        i=$((i + 4))
        if ((cp >= 0xD800 && cp < 0xDC00)) && [[ ${s:i:2} == '\u' ]]; then
          lo=$((16#${s:i+2:4}))
          cp=$((0x10000 + ((cp - 0xD800) << 10) + lo - 0xDC00))
          i=$((i + 6))
        fi
        printf -v ch "\\U$(printf %08x "$cp")"
        out+=$ch
        ;;
      *) out+=$c ;;
    esac
  done
  printf '%s' "$out"
}

# Submits the array script over the list; prints the job id.
submit() {
  local results=$1 reports=$2
  ORVEX_CLI=$cli sbatch --parsable --array=0-$((tasks - 1)) --chdir="$tmp/photos" \
    --output="$tmp/logs/%A_%a.out" "$array_script" "$list" "$reports" \
    "${job_options[@]}" --output-dir "$results"
}

still_queued() {
  local out
  if ! out=$(squeue -h -o %i -j "$1" 2>&1); then
    [[ $out == *"Invalid job id"* ]] && return 1
    fail "squeue: $out"
  fi
  [[ -n $out ]]
}

wait_for() {
  local id=$1 limit=$2 start=$SECONDS
  while still_queued "$id"; do
    ((SECONDS - start < limit)) || fail "job $id still in the queue after ${limit}s"
    sleep 0.3
  done
}

count_results() {
  [[ -d $1 ]] || { echo 0; return; }
  find "$1" -mindepth 1 -maxdepth 1 -type f ! -name '.*' | wc -l
}

# The folder holds exactly the local run's results, byte for byte, and nothing
# else (no second copy, no temporary or partial file).
same_as_local() {
  local dir=$1 what=$2 got name
  got=$(cd "$dir" && find . -mindepth 1 ! -name '.*.source' -printf '%P\n' | LC_ALL=C sort)
  if [[ $got != "$expected" ]]; then
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") | head -n 10 >&2
    fail "$what: the results folder differs from the local run's (< local, > array)"
  fi
  while IFS= read -r name; do
    cmp -s "$local_dir/$name" "$dir/$name" || fail "$what: $name differs from the local run's"
  done <<<"$expected"
}

# Reads the reports of one array: every photo of the list once, each in the
# report of the task whose share it is. Sets saved/skipped/failed.
check_reports() {
  local dir=$1 what=$2 k line source status result lines=0
  local -A seen=()
  saved=0 skipped=0 failed=0
  for ((k = 0; k < tasks; k++)); do
    [[ -f $dir/report-$k.jsonl ]] || fail "$what: no report from task $k"
    while IFS= read -r line; do
      lines=$((lines + 1))
      source=$(json_string source "$line") || fail "$what: a report line without a source: $line"
      status=$(json_string status "$line") || fail "$what: a report line without a status: $line"
      [[ -n ${position[$source]+x} ]] || fail "$what: report $k names a photo not in the list: $source"
      ((position[$source] % tasks == k)) ||
        fail "$what: task $k reported $source, line $((position[$source] + 1)) of the list"
      [[ -z ${seen[$source]+x} ]] || fail "$what: $source is reported twice"
      seen[$source]=1
      case $status in
        saved | skipped)
          result=$(json_string result "$line") || fail "$what: no result for $source: $line"
          grep -qxF -- "${result##*/}" <<<"$expected" || fail "$what: unexpected result $result"
          ;;
      esac
      case $status in
        saved) saved=$((saved + 1)) ;;
        skipped) skipped=$((skipped + 1)) ;;
        failed) failed=$((failed + 1)) ;;
        *) fail "$what: status \"$status\" for $source" ;;
      esac
    done <"$dir/report-$k.jsonl"
  done
  ((lines == photos && ${#seen[@]} == photos)) ||
    fail "$what: the reports hold $lines lines about ${#seen[@]} photos, not $photos"
}

# --- 1. one array over the list -----------------------------------------------------
t0=$(now_ms)
id=$(submit "$tmp/results1" "$tmp/reports1") || fail "sbatch refused the array"
jobs+=("$id")
wait_for "$id" 120
elapsed1=$(($(now_ms) - t0))
same_as_local "$tmp/results1" "array"
check_reports "$tmp/reports1" "array"
((saved == photos)) || fail "array: $saved saved, $skipped skipped, $failed failed of $photos"
say "array of $tasks tasks: $photos results, identical to the local run, in $(seconds "$elapsed1")"

# --- 2. cancelled mid-way, then submitted again ----------------------------------------
t0=$(now_ms)
results2=$tmp/results2
id=$(submit "$results2" "$tmp/reports2") || fail "sbatch refused the array"
jobs+=("$id")
while :; do
  done_now=$(count_results "$results2")
  ((done_now == 0)) || break
  still_queued "$id" || fail "the second array ended before saving anything"
  (($(now_ms) - t0 < 120000)) || fail "the second array saved nothing in 120 s"
  sleep 0.1
done
scancel "$id"
at_cancel=$(count_results "$results2")
cancelled_after=$(($(now_ms) - t0))
wait_for "$id" 60
stopped_after=$(($(now_ms) - t0))
before=$(count_results "$results2")
((before < photos)) || fail "the cancellation came too late: all $photos results were saved"
say "second array: scancel after $(seconds "$cancelled_after") with $at_cancel results, stopped after $(seconds "$stopped_after") with $before"

t0=$(now_ms)
id=$(submit "$results2" "$tmp/reports3") || fail "sbatch refused the array"
jobs+=("$id")
wait_for "$id" 120
elapsed3=$(($(now_ms) - t0))
same_as_local "$results2" "resubmission"
check_reports "$tmp/reports3" "resubmission"
((skipped == before && saved == photos - before && failed == 0)) ||
  fail "resubmission: $saved saved, $skipped skipped, $failed failed; $before were done before"
say "resubmitted: $skipped skipped, $saved saved in $(seconds "$elapsed3"); the set is complete and identical to the local run"
say "passed"
