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

if [ -n "${KEEPSAKE_FRESH_ROOT:-}" ]; then
  root=$KEEPSAKE_FRESH_ROOT
  rm -rf "$root"
  mkdir -p "$root"
else
  root=$(mktemp -d /var/tmp/keepsake-fresh.XXXXXX)
fi
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[$i]}" 2>/dev/null || true; done
  [ -n "${KEEPSAKE_FRESH_ROOT:-}" ] || rm -rf --one-file-system "$root"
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
  mount --bind "/$m" "$root/$m"
  mounts+=("$root/$m")
done
mount -t tmpfs tmpfs "$root/tmp"
mounts+=("$root/tmp")
t1=$(date +%s)

# the project as a new user gets it: a clone of the checkout's committed
# state (the checkout itself is seen read-only, and only while cloning)
mkdir -p "$root/checkout"
mount --bind "$src" "$root/checkout"
mount -o remount,bind,ro "$root/checkout"
chroot "$root" git -c safe.directory='*' clone -q /checkout /root/keepsake
umount "$root/checkout"
rmdir "$root/checkout"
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
