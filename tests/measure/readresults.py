#!/usr/bin/python3
"""Reads a CSV of measurement results with Python's csv module, an independent
reader, and prints it as JSON: {"header": [...], "rows": [[...], ...]}, every
cell as the text the reader found. Exits 4 when the file is no CSV table of
equal rows."""

import csv
import json
import sys


def main():
    with open(sys.argv[1], newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    if not rows or any(len(row) != len(rows[0]) for row in rows):
        print("rows of different lengths", file=sys.stderr)
        return 4
    json.dump({"header": rows[0], "rows": rows[1:]}, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
