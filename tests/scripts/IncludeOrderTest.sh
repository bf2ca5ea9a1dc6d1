#!/usr/bin/env bash
# scripts/check-includes on a small tree of three libraries: an include of a
# later library is reported with its file and line, and fails the check;
# includes of earlier libraries, of the file's own library and of a
# library's own subfolder pass. Then the real tree must pass.
#   IncludeOrderTest.sh <path of scripts/check-includes> <top of the checkout>
set -euo pipefail
check="$1"
top="$2"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/math" "$tree/registration/core" "$tree/model/entities" "$tree/registration"
cat >"$tree/CMakeLists.txt" <<'CM'
set(ORV_SUBSYSTEMS
  math
  registration/core
  model
  registration
)
CM
printf '#include "math/Vector.h"\n#include "Local.h"\n' >"$tree/math/Vector.cpp"
printf '#include "math/Vector.h"\n' >"$tree/registration/core/Target.h"
printf '#include "registration/core/Target.h"\n#include "model/entities/Pipe.h"\n' >"$tree/model/entities/Pipe.cpp"
printf '#include "model/entities/Pipe.h"\n#include "registration/core/Target.h"\n' >"$tree/registration/Table.cpp"
"$check" "$tree" >/dev/null || { echo "a tree in order was refused"; exit 1; }

# registration/core sits below model, registration above it.
printf '#include "math/Vector.h"\n\n#include "registration/Table.h"\n' >"$tree/model/entities/Bad.h"
if out="$("$check" "$tree" 2>/dev/null)"; then
  echo "an include of a later library passed"; exit 1
fi
grep -q '^model/entities/Bad.h:3: ' <<<"$out" || { echo "wrong report: $out"; exit 1; }
[ "$(wc -l <<<"$out")" -eq 1 ] || { echo "more than the one include reported: $out"; exit 1; }

"$check" "$top"
