#!/usr/bin/env bash
# Builds the Debian package of Quillhaven into dist/ and checks it with lintian.
# Usage: scripts/package.sh [build folder]   (default: build-package)
#
# Layout of the installed package:
#   /usr/lib/quillhaven/          the program folder: the programs, and a link
#                                 for each data folder into /var/lib/quillhaven
#   /var/lib/quillhaven/          variable data (settings, users, logs, messages,
#                                 rooms, the site), owned by the account
#                                 "quillhaven"; kept across upgrades, removed on purge
#   /usr/share/quillhaven/data/   the installation data as shipped; the package's
#                                 scripts copy it into /var/lib/quillhaven
# Built with CPack's DEB generator: it packs what the project's own install rules
# lay out (the same program folder the tests install) and derives the library
# dependencies with dpkg-shlibdeps, without a second build description under debian/
# (libcurl4 is named by hand: qhservice opens it only when it is first needed).
# QH_PACKAGE_VERSION overrides the version (default: project version + build time);
# QH_MAINTAINER the maintainer (default: a placeholder under the reserved .example).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${1:-build-package}

scripts/install-deps.sh package

# Debian's hardening flags, as a Debian build would set them.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQH_BUILD_TESTS=OFF \
  > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)"

maintainer=${QH_MAINTAINER:-Quillhaven developers <dev@quillhaven.example>}
project_version=$(sed -n 's/^project(Quillhaven VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
version=${QH_PACKAGE_VERSION:-$project_version+$(date -u +%Y%m%d%H%M%S)}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
program=$stage/root/usr/lib/quillhaven
pristine=$stage/root/usr/share/quillhaven/data
doc=$stage/root/usr/share/doc/quillhaven
cmake --install "$build" --prefix "$stage/folder" > /dev/null
mkdir -p "$program" "$pristine" "$doc"

# Programs stay in the program folder; plug-in libraries go to plugin-libs/
# (install-data links them into their plug-in folders); everything else is data.
for entry in "$stage/folder"/* "$stage/folder"/.[!.]*; do
  [ -e "$entry" ] || continue
  name=$(basename "$entry")
  if [ -f "$entry" ] && [ -x "$entry" ]; then
    install -m 0755 "$entry" "$program/$name"
  else
    mv "$entry" "$pristine/$name"
    ln -s "/var/lib/quillhaven/$name" "$program/$name"
  fi
done
while IFS= read -r lib; do
  rel=${lib#"$pristine/plugins/"}
  install -D -m 0644 "$lib" "$program/plugin-libs/$rel"
  rm "$lib"
done < <(find "$pristine/plugins" -name '*.so' -type f 2>/dev/null)
install -m 0755 packaging/deb/install-data "$program/install-data"

# Debug information stays out of the package.
while IFS= read -r f; do
  if file -b "$f" | grep -q '^ELF'; then
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$f"
  fi
done < <(find "$program" -type f)
find "$stage/root" -type d -exec chmod 0755 {} +
find "$pristine" -type f -exec chmod 0644 {} +

install -m 0644 packaging/deb/copyright "$doc/copyright"
{
  echo "quillhaven ($version) unstable; urgency=medium"
  echo
  echo "  * Build of $(git -C "$src" rev-parse --short HEAD 2>/dev/null || echo unknown)."
  echo
  echo " -- $maintainer  $(date -u -R)"
} | gzip -9n > "$doc/changelog.gz"

mkdir -p dist
cat > "$stage/CPackConfig.cmake" <<CPACK
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillhaven)
set(CPACK_PACKAGE_VERSION "$version")
set(CPACK_PACKAGE_FILE_NAME "quillhaven_${version}_$(dpkg --print-architecture)")
set(CPACK_PACKAGE_DIRECTORY "$src/dist")
set(CPACK_INSTALLED_DIRECTORIES "$stage/root;.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_PACKAGE_CONTACT "$maintainer")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "$maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal web server for a home computer")
set(CPACK_PACKAGE_DESCRIPTION "Quillhaven publishes photo albums, music, web folders and plain
folders from a home computer over HTTP and FTP, with users in groups,
access rules per folder and page styles built from templates.")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillhaven.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, util-linux (>= 2.33), libcurl4")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "$src/packaging/deb/postinst;$src/packaging/deb/prerm;$src/packaging/deb/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
CPACK
cpack --config "$stage/CPackConfig.cmake" > "$stage/cpack.log" 2>&1 || { cat "$stage/cpack.log"; exit 1; }
deb=dist/quillhaven_${version}_$(dpkg --print-architecture).deb
echo "built $deb"
lintian --info "$deb" || true
