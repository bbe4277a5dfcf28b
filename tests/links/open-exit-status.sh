#!/bin/bash
# `orvex open` as a script sees it: a link exits with the status of the run it started (0, 1 for a
# failure, 2 for a cancel); a link the router turns down exits 1 and says why on the standard error.
#
# usage: open-exit-status.sh ORVEX FIXTURE.actions
set -u
orvex=$1
fixture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export ORVEX_HOME="$work/home"
# Replies and other links go to this opener, never to the desktop's.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:/usr/bin:/bin"
unset DISPLAY WAYLAND_DISPLAY
failures=0

"$orvex" import "$fixture" > /dev/null 2>&1 || { echo "FAIL: cannot import $fixture" >&2; exit 1; }
printf 'not an action document' > "$work/broken.actions"
printf 'PK' > "$work/saved.orvexBackup.zip"

# target | exit status | what the standard error says
cases=(
    "orvex://e2eok|0|"
    "orvex://e2efail|1|orvex: "
    "orvex://e2ecancel|2|orvex: the run was cancelled"
    "orvex://x-callback-url/e2eok?x-success=caller%3A%2F%2Fdone|0|"
    "orvex://nosuchaction|1|orvex: there is no action 'nosuchaction'"
    "orvex://x-callback-url/nosuchaction?x-error=caller%3A%2F%2Ffailed|1|orvex: there is no action 'nosuchaction'"
    "orvex://resumeAction?orvex-session=00000000-0000-4000-8000-000000000000|1|orvex: there is no parked run '00000000-0000-4000-8000-000000000000'"
    "orvex://importAction|1|orvex: the link names no document to import"
    "mailto:someone@example.com|1|orvex: links of the scheme 'mailto' are not handled"
    "$work/broken.actions|1|orvex: no actions could be read from $work/broken.actions"
    "$work/saved.orvexBackup.zip|1|orvex: the backup was not restored"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r target expected message <<< "$entry"
    timeout 60 "$orvex" open "$target" --yes < /dev/null > "$work/out" 2> "$work/err"
    status=$?
    [ "$status" -eq "$expected" ] || { echo "FAIL: '$target' exited $status, not $expected: $(cat "$work/err")" >&2; failures=$((failures + 1)); }
    if [ -n "$message" ] && ! grep -qF "$message" "$work/err"; then
        echo "FAIL: '$target' said '$(cat "$work/err")', not '$message'" >&2
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] && echo "orvex open: exit status and reasons as expected"
exit "$failures"
