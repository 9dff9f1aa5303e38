#!/usr/bin/env bash
# The tidy export of a folder of results: the long CSV loads with Python's csv module into one
# table with the promised columns, one row per file, record, channel and point, and its values
# are the ones the one-file export gives; the summary is one JSON line per file. A file that is
# refused is said on standard error and left out, and the others are still written.
set -u
tool=$1
samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$samples/click-50dB.ABR" "with,comma.ABR"
cp "$samples/click-list.BIN" list.BIN
printf 'not a result\n' > text.ABR
"$tool" show "with,comma.ABR" > abr.json && "$tool" show list.BIN > bin.json &&
  "$tool" csv "with,comma.ABR" > abr.csv || { echo "FAIL: the one-file commands refused"; exit 1; }

fail=0
"$tool" csv --long "with,comma.ABR" text.ABR list.BIN > long.csv 2> long.err
rc=$?
[ $rc -eq 1 ] || { echo "FAIL: csv --long with a refused file exited $rc, not 1"; fail=1; }
[ "$(cat long.err)" = "text.ABR is not a valid ABR token file." ] ||
  { echo "FAIL: csv --long said: $(cat long.err)"; fail=1; }
"$tool" show --summary "with,comma.ABR" text.ABR list.BIN > summary.jsonl 2> summary.err
rc=$?
[ $rc -eq 1 ] || { echo "FAIL: show --summary with a refused file exited $rc, not 1"; fail=1; }

python3 - <<'PY' || fail=1
import csv, json, sys
ok = True
def check(what, cond):
    global ok
    if not cond:
        print("FAIL:", what)
        ok = False

abr, bin_ = json.load(open("abr.json")), json.load(open("bin.json"))
rows = list(csv.DictReader(open("long.csv", newline="")))
columns = ["file", "kind", "patient_id", "ear", "test_date", "record", "channel", "level_dB",
           "stimulus", "rate_Hz", "sweeps", "time_ms", "value_nV", "pm_nV"]
check("columns %s" % list(rows[0].keys()), list(rows[0].keys()) == columns)

# The ABR result: every point of each recorded channel; the BIN file: both sums of each record.
words = abr["container"]["words"]
abr_channels = [c for bit, c in ((1, "A"), (2, "B")) if abr["header"]["channels"] & bit]
bin_size, bin_records = bin_["header"]["size"], len(bin_["records"])
abr_rows = [r for r in rows if r["file"] == "with,comma.ABR"]
bin_rows = [r for r in rows if r["file"] == "list.BIN"]
check("ABR rows %d, want %d" % (len(abr_rows), words * len(abr_channels)),
      len(abr_rows) == words * len(abr_channels))
check("BIN rows %d, want %d" % (len(bin_rows), bin_size * bin_records * 2),
      len(bin_rows) == bin_size * bin_records * 2)
check("rows of no file", len(rows) == len(abr_rows) + len(bin_rows))

# Fields as stored, and the values of the one-file export.
one = list(csv.DictReader(open("abr.csv", newline="")))
for c in abr_channels:
    mine = [r for r in abr_rows if r["channel"] == c]
    check("ABR %s values" % c, [r["value_nV"] for r in mine] == [o[c + "_avg_nV"] for o in one])
    check("ABR %s plus-minus" % c, [r["pm_nV"] for r in mine] == [o[c + "_pm_nV"] for o in one])
    check("ABR %s times" % c, [r["time_ms"] for r in mine] == [o["time_ms"] for o in one])
first = abr_rows[0]
check("ABR level", float(first["level_dB"]) == abr["parameters"]["level"])
check("ABR stimulus", first["stimulus"] == abr["records"][1]["stimulus"])
check("ABR date", first["test_date"] == abr["index"]["test_date"])
check("ABR rate", int(first["rate_Hz"]) == abr["header"]["rate"])
for i, rec in enumerate(bin_["records"]):
    mine = [r for r in bin_rows if r["record"] == str(i + 1)]
    check("BIN record %d level" % (i + 1),
          {float(r["level_dB"]) for r in mine} == {rec["signal_level"]})
    check("BIN record %d sweeps" % (i + 1), {int(r["sweeps"]) for r in mine} == {rec["sweeps"]})
    check("BIN record %d channels" % (i + 1),
          [r["channel"] for r in mine] == ["A"] * bin_size + ["B"] * bin_size)

lines = open("summary.jsonl").read().splitlines()
check("summary lines %d, want 2" % len(lines), len(lines) == 2)
s = [json.loads(l) for l in lines]
check("summary files", [x["file"] for x in s] == ["with,comma.ABR", "list.BIN"])
check("ABR summary level", s[0]["level_dB"] == abr["parameters"]["level"])
check("ABR summary stops on a recorded event", set(s[0]["stop_reason"]) <= set(s[0]["events"])
      and s[0]["stop_reason"])
for c in "AB":
    rn = s[0]["residual_noise_nV"][c]
    check("ABR residual noise %s: %s" % (c, rn),
          (rn is not None and rn > 0) == (c in abr_channels))
check("BIN summary records", [r["level_dB"] for r in s[1]["records"]] ==
      [r["signal_level"] for r in bin_["records"]])
sys.exit(0 if ok else 1)
PY
exit $fail
