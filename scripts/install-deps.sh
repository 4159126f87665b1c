#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing needs; only the missing ones.
# Usage: scripts/install-deps.sh [run|test|bench|look|package|fuzz]
set -euo pipefail
# What the server, its plug-ins and the name service build with (libheif reads
# HEIC and AVIF, libwebp WebP, FFmpeg's libraries a frame of a video).
build_pkgs=(build-essential cmake pkg-config libasio-dev libturbojpeg0-dev libjpeg62-turbo-dev
  libgif-dev libsodium-dev libcurl4-openssl-dev libssl-dev zlib1g-dev
  libheif-dev libwebp-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libexpat1-dev)
# The desktop programs (Qt 6) and the unit tests; not for the demo (run).
# qt6-webengine-dev gives the setup program's preview its embedded browser; a
# build without it opens the preview in the desktop's browser instead.
desktop_pkgs=(qt6-base-dev qt6-base-dev-tools libgl-dev qt6-webengine-dev)
gtest_pkgs=(libgtest-dev googletest curl)
# Demo content: pictures (convert) and a few seconds of music (python3, lame).
run_pkgs=(imagemagick python3 lame)
# Browser tests: two users in headless Chromium, driven through Selenium;
# desktop-file-utils, libxml2-utils and python3-gi (GLib's own parsers) check
# the file managers' menu entries and reproduce how they call them; lftp
# (beside Python's ftplib) drives the FTP service; iproute2 gives the address
# monitor's test a network namespace with a new address; openssl's s_client
# reads the certificate an HTTPS connection shows; xvfb and xdotool run the
# setup program's install, upgrade question and removal under a virtual X
# server; heif-enc, cwebp and ffmpeg make the phone pictures and clips of the
# thumbnail tests; unzip checks the folder archives the server streams;
# litmus, cadaver and rclone are the WebDAV clients the WebDAV test drives.
test_pkgs=(python3 chromium chromium-driver python3-selenium
  desktop-file-utils libxml2-utils python3-gi gir1.2-glib-2.0 lftp iproute2 openssl
  xvfb xdotool libheif-examples webp ffmpeg unzip litmus cadaver rclone)
# Fuzz harnesses (scripts/fuzz.sh): clang with libFuzzer.
fuzz_pkgs=(clang libfuzzer-14-dev)
# Headless rendering of pages for a look at them (scripts/screenshot.sh), with
# fonts for Chinese and Japanese names and for emoji; the desktop programs
# under a virtual X server with a tray host.
look_pkgs=(chromium fonts-droid-fallback fonts-noto-color-emoji xvfb xauth x11-utils trayer xdotool)
# strace counts the system calls per request in bench/http.sh; heaptrack finds
# what holds the heap after a load.
bench_pkgs=(bc nginx wrk libvips-tools ffmpegthumbnailer imagemagick vsftpd lftp strace heaptrack)
# The Debian packages (scripts/package.sh): debhelper, the checks (lintian,
# desktop-file-validate) and pkexec, through which the desktop programs ask for root.
package_pkgs=(dpkg-dev debhelper file binutils lintian desktop-file-utils pkexec)
want=("${build_pkgs[@]}")
case "${1:-run}" in
  run) want+=("${run_pkgs[@]}") ;;
  test) want+=("${desktop_pkgs[@]}" "${gtest_pkgs[@]}" "${test_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
  bench) want+=("${desktop_pkgs[@]}" "${gtest_pkgs[@]}" "${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
  look) want+=("${desktop_pkgs[@]}" "${look_pkgs[@]}") ;;
  package) want+=("${desktop_pkgs[@]}" "${package_pkgs[@]}") ;;
  fuzz) want+=("${fuzz_pkgs[@]}") ;;
esac
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
