#!/usr/bin/env python3
"""Checks the plug-in's description in the dsp.ttl that the build generates: the three
parameters (label, range, default, choices) and the identity (name, description, maker,
version, class, no MIDI).

The file is read as the generator writes it: statements separated by blank lines, one
predicate per line. Prints what differs and exits 1 when anything does.
"""

import re
import sys


def statements(text):
    """{subject: [predicate lines]} for every statement of the file."""
    result = {}
    for block in re.split(r"\n\s*\n", text):
        lines = [line.strip() for line in block.strip().splitlines()]
        if not lines or lines[0].startswith("@prefix"):
            continue
        result.setdefault(lines[0], []).extend(lines[1:])
    return result


def main():
    path, uri = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = statements(text)
    failures = []

    def expect(subject, pattern, what):
        lines = found.get(subject)
        if lines is None:
            failures.append(f"no statement about {subject}")
        elif not any(re.fullmatch(pattern, line) for line in lines):
            failures.append(f"{subject}: no {what} (expected /{pattern}/)")

    parameters = [("drive", "Drive", "0", "100"), ("blend", "Blend", "100", "100"), ("page", "Page", "0", "2")]
    for symbol, label, default, maximum in parameters:
        subject = f"plug:{symbol}"
        expect(subject, r"a lv2:Parameter ;", "parameter type")
        expect(subject, rf'rdfs:label "{label}" ;', "label")
        expect(subject, r"rdfs:range atom:Float ;", "float range")
        expect(subject, rf"lv2:default {default} ;", "default")
        expect(subject, r"lv2:minimum 0 ;", "minimum")
        expect(subject, rf"lv2:maximum {maximum}\s*[;.]", "maximum")
    for choice in ("Rare", "Medium", "Well"):
        expect("plug:page", rf'rdfs:label "{choice}" ;', f"choice {choice}")

    # Each choice's scale point carries the plain value the plug-in reads as that page.
    page_lines = found.get("plug:page", [])
    points = []
    for line, following in zip(page_lines, page_lines[1:]):
        label = re.fullmatch(r'rdfs:label "(\w+)" ;', line)
        value = re.fullmatch(r"rdf:value ([0-9.]+) ;", following)
        if label and value and label.group(1) != "Page":
            points.append((label.group(1), float(value.group(1))))
    if points != [("Rare", 0.0), ("Medium", 1.0), ("Well", 2.0)]:
        failures.append(f"plug:page scale points are {points}, expected Rare 0, Medium 1, Well 2")

    # Only the three parameters, in their order, are readable and writable.
    plugin = f"<{uri}>"
    body = "\n".join(found.get(plugin, []))
    for access in ("writable", "readable"):
        match = re.search(rf"patch:{access}\s+((?:plug:\w+\s*[,;]\s*)+)", body)
        listed = re.findall(r"plug:(\w+)", match.group(1)) if match else []
        if listed != ["drive", "blend", "page"]:
            failures.append(f"patch:{access} lists {listed}, expected drive, blend, page")

    expect(plugin, r'doap:name "Charrel" ;', "name")
    expect(plugin, r'doap:description "Three obscure preamps, one knob each, in three strengths: '
                   r'rare, medium and well\." ;', "description")
    expect(plugin, r'foaf:name "Tamsel" ;', "maker")
    expect(plugin, r"lv2:minorVersion 1 ;", "minor version")
    expect(plugin, r"lv2:microVersion 3 ;", "micro version")
    expect(plugin, r'doap:revision "0\.1\.3" ;', "version text")
    expect(plugin, r"a lv2:Plugin , lv2:DistortionPlugin ;", "distortion class")
    if re.search(r"midi:MidiEvent|lv2:InstrumentPlugin", text):
        failures.append("the description offers MIDI or an instrument")

    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print(f"{path}: three parameters and the identity as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
