#!/usr/bin/env bash
# The package stage: builds the Debian package from this clone and checks it (lintian, the
# desktop entry, the metadata), installs it with apt so that its dependencies are resolved,
# asks the installed program for its version, manual page and an unknown option, lets the
# installed timer's service command carry out a due plan of a user of its own against a
# private Firebird server, and removes and purges the package, which must leave nothing
# behind. Needs root (apt, a user of its own); runs without a display.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
work=${KOVANTEL_CI_PACKAGE_BUILD:-$repo/build-ci-package}
tests_build=${KOVANTEL_TEST_BUILD:-$repo/build-test}
user=kovmwst-ci
unit_dir=/lib/systemd/system
service=$unit_dir/kovantel-mwst-due@.service
timer=$unit_dir/kovantel-mwst-due@.timer

step() { echo "== $* ($((SECONDS - start)) s)"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || fail "the package stage installs a package and adds a user: run it as root"
export DEBIAN_FRONTEND=noninteractive

cleanup() {
  set +e
  [[ -n ${servers:-} ]] && "$repo/scripts/test-servers.sh" stop "$servers" > /dev/null
  id "$user" > /dev/null 2>&1 && userdel -r "$user" > /dev/null 2>&1
  rm -rf "$work/home"
  if dpkg-query -W -f='${Status}' kovantel-mwst 2>/dev/null | grep -q installed; then
    apt-get purge -y -q kovantel-mwst > /dev/null
  fi
}
trap cleanup EXIT

# A run that stopped half-way may have left the package or the user.
cleanup
trap cleanup EXIT

step "building the package"
rm -rf "$work/dist"
bash "$repo/scripts/package.sh" "$work/dist"
deb=$(ls "$work"/dist/kovantel-mwst_*_amd64.deb)

step "building the plan fixture"
if [[ ! -f $tests_build/build.ninja ]]; then
  cmake -S "$repo" -B "$tests_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$tests_build" --target package_plan_fixture > /dev/null
fixture=$tests_build/tests/package_plan_fixture

step "installing $(basename "$deb") with apt"
apt-get install -y -q "$deb"
# Files only: the folders are shared (/lib is even a link on a merged /usr).
mapfile -t files < <(dpkg -L kovantel-mwst | while read -r f; do [[ -f $f && ! -L $f ]] && echo "$f"; done)
((${#files[@]} > 5)) || fail "the package installed only ${#files[@]} files"

step "the installed program answers"
version=$(kovantel-mwst --version)
echo "$version"
grep -q '^Qt: 6\.' <<< "$version" || fail "--version names no Qt version"
grep -q '^Firebird-Client: libfbclient.so.2 [0-9]' <<< "$version" || fail "--version names no client version"
kovantel-mwst --help | grep -q -- '--apply-due' || fail "--help lists no --apply-due"
set +e
kovantel-mwst --gibt-es-nicht 2> "$work/unknown.txt"
code=$?
set -e
[[ $code -eq 2 ]] || fail "an unknown option ended with $code, not 2"
grep -q -- '--help' "$work/unknown.txt" || fail "an unknown option gives no hint"
manpage=$(dpkg -L kovantel-mwst | grep '/man1/kovantel-mwst\.1\.gz$' || true)
if [[ -n $manpage && -f $manpage ]]; then
  MANWIDTH=80 man -l "$manpage" | grep -q 'EXIT STATUS' || fail "the manual page does not open"
else
  # A container may leave manual pages out (dpkg path-exclude): read it from the package.
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/kovantel-mwst.1.gz | gzip -dc |
    MANWIDTH=80 man -l - | grep -q 'EXIT STATUS' || fail "the manual page does not open"
fi

step "the installed units"
[[ -f $service && -f $timer ]] || fail "the units are not installed"
grep -q '^AccuracySec=1s$' "$timer" || fail "the timer is not to the second"
grep -q '^Persistent=false$' "$timer" || fail "the timer's Persistent= is not the chosen one"
while IFS= read -r calendar; do
  systemd-analyze calendar "$calendar" > /dev/null || fail "OnCalendar=$calendar is not valid"
done < <(sed -n 's/^OnCalendar=//p' "$timer")
# Installed, not enabled: no instance is wanted by any target.
if ls /etc/systemd/system/timers.target.wants/kovantel-mwst* > /dev/null 2>&1; then
  fail "the package enabled its timer"
fi

step "the installed service's command carries out a due plan of user $user"
mkdir -p "$work/home"
useradd --create-home --home-dir "$work/home/$user" --shell /usr/sbin/nologin --user-group "$user"
home=$(getent passwd "$user" | cut -d: -f6)
# The command line and the user as systemd would take them from the installed unit, for
# the instance named by the user, with the environment systemd gives such a service.
exec_start=$(sed -n 's/^ExecStart=//p' "$service")
run_as=$(sed -n 's/^User=//p' "$service")
exec_start=${exec_start//%i/$user}
run_as=${run_as//%i/$user}
[[ $run_as == "$user" ]] || fail "the service runs as $run_as, not as the instance's user"
servers=$work/fbservers
"$repo/scripts/test-servers.sh" start "$servers" > /dev/null
read -r -a command <<< "$exec_start"
KOVANTEL_TEST_SERVERS=$servers/servers.env LANG=de_DE.UTF-8 "$fixture" "$user" -- \
  runuser -u "$run_as" -- env -i HOME="$home" USER="$run_as" LOGNAME="$run_as" SHELL=/usr/sbin/nologin \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "${command[@]}"
# The run's journal lies in the user's state folder, where the window reads it.
runuser -u "$user" -- env -i HOME="$home" /usr/bin/kovantel-mwst --journal | grep -q 'Artikel' ||
  fail "the user's journal does not show the run"

step "removing and purging the package"
"$repo/scripts/test-servers.sh" stop "$servers" > /dev/null
servers=
apt-get purge -y -q kovantel-mwst
if dpkg-query -W -f='${Status}' kovantel-mwst 2>/dev/null | grep -q .; then
  fail "dpkg still knows the package: $(dpkg-query -W -f='${Status}' kovantel-mwst)"
fi
left=()
for f in "${files[@]}"; do [[ -e $f ]] && left+=("$f"); done
for f in /etc/kovantel-mwst /var/lib/dpkg/info/kovantel-mwst.list \
  /var/lib/systemd/deb-systemd-helper-enabled/timers.target.wants/kovantel-mwst-due@.timer; do
  [[ -e $f ]] && left+=("$f")
done
((${#left[@]} == 0)) || fail "the purge left: ${left[*]}"
step "package stage passed"
