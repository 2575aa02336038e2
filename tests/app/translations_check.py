#!/usr/bin/env python3
"""The shipped translations are complete and fit their source texts.

Refreshes copies of translations/tvx_<lang>.ts from the sources with the project's own tool
(tools/update-translations --into, i.e. lupdate with the TvxTr alias), then for every language:
  - no text marked in the code is missing from the committed file, and no stale text is left in it;
  - every message has a finished, non-empty translation (every plural form for %n texts);
  - the placeholders (%1 .. %9, %n) of the translation are those of the source;
  - a source with a mnemonic (&X) has one in the translation and one without has none;
  - the shortcut after a tab ("Next &Frame\t.") is kept as it is.
Usage: translations_check.py SOURCE_DIR WORK_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

LANGUAGES = ("de", "es")


def messages(path):
    """{(context, source): (translation element, numerus)} of a .ts file."""
    out = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for m in context.iter("message"):
            out[(name, m.findtext("source"))] = (m.find("translation"), m.get("numerus") == "yes")
    return out


def placeholders(text):
    return sorted(re.findall(r"%(?:[1-9]|n)", text))


def mnemonic(text):
    """The character after a single '&' (None when there is none); '&&' is a literal ampersand."""
    return next((m.group(1) for m in re.finditer(r"&(.)", text.replace("&&", "")) if m.group(1) != " "), None)


def shortcut(text):
    return text.split("\t", 1)[1] if "\t" in text else None


def check_message(lang, key, translation, numerus):
    context, source = key
    where = f"{lang}: {context}: {source!r}"
    problems = []
    kind = translation.get("type")
    if kind in ("unfinished", "vanished", "obsolete"):
        problems.append(f"{where}: translation is {kind}")
    forms = [f.text or "" for f in translation.iter("numerusform")] if numerus else [translation.text or ""]
    if not forms or any(not f.strip() for f in forms):
        problems.append(f"{where}: empty translation")
    for text in forms:
        if placeholders(text) != placeholders(source):
            problems.append(f"{where}: placeholders {placeholders(text)} differ from {placeholders(source)} in {text!r}")
        if (mnemonic(text) is None) != (mnemonic(source) is None):
            problems.append(f"{where}: mnemonic presence differs in {text!r}")
        if shortcut(text) != shortcut(source):
            problems.append(f"{where}: shortcut {shortcut(text)!r} differs from {shortcut(source)!r}")
    return problems


def main():
    source_dir, work_dir = sys.argv[1], sys.argv[2]
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    subprocess.run([os.path.join(source_dir, "tools", "update-translations"), "--into", work_dir], check=True)
    problems = []
    for lang in LANGUAGES:
        committed = messages(os.path.join(source_dir, "translations", f"tvx_{lang}.ts"))
        refreshed = messages(os.path.join(work_dir, f"tvx_{lang}.ts"))
        if not refreshed:
            problems.append(f"{lang}: lupdate found no texts in the sources")
        for key in refreshed.keys() - committed.keys():
            problems.append(f"{lang}: {key[0]}: {key[1]!r} is marked in the code but missing (run tools/update-translations)")
        for key in committed.keys() - refreshed.keys():
            problems.append(f"{lang}: {key[0]}: {key[1]!r} is no longer in the code (run tools/update-translations)")
        for key, (translation, numerus) in refreshed.items():
            problems += check_message(lang, key, translation, numerus)
    for p in problems:
        print(p)
    print(f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
