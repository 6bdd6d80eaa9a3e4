"""Fixtures of the module's tests: the batch program beside the module, and
batch runs whose files and messages the module's calls are compared with."""
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def batch_binary():
    path = os.environ.get("ZELTAMAR_BINARY") or str(ROOT / "build" / "release" / "zeltamar")
    if not os.access(path, os.X_OK):
        pytest.fail(f"no batch program at {path} (set ZELTAMAR_BINARY)")
    return path


@pytest.fixture(scope="session")
def batch():
    """batch(*steps) runs `zeltamar --batch STEPS...`; returns (exit code, last stderr line)."""
    binary = batch_binary()

    def run(*steps, cwd=None):
        done = subprocess.run([binary, "--batch", *map(str, steps)], cwd=cwd, capture_output=True, text=True,
                              timeout=120)
        lines = [l for l in done.stderr.splitlines() if l.strip()]
        return done.returncode, lines[-1] if lines else ""

    return run
