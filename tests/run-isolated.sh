#!/bin/sh
# Runs one test program in a fresh working directory, with a settings store
# and home of its own and no display; removes the directory afterwards.
work=$(mktemp -d "${TMPDIR:-/tmp}/lumatic-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/config" "$work/home"
cd "$work" || exit 1
XDG_CONFIG_HOME="$work/config" HOME="$work/home" QT_QPA_PLATFORM=offscreen \
    "$@"
