#!/usr/bin/env bash
# The Debian package made by CPack from the build: its files, its dependencies and
# that it has no maintainer scripts (nothing that could touch a shop's data on
# removal), and that it carries the program's version. Usage: deb-test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
check() { # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$tmp"/out/*.deb)
echo "package: $(basename "$deb")"
check "the package is named lanxi-receipt" test "$(dpkg-deb -f "$deb" Package)" = lanxi-receipt
check "its version is $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
check "its file is lanxi-receipt_${version}_amd64.deb" test "$(basename "$deb")" = "lanxi-receipt_${version}_amd64.deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for d in libqt6widgets6 libqt6printsupport6 libqt6charts6 libsqlcipher libssl3 libxlsxwriter libcups2 libxcb-keysyms1 \
  libc6 cups xdg-utils qt6-translations-l10n fonts-wqy-zenhei fonts-arphic-uming fonts-liberation; do
  check "depends on $d" grep -q "\b$d" <<<"$depends"
done
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$tmp/files"
for f in /usr/bin/lanxi-receipt /usr/lib/lanxi-receipt/Project1 /usr/lib/lanxi-receipt/initdb \
  /usr/lib/lanxi-receipt/使用帮助.chm /usr/lib/lanxi-receipt/Project1.png \
  /usr/share/applications/lanxi-receipt.desktop /usr/share/icons/hicolor/scalable/apps/lanxi-receipt.svg \
  /usr/share/icons/hicolor/128x128/apps/lanxi-receipt.png; do
  check "holds $f" grep -qx "$f" "$tmp/files"
done
check "installs nothing outside /usr" test -z "$(grep -v '^/usr' "$tmp/files" | grep -vx '/')"
dpkg-deb -e "$deb" "$tmp/control"
for s in preinst postinst prerm postrm; do
  check "has no $s script" test ! -e "$tmp/control/$s"
done
dpkg-deb -x "$deb" "$tmp/root"
check "the programs are stripped" \
  test -z "$(file "$tmp/root/usr/lib/lanxi-receipt/Project1" | grep 'not stripped')"

# What Debian's checks (lintian) ask of every package; scripts/package runs lintian.
check "the maintainer has an e-mail address" grep -Eq '^[^<>]+ <[^@<>]+@[^@<>]+>$' \
  <<<"$(dpkg-deb -f "$deb" Maintainer)"
doc=/usr/share/doc/lanxi-receipt
for f in $doc/copyright $doc/changelog.gz /usr/share/man/man1/lanxi-receipt.1.gz \
  /usr/share/metainfo/cn.lanxi_soft.lanxi_receipt.metainfo.xml; do
  check "holds $f" grep -qx "$f" "$tmp/files"
done
check "the copyright file is machine-readable (DEP-5)" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$tmp/root$doc/copyright"
check "the changelog's latest entry is this version" \
  grep -q "^lanxi-receipt ($version) " <(gzip -dc "$tmp/root$doc/changelog.gz" | head -1)
for f in $doc/changelog.gz /usr/share/man/man1/lanxi-receipt.1.gz; do
  # gzip -9n: no file name (flags 00) and no time (0) in the header
  check "$f is compressed without name or time" \
    test "$(od -An -tx1 -N8 "$tmp/root$f" | tr -d ' ')" = 1f8b080000000000
done
check "no line of the description is wider than 80 columns" python3 -c '
import sys
sys.exit(any(len(l) > 80 for l in sys.stdin.read().splitlines()))' <<<"$(dpkg-deb -f "$deb" Description)"
if command -v man >/dev/null; then
  check "the manual page reads without warnings" test -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings \
    -E UTF-8 -l -Tutf8 -Z "$tmp/root/usr/share/man/man1/lanxi-receipt.1.gz" 2>&1 >/dev/null)"
fi
if command -v appstreamcli >/dev/null; then
  check "the AppStream metadata is valid" appstreamcli validate --no-net --pedantic \
    "$tmp/root/usr/share/metainfo/cn.lanxi_soft.lanxi_receipt.metainfo.xml" >/dev/null
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
