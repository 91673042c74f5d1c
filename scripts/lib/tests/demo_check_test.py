#!/usr/bin/env python3
"""Runs demo-check.py over small run folders: demo-check/base is a run that
passes; each demo-check/cases/<name> changes it (run/ holds files that replace
or add to the base, case.json the arguments, the files to remove, the line the
check must end with and, in "says", lines it must print on the way). Most cases
are runs that the check once passed."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "demo-check.py")
FIXTURES = os.path.join(HERE, "demo-check")


class DemoCheck(unittest.TestCase):
    def test_each_case(self):
        cases = sorted(os.listdir(os.path.join(FIXTURES, "cases")))
        self.assertTrue(cases)
        for name in cases:
            folder = os.path.join(FIXTURES, "cases", name)
            with open(os.path.join(folder, "case.json")) as f:
                case = json.load(f)
            with self.subTest(case=name, why=case["why"]), tempfile.TemporaryDirectory() as scratch:
                run = os.path.join(scratch, "run")
                shutil.copytree(os.path.join(FIXTURES, "base"), run)
                if os.path.isdir(os.path.join(folder, "run")):
                    shutil.copytree(os.path.join(folder, "run"), run, dirs_exist_ok=True)
                for path in case["remove"]:
                    os.remove(os.path.join(run, path))
                result = subprocess.run([sys.executable, CHECK, "--dir", run] + case["args"],
                                        capture_output=True, text=True, timeout=120)
                last = result.stdout.strip().splitlines()[-1] if result.stdout.strip() else ""
                self.assertTrue(last.startswith(case["expect"]), result.stdout + result.stderr)
                self.assertEqual(result.returncode, 1 if case["expect"].startswith("FAILED") else 0, result.stdout)
                for line in case.get("says", []):
                    self.assertIn("   " + line + "\n", result.stdout)


if __name__ == "__main__":
    unittest.main()
