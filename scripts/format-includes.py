#!/usr/bin/env python3
"""Puts every include block of the project's code in the order .clang-format gives, touching nothing else.

    scripts/format-includes.py [--check] [FILE...]

Each run of #include lines (blank lines between them counted in) is handed alone to clang-format 14 under
the file's own name, so only the include lines can change; the files go to it a hundred at once. --check changes nothing: it names each file
whose include blocks are out of that order and fails when there is one. Without FILEs every code file git
knows (tracked or new, not ignored) is taken.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]')
OWN = re.compile(r'^\s*#\s*include\s*"')
SUFFIXES = ('.cpp', '.h', '.hpp', '.c', '.cc', '.inc')


def clang_format():
    for name in (os.environ.get('CLANG_FORMAT'), 'clang-format-14', 'clang-format'):
        if name and shutil.which(name):
            return shutil.which(name)
    sys.exit('includes: clang-format 14 is missing (scripts/setup.sh installs it)')


def regions(lines):
    """(first, last) line indexes of each run of include lines, blank lines inside a run counted in. A lone
    project header that opens the file's includes, a blank line after it, is the header the file is about
    (a_test.cpp's, or another name's) and stands as a run of its own."""
    spans, start, end = [], None, None
    for i, line in enumerate(lines):
        if INCLUDE.match(line):
            if start is None:
                start = i
            end = i
        elif line.strip() == '' and start is not None:
            continue
        elif start is not None:
            spans.append((start, end))
            start = None
    if start is not None:
        spans.append((start, end))
    if spans:
        first, last = spans[0]
        if (first < last and OWN.match(lines[first]) and lines[first + 1].strip() == ''):
            spans[0:1] = [(first, first), (first + 2, last)]
    return spans


BREAK = 'int kvl_include_region_break;\n'


def read(path):
    with open(path, encoding='utf-8', errors='surrogateescape', newline='') as f:
        return f.read().splitlines(keepends=True)


def ordered_all(files, tool):
    """{file: (text, text with its include blocks in order)}. The blocks alone go to clang-format, in a
    mirror of the tree that keeps each file's name (its own header is told by it) and the style file."""
    found = {}
    with tempfile.TemporaryDirectory() as mirror:
        shutil.copy(os.path.join(ROOT, '.clang-format'), mirror)
        for path in files:
            lines = read(path)
            spans = regions(lines)
            if not spans:
                continue
            blocks = [''.join(lines[a:b + 1]).rstrip('\n') + '\n' for a, b in spans]
            os.makedirs(os.path.join(mirror, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(mirror, path), 'w', encoding='utf-8', errors='surrogateescape', newline='') as f:
                f.write(BREAK.join(blocks))
            found[path] = (lines, spans)
        names = list(found)
        batches = [names[i:i + 100] for i in range(0, len(names), 100)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            for done in pool.map(lambda batch: subprocess.run([tool, '--style=file', '-i'] + batch, cwd=mirror),
                                 batches):
                if done.returncode != 0:
                    sys.exit('includes: clang-format failed')
        result = {}
        for path, (lines, spans) in found.items():
            with open(os.path.join(mirror, path), encoding='utf-8', errors='surrogateescape', newline='') as f:
                blocks = f.read().split(BREAK)
            if len(blocks) != len(spans):
                sys.exit(f'includes: clang-format changed more than the include blocks of {path}')
            out, at = [], 0
            for (first, last), block in zip(spans, blocks):
                if not lines[last].endswith('\n'):
                    block = block.rstrip('\n')
                out += lines[at:first] + [block]
                at = last + 1
            out += lines[at:]
            result[path] = (''.join(lines), ''.join(out))
        return result


def tracked_files():
    """The clone's files as git lists them; where git will not answer (a clone another user owns, which
    git refuses as of dubious ownership), every file outside the build folders and .git."""
    listed = subprocess.run(['git', 'ls-files', '-co', '--exclude-standard'], capture_output=True, text=True,
                            check=False)
    if listed.returncode == 0:
        return listed.stdout.split('\n')
    found = []
    for folder, subfolders, names in os.walk('.'):
        subfolders[:] = [d for d in subfolders if d != '.git' and not (folder == '.' and d.startswith('build'))]
        found.extend(os.path.relpath(os.path.join(folder, name), '.') for name in names)
    return found


def main():
    args = sys.argv[1:]
    check = bool(args) and args[0] == '--check'
    if check:
        args = args[1:]
    tool = clang_format()
    os.chdir(ROOT)
    files = args or [f for f in tracked_files() if f.endswith(SUFFIXES) and not f.startswith('build')]
    wrong = []
    for path, (before, after) in sorted(ordered_all(files, tool).items()):
        if before == after:
            continue
        wrong.append(path)
        if not check:
            with open(path + '.format-includes', 'w', encoding='utf-8', errors='surrogateescape', newline='') as f:
                f.write(after)
            os.replace(path + '.format-includes', path)
    if check:
        if wrong:
            print('includes: these files have include blocks out of the order of .clang-format '
                  '(scripts/format-includes.py mends them):')
            for path in sorted(wrong):
                print('  ' + path)
            return 1
        print(f'includes: every include block is in order ({len(files)} files)')
    elif wrong:
        print(f'includes: put the include blocks of {len(wrong)} files in order')
    return 0


if __name__ == '__main__':
    sys.exit(main())
