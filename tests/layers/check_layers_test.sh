#!/bin/sh
# The layering check passes on the sources and fails, naming the file, its line and the
# include, on a small tree whose includes climb.
set -u
checker="$1" sources="$2" climbing="$3"
"$checker" "$sources" || { echo "the sources do not keep to their layers"; exit 1; }
out=$("$checker" "$climbing"); status=$?
echo "$out"
[ "$status" -eq 1 ] || { echo "expected exit status 1 on the climbing tree, got $status"; exit 1; }
for expected in \
    "lib/settings/probe.cpp:3: includes framework/ui_probe.h of sheets/, which stands above lib/" \
    "sheets/framework/ui_probe.cpp:3: includes tabs/probe_tab.h of sheets/tabs (pages), a higher floor"; do
    printf '%s\n' "$out" | grep -qF "$expected" || { echo "missing: $expected"; exit 1; }
done
# A include going down (sheets/framework to services/helpers) is no fault.
if printf '%s\n' "$out" | grep -q "ui_units.h"; then echo "a downward include was reported"; exit 1; fi
exit 0
