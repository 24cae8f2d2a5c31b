#!/usr/bin/env python3
"""scripts/check-layers.py [SOURCE_ROOT]: which folder of src/ may include which.

Every `#include "folder/..."` of ours in a file under src/ must name a folder that the
file's own top folder may include (src/platform/linux counts as platform). Prints each
include that breaks the table below as FILE:LINE: the include, and exits 1; exits 0 when
there is none.
"""
import pathlib
import re
import sys

# The layers, lowest first: each top folder of src/ and the folders it may include.
MAY_INCLUDE = {
    "base": {"base"},
    "platform": {"base", "platform"},
    "config": {"base", "platform", "config"},
    "audio": {"base", "platform", "audio"},
    "engines": {"base", "platform", "config", "audio", "engines"},
    "hotkeys": {"base", "platform", "config", "hotkeys"},
    "dictation": {"base", "platform", "config", "audio", "engines", "hotkeys", "dictation"},
    "ui": {"base", "platform", "config", "audio", "engines", "hotkeys", "dictation", "ui"},
    "app": {"base", "platform", "config", "audio", "engines", "hotkeys", "dictation", "ui", "app"},
}

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/([^"]*)"')


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "src"
    problems = []
    for path in sorted(p for p in src.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file()):
        rel = path.relative_to(root)
        parts = path.relative_to(src).parts
        layer = parts[0] if len(parts) > 1 else None
        if layer not in MAY_INCLUDE:
            problems.append(f"{rel}: in no layer (add its folder to MAY_INCLUDE in scripts/check-layers.py)")
            continue
        allowed = MAY_INCLUDE[layer]
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match or match.group(1) not in MAY_INCLUDE:
                continue  # not one of our folders (generated headers, moc output)
            target = match.group(1)
            if target not in allowed:
                problems.append(f'{rel}:{number}: {layer}/ may not include "{target}/{match.group(2)}"')
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"layers: {len(problems)} problem(s); the table is MAY_INCLUDE in scripts/check-layers.py",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
