#!/usr/bin/env bash
# Runs the README's two commands, exactly as written, in a fresh Debian 12
# root made with debootstrap (variant minbase) that has only build-essential,
# cmake and git: a package that scripts/setup.sh forgets to install, or a tool
# that only this machine has, fails here. Needs root (debootstrap, chroot and
# the /proc and /dev mounts). The TSan and fuzz stages of scripts/test.sh stay
# outside (QDR_CLEAN_ROOM=1); the release build and the ASan test run are done.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE=$PWD
MIRROR=${QDR_DEBIAN_MIRROR:-http://deb.debian.org/debian}
ROOT=$(mktemp -d /tmp/qdr_clean_room_XXXXXX)
# The root of the new system must be searchable by every user, as / is (tests
# run services as other users).
chmod 755 "$ROOT"

cleanup() {
  for mount in "$ROOT/dev" "$ROOT/proc"; do
    if mountpoint -q "$mount"; then umount -R "$mount" 2>/dev/null || umount -l "$mount"; fi
  done
  rm -rf --one-file-system "$ROOT"
}
trap cleanup EXIT

if ! command -v debootstrap >/dev/null; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi
start=$(date +%s)
debootstrap --variant=minbase --include=build-essential,cmake,git bookworm "$ROOT" "$MIRROR" >"$ROOT.log" 2>&1 ||
  { tail -n 20 "$ROOT.log"; rm -f "$ROOT.log"; exit 1; }
rm -f "$ROOT.log"
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
mount -t proc proc "$ROOT/proc"
mount --rbind /dev "$ROOT/dev"
mount --make-rslave "$ROOT/dev"

# The committed tree, as a fresh clone sees it.
git clone -q "$SOURCE" "$ROOT/root/qdr_system"
chroot "$ROOT" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 CI=true QDR_CLEAN_ROOM=1 \
  /bin/bash -c 'cd /root/qdr_system && bash scripts/setup.sh && bash scripts/test.sh'
echo "clean room passed in $(( $(date +%s) - start )) s"
