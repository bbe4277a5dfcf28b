#!/bin/bash
# Plays another app that calls Orvex back through x-callback: it starts `orvex open` with its
# "x-success", "x-error" and "x-cancel" links pointing at a fake handler of its own scheme, and reads
# what comes back for a run that succeeds (outputs attached), one that fails and one that is cancelled.
#
# usage: x-callback-caller.sh ORVEX FIXTURE.actions
set -u
source "$(dirname "$0")/caller-support.sh" "$1" "$2"

# Calls the action with the caller's reply links and sets `reply` to the one reply that came back;
# `orvex open` exits with the run's status (0 success, 1 failure, 2 cancel), the second argument.
call() {
    : > "$work/replies"
    local link="orvex://x-callback-url/$1?x-source=Caller&who=Ann"
    link+="&x-success=caller%3A%2F%2Fdone%3Fcall%3D$1&x-error=caller%3A%2F%2Ffailed&x-cancel=caller%3A%2F%2Fcancelled"
    timeout 60 "$orvex" open "$link" --yes > "$work/out" 2> "$work/err"
    local status=$?
    [ "$status" -eq "${2:-0}" ] || fail "orvex open $1 exited with $status, not ${2:-0}"
    reply=$(cat "$work/replies")
}

call e2eok
case "$reply" in
caller://done\?call=e2eok\&greeting=*) ;;
*) fail "success replied '$reply'" ;;
esac
# The output comes packed: "$$$BASE64$$$:" and the Base64 of its UTF-8 text, percent-encoded.
packed=${reply##*greeting=}
decoded=$(printf '%s' "$packed" | sed 's/%24/$/g; s/%3A/:/g; s/%2B/+/g; s/%2F/\//g; s/%3D/=/g' | sed 's/^\$\$\$BASE64\$\$\$://' | base64 -d 2>/dev/null)
[ "$decoded" = "Grüße, Ann" ] || fail "the success output read '$decoded'"
[[ "$reply" == *nothing=* ]] && fail "an empty output was sent"
grep -q 'Return to Caller App: Are you sure you want to return to the "Caller" app? -> Yes' "$work/err" \
    || fail "the return question was not asked"

call e2efail 1
[ "$reply" = "caller://failed" ] || fail "failure replied '$reply'"

call e2ecancel 2
[ "$reply" = "caller://cancelled" ] || fail "cancel replied '$reply'"

# Without --yes and without anybody to ask, the action does not run and nothing is sent.
: > "$work/replies"
timeout 60 "$orvex" open "orvex://x-callback-url/e2eok?x-success=caller%3A%2F%2Fdone" < /dev/null > /dev/null 2>&1
[ -s "$work/replies" ] && fail "an unanswered launch question still replied: $(cat "$work/replies")"

[ "$failures" -eq 0 ] && echo "x-callback caller: success, failure and cancel replies as expected"
exit "$failures"
