#!/usr/bin/python3
"""Runs every code block of the README and of docs/ as written, in a fresh
copy of the clone, and reports each block that fails.

    tools/check_docs.py --bin DIR [--slow] [--keep] [FILE...]

The code blocks are the fenced ```sh blocks (indented blocks are sessions
and synopses, not commands). Each runs with /bin/sh -e from the top of the
copy, with build/bin on PATH, in the state that tools/run_example.sh leaves
(run/ holds the example's run, and is put back so before every block), as a
reader runs it in the clone after the first command of the README. The README's first block is that
command and the tests' command: it is what CI and tools/fresh_machine_check.sh
run, so it is not run here. A block after the line

    <!-- docs-check: slow -->

(snakemake studies, the local Slurm cluster) runs only with --slow. The copy
is made of the files git knows or would add (or of the tree, without builds
and runs, outside git); its build/bin is a link to DIR, the programs under
test (and build/python to the Python module beside DIR, when there is one).
Exit status 0 when every block that ran exited 0, 1 otherwise.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SLOW_MARK = "<!-- docs-check: slow -->"
BLOCK_TIMEOUT = 600


def code_blocks(path):
    """The ```sh blocks of a Markdown file: (line number, text, slow)."""
    blocks = []
    with open(path) as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        if re.fullmatch(r"```sh\s*", lines[i]):
            start = i
            i += 1
            body = []
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            slow = start > 0 and any(l.strip() == SLOW_MARK for l in lines[max(0, start - 2):start])
            blocks.append((start + 1, "\n".join(body) + "\n", slow))
        i += 1
    return blocks


def documents(names):
    if names:
        return [os.path.abspath(n) for n in names]
    docs = os.path.join(TOP, "docs")
    return [os.path.join(TOP, "README.md")] + sorted(
        os.path.join(docs, n) for n in os.listdir(docs) if n.endswith(".md"))


def tracked_files():
    try:
        out = subprocess.run(["git", "-C", TOP, "ls-files", "-z", "--cached", "--others", "--exclude-standard"], check=True,
                             capture_output=True).stdout.decode()
        return [f for f in out.split("\0") if f]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for root, dirs, names in os.walk(TOP):
            dirs[:] = [d for d in dirs if not re.match(r"(build|run|\.git)", d)]
            files += [os.path.relpath(os.path.join(root, n), TOP) for n in names]
        return files


def make_copy(bin_dir):
    copy = tempfile.mkdtemp(prefix="chromatin-mc-docs.")
    for name in tracked_files():
        source = os.path.join(TOP, name)
        target = os.path.join(copy, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.islink(source):
            os.symlink(os.readlink(source), target)
        elif os.path.isfile(source):
            shutil.copy2(source, target)
    os.makedirs(os.path.join(copy, "build"))
    os.symlink(bin_dir, os.path.join(copy, "build", "bin"))
    # The Python module of the same build, beside its bin/.
    python = os.path.join(os.path.dirname(os.path.abspath(bin_dir)), "python")
    if os.path.isdir(python):
        os.symlink(python, os.path.join(copy, "build", "python"))
    return copy


def run(command, cwd, env):
    started = time.time()
    try:
        done = subprocess.run(["/bin/sh", "-ec", command], cwd=cwd, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=BLOCK_TIMEOUT)
        return done.returncode, done.stdout + done.stderr, time.time() - started
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode(errors="replace") + (e.stderr or b"").decode(errors="replace")
        return -1, out + f"\n(timed out after {BLOCK_TIMEOUT} s)", time.time() - started


def main():
    parser = argparse.ArgumentParser(description="Runs the code blocks of the README and docs/.")
    parser.add_argument("--bin", required=True, help="the directory of the programs under test")
    parser.add_argument("--slow", action="store_true", help="also the blocks marked slow")
    parser.add_argument("--keep", action="store_true", help="keep the copy of the clone")
    parser.add_argument("files", nargs="*", help="Markdown files (default: README.md, docs/*.md)")
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin)
    if not os.access(os.path.join(bin_dir, "fibresim"), os.X_OK):
        sys.exit(f"check_docs: {bin_dir}: no fibresim there")

    copy = make_copy(bin_dir)
    env = dict(os.environ)
    env["PATH"] = os.path.join(copy, "build", "bin") + os.pathsep + env.get("PATH", "")
    for variable in ("CHROMATIN_MC_DATA", "VELMORA", "MC_SEED", "DISPLAY"):
        env.pop(variable, None)
    status, out, _ = run("tools/example_run.sh build/bin", copy, env)
    if status != 0:
        print(out)
        sys.exit("check_docs: the example run that the docs start from failed")
    # Every block starts from the example's run as the example left it, so a
    # block that works only after another one fails here as it would for a
    # reader who jumps to it.
    start = tempfile.mkdtemp(prefix="chromatin-mc-docs-run.")
    shutil.copytree(os.path.join(copy, "run"), os.path.join(start, "run"), symlinks=True)

    passed = failed = skipped = 0
    for path in documents(args.files):
        name = os.path.relpath(path, TOP)
        for index, (line, text, slow) in enumerate(code_blocks(path)):
            if name == "README.md" and index == 0:
                continue  # the build and test commands themselves
            if slow and not args.slow:
                skipped += 1
                print(f"skipped (slow): {name}:{line}")
                continue
            shutil.rmtree(os.path.join(copy, "run"))
            shutil.copytree(os.path.join(start, "run"), os.path.join(copy, "run"), symlinks=True)
            status, out, seconds = run(text, copy, env)
            if status == 0:
                passed += 1
                print(f"ok {seconds:5.1f} s  {name}:{line}")
            else:
                failed += 1
                print(f"FAILED (exit {status}) {name}:{line}:\n{text}--- its output:\n{out[-3000:]}")
    shutil.rmtree(start, ignore_errors=True)
    if args.keep:
        print(f"check_docs: the copy stays in {copy}")
    else:
        shutil.rmtree(copy, ignore_errors=True)
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
