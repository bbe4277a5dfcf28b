# Sourced by the scripts that play a calling app: a data root of its own in a scratch folder ($work,
# removed at exit), a desktop opener that appends every link it is handed, options included, as one
# line to $work/replies, the fixture imported, and `fail` counting failures.
#
# usage: source caller-support.sh ORVEX FIXTURE.actions
orvex=$1
fixture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export ORVEX_HOME="$work/home"
mkdir -p "$work/bin"
cat > "$work/bin/xdg-open" <<HANDLER
#!/bin/sh
printf '%s\n' "\$*" >> "$work/replies"
HANDLER
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:/usr/bin:/bin"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

"$orvex" import "$fixture" > /dev/null 2>&1 || { echo "FAIL: cannot import $fixture" >&2; exit 1; }
