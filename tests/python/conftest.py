"""Shared helpers of the module's tests: the programs of the build, small
fibres, and output trees compared file by file."""

import os
import subprocess

import pytest

BIN = os.environ.get("MC_BIN_DIR", "")


def program(name):
    path = os.path.join(BIN, name)
    if not os.path.exists(path):
        pytest.skip(f"needs the program {name} of the build (MC_BIN_DIR={BIN!r})")
    return path


def run_program(name, args, cwd, env=None, check=True):
    """Runs a program of the build in `cwd`; returns the completed process."""
    full_env = dict(os.environ)
    full_env.pop("MC_SEED", None)
    full_env.update(env or {})
    done = subprocess.run([program(name), *map(str, args)], cwd=cwd, env=full_env,
                          capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"{name} {args}: status {done.returncode}\n{done.stderr}")
    return done


def tree(root, skip=("run.json",)):
    """{relative path: bytes} of every file under root but those named in `skip`."""
    files = {}
    for here, _dirs, names in os.walk(root):
        for name in names:
            if name in skip:
                continue
            path = os.path.join(here, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def assert_same_tree(a, b, skip=("run.json",)):
    left, right = tree(a, skip), tree(b, skip)
    assert sorted(left) == sorted(right)
    differing = [p for p in left if left[p] != right[p]]
    assert differing == []
