#!/usr/bin/env python3
"""Checks, and makes, the groups in which the libraries' files compile as one translation unit.

A library's files compile in groups (cmake/KvlLibrary.cmake, cmake/KvlUnityGroups.cmake): each group
is one translation unit, so a name one file keeps to itself (an anonymous namespace, a static, a
function no header declares, a macro, a using-directive) is seen by the files after it. Two such
names of one spelling make a compile error, which is safe; a file-local function that becomes a
better overload for another file's call, or a name that hides the one another file meant, compiles
silently into different code. Two files may share a group only when neither declares a name of its
own that the other, or a header the other includes, uses or declares.

Grouping also changes what a program links: a static library's member is linked when the program
needs one of its symbols, and a group is one member. So a file whose objects run code as the program
starts (a start-up registration, say) stays alone, lest a program that never needed it start running
it; and a file that calls the tables each program supplies for itself (the manifest's) groups only
with files that do too.

  scripts/check-unity.py BUILD_DIR                 checks the groups CMake wrote into the build tree
  scripts/check-unity.py BUILD_DIR --write-groups  writes cmake/KvlUnityGroups.cmake afresh (after
                                                   adding or renaming files); BUILD_DIR is configured
                                                   with -DKVL_LIBRARY_UNITY=OFF and its libraries
                                                   built, as it reads each file's object

The check reads source text, not the compiler's view: it errs towards keeping files apart. It does
not see start-up code added later to a grouped file: write the groups afresh after adding any.
"""
import collections
import functools
import json
import os
import re
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))

KEYWORDS = set('''alignas alignof and asm auto bool break case catch char char8_t char16_t char32_t
class const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype
default delete do double dynamic_cast else enum explicit export extern false float for friend goto
if inline int long mutable namespace new noexcept not nullptr operator or private protected public
register reinterpret_cast requires return short signed sizeof static static_assert static_cast
struct switch template this thread_local throw true try typedef typeid typename union unsigned
using virtual void volatile wchar_t while override final size_t uint8_t uint16_t uint32_t uint64_t
int8_t int16_t int32_t int64_t std
__attribute__ __extension__ __restrict __restrict__ __asm__ __typeof__ __inline__'''.split())
# Words after which a name is used (an expression starts), not declared.
EXPRESSION_WORDS = {'return', 'case', 'throw', 'co_return', 'else', 'do', 'new', 'delete', 'sizeof',
                    'decltype', 'not', 'and', 'or', 'co_await', 'typename', 'alignof', 'noexcept',
                    'requires', 'using', 'namespace', 'typedef', 'struct', 'class', 'enum', 'union'}
TOKEN = re.compile(r'[A-Za-z_]\w*|::|->|&&|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|\d[\w.]*|\S')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
WORD = re.compile(r'[A-Za-z_]\w*$')


class Text:
    """One file's tokens, the names it uses unqualified, every name in it, and its macros."""

    def __init__(self, path):
        raw = open(path, errors='replace').read()
        raw = re.sub(r'/\*.*?\*/', lambda m: re.sub(r'[^\n]', ' ', m.group(0)), raw, flags=re.S)
        raw = re.sub(r'//[^\n]*', ' ', raw)
        macros, undefined, lines = set(), set(), []
        for line in raw.split('\n'):
            s = line.strip()
            m = re.match(r'#\s*define\s+(\w+)', s)
            if m:
                macros.add(m.group(1))
            m = re.match(r'#\s*undef\s+(\w+)', s)
            if m:
                undefined.add(m.group(1))
            lines.append('' if s.startswith('#') and not re.match(r'#\s*define', s) else line)
        self.tokens = TOKEN.findall('\n'.join(lines))
        self.macros = macros - undefined
        self.names = {t for t in self.tokens if WORD.match(t)}
        self.uses = {t for i, t in enumerate(self.tokens) if WORD.match(t) and self._is_use(i)}

    def _is_use(self, i):
        if i == 0:
            return True
        before = self.tokens[i - 1]
        if before in ('.', '->'):
            return False
        if before == '::':
            return not (i > 1 and re.match(r'[A-Za-z_>]', self.tokens[i - 2]))
        if WORD.match(before) and before not in EXPRESSION_WORDS:
            return False  # the declarator after a type: another entity of the same spelling
        return True


@functools.cache
def text(path):
    return Text(path)


@functools.cache
def includes(path):
    """The project headers a file includes, transitively."""
    seen, todo = set(), [path]
    while todo:
        p = todo.pop()
        for quote, name in INCLUDE.findall(open(p, errors='replace').read()):
            places = ([os.path.join(os.path.dirname(p), name)] if quote == '"' else []) + [os.path.join(ROOT, name)]
            for place in places:
                if os.path.exists(place):
                    place = os.path.normpath(place)
                    if place not in seen:
                        seen.add(place)
                        todo.append(place)
                    break
    return seen


@functools.cache
def file_scope_names(path):
    """Names a source file declares at namespace scope: (name, internal) pairs, its using-directives
    and its namespace aliases."""
    toks = text(path).tokens
    stack, names, directives, aliases = [], set(), [], {}
    paren, statement_start, statement_static = 0, True, False
    for i, t in enumerate(toks):
        if t in ('(', '['):
            paren += 1
        elif t in (')', ']'):
            paren -= 1
        elif t == '{':
            kind, j = 'other', i - 1
            if j >= 0 and toks[j] == 'namespace':
                kind = 'anonymous'
            else:
                k = j
                while k >= 0 and (WORD.match(toks[k]) or toks[k] == '::') and toks[k] != 'namespace':
                    k -= 1
                if k >= 0 and toks[k] == 'namespace' and k < j:
                    kind = 'namespace'
                elif j >= 1 and toks[j].startswith('"') and toks[j - 1] == 'extern':
                    kind = 'namespace'
                else:
                    k = j
                    while k >= 0 and toks[k] not in (';', '{', '}', '(', ')', '='):
                        k -= 1
                    head = toks[k + 1:i]
                    if head and head[0] == 'enum' and paren == 0:
                        kind = 'scoped enum' if len(head) > 1 and head[1] in ('class', 'struct') else 'enum'
            stack.append(kind)
            statement_start, statement_static = True, False
            continue
        elif t == '}':
            if stack:
                stack.pop()
            statement_start, statement_static = True, False
            continue
        elif t == ';':
            if paren == 0:
                statement_start, statement_static = True, False
            continue
        if statement_start and paren == 0:
            statement_static = t == 'static'
        at_namespace_scope = all(k in ('namespace', 'anonymous') for k in stack)
        if paren == 0 and at_namespace_scope:
            if t == 'using' and i + 1 < len(toks) and toks[i + 1] == 'namespace':
                directives.append(toks[i + 2] if i + 2 < len(toks) else '?')
            if t == 'namespace' and i + 2 < len(toks) and toks[i + 2] == '=':
                aliases[toks[i + 1]] = ' '.join(toks[i + 3:i + 9]).split(';')[0]
            if t == 'operator' and i + 1 < len(toks) and toks[i - 1] not in ('::', '.', '->'):
                names.add(('operator' + toks[i + 1], 'anonymous' in stack or statement_static))
            if (WORD.match(t) and t not in KEYWORDS and i + 1 < len(toks)
                    and toks[i + 1] in ('(', '=', ';', '[', '{', ':', '<')
                    and (i == 0 or toks[i - 1] not in ('::', '.', '->', 'namespace', '~'))):
                names.add((t, 'anonymous' in stack or statement_static))
        if (paren == 0 and stack and stack[-1] == 'enum'
                and all(k in ('namespace', 'anonymous', 'enum') for k in stack)):
            if WORD.match(t) and i + 1 < len(toks) and toks[i + 1] in ('=', ',', '}') and toks[i - 1] in ('{', ','):
                names.add((t, 'anonymous' in stack))
        statement_start = False
    return names, directives, aliases


def batch_hazards(batch):
    """(file, what) for each file of one batch, in the order the unit includes them, whose own names
    another file of the batch may pick up."""
    found = []
    for at, a in enumerate(batch):
        names, directives, aliases = file_scope_names(a)
        # A using-directive acts on the code after it in the unit and on nothing before: ordinary
        # lookup of a name, dependent or not, is done where the code stands, and the point where a
        # template is instantiated adds only argument-dependent lookup, which directives do not
        # reach. So the last file of a unit may hold one; its names are checked as any file's.
        if directives and at != len(batch) - 1:
            found.append((a, 'using namespace ' + ', '.join(directives) + ' before another file'))
            continue
        own_headers = set()
        for h in includes(a):
            own_headers |= text(h).names
        # What the other files use unqualified, and what they and their headers declare at namespace
        # scope (a declaration this file never saw may win its own calls).
        others_use, others_declare, others_alias = set(), set(), collections.defaultdict(set)
        for b in batch:
            if b == a:
                continue
            others_use |= text(b).uses
            others_declare |= {n for n, _ in file_scope_names(b)[0]}
            for h in includes(b):
                others_use |= text(h).uses
                if h not in includes(a):
                    others_declare |= {n for n, _ in file_scope_names(h)[0]}
            for k, v in file_scope_names(b)[2].items():
                others_alias[k].add(v)
        bad = set()
        for name, internal in names:
            if name in aliases:
                continue
            if name.startswith('operator'):
                if internal:
                    bad.add(name)  # an operator of its own: any expression of another file may pick it
                continue
            if not internal and name in own_headers:
                continue  # defines what one of its headers declares: the same entity everywhere
            if name in others_use or name in others_declare:
                bad.add(name)
        for m in text(a).macros:
            if m in others_use or m.startswith('_') or m == 'NDEBUG':
                bad.add('#define ' + m)
        for k, v in aliases.items():
            if k in others_use and (k not in others_alias or others_alias[k] - {v}):
                bad.add('namespace ' + k)
        if bad:
            found.append((a, ' '.join(sorted(bad))))
    return found


def read_batches(build_dir, only=None):
    """The unity files of the current configuration (compile_commands.json names them; files of an
    earlier configuration may linger in the tree)."""
    batches = []
    for entry in json.load(open(os.path.join(build_dir, 'compile_commands.json'))):
        unity = entry['file']
        found = re.search(r'CMakeFiles/([^/]+)\.dir/Unity/unity_[^/]*\.cxx$', unity)
        if not found or (only and not only(found.group(1))):
            continue
        files = re.findall(r'^#include "([^"]+)"', open(unity).read(), re.M)
        batches.append((found.group(1), unity, [os.path.normpath(f) for f in files]))
    return batches


GROUP_SIZE = 8  # more files a group parse the headers fewer times, but rebuild more on an edit
# The manifest's tables: each program links the table it wants (the real one, or a test's own).
PROGRAM_TABLES = {'ManifestRecords', 'ManifestRecordCount', 'ManifestHashes', 'ManifestHashCount',
                  'ManifestLanguages', 'ManifestLanguageCount', 'PressingFingerprints',
                  'PressingFingerprintCount', 'ManifestByHash'}


# Files kept alone for what grouping would change in a build or a link, each with why.
KEEP_ALONE = {
    # Inlined into a caller of its group, its arena check leads GCC to warn that the caller may
    # free() an arena pointer, on a path the check rules out.
    'host/arena.cpp',
    # Programs that compile it themselves link the kit too: a group would bring a second copy.
    'tests/assets/containers/iso_image.cpp',
}


def table_bound(objects, files):
    """The files whose objects call the manifest tables, or call into a file that does: a program
    that links one of them must supply the tables."""
    defined, undefined = {}, {}
    for f in files:
        listing = subprocess.run(['nm', objects[f]], capture_output=True, text=True).stdout
        defined[f], undefined[f] = set(), set()
        for line in listing.splitlines():
            parts = line.split()
            if len(parts) == 2 and parts[0] == 'U':
                undefined[f].add(parts[1])
            elif len(parts) == 3 and parts[1] in 'TDBRVW':
                defined[f].add(parts[2])
    bound = {f for f in files if any(re.search(r'\d(%s)E' % '|'.join(PROGRAM_TABLES), sym) for sym in undefined[f])}
    while True:
        reach = set().union(*(defined[f] for f in bound)) if bound else set()
        more = {f for f in files if f not in bound and undefined[f] & reach}
        if not more:
            return bound
        bound |= more


def startup_code(build_dir):
    """The sources whose objects, in a one-object-a-file build, carry code run as the program starts."""
    objects = {}
    for entry in json.load(open(os.path.join(build_dir, 'compile_commands.json'))):
        out = re.search(r' -o (\S+)', entry['command'])
        obj = out and os.path.join(entry['directory'], out.group(1))
        if obj and os.path.exists(obj):  # a file built for a program too: any one of its objects
            objects[os.path.normpath(entry['file'])] = obj
    found = set()
    for source, obj in objects.items():
        if '/Unity/' in source:
            continue
        sections = subprocess.run(['readelf', '-S', '-W', obj], capture_output=True, text=True).stdout
        if '.init_array' in sections or '.ctors' in sections:
            found.add(source)
    return found, objects


def write_groups(build_dir):
    """Packs each library's files, in path order, into the first group of fewer than GROUP_SIZE
    files with which it shares nothing; a file with a using-directive only where it comes last."""
    sources = collections.OrderedDict()
    for line in open(os.path.join(build_dir, 'library_sources.txt')):
        if '\t' not in line:
            continue
        target, path = line.rstrip('\n').split('\t')
        path = os.path.normpath(path)
        inside = os.path.commonpath([path, ROOT]) == ROOT
        generated = os.path.commonpath([path, os.path.abspath(build_dir)]) == os.path.abspath(build_dir)
        if path.endswith('.cpp') and inside and not generated:
            sources.setdefault(target, []).append(path)
    startup, objects = startup_code(build_dir)
    missing = [f for files in sources.values() for f in files if not os.path.exists(objects.get(f, ''))]
    if missing:
        sys.exit('check-unity: --write-groups reads a build tree configured with -DKVL_LIBRARY_UNITY=OFF '
                 'whose libraries are built; no object for ' + os.path.relpath(missing[0], ROOT))
    bound = table_bound(objects, [f for files in sources.values() for f in files])
    shared = {}

    def apart(a, b):
        key = tuple(in_unit_order([a, b]))
        if key not in shared:
            shared[key] = bool(batch_hazards(list(key)))
        return shared[key]

    lines = ['# Made by scripts/check-unity.py --write-groups: the files of each library that compile as one',
             '# translation unit. A file in no group compiles on its own. Write it afresh after adding or',
             '# renaming library files; the CTest test check_unity fails while a group could change a meaning.',
             'macro(kvl_unity_group group)',
             '  foreach(source ${ARGN})',
             '    set(KVL_UNITY_GROUP_${source} ${group})',
             '  endforeach()',
             'endmacro()',
             '']
    # CMake includes a group's files in its unit in the order the library lists them.
    position = {f: i for files in sources.values() for i, f in reversed(list(enumerate(files)))}

    def in_unit_order(batch):
        return sorted(batch, key=position.__getitem__)

    for target, files in sources.items():
        groups = []
        # A file with a using-directive must come last in its unit: it joins after the others, so as
        # not to close a group that they could have filled.
        for f in sorted(set(files), key=lambda f: (bool(file_scope_names(f)[1]), f)):
            if f in startup or os.path.relpath(f, ROOT) in KEEP_ALONE:
                continue
            tables = f in bound
            for g in groups:
                if (len(g) < GROUP_SIZE and (g[0] in bound) == tables
                        and all(not apart(f, x) for x in g) and not batch_hazards(in_unit_order(g + [f]))):
                    g.append(f)
                    break
            else:
                groups.append([f])
        n = 0
        for g in groups:
            if len(g) < 2:
                continue
            n += 1
            lines.append('kvl_unity_group(%s_%d' % (target, n))
            lines += ['  ' + os.path.relpath(f, ROOT) for f in in_unit_order(g)]
            lines.append(')')
    out = os.path.join(ROOT, 'cmake', 'KvlUnityGroups.cmake')
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    print('check-unity: wrote ' + os.path.relpath(out, ROOT), file=sys.stderr)
    return 0


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    if '--write-groups' in sys.argv:
        return write_groups(args[0])
    # Test programs batch their files too, but each test file keeps to itself by the tests' own
    # conventions; the check is for the libraries, whose code the program runs.
    batches = read_batches(args[0], lambda t: not t.endswith(('_tests', '_test')))
    problems = []
    for target, unity, files in batches:
        for f, what in batch_hazards(files):
            problems.append((target, os.path.relpath(f, ROOT), what))
    for target, f, what in problems:
        print('check-unity: %s (%s) shares with its group: %s' % (f, target, what))
    print('check-unity: %d groups, %d problems' % (len(batches), len(problems)), file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
