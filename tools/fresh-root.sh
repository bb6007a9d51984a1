#!/usr/bin/env bash
# Runs the README's two set-up commands as a new user would, on a fresh
# Debian 12: a minimal root made with debootstrap (the mirror and the
# suites, security updates included, taken from this machine's own apt
# sources), only git installed in it, this checkout cloned in, then
# "bash tools/demo.sh --yes" and "bash tools/run-tests.sh" inside it.
# Needs root (debootstrap, chroot and the mounts a terminal test needs).
# KEEPSAKE_FRESH_ROOT=DIR keeps the root in DIR (made anew) instead of a
# temporary directory that is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
[ "$(id -u)" -eq 0 ] || { echo "fresh-root: needs root (debootstrap, chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "fresh-root: needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }
. /etc/os-release
codename=${VERSION_CODENAME:?}

# This machine's Debian archives for its own release, as apt sees them:
# "500 URI SUITE/COMPONENT ARCH Packages" lines of apt-cache policy.
mapfile -t archives < <(apt-cache policy | awk -v c="$codename" '
  $2 ~ /^(https?|file):/ && $3 ~ ("^" c "(-[a-z]+)?/main$") && $5 == "Packages" {
    split($3, s, "/"); print $2 " " s[1] }' | sort -u)
[ ${#archives[@]} -gt 0 ] || { echo "fresh-root: no Debian $codename archive in apt's sources" >&2; exit 1; }
mirror=""
for a in "${archives[@]}"; do
  set -- $a
  [ "$2" = "$codename" ] && mirror=$1
done
[ -n "$mirror" ] || { echo "fresh-root: no archive holds $codename itself" >&2; exit 1; }

# Whether anything is mounted at or below the directory $1: such a root
# is never removed (a bound /dev or checkout would go with it).
mounted_below() { awk -v d="$(realpath -m "$1")" '$5 == d || index($5, d "/") == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; }
if [ -n "${KEEPSAKE_FRESH_ROOT:-}" ]; then
  root=$(realpath -m "$KEEPSAKE_FRESH_ROOT")
  if mounted_below "$root"; then echo "fresh-root: something is mounted below $root; not removing it" >&2; exit 1; fi
  rm -rf --one-file-system "$root"
  mkdir -p "$root"
else
  root=$(mktemp -d /var/tmp/keepsake-fresh.XXXXXX)
fi
# the root's / as a system's is: open to every user (mktemp made it 0700,
# and the tests that act as a second user must reach it)
chmod 755 "$root"
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[$i]}" 2>/dev/null || true; done
  if mounted_below "$root"; then
    echo "fresh-root: $root still has mounts below it; left in place" >&2
  elif [ -z "${KEEPSAKE_FRESH_ROOT:-}" ]; then
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

t0=$(date +%s)
echo "== fresh root: debootstrap --variant=minbase $codename from $mirror"
debootstrap --variant=minbase --include=git,ca-certificates "$codename" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log"; echo "fresh-root: debootstrap failed" >&2; exit 1; }
rm -f "$root.debootstrap.log"
: >"$root/etc/apt/sources.list"
for a in "${archives[@]}"; do
  set -- $a
  echo "deb $1 $2 main" >>"$root/etc/apt/sources.list"
done
cat "$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
for m in proc sys dev dev/pts; do
  mounts+=("$root/$m")
  mount --bind "/$m" "$root/$m"
done
mounts+=("$root/tmp")
mount -t tmpfs tmpfs "$root/tmp"
t1=$(date +%s)

# the project as a new user gets it: a clone of the checkout's committed
# state (made from outside: a worktree's repository lies outside the root)
git clone -q --no-hardlinks "$src" "$root/root/keepsake"
in_root() { chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb LANG=C.UTF-8 bash -c "cd /root/keepsake && $1"; }

echo "== fresh root: bash tools/demo.sh --yes"
in_root "bash tools/demo.sh --yes" </dev/null
[ -f "$root/root/keepsake/demo/A/keepsake.000" ] && [ -f "$root/root/keepsake/demo/A/keepsake.001" ] ||
  { echo "fresh-root: the demo wrote no two-volume set" >&2; exit 1; }
t2=$(date +%s)

echo "== fresh root: bash tools/run-tests.sh"
in_root "bash tools/run-tests.sh" </dev/null
t3=$(date +%s)
echo "fresh root: made in $((t1 - t0)) s, demo $((t2 - t1)) s, tests $((t3 - t2)) s"
