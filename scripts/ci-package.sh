#!/usr/bin/env bash
# ci-package.sh: builds the Debian package (scripts/package.sh), unpacks it into a fresh root
# with dpkg -x and checks it from there: the program's version banner, evoka-file on the
# shipped samples, a headless test that runs only because the packaged settings are found (the
# simulated subject they select), the desktop entry, AppStream data, MIME types by magic and
# manual pages; lintian passes with no error (its warnings are printed).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deb=$("$top/scripts/package.sh" | tail -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg -x "$deb" "$root"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }
share=$root/usr/share

banner=$("$root/usr/bin/wevoka" -v 2>&1 | head -n 1)
check "wevoka -v prints the banner (got: $banner)" '[[ "$banner" == "EVOKA  version "* ]]'

examples=$share/doc/evoka/examples
# The whole report first: grep -q would stop reading at its match, and under pipefail the
# writer's broken pipe would fail the check.
shown=$("$root/usr/bin/evoka-file" show "$examples/click-50dB.ABR") || shown=
check "evoka-file show reads the shipped result" '[[ "$shown" == *"\"kind\": \"ABR\""* ]]'
check "evoka-file csv --long reads both samples" \
  '[ "$("$root/usr/bin/evoka-file" csv --long "$examples"/*.ABR "$examples"/*.BIN | wc -l)" -gt 1 ]'

# A test runs headless from an empty folder only with the settings that select the simulated
# subject: the packaged ones, found as $XDG_CONFIG_HOME/evoka/evoka.ini (the unpacked
# /usr/share/evoka/ stands in for that folder here). Without them nothing is recorded.
mkdir "$work/run" "$work/home"
looks=$(printf '120 %.0s' $(seq 150))
headless() {
  (cd "$work/run" && rm -f out.abr &&
    HOME=$work/home XDG_CONFIG_HOME=$1 EVOKA_WINDOW=headless EVOKA_SIM_PACING=fast \
      EVOKA_HEADLESS_EVENTS="116 97 $looks 13" timeout 60 "$root/usr/bin/wevoka" \
      </dev/null >/dev/null 2>"$work/headless.err")
}
check "headless run with the packaged settings ends with 0" 'headless "$share"'
check "the headless test recorded (out.abr): $(cat "$work/headless.err")" '[ -s "$work/run/out.abr" ]'
check "its result reads back" '"$root/usr/bin/evoka-file" show "$work/run/out.abr" >/dev/null'
check "headless run without settings ends with 0" 'headless "$work/nothing"'
check "without the packaged settings no test runs" '[ ! -e "$work/run/out.abr" ]'

check "desktop entry" 'desktop-file-validate "$share/applications/evoka.desktop"'
check "desktop entry opens a file with wevoka" \
  'grep -qx "Exec=wevoka %f" "$share/applications/evoka.desktop"'
check "AppStream data" \
  'appstreamcli validate --no-net "$share/metainfo/"*.metainfo.xml >"$work/as.txt" ||
   { cat "$work/as.txt"; false; }'
check "icon" 'xmllint --noout "$share/icons/hicolor/scalable/apps/evoka.svg"'

# MIME types by magic: samples under names that say nothing (or the wrong thing).
mkdir -p "$work/mime/mime/packages" "$work/files"
cp "$share/mime/packages/evoka.xml" "$work/mime/mime/packages/"
update-mime-database "$work/mime/mime" >/dev/null 2>&1
cp "$examples/click-50dB.ABR" "$work/files/result"
cp "$examples/click-list.BIN" "$work/files/list"
cp "$examples/click-50dB.ABR" "$work/files/level.CAL"
printf 'SW6\0' >"$work/files/sweep"
for pair in result:abr list:bin level.CAL:cal sweep:sweep; do
  type=$(XDG_DATA_DIRS=$work/mime:/usr/share XDG_DATA_HOME=$work/none \
    gio info -a standard::content-type "$work/files/${pair%%:*}" | sed -n 's/.*content-type: //p')
  check "MIME type of ${pair%%:*}: $type" '[ "$type" = "application/x-evoka-${pair#*:}" ]'
done

for page in wevoka evoka-file evoka-validate; do
  man_file=$share/man/man1/$page.1.gz
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_file" 2>&1 >/dev/null)
  check "man page $page renders without warnings: $warnings" '[ -f "$man_file" ] && [ -z "$warnings" ]'
done

lintian --fail-on error "$deb" 2>&1 | grep -v "running with root privileges" || true
check "lintian finds no error" 'lintian --fail-on error "$deb" >/dev/null 2>&1'
[ $fail -eq 0 ] && echo "package: $deb passes"
exit $fail
