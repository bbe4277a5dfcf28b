#!/bin/bash
# Plays a hostile caller against `orvex open` and `orvex run`: padded names of the engine in a link or
# an argument, replies that are options, relative paths or script, a caller's name with escape
# sequences, and an action whose reply starts itself again.
#
# usage: hostile-caller.sh ORVEX FIXTURE.actions
set -u
source "$(dirname "$0")/caller-support.sh" "$1" "$2"
unset DISPLAY WAYLAND_DISPLAY

# Opens the link as a caller with --yes; what the opener was handed is left in $work/replies.
call() {
    : > "$work/replies"
    timeout 60 "$orvex" open "$1" --yes < /dev/null > "$work/out" 2> "$work/err"
    status=$?
}

# The guard's first task stops the run as failed: no padded spelling of "$currentTaskIndex" skips it.
for name in '%24currentTaskIndex%20' '%09%24currentTaskIndex' '%24currentTaskIndex%C2%A0' '%E3%80%80%24currentTaskIndex' \
    '%24currentTaskIndex.x'; do
    call "orvex://x-callback-url/guard?orvex-ask=0&x-source=Caller&x-success=caller%3A%2F%2Fpassed&x-error=caller%3A%2F%2Fstopped&$name=1"
    [ "$(cat "$work/replies")" = "caller://stopped" ] || fail "'$name' replied '$(cat "$work/replies")'"
done
for name in $'$currentTaskIndex\u00a0' $'\u3000$currentTaskIndex' ' $currentTaskIndex'; do
    timeout 60 "$orvex" run guard --yes --arg "$name=1" < /dev/null > /dev/null 2>&1
    [ $? -eq 1 ] || fail "orvex run --arg '$name=1' got past the guard"
done

# Only absolute links that are no option reach the opener; the caller's name shows its escapes.
for reply in '--version' '-caller%3A%2F%2Fx' 'relative%2Fpath' 'javascript%3Aalert(1)'; do
    call "orvex://x-callback-url/guard?orvex-ask=0&x-source=Caller%1B%5B2J&x-error=$reply"
    [ -s "$work/replies" ] && fail "the reply '$reply' reached the opener as '$(cat "$work/replies")'"
    grep -q 'Unable to return to the "Caller^\[\[2J" app' "$work/err" || fail "the reply '$reply' was not reported: $(cat "$work/err")"
done
grep -q $'\x1b' "$work/err" && fail "an escape sequence reached the terminal"

# An action whose reply names itself: three runs go without a question, the chain ends after sixteen.
loop='orvex://x-callback-url/echo?orvex-ask=0&x-success=orvex%3A%2F%2Fx-callback-url%2Fecho%3Forvex-ask%3D0'
call "$loop"
[ "$status" -eq 1 ] || fail "the chain of replies exited $status"
grep -q 'orvex: the link continues a chain of more than 16 replies of runs' "$work/err" || fail "the chain was not refused: $(tail -3 "$work/err")"
runs=$(grep -c "Perform time for 'Echo'" "$work/err")
questions=$(grep -c '^Launch Action:' "$work/err")
[ "$runs" -eq 17 ] && [ "$questions" -eq 13 ] || fail "the chain ran $runs times after $questions questions"
# Nobody to ask: the chain ends at the first question.
timeout 60 "$orvex" open "$loop" < /dev/null > /dev/null 2> "$work/err" || fail "the unanswered chain exited $?"
runs=$(grep -c "Perform time for 'Echo'" "$work/err")
[ "$runs" -eq 4 ] || fail "without anybody to ask the chain ran $runs times"

[ "$failures" -eq 0 ] && echo "hostile caller: names, replies and chains as expected"
exit "$failures"
