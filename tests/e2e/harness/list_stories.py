#!/usr/bin/env python3
"""Prints one line `<file>|<Class>` for each story class of the given story files: a class
defined in the file that is a TestCase and has test methods, its own or inherited from classes
of the story files. Read from the source, never imported: listing runs at configure time."""
import ast
import os
import sys


class Story:
    def __init__(self, node, path):
        self.node, self.path = node, path
        self.tests = any(isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef)) and n.name.startswith("test")
                         for n in node.body)
        self.bases = node.bases


def parse(path, cache):
    if path not in cache:
        cache[path] = None
        try:
            with open(path, encoding="utf-8") as f:
                tree = ast.parse(f.read(), path)
        except (OSError, SyntaxError) as e:
            sys.exit("list_stories: %s: %s" % (path, e))
        classes, imported = {}, {}
        for n in tree.body:
            if isinstance(n, ast.ClassDef):
                classes[n.name] = Story(n, path)
            elif isinstance(n, ast.ImportFrom) and n.module and n.level == 0:
                for a in n.names:
                    imported[a.asname or a.name] = (n.module, a.name)
        cache[path] = (classes, imported)
    return cache[path]


def resolve(path, name, cache, folder):
    """The Story named `name` as seen from `path` (defined there or imported from a story file)."""
    parsed = parse(path, cache)
    if not parsed:
        return None
    classes, imported = parsed
    if name in classes:
        return classes[name]
    if name in imported:
        module, real = imported[name]
        other = os.path.join(folder, module + ".py")
        if os.path.exists(other):
            return resolve(other, real, cache, folder)
    return None


def traits(story, cache, folder, seen=()):
    """(is a TestCase, has test methods)."""
    case, tests = False, story.tests
    for b in story.bases:
        name = b.attr if isinstance(b, ast.Attribute) else b.id if isinstance(b, ast.Name) else ""
        if name == "TestCase" or name == "IsolatedAsyncioTestCase":
            case = True
            continue
        base = resolve(story.path, name, cache, folder) if isinstance(b, ast.Name) else None
        if base is not None and base not in seen:
            c, t = traits(base, cache, folder, seen + (story,))
            case, tests = case or c, tests or t
    return case, tests


def main(paths):
    cache = {}
    for path in paths:
        folder = os.path.dirname(os.path.abspath(path))
        classes, _ = parse(path, cache)
        for name, story in classes.items():
            case, tests = traits(story, cache, folder)
            if case and tests:
                print("%s|%s" % (path, name))


if __name__ == "__main__":
    main(sys.argv[1:])
