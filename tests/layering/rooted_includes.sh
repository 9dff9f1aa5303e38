#!/usr/bin/env bash
# rooted_includes.sh SRC: every quoted include of the sources names its header from a top folder
# of SRC ("ui/menus/main_menu.h", never "menus/main_menu.h" or "../app/program.h"), so the
# compiler finds it only through the include trees of the floors.
set -u
src=$1
folders=$(cd "$src" && ls -d */ | tr -d /)
bad=0
while IFS= read -r line; do
  file=${line%%:*}
  header=$(sed -E 's/.*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/' <<<"$line")
  top=${header%%/*}
  if [ "$top" = "$header" ] || ! grep -qx "$top" <<<"$folders" || [ ! -f "$src/$header" ]; then
    echo "FAIL: $file includes \"$header\", not a header named from a top folder"
    bad=1
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$src")
[ $bad -eq 0 ] && echo "ok: every include is named from a top folder"
exit $bad
