#!/bin/sh
# The Debian package's life on a machine, without changing the machine: run as root inside a
# mount namespace of its own (unshare --mount --propagation private), where /usr, /etc and /var
# are overlays whose changes go to a tmpfs that ends with the namespace. It installs the package
# with dpkg (its triggers run as on a real system), starts the installed program as a user no
# one has been before (a uid without a passwd entry, with an empty home), ends it, purges the
# package and prints what is left of it:
#   LEFT <path>   a file of the package, or a file of the system that still names it
#   HOME <path>   a file in the user's home (relative to it)
#   EXIT <code>   the program's exit code after SIGTERM
# Usage: packagecycle.sh DEB WORKDIR
set -eu
deb=$1
work=$2
uid=47110

mount -t tmpfs tavlin-cycle "$work"
for d in usr etc var; do
    mkdir -p "$work/upper/$d" "$work/work/$d"
    mount -t overlay "tavlin-$d" -o "lowerdir=/$d,upperdir=$work/upper/$d,workdir=$work/work/$d" "/$d"
done

dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log" >&2; exit 1; }
dpkg-query -L tavlin >"$work/files"

home=$work/home
run=$work/run
mkdir -p "$home" "$run"
chown "$uid:$uid" "$home" "$run"
chmod 700 "$home" "$run"
env -i HOME="$home" XDG_RUNTIME_DIR="$run" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen TAVLIN_PORT=0 TAVLIN_SPLASH_MS=1 \
    setpriv --reuid="$uid" --regid="$uid" --clear-groups --inh-caps=-all tavlin \
    >"$work/program.log" 2>&1 &
pid=$!
# The program has started when its store is written.
tries=0
while [ ! -e "$home/.local/share/Tavlin/store.sqlite" ] && [ $tries -lt 150 ]; do
    sleep 0.2
    tries=$((tries + 1))
done
[ $tries -lt 150 ] || { echo "the program wrote no store:" >&2; cat "$work/program.log" >&2; }
kill -TERM $pid
code=0
wait $pid || code=$?
echo "EXIT $code"

dpkg --purge tavlin >"$work/dpkg-purge.log" 2>&1 || { cat "$work/dpkg-purge.log" >&2; exit 1; }
# man-db's dpkg trigger adds pages but never drops those of a removed package (mandb
# --no-purge); its daily job does that. Run it as it would run.
if command -v mandb >/dev/null 2>&1; then
    mandb --quiet >/dev/null 2>&1 || true
fi

while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then
        echo "LEFT $path"
    fi
done <"$work/files"
# What the installation, the program and the removal changed in the system, where it names the
# program still. dpkg's own logs and its copies of the previous status keep the history.
for d in usr etc var; do
    (cd "$work/upper/$d" && find . -type f) | while read -r path; do
        path=/$d/${path#./}
        case $path in
        /var/log/* | /var/lib/dpkg/*-old | /var/backups/*) continue ;;
        esac
        case $path in
        /var/cache/man/*index.db)
            # man-db's database keeps a deleted record's bytes in its free space: what counts is
            # whether an entry still names the program.
            if accessdb "$path" 2>/dev/null | grep -qi tavlin; then
                echo "LEFT $path"
            fi
            ;;
        *)
            if [ -f "$path" ] && grep -qi tavlin "$path"; then
                echo "LEFT $path"
            fi
            ;;
        esac
    done
done
(cd "$home" && find . -type f -o -type l) | sed 's|^\./|HOME |'
