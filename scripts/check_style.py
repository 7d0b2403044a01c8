#!/usr/bin/env python3
"""The C++ as the project keeps it: formatted by .clang-format, and without
warnings from the clang-tidy checks .clang-tidy names.

    check_style.py BUILD_DIR [--all] [--jobs N]

BUILD_DIR holds compile_commands.json. clang-format looks at every C++ file
git knows (without git, every one in the tree). clang-tidy, slower, looks at the sources changed since the
commit recorded in scripts/tidy-baseline (which had no warning), and at
those that include a header changed since; --all looks at every source.
A baseline git cannot find (a shallow clone) means --all.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CPP = ('.cpp', '.h')


def git(*args):
    # No git installed at all (a minimal Debian with a tarball): as if git
    # knew nothing.
    try:
        return subprocess.run(['git', '-C', ROOT, *args], capture_output=True, text=True, check=False)
    except OSError:
        return subprocess.CompletedProcess(args, 127, '', '')


def tracked():
    """The C++ files git knows; without git (a source tree unpacked), those of the tree."""
    r = git('ls-files', '-z', '--', '*.cpp', '*.h')
    if r.returncode == 0:
        names = r.stdout.split('\0')
    else:
        names = []
        for d, dirs, files in os.walk(ROOT):
            dirs[:] = [x for x in dirs if not x.startswith('.') and x not in ('build', 'node_modules')]
            names += [os.path.relpath(os.path.join(d, f), ROOT) for f in files]
    return sorted(p for p in names if p.endswith(CPP) and os.path.isfile(os.path.join(ROOT, p)))


def unformatted(files):
    bad = []
    for start in range(0, len(files), 100):
        chunk = files[start:start + 100]
        r = subprocess.run(['clang-format', '--dry-run', '-Werror', *chunk], cwd=ROOT, capture_output=True,
                           text=True, check=False)
        if r.returncode != 0:
            bad.extend(sorted(set(re.findall(r'^(\S+?):\d+:\d+: (?:error|warning)', r.stderr, re.M))))
    return bad


def changed_since_baseline(sources):
    """The sources to tidy, or None for all of them."""
    try:
        with open(os.path.join(ROOT, 'scripts', 'tidy-baseline'), encoding='utf-8') as f:
            base = f.read().split()[0]
    except (OSError, IndexError):
        return None
    if git('cat-file', '-e', base + '^{commit}').returncode != 0:
        return None
    # What differs from the baseline, committed or not.
    names = git('diff', '--name-only', base, '--', '*.cpp', '*.h').stdout.split()
    names += git('ls-files', '--others', '--exclude-standard', '--', '*.cpp', '*.h').stdout.split()
    changed = set(names)
    headers = {n for n in changed if n.endswith('.h')}
    picked = set()
    for s in sources:
        if s in changed:
            picked.add(s)
            continue
        if headers:
            with open(os.path.join(ROOT, s), encoding='utf-8', errors='replace') as f:
                includes = set(re.findall(r'^\s*#\s*include\s+"([^"]+)"', f.read(), re.M))
            if includes & headers:
                picked.add(s)
    return sorted(picked)


def tidy(build, files, jobs):
    def one(path):
        r = subprocess.run(['clang-tidy', '-p', build, '--quiet', path], cwd=ROOT, capture_output=True, text=True,
                           check=False)
        found = [line for line in r.stdout.splitlines() if re.search(r': (warning|error): ', line)]
        return path, r.returncode, found, r.stdout
    failures = []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, found, out in pool.map(one, files):
            if code != 0 or found:
                failures.append((path, out))
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build')
    parser.add_argument('--all', action='store_true')
    parser.add_argument('--jobs', type=int, default=int(os.environ.get('WEEG_TIDY_JOBS', '4')))
    args = parser.parse_args()
    for tool in ('clang-format', 'clang-tidy'):
        if shutil.which(tool) is None:
            print(f'skipped: {tool} is not installed (sh scripts/install-deps.sh test)')
            return 77
    build = os.path.abspath(args.build)
    with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as f:
        compiled = {os.path.relpath(e['file'], ROOT) for e in json.load(f)}
    files = tracked()
    status = 0

    bad = unformatted(files)
    if bad:
        status = 1
        print('Not formatted by .clang-format (clang-format -i FILE):')
        for b in bad:
            print('  ' + b)

    sources = [f for f in files if f.endswith('.cpp') and f in compiled]
    picked = None if args.all else changed_since_baseline(sources)
    todo = sources if picked is None else picked
    failures = tidy(build, todo, max(1, args.jobs))
    for path, out in failures:
        status = 1
        print(f'clang-tidy ({path}):')
        print(out.rstrip())
    what = 'every source' if picked is None else 'the sources changed since scripts/tidy-baseline'
    print(f'{len(files) - len(bad)} passed, {len(bad)} failed: clang-format over {len(files)} files')
    print(f'{len(todo) - len(failures)} passed, {len(failures)} failed: clang-tidy over {what} ({len(todo)})')
    return status


if __name__ == '__main__':
    sys.exit(main())
