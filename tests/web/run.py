#!/usr/bin/env python3
"""Runs the browser tests and ends with one line of counts.

Usage: run.py [--jobs N] [TEST_NAME...]   (default: every test_*.py of this folder)

With --jobs above 1 and no names, each test class runs in a process of its
own, N at a time: most of a test's time is spent waiting on the line's pace,
and one Chromium per class is started either way."""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
COUNTS = re.compile(r"^(\d+) passed, (\d+) failed$", re.M)


def run_here(names):
    loader = unittest.TestLoader()
    if names:
        suite = loader.loadTestsFromNames(names)
    else:
        suite = loader.discover(HERE, pattern="test_*.py", top_level_dir=HERE)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len(result.failures) + len(result.errors)
    print("%d passed, %d failed" % (result.testsRun - failed, failed))
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


def test_classes():
    """Every class's name, the classes with the most tests first."""
    suite = unittest.TestLoader().discover(HERE, pattern="test_*.py", top_level_dir=HERE)
    counts = {}

    def visit(item):
        if isinstance(item, unittest.TestSuite):
            for child in item:
                visit(child)
        else:
            name = "%s.%s" % (type(item).__module__, type(item).__name__)
            counts[name] = counts.get(name, 0) + 1

    visit(suite)
    return sorted(counts, key=lambda name: -counts[name])


def run_class(name):
    done = subprocess.run([sys.executable, os.path.abspath(__file__), name],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.stdout, done.returncode


def run_apart(jobs):
    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for output, code in pool.map(run_class, test_classes()):
            print(output, end="", flush=True)
            counts = COUNTS.findall(output)
            if counts:
                passed += int(counts[-1][0])
                failed += int(counts[-1][1])
            elif code != 0:
                failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    if args.jobs > 1 and not args.names:
        return run_apart(args.jobs)
    return run_here(args.names)


if __name__ == "__main__":
    sys.exit(main())
