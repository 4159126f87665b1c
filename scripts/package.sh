#!/usr/bin/env bash
# Builds the two Debian packages, quillhaven (the server) and
# quillhaven-desktop (the desktop programs), into dist/ with debhelper
# (debian/) and checks them with lintian.
# Usage: scripts/package.sh [work folder]   (default: build-package)
#
# The source is copied into WORK/src/quillhaven (dpkg-buildpackage writes its
# results beside the source folder) and compiled in WORK/obj; both are kept,
# so a second build compiles only what changed. Debian's hardening flags come
# from dpkg-buildflags in debian/rules.
# QH_PACKAGE_VERSION overrides the version (default: the one in debian/changelog).
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(realpath -m "${1:-build-package}")

scripts/install-deps.sh package

src=$work/src/quillhaven
fresh=$work/fresh
rm -rf "$fresh"
mkdir -p "$src" "$fresh" "$work/obj" dist
# Tracked and new files as they are now (changes not yet committed included).
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$fresh"
# The copy keeps the times of unchanged files and gives changed ones the time
# of now, so that make compiles exactly what changed since the last package.
(cd "$fresh" && find . -type f -o -type l) | while IFS= read -r f; do
  cmp -s "$fresh/$f" "$src/$f" 2>/dev/null && continue
  mkdir -p "$(dirname "$src/$f")"
  cp -P --remove-destination "$fresh/$f" "$src/$f"
done
(cd "$src" && find . -path ./debian -prune -o \( -type f -o -type l \) -print) | while IFS= read -r f; do
  [ -e "$fresh/$f" ] || [ -L "$fresh/$f" ] || rm -f "$src/$f"
done
rm -rf "$fresh"
if [ -n "${QH_PACKAGE_VERSION:-}" ]; then
  sed -i "1s/([^)]*)/($QH_PACKAGE_VERSION)/" "$src/debian/changelog"
fi

(cd "$src" && QH_PACKAGE_BUILD_DIR=$work/obj dpkg-buildpackage -us -uc -b > "$work/build.log" 2>&1) ||
  { tail -50 "$work/build.log"; exit 1; }
rm -f dist/quillhaven_*.deb dist/quillhaven-desktop_*.deb
cp "$work"/src/*.deb dist/
ls dist/*.deb
# Tags we accept are listed, with the reason, in debian/*.lintian-overrides.
lintian -I -E --pedantic --tag-display-limit 0 "$work"/src/*.changes | tee "$work/lintian.log" || true
