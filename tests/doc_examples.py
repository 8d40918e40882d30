#!/usr/bin/env python3
"""Writes each ```c or ```cpp block of a Markdown file that holds a main function to OUT/exampleN.c
or OUT/exampleN.cpp, and the ```text block that follows it, if any, to OUT/exampleN.expected: what
the example prints.

usage: doc_examples.py DOC.md OUT_DIR
"""
import os
import re
import sys


def main():
    text = open(sys.argv[1]).read()
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    blocks = re.findall(r"```(\w+)\n(.*?)```", text, re.S)
    n = 0
    for i, (kind, body) in enumerate(blocks):
        if kind not in ("c", "cpp") or "int main" not in body:
            continue
        n += 1
        with open(os.path.join(out, f"example{n}.{kind}"), "w") as f:
            f.write(body)
        follows = blocks[i + 1] if i + 1 < len(blocks) else None
        with open(os.path.join(out, f"example{n}.expected"), "w") as f:
            f.write(follows[1].rstrip("\n") if follows and follows[0] == "text" else "")
    if n == 0:
        sys.exit("no examples found")


if __name__ == "__main__":
    main()
