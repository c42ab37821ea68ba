#!/usr/bin/env python3
"""Runs the browser tests and ends with one line of counts.

Usage: run.py [--jobs N] [TEST_NAME...]   (default: every test_*.py of this folder)

With --jobs above 1 and no names, N processes take the test classes one at a
time, each with its one browser: most of a test's time is spent waiting on
the line's pace."""

import argparse
import os
import subprocess
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)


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


# Ends a class's output in a worker's answer: the counts follow it.
END = "\x1e"


def serve_classes():
    """Worker: runs each class named on stdin, answering with its output and
    a line of END and counts; the browser ends with the input."""
    for name in sys.stdin:
        suite = unittest.TestLoader().loadTestsFromName(name.strip())
        result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
        failed = len(result.failures) + len(result.errors)
        if result.testsRun == 0:
            failed += 1
        print("%s %d %d" % (END, result.testsRun - failed, failed), flush=True)
    return 0


def run_apart(jobs):
    names = test_classes()
    lock = threading.Lock()
    totals = [0, 0]

    def report(output, passed, failed):
        with lock:
            print("".join(output), end="", flush=True)
            totals[0] += passed
            totals[1] += failed

    def work():
        worker = None
        while True:
            with lock:
                if not names:
                    break
                name = names.pop(0)
            if worker is None:
                worker = subprocess.Popen(
                    [sys.executable, os.path.abspath(__file__), "--serve"],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                    text=True)
            worker.stdin.write(name + "\n")
            worker.stdin.flush()
            output = []
            for line in worker.stdout:
                if line.startswith(END):
                    report(output, *(int(n) for n in line[len(END):].split()))
                    break
                output.append(line)
            else:
                output.append("%s: the test process ended with %d\n" % (name, worker.wait()))
                report(output, 0, 1)
                worker = None
        if worker is not None:
            worker.stdin.close()
            rest = worker.stdout.read()
            if worker.wait() != 0:
                report([rest, "the test process ended with %d\n" % worker.returncode], 0, 1)

    threads = [threading.Thread(target=work) for _ in range(jobs)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    print("%d passed, %d failed" % tuple(totals))
    return 0 if totals[1] == 0 and totals[0] > 0 else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--serve", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    if args.serve:
        return serve_classes()
    if args.jobs > 1 and not args.names:
        return run_apart(args.jobs)
    return run_here(args.names)


if __name__ == "__main__":
    sys.exit(main())
