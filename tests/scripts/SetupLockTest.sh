#!/usr/bin/env bash
# scripts/setup on a machine where another package manager holds the dpkg
# lock (a fresh machine running unattended upgrades): apt-get must be told
# to wait for the lock, for a bounded time, instead of failing at once.
# The package tools are stand-ins on PATH; nothing is installed.
#   SetupLockTest.sh <path of scripts/setup>
set -euo pipefail
setup="$1"
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT

# Nothing is installed yet, so setup has work to do.
cat >"$fake/dpkg-query" <<'STUB'
#!/usr/bin/env bash
exit 1
STUB
# The lock is held: only a call that waits for it gets through.
cat >"$fake/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$(dirname "$0")/apt-get.log"
for a in "$@"; do
  case "$a" in
    DPkg::Lock::Timeout=*) exit 0 ;;
  esac
done
echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
exit 100
STUB
cat >"$fake/sudo" <<'STUB'
#!/usr/bin/env bash
exec "$@"
STUB
chmod +x "$fake/dpkg-query" "$fake/apt-get" "$fake/sudo"

status=0
PATH="$fake:$PATH" bash "$setup" >"$fake/out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "setup failed ($status) while the lock was held:"; cat "$fake/out"; exit 1
fi
log="$fake/apt-get.log"
for step in update install; do
  line="$(grep -E "(^| )$step( |$)" "$log" || true)"
  if [ -z "$line" ]; then
    echo "apt-get $step was not run"; cat "$log"; exit 1
  fi
  timeout="$(sed -n 's/.*DPkg::Lock::Timeout=\([0-9]*\).*/\1/p' <<<"$line")"
  if [ -z "$timeout" ] || [ "$timeout" -le 0 ] || [ "$timeout" -gt 3600 ]; then
    echo "apt-get $step does not wait a bounded time for the lock: $line"; exit 1
  fi
done
echo "setup waits for the package lock"
