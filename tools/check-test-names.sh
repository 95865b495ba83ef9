#!/usr/bin/env bash
# check-test-names.sh PROGRAM...: fails when a GoogleTest program lists a test whose name
# or parameter prints as raw memory ("24-byte object <B0-5E ...>"), that is a
# parameterised suite without a PrintTo or a name generator. Each such test is named.
set -u
status=0
for program in "$@"; do
    if ! list=$("$program" --gtest_list_tests 2>&1); then
        echo "$(basename "$program"): --gtest_list_tests failed:"
        printf '%s\n' "$list" | head -5
        status=1
        continue
    fi
    # Test lines are indented under their suite's line; "# GetParam() = ..." follows a name.
    bad=$(printf '%s\n' "$list" | awk '
        /^[^ ]/ { suite = $1; if ($0 ~ /byte object/) print "  " $0; next }
        /byte object/ { sub(/^ +/, ""); print "  " suite $0 }')
    if [ -n "$bad" ]; then
        echo "$(basename "$program"): tests whose names show raw bytes:"
        printf '%s\n' "$bad"
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "every test name of $# programs is readable"
exit "$status"
