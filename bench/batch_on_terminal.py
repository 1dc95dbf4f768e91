#!/usr/bin/env python3
"""Times a long batch run of tamrel on a pseudo-terminal, as a user at a
terminal would see it: the program answers 'b' and the batch file's name at
its prompts and writes every point's lines to the terminal.

    bench/batch_on_terminal.py build/release/tamrel [POINTS]

It writes POINTS (default 100,000) points of the default plan into a batch
file in a scratch folder, runs the program there on a pseudo-terminal, reads
everything it writes, and prints the seconds from start to exit. It then
writes the very same bytes to a pseudo-terminal with cat and prints that time
too: the part that the terminal itself costs.
"""
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import time


def batch_lines(points):
    lines = ["big", "500", "100", "0"]
    for i in range(points):
        lines.append("%.5f" % (0.0001 + (i % 9000) * 0.0001))
        lines.append("y" if i < points - 1 else "n")
    lines.append("n")
    return "\n".join(lines) + "\n"


def run_on_terminal(argv, folder, answers):
    """Runs argv on a new pseudo-terminal in folder, answering each prompt
    that ends in one of answers' keys; gives (seconds, bytes read)."""
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execv(argv[0], argv)
    pending = list(answers)
    tail = b""
    total = 0
    while True:
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        total += len(data)
        if pending:
            tail = (tail + data)[-200:]
            prompt, answer = pending[0]
            if prompt in tail:
                os.write(fd, answer)
                pending.pop(0)
                tail = b""
    os.waitpid(pid, 0)
    os.close(fd)
    return time.monotonic() - start, total


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    points = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    folder = tempfile.mkdtemp(prefix="tamrel-batch-")
    try:
        with open(os.path.join(folder, "big.inp"), "w") as f:
            f.write(batch_lines(points))
        seconds, total = run_on_terminal(
            [program], folder, [(b"key now -->", b"b\r"), (b"Batch Input File [", b"big\r")])
        print("tamrel: %.3f s, %d bytes on the terminal" % (seconds, total))
        # The same bytes through cat, once the program has written them.
        with open(os.path.join(folder, "console.txt"), "wb") as console:
            subprocess.run([program], cwd=folder, input=b"b\nbig\n", stdout=console, check=False)
        seconds, total = run_on_terminal(["/bin/cat", os.path.join(folder, "console.txt")], folder, [])
        print("cat of the same bytes: %.3f s, %d bytes on the terminal" % (seconds, total))
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
