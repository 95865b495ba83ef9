#!/usr/bin/env bash
# Keeps the code that the Windows build compiles free of POSIX: no file of the libraries or of
# the window program includes a POSIX header, except the platform's POSIX files (the Linux
# half of platform/sys, and platform/ui/*_posix.cpp). cli/, sim/, the tests, benchmarks and
# fuzz targets run on the build machine or choose per host themselves and are not looked at.
# Usage: check-posix-headers.sh SOURCE_DIR. Exit status 1 lists every offending line.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

headers='unistd|fcntl|termios|poll|pthread|pty|dirent|pwd|grp|dlfcn|sched|semaphore|spawn|syslog|libgen|netdb|signal|sys/[a-z_/]+|netinet/[a-z_]+|arpa/[a-z_]+|linux/[a-z_/]+'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*<($headers)\.h>"

# The platform's POSIX files: platform/sys/*.cpp and *.h (the Windows half is in sys/win/),
# and the user interface's *_posix.cpp.
posix_file() {
  case "$1" in
    platform/sys/win/*) return 1 ;;
    platform/sys/*) return 0 ;;
    platform/ui/*_posix.cpp) return 0 ;;
  esac
  return 1
}

# The Windows C run-time has an <fcntl.h> of its own (the _O_ flags of _open_osfhandle).
windows_crt() {
  case "$1" in
    platform/sys/win/*) grep -vE '<fcntl\.h>' ;;
    *) cat ;;
  esac
}

found=0
while IFS= read -r -d '' file; do
  posix_file "$file" && continue
  lines=$(grep -nE "$pattern" "$file" | windows_crt "$file" || true)
  if [ -n "$lines" ]; then
    sed "s|^|$file:|" <<<"$lines"
    found=1
  fi
done < <(find app platform orlix coordinator pumps vexa -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "$found" -ne 0 ]; then
  echo "check-posix-headers: POSIX headers outside the platform's POSIX files (see above)" >&2
  exit 1
fi
echo "check-posix-headers: no POSIX header outside the platform's POSIX files"
