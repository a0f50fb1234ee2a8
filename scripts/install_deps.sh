#!/usr/bin/env bash
# Installs every Debian 12 package the build, the application and the tests need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache lld
  clang-16 libclang-rt-16-dev  # the checking build's compiler and sanitizer run-time (cmake/gridwright_checks.cmake)
  llvm-16  # llvm-symbolizer-16: function names, files and lines in the checking build's reports
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-httpserver-dev
  qt6-pdf-dev qt6-networkauth-dev qt6-websockets-dev qt6-qpa-plugins libqt6printsupport6
  qcoro-qt6-dev libgl-dev libegl-dev libxkbcommon-dev
  libsqlite3-dev libsodium-dev libssl-dev
  postgresql-15 libpq-dev openssl  # the team server's database; the tests start clusters of their own
  systemd  # systemd-analyze: a test verifies the team server's unit (packaging/)
  libcurl4-openssl-dev  # the team server sends password-reset mail over SMTP (STARTTLS) with libcurl
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  ffmpeg  # the program: test and benchmark videos
  fonts-roboto fonts-material-design-icons-iconfont
  fonts-urw-base35  # Nimbus Sans: the PDF standard faces with Helvetica's widths
  poppler-utils     # pdftotext, pdffonts and pdftoppm: the PDF tests read printed output back with them
  qpdf              # qpdf --check: the PDF tests check the documents' structure
  # Qt Multimedia's GStreamer back end plays the video service's HLS streams: HTTP from -good,
  # HLS and MPEG-TS demuxing and H.264 parsing from -bad, H.264 and AAC decoding from -libav.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  gstreamer1.0-plugins-bad
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev  # the video player drives a playbin itself
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev  # the fuzz targets (scripts/fuzz.sh): libFuzzer and the sanitizers
  xvfb xauth
  pulseaudio pulseaudio-utils  # a sound server with a test tone as the microphone, for recording takes headless
  chromium  # the password-reset page's browser test (headless, driven over DevTools)
  chromium-driver  # the upload page's browser test drives Chromium over WebDriver
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
