#!/usr/bin/env bash
# Builds the Debian package with `./run package`, checks its control data and file list,
# runs lintian on it, unpacks it into a scratch root and runs the programs from there:
# orlix and orlix-sim answer --help and --version, KTR218user polls the unpacked
# simulator (offscreen) with its panel files in usr/share/ktr218user and ends on SIGTERM,
# and a serial device that the user may not open is reported with the group dialout.
# Usage: tools/package-test.sh [PACKAGE_BUILD_DIR]   (default build-package);
# ORLIX_PACKAGE_TEST=0 skips it (exit 77).
set -euo pipefail
if [ "${ORLIX_PACKAGE_TEST:-1}" = 0 ]; then
  echo "package-test: skipped (ORLIX_PACKAGE_TEST=0)"
  exit 77
fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DIR=${1:-$ROOT/build-package}
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

FAILED=0
fail() {
  echo "package-test: FAIL: $*" >&2
  FAILED=1
}
ok() { echo "package-test: ok: $*"; }
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# ---- the package ----------------------------------------------------------------------
if ! PACKAGE_BUILD_DIR=$DIR "$ROOT/run" package >"$WORK/build.log" 2>&1; then
  cat "$WORK/build.log"
  echo "package-test: FAIL: ./run package" >&2
  exit 1
fi
DEB=$(tail -1 "$WORK/build.log")
[ -f "$DEB" ] || { cat "$WORK/build.log"; echo "package-test: FAIL: no .deb" >&2; exit 1; }
echo "package-test: $DEB, $(stat -c %s "$DEB") bytes"

VERSION=$(sed -n 's/^project(KTR218user VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
echo "package-test: Depends: $DEPENDS"
check "package ktr218user, version $VERSION-1" \
  test "$(dpkg-deb -f "$DEB" Package) $(dpkg-deb -f "$DEB" Version)" = "ktr218user $VERSION-1"
# Computed from the binaries by dpkg-shlibdeps, with the versions it found.
check "Depends computed from the binaries" \
  grep -Eq 'libc6 \(>= [0-9.]+\).*libqt6core6 \(>= [0-9.]+\).*libqt6widgets6' <<<"$DEPENDS"

dpkg-deb -c "$DEB" | awk '{ print $6 }' | sed 's|^\./||' >"$WORK/files"
check "nothing under usr/local" bash -c "! grep -q '^usr/local' '$WORK/files'"
for f in usr/bin/KTR218user usr/bin/orlix usr/bin/orlix-dialogs usr/bin/orlix-sim \
  usr/share/ktr218user/KTR218user_G.uir usr/share/ktr218user/OrlixG.Uir \
  usr/share/ktr218user/Vexa_G.Uir usr/share/ktr218user/ktr218user_en.qm \
  usr/share/man/man1/KTR218user.1.gz usr/share/man/man1/orlix.1.gz \
  usr/share/man/man1/orlix-sim.1.gz usr/share/man/man1/orlix-dialogs.1.gz \
  usr/share/doc/ktr218user/copyright usr/share/doc/ktr218user/changelog.Debian.gz \
  usr/share/doc/ktr218user/README.md usr/share/doc/ktr218user/README.Debian \
  usr/share/applications/ktr218user.desktop \
  usr/share/icons/hicolor/scalable/apps/ktr218user.svg; do
  grep -qx "$f" "$WORK/files" || fail "missing $f"
done
ok "programs, panel files, manual pages, documents, desktop entry and icon present"
if [ -f "$ROOT/contrib/orlix-monitor.service" ]; then
  check "the monitor's unit installed" grep -qx lib/systemd/system/orlix-monitor.service "$WORK/files"
fi

ROOTFS=$WORK/root
dpkg-deb -x "$DEB" "$ROOTFS"
dpkg-deb -e "$DEB" "$WORK/control"
UNIT=$ROOTFS/lib/systemd/system/orlix-monitor.service
if [ -f "$ROOT/contrib/orlix-monitor.service" ]; then
  check "the monitor's unit runs /usr/bin/orlix" \
    bash -c "grep -E '^ExecStart=' '$UNIT' | grep -q '^ExecStart=/usr/bin/orlix ' &&
             ! grep -q /usr/local '$UNIT'"
  # The unit alone, as installed: a user or file it names that this machine lacks is no
  # fault of the unit, so only complaints about the unit file itself count.
  if command -v systemd-analyze >/dev/null; then
    UNITDIR=$WORK/units
    mkdir -p "$UNITDIR"
    sed "s|/usr/bin/orlix|$ROOTFS/usr/bin/orlix|" "$UNIT" >"$UNITDIR/orlix-monitor.service"
    SYSTEMD_UNIT_PATH="$UNITDIR:" systemd-analyze verify --man=no \
      "$UNITDIR/orlix-monitor.service" >"$WORK/verify.log" 2>&1 || true
    if grep -E 'orlix-monitor\.service:[0-9]+:|is not executable|[Cc]ommand .* not found' \
      "$WORK/verify.log" >/dev/null; then
      sed 's/^/package-test: systemd-analyze: /' "$WORK/verify.log"
      fail "systemd-analyze verify finds fault with the unit"
    else
      ok "systemd-analyze verify: the unit is sound"
    fi
  fi
fi
check "no maintainer script enables or starts a service" \
  bash -c "! grep -Eqs 'systemctl|deb-systemd|adduser|usermod' '$WORK'/control/p*"
check "changelog.Debian.gz names version $VERSION-1" \
  bash -c "zcat '$ROOTFS/usr/share/doc/ktr218user/changelog.Debian.gz' | head -1 | grep -qF '($VERSION-1)'"
for page in KTR218user orlix; do
  check "$page(1) says who may open serial ports and where data lives" bash -c \
    "zcat '$ROOTFS/usr/share/man/man1/$page.1.gz' | grep -q dialout &&
     zcat '$ROOTFS/usr/share/man/man1/$page.1.gz' | grep -q 'ORLIX_PREFIX'"
done
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry valid" desktop-file-validate "$ROOTFS/usr/share/applications/ktr218user.desktop"
fi
if command -v lintian >/dev/null; then
  if lintian --fail-on error "$DEB" >"$WORK/lintian.log" 2>&1; then
    ok "lintian: no errors"
  else
    fail "lintian found errors"
  fi
  grep -E '^[EW]:' "$WORK/lintian.log" | sed 's/^/package-test: lintian: /' || true
else
  echo "package-test: lintian not installed, not run"
fi

# ---- the unpacked programs --------------------------------------------------------------
BIN=$ROOTFS/usr/bin
for program in orlix orlix-sim KTR218user; do
  check "$program --help and --version without a display" bash -c \
    "env -u DISPLAY -u QT_QPA_PLATFORM '$BIN/$program' --help | grep -q Usage &&
     env -u DISPLAY -u QT_QPA_PLATFORM '$BIN/$program' --version | grep -qx '$program $VERSION'"
done
check "orlix needs no widget library (orlix-dialogs has them)" bash -c \
  "! ldd '$BIN/orlix' | grep -Eq 'libQt6(Widgets|Charts|UiTools)' &&
   ldd '$BIN/orlix-dialogs' | grep -q libQt6Widgets"

PREFIX=$WORK/prefix
DATA="$PREFIX/c/ProgramData/MERIDAX SoftWare Data"
mkdir -p "$DATA"
export ORLIX_PREFIX=$PREFIX ORLIX_WINVER=10.0 QT_QPA_PLATFORM=offscreen
"$BIN/orlix-sim" --pty "$PREFIX/com3" --modules 2 --report-interval 0.2 \
  --log "$WORK/sim.log" >"$WORK/sim.out" 2>&1 &
PIDS+=($!)
wait_for 30 grep -q ready "$WORK/sim.out" || { cat "$WORK/sim.out"; fail "orlix-sim did not start"; }

"$BIN/KTR218user" port:3 >"$WORK/app.out" 2>&1 &
APP=$!
PIDS+=("$APP")
records() { [ "$(grep -c '"code":130' "$WORK/sim.log" 2>/dev/null)" -ge 3 ]; }
polled_or_gone() { records || ! kill -0 "$APP" 2>/dev/null; }
wait_for 60 polled_or_gone || true
if records; then
  ok "KTR218user polls the simulator, its panels read from usr/share/ktr218user"
else
  fail "KTR218user did not poll the simulator"
fi
kill -TERM "$APP" 2>/dev/null || true
rc=0
wait "$APP" || rc=$?
check "KTR218user ends with 0 on SIGTERM (got $rc)" test "$rc" = 0
check "KTR218user wrote its configuration at quit" test -s "$DATA/KTR218user.kfg"
[ "$FAILED" = 0 ] || cat "$WORK/app.out"

# A device the user may not open. root opens everything, so root tries it as nobody.
DEVICE=$WORK/ttyDenied
: >"$DEVICE"
as_user=()
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null; then
    chmod 600 "$DEVICE"
    chmod 755 "$WORK"
    chmod -R a+rwX "$PREFIX"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
else
  chmod 000 "$DEVICE"
fi
if [ "$(id -u)" != 0 ] || [ ${#as_user[@]} -gt 0 ]; then
  rc=0
  "${as_user[@]}" env HOME="$PREFIX" ORLIX_COM4="$DEVICE" "$BIN/KTR218user" port:4 \
    >"$WORK/denied.out" 2>&1 || rc=$?
  check "KTR218user on a port it may not open: exit 1, the group dialout named" \
    bash -c "[ $rc = 1 ] && grep -q 'Error in initialization of Orlix connection.' '$WORK/denied.out' &&
             grep -q dialout '$WORK/denied.out'"
  rc=0
  "${as_user[@]}" env HOME="$PREFIX" "$BIN/orlix" --device "$DEVICE" identify 40 \
    >"$WORK/denied-cli.out" 2>&1 || rc=$?
  check "orlix on a device it may not open: exit 2, the group dialout named" \
    bash -c "[ $rc = 2 ] && grep -q dialout '$WORK/denied-cli.out'"
  [ "$FAILED" = 0 ] || cat "$WORK/denied.out" "$WORK/denied-cli.out"
fi

if [ "$FAILED" != 0 ]; then
  echo "package-test: FAILED"
  exit 1
fi
echo "package-test: all checks passed"
