#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12, as a newcomer runs them: a minbase root
# with nothing but what debootstrap gives, made once and kept in $VELMORA_FRESH_ROOT_CACHE
# (default /var/cache/velmora-fresh-root), is copied afresh for every run; the checked-out
# commit is cloned into it, with what every machine here has beside Debian (its apt
# configuration, extra certificate authorities and npm settings). There, as root, on two
# cores and the host's network:
#   1. `./dev run` as on a machine without a display: it installs, builds, and names xvfb-run;
#   2. `xvfb-run ./dev run` until the console's first frame and its hub's health check;
#      the time from 1 to that frame is the first window's;
#   3. `./dev test`.
# A missing package fails the step that needs it, with its error in the log. Needs root.
set -euo pipefail

# Step by step inside the root, in a mount and process namespace of its own: the mounts
# and every process left (the console's hub outlives the console) end with it.
inside() {
    root=$1 work=$2
    shift 2
    environment=(PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@")
    unmount() { for m in tmp dev/shm dev/pts dev sys proc; do umount -l "$root/$m" 2>/dev/null || true; done; }
    trap unmount EXIT
    mount -t proc proc "$root/proc"
    mount --bind /sys "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount -t tmpfs tmpfs "$root/dev/shm"
    mount -t tmpfs tmpfs "$root/tmp"
    # Each line with the seconds since the stage's first command, to show where time goes.
    stamped() { while IFS= read -r line; do printf '%4d %s\n' $((SECONDS - stage_start)) "$line"; done; }
    stage_start=$SECONDS
    in_root() { taskset -c 0,1 chroot "$root" /usr/bin/env -i "${environment[@]}" "$@"; }
    monotonic_ns() { python3 -c 'import time; print(time.monotonic_ns())'; }
    # $cpu: the CPU seconds of every process this shell has waited for. On a shared machine
    # the wall-clock times grow with its load, these much less. (`times` runs in this
    # shell: in a pipe or a $(...) it would count a fork's.)
    cpu_seconds() {
        times >"$work/times"
        cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$work/times")
    }

    echo "=== ./dev run (no display)"
    local started status=0
    started=$(monotonic_ns)
    in_root bash -c 'cd /root/velmora && ./dev run' 2>&1 | stamped | tee "$work/run.log" || status=$?
    if [ "$status" -ne 1 ] || ! grep -q '^ *[0-9]* No display found' "$work/run.log"; then
        echo "fresh root: ./dev run failed before it looked for a display (status $status)" >&2
        return 1
    fi

    echo "=== xvfb-run ./dev run"
    # A process namespace of its own, so that killing it ends the hub and the X server too.
    # Xvfb tells a parent that is not the namespace's first process when it is ready.
    unshare --pid --fork --kill-child taskset -c 0,1 chroot "$root" /usr/bin/env -i "${environment[@]}" \
        VELMORA_REPORT_FIRST_FRAME=1 bash -c \
        'cd /root/velmora && xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" ./dev run; exit $?' \
        >"$work/console.out" 2>"$work/console.err" &
    local console=$! healthy=0
    for _ in $(seq 600); do
        if grep -q '^first-frame ' "$work/console.out" &&
            grep -q '^\[BOOT\] Health check OK — server is running' "$work/console.err"; then
            healthy=1
            break
        fi
        kill -0 "$console" 2>/dev/null || break
        sleep 0.2
    done
    # unshare ignores SIGTERM while it waits.
    kill -KILL "$console" 2>/dev/null || true
    wait "$console" 2>/dev/null || true
    if [ "$healthy" -ne 1 ]; then
        echo "fresh root: no first frame with a healthy hub within 120 s" >&2
        echo "--- standard output"
        cat "$work/console.out"
        echo "--- debug output"
        tail -60 "$work/console.err"
        return 1
    fi
    grep '^\[BOOT\]' "$work/console.err"
    local frame
    frame=$(sed -n 's/^first-frame monotonic_ns=\([0-9]*\).*/\1/p' "$work/console.out")
    cpu_seconds
    echo "$(((frame - started) / 1000000000)) s (CPU $cpu s)" >"$work/first_window"

    echo "=== ./dev test"
    local testing=$SECONDS before=$cpu
    in_root bash -c 'cd /root/velmora && ./dev test' 2>&1 | stamped
    cpu_seconds
    echo "$((SECONDS - testing)) s (CPU $((cpu - before)) s)" >"$work/test"
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
    exit
fi

cd "$(dirname "$0")/.."
checkout=$PWD
[ "$(id -u)" -eq 0 ] || { echo "fresh_root.sh: needs root (debootstrap, chroot, mounts)" >&2; exit 1; }
# shellcheck source=../tests/debian_root.sh
. tests/debian_root.sh

scratch_folder velmora-fresh-root

# The cache's lock is held to the end: the console and the tests use the host's port 8080.
debian_root "${VELMORA_FRESH_ROOT_CACHE:-/var/cache/velmora-fresh-root}" "$work"
root=$work/root
cp -a "$debian_root_path" "$root"

# What a new machine here has beside Debian: apt's and dpkg's sources and settings (a
# proxy among them), the extra certificate authorities, npm's settings, and the environment that
# names them.
rm -rf "$root/etc/apt"
cp -a /etc/apt "$root/etc/apt"
# dpkg's settings beside Debian's own (here: unpack without syncing every file).
cp -an /etc/dpkg/dpkg.cfg.d/. "$root/etc/dpkg/dpkg.cfg.d/"
cp -L /etc/resolv.conf /etc/hosts "$root/etc/"
if [ -d /usr/local/share/ca-certificates ]; then
    cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
if [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    mkdir -p "$root/etc/ssl/certs"
    cp -L /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/"
fi
npm_settings=("$HOME/.npmrc" /etc/npmrc /usr/etc/npmrc)
if command -v npm >/dev/null; then
    npm_settings+=("$(npm config get userconfig)" "$(npm config get globalconfig)")
fi
for file in "${npm_settings[@]}"; do
    [ -f "$file" ] || continue
    case $file in
    "$HOME"/*) target=$root/root/${file#"$HOME"/} ;;
    *) target=$root$file ;;
    esac
    mkdir -p "$(dirname "$target")"
    cp -p "$file" "$target"
done
passed=()
while IFS= read -r variable; do
    passed+=("$variable")
done < <(env | grep -i -E '^[a-z_0-9]*(proxy|npm|registry|cert|ca_bundle|cainfo)[a-z_0-9]*=' || true)

# The submitted tree: the commit checked out here, without what is not committed.
git clone --quiet --no-checkout "$checkout" "$root/root/velmora"
git -C "$root/root/velmora" checkout --quiet --detach "$(git -C "$checkout" rev-parse HEAD)"

started=$SECONDS
unshare --mount --pid --fork --kill-child bash "$checkout/.ci/fresh_root.sh" --inside "$root" "$work" "${passed[@]}"
echo "Fresh root, 2 cores: first window in $(cat "$work/first_window") (at most 120 s)," \
    "./dev test in $(cat "$work/test"); the stage in $((SECONDS - started)) s; load $(cut -d' ' -f1-3 /proc/loadavg)"
