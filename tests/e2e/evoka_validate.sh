#!/usr/bin/env bash
# A short validation run from the outside: the table's shape, figures that make sense, the same
# figures twice from one seed and from any number of jobs, a replay of recorded tests, the CSV
# and the PNG, and a plain refusal of a bad option.
set -u
tool=$1
ini=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

args=(--ini "$ini" --seed 7 --tests 3 --detection-tests 3 --levels 80 --loss-levels 80 --quiet)
"${tool}" "${args[@]}" --csv run.csv --png run.png > first.txt 2> err.txt; rc=$?
check "the run exits 0" '[ $rc -eq 0 ]'
check "nothing on standard error with --quiet" '[ ! -s err.txt ]'
check "the heading names the version and the seed" \
  'grep -q "^EVOKA  version" first.txt && grep -q "^seed 7;" first.txt'
check "one table line per row and rule" \
  '[ "$(grep -cE "^(no_response|normal|hearing_loss) " first.txt)" -eq 15 ]'
check "the CSV has a header and 15 lines" '[ "$(wc -l < run.csv)" -eq 16 ]'
check "the PNG is a PNG" '[ "$(head -c 8 run.png | od -An -tx1 | tr -d " \n")" = 89504e470d0a1a0a ]'

# The figures do not depend on how many worker processes run the tests: one job and three give
# the same table (but for the command line), the same CSV and the same picture.
"${tool}" "${args[@]}" --jobs 1 --csv one.csv --png one.png > one.txt 2>/dev/null
"${tool}" "${args[@]}" --jobs 3 --csv three.csv --png three.png > three.txt 2>/dev/null
check "one job and three give the same table" \
  'diff <(grep -v "^command: " one.txt) <(grep -v "^command: " three.txt) > /dev/null'
check "one job and three give the same CSV" 'cmp -s one.csv three.csv'
check "one job and three give the same picture" 'cmp -s one.png three.png'
check "the table has its rows" '[ "$(grep -cE "^(no_response|normal|hearing_loss) " three.txt)" -eq 15 ]'

# Figures: every rate within [0, 1] and inside its interval; the no-response subject's false
# detections at the second threshold below a generous bound; the normal subject at 80 dB nHL
# detected in most tests at either threshold.
check "rates lie in [0, 1] and inside their intervals" \
  'awk -F, "NR > 1 && !(\$8 >= 0 && \$8 <= 1 && \$9 <= \$8 && \$8 <= \$10) { bad = 1 } END { exit bad }" run.csv'
check "no-response false detections at the second threshold are rare" \
  'awk -F, "\$1 == \"no_response\" && \$4 == 3 && \$8 > 0.5 { bad = 1 } END { exit bad }" run.csv'
check "the normal subject at 80 dB nHL is detected" \
  'awk -F, "\$1 == \"normal\" && \$2 == 80 && \$8 < 0.66 { bad = 1 } END { exit bad }" run.csv'
# The sequential test stops at its own stages, which need not wait for Min_Sets.
check "detections take at least Min_Sets pairs" \
  'awk -F, "\$1 == \"normal\" && \$3 != \"T2\" && \$11 != \"-\" && \$11 < 800 { bad = 1 } END { exit bad }" run.csv'

# The same seed gives the same figures (the recording's run against the first), and a recorded
# run played back gives them again, much faster than the subject.
mkdir sweeps
"${tool}" "${args[@]}" --record sweeps > recorded.txt 2>/dev/null
check "recording writes one sweep file per test" '[ "$(ls sweeps/*.swp | wc -l)" -eq 9 ]'
"${tool}" "${args[@]}" --replay sweeps > replayed.txt 2>/dev/null; rc=$?
check "the replay exits 0" '[ $rc -eq 0 ]'
check "the replay says so" 'grep -q "^tests played back from the sweep files in sweeps" replayed.txt'
check "the same seed gives the same figures" \
  'diff <(grep -E "^(no_response|normal|hearing_loss) " first.txt) <(grep -E "^(no_response|normal|hearing_loss) " recorded.txt) > /dev/null'
check "the replay gives the recorded figures" \
  'diff <(grep -E "^(no_response|normal|hearing_loss) " recorded.txt) <(grep -E "^(no_response|normal|hearing_loss) " replayed.txt) > /dev/null'
"${tool}" "${args[@]}" --replay sweeps --thresholds 1.5,2 > lower.txt 2>/dev/null
check "a replay judges other thresholds on the same sets" \
  'grep -qE "^no_response +80  Fsp >= 1.5 " lower.txt'

# A calibration chooses look-corrected thresholds on the no-response tests it runs whole: on
# those same tests a table lets through exactly alpha x tests, and a run given the tables judges
# their rules beside the others. Its workers hand back the look values: one job and three write
# the same tables.
"${tool}" --ini "$ini" --seed 9 --tests 20 --calibrate cal --alpha 0.1 --fixed 40,100 --jobs 3 \
  --quiet > cal.txt 2> err.txt
rc=$?
check "the calibration exits 0" '[ $rc -eq 0 ]'
check "the calibration writes eight tables" '[ "$(ls cal-F*-*.txt | wc -l)" -eq 8 ]'
check "a table names its provenance" \
  'grep -qx "null_tests 20" cal-Fsp-even.txt && grep -qx "seed 9" cal-Fsp-even.txt'
check "a fixed-length table has one look" \
  'grep -qx "spending end" cal-Fsp-end100.txt && [ "$(grep -c "^look 100 " cal-Fsp-end100.txt)" -eq 1 ] && [ "$(grep -c "^look " cal-Fsp-end100.txt)" -eq 1 ]'
mkdir one three
for jobs in 1 3; do
  (cd "$([ $jobs -eq 1 ] && echo one || echo three)" && "${tool}" --ini "$ini" --seed 9 --tests 4 \
    --calibrate cal --alpha 0.1 --jobs $jobs --quiet > /dev/null 2>&1)
done
check "one job and three calibrate the same tables" \
  '[ "$(ls one/cal-F*-*.txt | wc -l)" -eq 6 ] && for f in one/cal-F*-*.txt; do diff <(grep -v "^# evoka-validate" "$f") <(grep -v "^# evoka-validate" "three/${f#one/}") > /dev/null || exit 1; done'
"${tool}" --ini "$ini" --seed 9 --tests 20 --presets no_response --table cal-Fsp-even.txt \
  --table cal-Fmp-late.txt --table cal-Fsp-end100.txt --table cal-Fmp-end40.txt --csv tables.csv \
  --quiet > tables.txt 2> err.txt
check "each table stops 2 of its 20 calibration tests" \
  '[ "$(awk -F, "\$3 ~ /^(Fsp-even|Fmp-late|Fsp-fix-4000|Fmp-fix-1600)\$/ && \$7 == 2" tables.csv | wc -l)" -eq 4 ]'
check "a fixed-length test without a detection ends at its look, with more residual noise" \
  'awk -F, "\$3 == \"Fmp-fix-1600\" { a = \$13 } \$3 == \"Fsp-fix-4000\" { b = \$13 } END { exit !(a > 1.2 * b) }" tables.csv'
printf 'measure Fsp\nlook 1 x\n' > bad.txt
"${tool}" --ini "$ini" --tests 1 --table bad.txt --quiet > /dev/null 2> err.txt; rc=$?
check "a damaged table is refused with its line" \
  '[ $rc -eq 1 ] && grep -q "bad.txt is refused: line 2" err.txt'

# A sweep longer than a test holds is refused by the settings reader, which names the limit;
# the run goes on with the default length and says so in its heading.
sed '0,/^size /s/^size .*/size = 16384/' "$ini" > long.ini
"${tool}" --ini long.ini --seed 7 --tests 1 --detection-tests 1 --levels 80 --presets normal \
  --quiet > long.txt 2> err.txt; rc=$?
check "a run with a sweep too long exits 0" '[ $rc -eq 0 ]'
check "the sweep too long is named with the limit" \
  'grep -qx "long.ini:[0-9]*: size = 16384: out of range (1 to 8192), 1024 kept" err.txt'
check "the run used the default length" 'grep -q " 1024 points," long.txt'
check "the run has its rows" '[ "$(grep -cE "^normal " long.txt)" -eq 5 ]'

# One fixed-length F-test beside the sequential test: a threshold per length chosen on the
# run's no-response tests, which then reach it in at most alpha of them, and a comparison line
# per detection row; lengths that do not rise are refused.
"${tool}" "${args[@]}" --presets no_response,normal --fixed 10,30 --alpha 0.34 > fixed.txt \
  2> err.txt; rc=$?
check "the fixed-length run exits 0" '[ $rc -eq 0 ]'
check "one line per fixed length, at most 1 of 3 no-response tests reaching it" \
  '[ "$(grep -cE "^ +(10 +400|30 +1200) +[0-9.]+ +0\.(0000|3333) " fixed.txt)" -eq 2 ]'
check "the sequential test is set against the fixed length" \
  'grep -qE "^  normal +80  T2 seq [01]\.[0-9]+, median +[0-9]+; (fixed|no fixed)" fixed.txt'
"${tool}" --fixed 30,10 > out.txt 2> err.txt; rc=$?
check "fixed lengths that fall are refused" \
  '[ $rc -eq 2 ] && grep -q "^evoka-validate: --fixed does not take 30,10" err.txt'

"${tool}" --tests many > out.txt 2> err.txt; rc=$?
check "a bad count exits 2" '[ $rc -eq 2 ]'
check "a bad count is named" 'grep -q "^evoka-validate: --tests does not take many" err.txt'
exit $fail
