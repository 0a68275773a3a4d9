#!/bin/sh
# Checks that the core layer is free of widgets:
#   - the core library refers to no symbol that the QtWidgets library defines;
#   - none of the given programs (built on core alone) needs QtWidgets.
# Usage: check-layers.sh <QtWidgets library> <core library> <program>...
set -eu
widgets=$1
core=$2
shift 2
[ -f "$widgets" ] || { echo "no QtWidgets library at $widgets" >&2; exit 1; }
[ -f "$core" ] || { echo "no core library at $core" >&2; exit 1; }
widgets_name=$(basename "$widgets" | sed 's/\.so.*//')

work=$(mktemp -d "${TMPDIR:-/tmp}/lumatic-layers.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Symbol names without their version suffix (QWidget::show@@Qt_5).
nm -D --defined-only "$widgets" | awk 'NF == 3 { sub(/@.*/, "", $3); print $3 }' | sort -u >"$work/widgets"
nm --undefined-only "$core" | awk '$1 == "U" { print $2 }' | sort -u >"$work/core"
[ -s "$work/widgets" ] || { echo "no symbols read from $widgets" >&2; exit 1; }
[ -s "$work/core" ] || { echo "no undefined symbols read from $core" >&2; exit 1; }
failed=0
comm -12 "$work/widgets" "$work/core" >"$work/shared"
if [ -s "$work/shared" ]; then
    echo "FAIL: the core library uses QtWidgets:"
    c++filt <"$work/shared" | sed 's/^/  /'
    failed=1
else
    echo "PASS: the core library uses none of the $(wc -l <"$work/widgets") symbols of $widgets_name"
fi

qtcore_name=$(echo "$widgets_name" | sed 's/Widgets$/Core/')
for program in "$@"; do
    readelf -d "$program" | grep NEEDED >"$work/needed" || true
    if ! grep -q "\[$qtcore_name\.so" "$work/needed"; then
        echo "FAIL: $(basename "$program"): no $qtcore_name among the libraries it needs; cannot judge"
        failed=1
    elif grep -q "\[$widgets_name\.so" "$work/needed"; then
        echo "FAIL: $(basename "$program") needs $widgets_name"
        failed=1
    else
        echo "PASS: $(basename "$program") does not need $widgets_name"
    fi
done
exit $failed
