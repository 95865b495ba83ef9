#!/usr/bin/env python3
"""Runs the README's shell examples as printed.

A block that is run is a ```sh block preceded by the line <!-- doc-test -->. The marked
blocks run in order, in one bash, as a reader types them at the top of the source tree
after `./run build`: in a scratch folder that stands for the tree (its build/ is the build
folder given, the rest of the tree is linked in), with a scratch HOME and TMPDIR, no
ORLIX_* or KTR218USER_LANG from the caller, and no display. Each command must end with
status 0, or with N when its comment says "exit N". Whatever the blocks leave running is
stopped, and counts as a fault: the README must stop what it starts.

    doc_test.py README BUILD_DIR
"""
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MARK = "<!-- doc-test -->"
BOUND_SECONDS = 240
EXPECTED = re.compile(r"#\s*exit (\d+)\b")


def marked_blocks(readme):
    """[(line number of the first command, [lines])] of the marked blocks."""
    lines = readme.read_text(encoding="utf-8").splitlines()
    blocks, i = [], 0
    while i < len(lines):
        if lines[i].strip() != MARK:
            i += 1
            continue
        j = i + 1
        while j < len(lines) and not lines[j].strip():
            j += 1
        if j >= len(lines) or lines[j].strip() != "```sh":
            sys.exit(f"{readme}:{i + 1}: {MARK} is not followed by a ```sh block")
        end = j + 1
        while end < len(lines) and lines[end].strip() != "```":
            end += 1
        blocks.append((j + 2, lines[j + 1:end]))
        i = end + 1
    return blocks


def commands(first_line, lines):
    """[(line number, command)]: continued lines joined, blank lines and comments left out."""
    out, pending, start = [], "", first_line
    for number, line in enumerate(lines, first_line):
        if not pending:
            start = number
        if line.rstrip().endswith("\\"):
            pending += line.rstrip()[:-1] + " "
            continue
        text = (pending + line).strip()
        pending = ""
        if text and not text.startswith("#"):
            out.append((start, text))
    return out


def script(readme, blocks):
    parts = ["set -u"]
    for first, lines in blocks:
        for number, command in commands(first, lines):
            m = EXPECTED.search(command)
            expected = int(m.group(1)) if m else 0
            parts += [
                f"printf '%s\\n' {shlex.quote('$ ' + command)}",
                command,
                "__rc=$?",
                f"if [ $__rc -ne {expected} ]; then echo \"doc-test: {readme.name}:{number}: exit $__rc, "
                f"expected {expected}\" >&2; exit 1; fi",
            ]
    return "\n".join(parts) + "\n"


def scratch_tree(source, build, work):
    """A folder standing for the source tree: build/ is the build folder, the rest is linked."""
    tree = work / "tree"
    tree.mkdir()
    for entry in source.iterdir():
        if entry.name not in ("build", ".git"):
            (tree / entry.name).symlink_to(entry)
    (tree / "build").symlink_to(build)
    return tree


def environment(work):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("ORLIX_") and k not in (
               "KTR218USER_LANG", "DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME",
               "QT_QPA_PLATFORM", "BASH_ENV", "ENV")}
    for name in ("home", "tmp"):
        (work / name).mkdir()
    env.update(HOME=str(work / "home"), TMPDIR=str(work / "tmp"), LC_ALL="C.UTF-8")
    return env


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def stop_group(pgid):
    """Ends every process the blocks left: SIGTERM, then SIGKILL after a bounded wait."""
    if not group_alive(pgid):
        return False
    os.killpg(pgid, signal.SIGTERM)
    end = time.monotonic() + 5
    while group_alive(pgid) and time.monotonic() < end:
        time.sleep(0.05)
    if group_alive(pgid):
        os.killpg(pgid, signal.SIGKILL)
    return True


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    readme, build = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    blocks = marked_blocks(readme)
    if not blocks:
        sys.exit(f"{readme}: no block is marked {MARK}")
    with tempfile.TemporaryDirectory(prefix="doc-test.") as tmp:
        work = Path(tmp)
        tree = scratch_tree(readme.parent, build, work)
        (work / "blocks.sh").write_text(script(readme, blocks), encoding="utf-8")
        shell = subprocess.Popen(["bash", "--noprofile", "--norc", str(work / "blocks.sh")],
                                 cwd=tree, env=environment(work), start_new_session=True)
        try:
            rc = shell.wait(timeout=BOUND_SECONDS)
        except subprocess.TimeoutExpired:
            print(f"doc-test: the blocks did not end within {BOUND_SECONDS} s", file=sys.stderr)
            rc = 1
        finally:
            left = stop_group(shell.pid)
            shell.wait()
        if left and rc == 0:
            print("doc-test: the blocks left a process running (the README must stop what "
                  "it starts)", file=sys.stderr)
            rc = 1
    print(f"doc-test: {sum(len(commands(f, b)) for f, b in blocks)} commands in "
          f"{len(blocks)} blocks: {'passed' if rc == 0 else 'failed'}")
    return rc


if __name__ == "__main__":
    sys.exit(main())
