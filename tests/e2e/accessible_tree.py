"""Prints the accessibility tree of the application named on the command line, one object a line:
its depth, role, name and whether it is selected, tab-separated. Prints nothing when the
application is not (yet) on the accessibility bus."""
import sys

import pyatspi


def dump(node, depth, out):
    if node is None:
        return
    selected = node.getState().contains(pyatspi.STATE_SELECTED)
    out.append(f"{depth}\t{node.getRoleName()}\t{node.name}\t{'selected' if selected else ''}")
    for child in node:
        dump(child, depth + 1, out)


def main():
    lines = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == sys.argv[1]:
            dump(app, 0, lines)
    print("\n".join(lines))


main()
