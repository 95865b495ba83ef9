#!/usr/bin/env python3
"""The English translation's texts: finds every text of the library panels and every text
the code marks (TRANSLATABLE and TranslatedText with a literal), and checks or updates
translations/ktr218user_en.ts against them.

    tools/translations.py check    every text has a finished translation with the same
                                   placeholders, and the .ts file holds no other text
    tools/translations.py update   adds the new texts (unfinished) and drops the old ones,
                                   keeping every translation already made
    tools/translations.py list     prints the texts found, by context
"""
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TS_FILE = ROOT / "translations" / "ktr218user_en.ts"
# The library panels; the program's own panels are written in English.
PANEL_FILES = ["panels/OrlixG.Uir", "panels/Vexa_G.Uir"]
CODE_DIRS = ["orlix", "vexa"]
PANEL_PROPERTIES = {"windowTitle", "toolTip", "text", "title", "placeholderText"}

LITERALS = r'((?:"(?:[^"\\\n]|\\.)*"\s*)+)'
MARKS = re.compile(r'\b(?:TRANSLATABLE|TranslatedText)\(\s*"([^"]+)"\s*,\s*' + LITERALS + r'\)')
PIECE = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
PLACEHOLDER = re.compile(r"%(?:\d+|[-+ #0]*\d*(?:\.\d+)?[a-zA-Z%])")


def decode(literals):
    escapes = {"n": "\n", "t": "\t"}
    text = "".join(PIECE.findall(literals))
    return re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(1)), text)


def panel_texts(path):
    """(context, text, file) of every panel: the context is the panel's name."""
    top = ET.parse(ROOT / path).getroot().find("widget")
    for panel in top.findall("widget"):
        context = panel.get("name")
        for prop in panel.iter("property"):
            string = prop.find("string")
            if prop.get("name") in PANEL_PROPERTIES and string is not None and string.text:
                yield context, string.text, path


def code_texts():
    for folder in CODE_DIRS:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            for m in MARKS.finditer(path.read_text(encoding="utf-8")):
                yield m.group(1), decode(m.group(2)), str(path.relative_to(ROOT))


def sources():
    """{context: {text: file}} of every text with a letter in it, in the order found."""
    found = {}
    for path in PANEL_FILES:
        for context, text, where in panel_texts(path):
            if re.search(r"[^\W\d_]", text):
                found.setdefault(context, {}).setdefault(text, where)
    for context, text, where in code_texts():
        found.setdefault(context, {}).setdefault(text, where)
    return found


def read_ts():
    """{context: {source: (translation, finished)}}."""
    table = {}
    if not TS_FILE.exists():
        return table
    for context in ET.parse(TS_FILE).getroot().findall("context"):
        name = context.findtext("name")
        for message in context.findall("message"):
            tr = message.find("translation")
            finished = tr is not None and tr.get("type") is None and bool(tr.text)
            table.setdefault(name, {})[message.findtext("source")] = (
                (tr.text or "") if tr is not None else "", finished)
    return table


def placeholders(text):
    return sorted(PLACEHOLDER.findall(text))


def check():
    found, ts, faults = sources(), read_ts(), []
    for context, texts in found.items():
        for text, where in texts.items():
            entry = ts.get(context, {}).get(text)
            if entry is None:
                faults.append(f"{where}: [{context}] \"{text}\" has no translation")
            elif not entry[1]:
                faults.append(f"[{context}] \"{text}\": translation unfinished")
            elif placeholders(entry[0]) != placeholders(text):
                faults.append(f"[{context}] \"{text}\": placeholders {placeholders(text)} "
                              f"translated as {placeholders(entry[0])}")
    for context, messages in ts.items():
        for text in messages:
            if text not in found.get(context, {}):
                faults.append(f"[{context}] \"{text}\": no longer used (tools/translations.py "
                              "update drops it)")
    for fault in faults:
        print(f"{TS_FILE.relative_to(ROOT)}: {fault}", file=sys.stderr)
    count = sum(len(t) for t in found.values())
    print(f"{count} texts in {len(found)} contexts, {len(faults)} faults")
    return 1 if faults else 0


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def update():
    found, ts = sources(), read_ts()
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
           '<TS version="2.1" language="en_GB" sourcelanguage="pl_PL">']
    for context, texts in found.items():
        out += ["<context>", f"    <name>{escape(context)}</name>"]
        for text, where in texts.items():
            translation, finished = ts.get(context, {}).get(text, ("", False))
            kind = "" if finished else ' type="unfinished"'
            out += ["    <message>", f'        <location filename="../{where}"/>',
                    f"        <source>{escape(text)}</source>",
                    f"        <translation{kind}>{escape(translation)}</translation>",
                    "    </message>"]
        out.append("</context>")
    out.append("</TS>")
    TS_FILE.write_text("\n".join(out) + "\n", encoding="utf-8")
    return 0


def listing():
    for context, texts in sources().items():
        for text in texts:
            print(f"{context}\t{text}")
    return 0


if __name__ == "__main__":
    commands = {"check": check, "update": update, "list": listing}
    if len(sys.argv) != 2 or sys.argv[1] not in commands:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(commands[sys.argv[1]]())
