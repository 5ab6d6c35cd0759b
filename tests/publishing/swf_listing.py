#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Lists what a movie places, labels and binds, read by an independent parser
(Debian's python3-yaswfp with the decoders of tests/tools/swfcheck.py).

Usage: swf_listing.py FILE.swf [--sound OUT.mp3]

Prints one JSON object:
  {"frames": n, "width": w, "height": h,
   "timelines": {"0": [EVENT...], "<sprite id>": [EVENT...]},
   "classes": {"<id>": "name"}}
where 0 is the main timeline and an EVENT is one of
  {"t": "label", "name": text}, {"t": "frame"}, {"t": "remove", "depth": d},
  {"t": "place", "depth": d, "id": c or null, "name": n or null,
   "clip": d or null, "x": twips, "y": twips}.
With --sound the MP3 data of every SoundStreamBlock, in file order, is
written to OUT.mp3.
"""

import io
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import swfcheck  # noqa: E402  (installs the decoders)
from yaswfp import swfparser  # noqa: E402


def signed(value, bits):
    if bits and value >= 1 << (bits - 1):
        value -= 1 << bits
    return value


def walk(tags, key, out, sound):
    events = out["timelines"].setdefault(key, [])
    for tag in tags:
        name = getattr(tag, "name", "?")
        if name == "FrameLabel":
            events.append({"t": "label", "name": tag.Name})
        elif name == "ShowFrame":
            events.append({"t": "frame"})
        elif name == "RemoveObject2":
            events.append({"t": "remove", "depth": tag.Depth})
        elif name in ("PlaceObject2", "PlaceObject3"):
            m = getattr(tag, "Matrix", None)
            bits = getattr(m, "NTranslateBits", 0) if m else 0
            events.append({
                "t": "place", "depth": tag.Depth,
                "id": getattr(tag, "CharacterId", None),
                "name": getattr(tag, "Name", None),
                "clip": getattr(tag, "ClipDepth", None),
                "x": signed(m.TranslateX, bits) if m else 0,
                "y": signed(m.TranslateY, bits) if m else 0,
            })
        elif name == "SymbolClass":
            for cid, cls in tag.Symbols:
                out["classes"][str(cid)] = cls
        elif name == "SoundStreamBlock":
            # MP3 blocks start with the sample count and the seek samples.
            sound.append(tag.raw_payload[4:])
        elif name == "DefineSprite":
            walk(tag.ControlTags, str(tag.CharacterID), out, sound)


def main(argv):
    if not argv:
        print(__doc__)
        return 2
    path = argv[0]
    sound_out = argv[2] if len(argv) >= 3 and argv[1] == "--sound" else None
    with open(path, "rb") as fh:
        data = fh.read()
    parser = swfparser.SWFParser(io.BytesIO(data))
    h = parser.header
    size = tuple(h.FrameSize)
    out = {"frames": h.FrameCount, "width": (size[1] - size[0]) // 20,
           "height": (size[3] - size[2]) // 20, "timelines": {}, "classes": {}}
    sound = []
    walk(parser.tags, "0", out, sound)
    if sound_out:
        with open(sound_out, "wb") as fh:
            fh.write(b"".join(sound))
    print(json.dumps(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
