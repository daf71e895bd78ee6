#!/usr/bin/env python3
"""Compiles every library unit of a build folder with clang, syntax only, so that a fault only clang
sees in library code fails the check (the GCC build takes it, and the fuzz targets' own units, the
only others clang compiles in CI, do not reach most of the libraries).

  scripts/clang-libraries.py BUILD_DIR [JOBS]

BUILD_DIR is a build folder configured with clang (scripts/fuzz.sh check makes one): its
compile_commands.json gives each unit's command, and its library_sources.txt names the library
targets, whose units (unity groups as the build compiles them, and the files of no group) are the
ones checked. Each command runs with -fsyntax-only in place of its output, JOBS at once (default:
the number of cores), through ccache where it is installed (it keeps a unit's passing answer, so
only changed units cost anything the next time). The files the build generates for the libraries
(shader headers, embedded data) are made first, each by its own command. Prints every unit that fails with clang's messages,
and exits 1 if any did.

The standard library's headers were most of what clang parsed for a unit, again in each: they are
parsed once for each set of options the units share, into a precompiled header that every C++ unit
with those options takes (-include-pch). The GCC build compiles the units without it, so a unit
that leaves out a standard include still fails there.
"""
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time


def library_targets(build):
    with open(os.path.join(build, 'library_sources.txt'), encoding='utf-8') as lines:
        return {line.split('\t', 1)[0] for line in lines if line.strip()}


def target_of(output):
    # CMake puts a target's objects in <folder>/CMakeFiles/<target>.dir/.
    marker = 'CMakeFiles/'
    at = output.rfind(marker)
    if at < 0 or '.dir/' not in output[at:]:
        return None
    return output[at + len(marker):].split('.dir/', 1)[0]


def generated_inputs(build, libraries):
    """The files the build generates that the libraries' units read, as CMake's Ninja file lists them
    among each library's order-only dependencies."""
    with open(os.path.join(build, 'build.ninja'), encoding='utf-8') as f:
        text = f.read()
    wanted = []
    for library in sorted(libraries):
        found = re.search(r'^build cmake_object_order_depends_target_%s: phony[^|]*\|\|(.*)$' % re.escape(library),
                          text, re.M)
        if not found:
            continue
        for item in found.group(1).split():
            if item.startswith('cmake_object_order_depends_target_') or item.endswith('.dir'):
                continue
            # A target the library waits for (a program whose path it is told) is no file it reads.
            if re.search(r'^build %s: (phony|\w+_(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE)_LINKER)'
                         % re.escape(item), text, re.M):
                continue
            wanted.append(item)
    return wanted


def syntax_command(arguments, launcher):
    """The unit's command with its object left out: -fsyntax-only and no -o, nor a launcher."""
    args = list(arguments)
    while args and os.path.basename(args[0]) == 'ccache':
        args.pop(0)
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg == '-o':
            skip = True
            continue
        if arg in ('-MD', '-MMD'):
            continue
        if arg in ('-MF', '-MT', '-MQ'):
            skip = True
            continue
        out.append(arg)
    out.insert(1, '-fsyntax-only')
    return launcher + out


# The standard headers the library units include most; one that a unit does not include costs it
# almost nothing, since clang reads a precompiled header's declarations only when they are used.
STD_HEADERS = (
    'algorithm', 'array', 'atomic', 'bit', 'cctype', 'cerrno', 'charconv', 'chrono', 'climits', 'cmath',
    'condition_variable', 'cstdarg', 'cstddef', 'cstdint', 'cstdio', 'cstdlib', 'cstring', 'ctime', 'deque',
    'filesystem', 'fstream', 'functional', 'initializer_list', 'iomanip', 'iterator', 'limits', 'map', 'memory',
    'mutex', 'new', 'numbers', 'optional', 'set', 'sstream', 'stdexcept', 'string', 'string_view', 'system_error',
    'thread', 'tuple', 'unordered_map', 'unordered_set', 'utility', 'vector')


def unit_options(command):
    """A syntax command's options without its launcher, its input and -c: what a precompiled header
    for it must be made with."""
    args = [a for a in command if os.path.basename(a) != 'ccache']
    out = []
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg == '-c':
            skip = True
            continue
        if arg == '-fsyntax-only':
            continue
        out.append(arg)
    return args[0], out


def with_std_headers(build, units, jobs):
    """Each C++ unit's command taking the standard headers precompiled with its own options; a set
    of options whose header does not build keeps its units' commands as they are."""
    folder = os.path.join(os.path.abspath(build), 'clang-libraries')
    os.makedirs(folder, exist_ok=True)
    header = os.path.join(folder, 'std.h')
    text = ''.join(f'#include <{name}>\n' for name in STD_HEADERS)
    try:
        with open(header, encoding='utf-8') as f:
            same = f.read() == text
    except OSError:
        same = False
    if not same:
        with open(header, 'w', encoding='utf-8') as f:
            f.write(text)
    groups = {}
    for index, (source, directory, command) in enumerate(units):
        if not source.endswith(('.cpp', '.cc', '.cxx')):
            continue
        compiler, options = unit_options(command)
        groups.setdefault((directory, compiler, tuple(options)), []).append(index)

    def make(item):
        number, ((directory, compiler, options), members) = item
        pch = os.path.join(folder, f'std-{number}.pch')
        done = subprocess.run([compiler, *options, '-x', 'c++-header', header, '-o', pch], cwd=directory,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors='replace',
                              check=False)
        return members, pch, done.returncode, done.stdout

    out = list(units)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(jobs, len(groups)))) as pool:
        for members, pch, code, text in pool.map(make, enumerate(groups.items())):
            if code != 0:
                print(f'clang-libraries: the standard headers do not precompile for {len(members)} units; '
                      f'they compile without them:\n{text}', file=sys.stderr)
                continue
            for index in members:
                source, directory, command = out[index]
                at = command.index('-fsyntax-only')
                out[index] = (source, directory, command[:at + 1] + ['-include-pch', pch] + command[at + 1:])
    return out


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 2
    try:
        with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as f:
            entries = json.load(f)
        libraries = library_targets(build)
    except OSError as error:
        print(f'clang-libraries: {error} (configure {build} first)', file=sys.stderr)
        return 2
    launcher = [shutil.which('ccache')] if shutil.which('ccache') else []
    # Each generator's own command alone: through the build, a generator of a library's target waits
    # for every library that target depends on, which would compile them all first.
    for output in generated_inputs(build, libraries):
        command = subprocess.run(['ninja', '-C', build, '-t', 'commands', '-s', output], stdout=subprocess.PIPE,
                                 text=True, check=False)
        if command.returncode or subprocess.run(command.stdout, shell=True, cwd=build, check=False).returncode:
            print(f'clang-libraries: {output}, which the libraries read, could not be made', file=sys.stderr)
            return 2
    units = []
    for entry in entries:
        args = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
        if '-o' not in args:
            continue
        output = args[args.index('-o') + 1]
        if target_of(output) not in libraries:
            continue
        if 'clang' not in os.path.basename(next((a for a in args if os.path.basename(a) != 'ccache'), '')):
            print(f'clang-libraries: {build} was not configured with clang ({args[0]})', file=sys.stderr)
            return 2
        units.append((entry['file'], entry['directory'], syntax_command(args, launcher)))
    if not units:
        print(f'clang-libraries: no library units in {build}/compile_commands.json', file=sys.stderr)
        return 2
    units = with_std_headers(build, units, jobs)

    def check(unit):
        _, directory, command = unit
        done = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors='replace', check=False)
        return unit, done.returncode, done.stdout

    started = time.monotonic()
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for unit, code, text in pool.map(check, units):
            if code != 0:
                failed += 1
                print(f'clang-libraries: {unit[0]} does not compile with clang:', file=sys.stderr)
                sys.stderr.write(text)
    seconds = time.monotonic() - started
    if failed:
        print(f'clang-libraries: {failed} of {len(units)} library units failed with clang '
              f'(in {seconds:.0f} s)', file=sys.stderr)
        return 1
    print(f'clang-libraries: {len(units)} library units compile with clang ({seconds:.0f} s, {jobs} jobs)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
