#!/usr/bin/env bash
# The installed layout and the launcher: installs the build into a temporary prefix
# and starts the launcher with the program replaced by a stand-in that records where
# and how it was started. Usage: launcher-test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
check() { # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
program=$prefix/lib/lanxi-receipt
folder=岚溪销售小票打印软件
for f in bin/lanxi-receipt lib/lanxi-receipt/Project1 lib/lanxi-receipt/initdb \
  lib/lanxi-receipt/使用帮助.chm lib/lanxi-receipt/Project1.png \
  share/applications/lanxi-receipt.desktop share/icons/hicolor/scalable/apps/lanxi-receipt.svg \
  share/icons/hicolor/16x16/apps/lanxi-receipt.png share/icons/hicolor/48x48/apps/lanxi-receipt.png \
  share/icons/hicolor/256x256/apps/lanxi-receipt.png; do
  check "installs $f" test -s "$prefix/$f"
done
check "the launcher and the programs are executable" \
  test -x "$prefix/bin/lanxi-receipt" -a -x "$program/Project1" -a -x "$program/initdb"
entry=$prefix/share/applications/lanxi-receipt.desktop
check "the menu entry is named after the product" grep -qx 'Name=岚溪销售小票打印软件(标准版)' "$entry"
check "the menu entry starts the launcher" grep -qx 'Exec=lanxi-receipt' "$entry"
check "the menu entry's icon is installed" grep -qx 'Icon=lanxi-receipt' "$entry"
if command -v desktop-file-validate >/dev/null; then
  check "the menu entry is a valid desktop entry" desktop-file-validate "$entry"
fi

# The stand-in program: where it runs, what it was told, what it found there.
mv "$program/Project1" "$program/Project1.real"
cat >"$program/Project1" <<STUB
#!/bin/sh
{ pwd; echo "\$RECEIPT_LAUNCHER"; echo "\$*"; } >"$tmp/started"
STUB
chmod +x "$program/Project1"
launch() { # launch VAR=VALUE... : the launcher with a clean environment
  rm -f "$tmp/started"
  env -i PATH=/usr/bin:/bin HOME="$tmp/home" "$@" "$prefix/bin/lanxi-receipt" --arg
}
started_in() { [ "$(sed -n 1p "$tmp/started")" = "$1" ]; }

default=$tmp/home/.local/share/$folder
launch
check "first start: makes the data folder under ~/.local/share" test -d "$default"
check "first start: makes data.mdb with the installed initdb" test -s "$default/data.mdb"
check "first start: the program runs in the data folder" started_in "$default"
check "the program is told the launcher" \
  test "$(sed -n 2p "$tmp/started")" = "$prefix/bin/lanxi-receipt"
check "arguments are passed on" test "$(sed -n 3p "$tmp/started")" = "--arg"
check "the help file is copied into the data folder" cmp -s "$program/使用帮助.chm" "$default/使用帮助.chm"
before=$(cksum <"$default/data.mdb")
launch
check "second start: the same data.mdb" test "$(cksum <"$default/data.mdb")" = "$before"
check "second start: the program runs in the same folder" started_in "$default"
echo changed >"$default/使用帮助.chm"
launch
check "a changed help file is copied again" cmp -s "$program/使用帮助.chm" "$default/使用帮助.chm"

launch XDG_DATA_HOME="$tmp/xdg"
check "XDG_DATA_HOME chooses the user's data folder" test -s "$tmp/xdg/$folder/data.mdb"
check "… and the program runs there" started_in "$tmp/xdg/$folder"
launch XDG_DATA_HOME=relative/path
check "a relative XDG_DATA_HOME is ignored" started_in "$default"
launch RECEIPT_DATA_DIR="$tmp/shop data"
check "RECEIPT_DATA_DIR chooses a shared folder" test -s "$tmp/shop data/data.mdb"
check "… and the program runs there" started_in "$tmp/shop data"

# Failures reach the screen: the program is started to show them in its error box.
rm -f "$tmp/started"
if env -i PATH=/usr/bin:/bin HOME="$tmp/home" RECEIPT_DATA_DIR=/proc/version/shop \
  "$prefix/bin/lanxi-receipt" 2>"$tmp/stderr"; then status=0; else status=$?; fi
check "a data folder that cannot be made: exit status 1" test "$status" -eq 1
check "… the program shows why, in Chinese" \
  grep -q -- '^--message 不能建立数据文件夹 /proc/version/shop：' "$tmp/started"
check "… and stderr says it too" grep -q '不能建立数据文件夹' "$tmp/stderr"
check "… and no till is started" test "$(wc -l <"$tmp/started")" -eq 3
rm -rf "$tmp/noinit" && mkdir -p "$tmp/noinit"
mv "$program/initdb" "$program/initdb.real"
printf '#!/bin/sh\necho "initdb: 磁盘已满" >&2\nexit 1\n' >"$program/initdb"
chmod +x "$program/initdb"
rm -f "$tmp/started"
env -i PATH=/usr/bin:/bin HOME="$tmp/home" RECEIPT_DATA_DIR="$tmp/noinit" \
  "$prefix/bin/lanxi-receipt" 2>/dev/null || true
check "a data.mdb that cannot be made: the program shows initdb's reason" \
  grep -q -- "^--message 不能在数据文件夹 $tmp/noinit 里建立数据文件 data.mdb：磁盘已满" "$tmp/started"
mv "$program/initdb.real" "$program/initdb"

# --share goes to the program as it is, without making a data folder of the user's.
rm -rf "$tmp/home2"
rm -f "$tmp/started"
env -i PATH=/usr/bin:/bin HOME="$tmp/home2" "$prefix/bin/lanxi-receipt" --share "$tmp/shop" staff
check "--share FOLDER GROUP is handed to the program" \
  test "$(sed -n 3p "$tmp/started")" = "--share $tmp/shop staff"
check "… and makes no data folder of its own" test ! -e "$tmp/home2/.local"

echo "$failures failed"
[ "$failures" -eq 0 ]
