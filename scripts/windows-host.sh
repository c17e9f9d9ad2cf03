#!/usr/bin/env bash
# Builds the Windows-only host files with mingw-w64 (warnings are errors), compiles the
# resource script with its icon made from the application icon, links two Windows test
# programs (the shared host logic, and the Win32 parts with the program's resources)
# and runs both under Wine, headless (Xvfb for the window). The installer's Authenticode
# check is tried on a program signed here with a self-signed certificate (openssl,
# osslsigncode) and on the same program unsigned. Every run starts from a
# clean Wine prefix: one is made with wineboot once (build-windows-host/wineprefix-clean,
# made again when the Wine version changes) and each run works in a copy of it.
# Wine, Xvfb, openssl, osslsigncode and the mingw-w64 tools are required
# (scripts/setup.sh installs them): a missing one fails the script.
# The Qt files (host/windows/title_bar_theme_filter.*,
# app/core/platform/signature_check_authenticode.cpp, the program's host/main.cpp) need Qt
# for Windows to be built; here they only get a syntax check against this machine's Qt
# headers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

out="$root/${WINDOWS_HOST_BUILD_DIR:-build-windows-host}"
cxx=x86_64-w64-mingw32-g++
windres=x86_64-w64-mingw32-windres
wine=""
if command -v wine64 >/dev/null 2>&1; then
  wine="$(command -v wine64)"
elif [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64   # Debian's wine64 package without the wine wrapper
fi
for tool in "$cxx" "$windres" /usr/bin/convert "${wine:-wine64}" xvfb-run openssl osslsigncode; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "windows-host: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done
wineserver="$(dirname "$wine")/wineserver"
command -v "$wineserver" >/dev/null 2>&1 || wineserver=wineserver

# everything but the clean prefix is made again at every run
clean_prefix="$out/wineprefix-clean"
if [ -d "$out" ]; then
  find "$out" -mindepth 1 -maxdepth 1 ! -name wineprefix-clean ! -name wineprefix-clean.version \
    -exec rm -rf {} +
fi
mkdir -p "$out/obj" "$out/icon"
flags=(-std=c++20 -O1 -Wall -Wextra -Werror -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00
       -I"$root" -I"$root/host/windows" -I"$root/app/core")
sources=(
  host/command_line.cpp
  host/host_logic.cpp
  host/windows/com_apartment.cpp
  host/windows/console.cpp
  host/windows/process_command_line.cpp
  host/windows/title_bar_theme.cpp
  host/windows/window_check.cpp
  host/windows/window_frame.cpp
  host/windows/window_placement.cpp
  app/core/platform/signature_check_windows.cpp
  host/windows/test_windows_host.cpp
  tests/unit/test_host_logic.cpp
)

echo "windows-host: compiling ${#sources[@]} files with $cxx"
failed=0
running=()
for src in "${sources[@]}"; do
  "$cxx" "${flags[@]}" -c "$src" -o "$out/obj/$(basename "${src%.cpp}").o" &
  running+=("$!")
  if [ "${#running[@]}" -ge 2 ]; then
    wait "${running[0]}" || failed=1
    running=("${running[@]:1}")
  fi
done
for pid in "${running[@]}"; do wait "$pid" || failed=1; done
if [ "$failed" -ne 0 ]; then
  echo "windows-host: compilation failed" >&2
  exit 1
fi

qt_headers=/usr/include/x86_64-linux-gnu/qt6
echo "windows-host: syntax check of the Qt files against $qt_headers (no Qt for Windows here)"
for src in host/windows/title_bar_theme_filter.cpp app/core/platform/signature_check_authenticode.cpp; do
  "$cxx" "${flags[@]}" -fsyntax-only -isystem "$qt_headers" -isystem "$qt_headers/QtCore" "$src"
done
# and the program's entry point with its Windows branch (every Qt module's headers, QCoro's)
qt_modules=()
for dir in "$qt_headers"/Qt*/; do qt_modules+=(-isystem "${dir%/}"); done
"$cxx" "${flags[@]}" -I"$root/app/ui" -fsyntax-only -isystem "$qt_headers" "${qt_modules[@]}" -isystem /usr/include/qcoro6 \
  -isystem /usr/include/qcoro6/qcoro \
  host/main.cpp

echo "windows-host: icon 101 from app/core/assets/icon/app_icon.png, resources with $windres"
/usr/bin/convert app/core/assets/icon/app_icon.png -depth 8 -define icon:auto-resize=256,64,48,32,16 \
  "$out/icon/app_icon.ico"
"$windres" -I host/windows -I "$out/icon" -O coff host/windows/veldo.rc -o "$out/obj/veldo.res.o"

o="$out/obj"
"$cxx" -static -o "$out/test_host_logic.exe" "$o/test_host_logic.o" "$o/command_line.o" "$o/host_logic.o"
"$cxx" -static -municode -o "$out/test_windows_host.exe" "$o/test_windows_host.o" "$o/com_apartment.o" \
  "$o/console.o" "$o/process_command_line.o" "$o/title_bar_theme.o" "$o/window_placement.o" \
  "$o/window_check.o" "$o/window_frame.o" \
  "$o/command_line.o" "$o/host_logic.o" "$o/signature_check_windows.o" "$o/veldo.res.o" \
  -ldwmapi -lshcore -lole32 -ladvapi32 -lversion -luser32 -lcomctl32 -lshell32 -lwintrust
echo "windows-host: linked test_host_logic.exe and test_windows_host.exe"

# the Authenticode check's programs: one unsigned, one signed by a certificate made now
# (self-signed, for code signing), beside the test program that reads them
signing="$out/signing"
mkdir -p "$signing"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=VELDO test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$signing/key.pem" -out "$signing/cert.pem" \
  >"$signing/openssl.log" 2>&1
cp "$out/test_host_logic.exe" "$out/authenticode-unsigned.exe"
osslsigncode sign -certs "$signing/cert.pem" -key "$signing/key.pem" -n "VELDO+" -h sha256 \
  -in "$out/authenticode-unsigned.exe" -out "$out/authenticode-signed.exe" >"$signing/osslsigncode.log"
osslsigncode verify -CAfile "$signing/cert.pem" -in "$out/authenticode-signed.exe" >>"$signing/osslsigncode.log"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_version="$("$wine" --version)"
if [ ! -d "$clean_prefix" ] || [ "$(cat "$clean_prefix.version" 2>/dev/null)" != "$wine_version" ]; then
  echo "windows-host: making a clean Wine prefix for $wine_version (once per Wine version)"
  rm -rf "$clean_prefix" "$clean_prefix.version" "$clean_prefix.tmp"
  if ! WINEPREFIX="$clean_prefix.tmp" timeout 300 "$wine" wineboot --init >"$out/wineboot.log" 2>&1; then
    echo "windows-host: wineboot failed (its output: $out/wineboot.log)" >&2
    exit 1
  fi
  # until every Wine process of that prefix has ended and the registry is on disk
  WINEPREFIX="$clean_prefix.tmp" timeout 120 "$wineserver" --wait
  mv "$clean_prefix.tmp" "$clean_prefix"
  echo "$wine_version" >"$clean_prefix.version"
fi
export WINEPREFIX="$out/wineprefix"
cp -a "$clean_prefix" "$WINEPREFIX"
stop_wine() { "$wineserver" -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

echo "windows-host: running the Windows test programs under $wine"
status=0
timeout 300 "$wine" "$out/test_host_logic.exe" || status=1
# the window checks run on a 150 % display: the prefix's DPI is 144, taken at the next start
timeout 120 "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
stop_wine
VELDO_EXPECTED_DPI=144 timeout 300 xvfb-run -a -s "-screen 0 3840x2160x24" \
  "$wine" "$out/test_windows_host.exe" || status=1
exit "$status"
