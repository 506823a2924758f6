#!/bin/sh
# Checks tools/setup-packages against fake dpkg-query, apt-get, systemctl and sudo that
# record their arguments: nothing here touches the real package system.
set -u
script=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $case_name: $*"
    failures=$((failures + 1))
}

# A fresh fake machine: INSTALLED names the packages dpkg-query reports as installed,
# REMOVED those it knows but reports as removed with their configuration kept,
# APT_FAILS makes "apt-get install" fail. The fake answers each package asked for in
# the format "${Package} ${Status}".
fake_machine() {
    rm -rf "$scratch/bin" "$scratch/calls" "$scratch/run"
    mkdir -p "$scratch/bin" "$scratch/run/systemd"
    : > "$scratch/calls"
    cat > "$scratch/bin/dpkg-query" <<'FAKE'
#!/bin/sh
status=0
for asked; do
    case "$asked" in -*) continue ;; esac
    state=
    for package in $INSTALLED; do [ "$package" = "$asked" ] && state="install ok installed"; done
    for package in ${REMOVED:-}; do [ "$package" = "$asked" ] && state="deinstall ok config-files"; done
    if [ -n "$state" ]; then
        echo "$asked $state"
    else
        echo "dpkg-query: no packages found matching $asked" >&2
        status=1
    fi
done
exit $status
FAKE
    cat > "$scratch/bin/apt-get" <<'FAKE'
#!/bin/sh
policy=absent
[ -x "$SETUP_POLICY_RC_D" ] && policy=present
echo "apt-get $* (policy $policy)" >> "$CALLS"
[ "$1" = install ] || [ "$3" = install ] || exit 0
[ -z "${APT_FAILS:-}" ] || { echo "E: Unable to locate package" >&2; exit 100; }
FAKE
    printf '#!/bin/sh\necho "systemctl $*" >> "$CALLS"\n' > "$scratch/bin/systemctl"
    printf '#!/bin/sh\nexec "$@"\n' > "$scratch/bin/sudo"
    chmod +x "$scratch/bin/"*
}

run_setup() {
    PATH="$scratch/bin:$PATH" CALLS="$scratch/calls" SETUP_POLICY_RC_D="$scratch/policy-rc.d" \
        SETUP_SYSTEMD_DIR="$scratch/run/systemd" "$script" "$@" > "$scratch/out" 2>&1
}

printf 'alpha\n# a comment line\n\nbeta   # after a package\n  gamma\n' > "$scratch/list"
printf 'delta\n' > "$scratch/second"

case_name="every package missing"
fake_machine
INSTALLED="" run_setup "$scratch/list" "$scratch/second" || fail "exit code $?"
expected="apt-get update -qq (policy absent)
apt-get install -y -qq --no-install-recommends alpha beta gamma delta (policy present)
systemctl disable --now minidlna
systemctl disable --now nginx"
[ "$(cat "$scratch/calls")" = "$expected" ] || fail "calls were: $(cat "$scratch/calls")"
grep -q "setup: installing alpha beta gamma delta" "$scratch/out" || fail "output was: $(cat "$scratch/out")"
[ ! -e "$scratch/policy-rc.d" ] || fail "the service-start policy was left in place"

case_name="some packages missing or removed, no systemd"
fake_machine
rmdir "$scratch/run/systemd"
INSTALLED="alpha gamma" REMOVED="beta" run_setup "$scratch/list" || fail "exit code $?"
grep -q "install -y -qq --no-install-recommends beta (policy present)$" "$scratch/calls" || fail "calls were: $(cat "$scratch/calls")"
! grep -q systemctl "$scratch/calls" || fail "systemctl called without systemd"

case_name="none missing"
fake_machine
INSTALLED="alpha beta gamma" run_setup "$scratch/list" || fail "exit code $?"
[ ! -s "$scratch/calls" ] || fail "calls were: $(cat "$scratch/calls")"
[ "$(cat "$scratch/out")" = "setup: all packages present" ] || fail "output was: $(cat "$scratch/out")"

case_name="apt-get fails"
fake_machine
status=0
INSTALLED="" APT_FAILS=1 run_setup "$scratch/list" || status=$?
[ "$status" -ne 0 ] || fail "a failed install exited 0"
grep -q "E: Unable to locate package" "$scratch/out" || fail "apt's message is missing: $(cat "$scratch/out")"
[ ! -e "$scratch/policy-rc.d" ] || fail "the service-start policy was left in place"

case_name="a policy already in place stays"
fake_machine
printf '#!/bin/sh\nexit 0\n' > "$scratch/policy-rc.d"
chmod +x "$scratch/policy-rc.d"
INSTALLED="" run_setup "$scratch/second" || fail "exit code $?"
[ "$(cat "$scratch/policy-rc.d")" = "$(printf '#!/bin/sh\nexit 0')" ] || fail "the existing policy was changed"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "setup-packages: all cases passed"
