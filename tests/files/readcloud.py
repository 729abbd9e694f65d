#!/usr/bin/python3
"""Reads a point cloud with an independent reader and prints its points, one
"x y z" line each with nine significant digits: PLY and PCD through Open3D
(Debian's python3-open3d), CSV through Python's csv module. Exits 3 when the
reader is not installed, 4 when it cannot read the file."""

import sys


def main():
    path = sys.argv[1]
    points = []
    if path.lower().endswith(".csv"):
        import csv
        with open(path, newline="") as f:
            rows = list(csv.reader(f, delimiter=";"))
        if not rows or rows[0] != ["x", "y", "z"]:
            print("bad CSV header: %r" % (rows[:1],), file=sys.stderr)
            return 4
        points = [[float(v) for v in row] for row in rows[1:]]
    else:
        try:
            import open3d
        except ImportError as error:
            print("Open3D is missing (apt-get install python3-open3d): %s" % error, file=sys.stderr)
            return 3
        cloud = open3d.io.read_point_cloud(path, remove_nan_points=False, remove_infinite_points=False)
        if cloud.is_empty():
            print("Open3D read no points from %s" % path, file=sys.stderr)
            return 4
        points = cloud.points
    out = sys.stdout
    for p in points:
        out.write("%.9g %.9g %.9g\n" % (p[0], p[1], p[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
