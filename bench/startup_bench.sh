#!/bin/bash
# Start-up to the menu bar in a 25 x 80 terminal (tmux), on a practice folder
# made by folder_jobs_bench. The folder is copied first (the program writes
# its settings and work tables where it runs), then the program is started
# several times; each start is timed from the exec to the first capture of
# the pane that shows the menu bar. The row gives the median and fails the
# run when it is over the goal.
#
#   startup_bench.sh <planzoti program> <practice folder> [starts, 7]
set -eu
program=$(realpath "$1")
source_folder=$2
starts=${3:-7}
goal_ms=250
menu="paZienti  Primanota"

work=$(mktemp -d /tmp/startup_bench.XXXXXX)
session="startup_bench_$$"
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$source_folder"/. "$work"/
# A running installation: tables in line with the program, today's backup
# made, the screen's settings in place, so the start asks nothing.
printf 'planzoti,2026121420:00:00\r\n' >"$work/file.chk"
mkdir -p "$work/bk"
# An archive the start reads as the day's backup (a file that is none gets
# the day's backup written beside it).
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(zipfile.ZipInfo("ccli.dbf", (2024, 1, 15, 9, 0, 0)), "table")' \
  "$work/bk/planzoti$(date +%Y%m%d).zac"
printf '[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n[print]\r\noutdev=PDF\r\n[colors]\r\ncolbrowse=N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG\r\ncoldelete=R/N,R+/N\r\n[me]\r\ntipo=1\r\n[backup]\r\nbkupdir=%s/bk/\r\nprefbkup=PLANZOTI\r\n' "$work" >"$work/main.ini"

times=()
for i in $(seq 1 "$starts"); do
  rm -f "$work/.t0"
  tmux new-session -d -s "$session" -x 80 -y 25 -c "$work" \
    "date +%s%N > '$work/.t0'; exec '$program'"
  deadline=$(($(date +%s) + 30))
  until tmux capture-pane -p -t "$session" 2>/dev/null | grep -q "$menu"; do
    if (($(date +%s) > deadline)); then
      echo "start $i: no menu within 30 s" >&2
      tmux capture-pane -p -t "$session" >&2 || true
      exit 1
    fi
    sleep 0.002
  done
  t1=$(date +%s%N)
  t0=$(cat "$work/.t0")
  times+=($(((t1 - t0) / 1000000)))
  tmux kill-session -t "$session"
  sleep 0.3
done

sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$((${#sorted[@]} / 2))]}
status=""
((median > goal_ms)) && status="   MISSED"
printf '%-26s program %8d ms   (starts: %s)   goal %d ms%s\n' "start-up to the menu" "$median" \
  "${times[*]}" "$goal_ms" "$status"
[ -z "$status" ]
