#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks a SWF movie with an independent parser (Debian's python3-yaswfp).

Usage: swfcheck.py [--allow CODE]... FILE.swf

Prints the tag list (sprites indented) and exits 0 when the file parses
cleanly: known header, file length matching, every tag decoded to exactly its
declared length, no tag the parser could not decode unless its code is
allowed, frame counts matching the ShowFrame tags, nothing after the End tag.
Exits 1 with the reasons otherwise, 2 when the parser is missing.

Run it with /usr/bin/python3: Debian's packages are not visible to other
Python installations.
"""

import io
import os
import struct
import sys
import zlib

try:
    from yaswfp import swfparser
    from yaswfp.helpers import BitConsumer, unpack_ui8, unpack_ui16, unpack_ui32
except ImportError:
    print("swfcheck: yaswfp is not installed (apt-get install python3-yaswfp)")
    sys.exit(2)

swfparser.SWFParser.unknown_alert = True

# Tags the parser has no decoder for that our movies may carry; they are
# accepted as UnknownObject after their bytes are taken by their length.
RAW_TAGS = {
    19: "SoundStreamBlock",
    35: "DefineBitsJPEG3",
    46: "DefineMorphShape",
    56: "ExportAssets",
    57: "ImportAssets",
    59: "DoInitAction",
    60: "DefineVideoStream",
    82: "DoABC",
    87: "DefineBinaryData",
}
ALLOWED_UNKNOWN = {"SoundStreamBlock", "DefineBitsJPEG3", "DefineMorphShape",
                   "ExportAssets", "ImportAssets", "DoInitAction",
                   "DefineVideoStream", "DoABC", "DefineBinaryData"}

P = swfparser.SWFParser


def _tag_length(parser):
    # The parser stores the length of the tag being decoded on its source.
    return parser._src.guard


def _raw_handler(name):
    def handler(self):
        payload = self._src.read(_tag_length(self))
        klass = type("UnknownObject", (swfparser.SWFObject,),
                     {"__str__": swfparser._repr, "__repr__": swfparser._repr,
                      "name": name})
        obj = klass()
        obj.raw_payload = payload
        return obj
    return handler


def _string(self):
    # The stock reader loops forever at the end of the data.
    data = bytearray()
    while True:
        t = self._src.read(1)
        if t == b"":
            raise ValueError("unterminated string")
        if t == b"\x00":
            break
        data += t
    return data.decode("utf8")


def _sound_info(self):
    obj = swfparser._make_object("SoundInfo")
    bc = BitConsumer(self._src)
    obj.Reserved = bc.u_get(2)
    obj.SyncStop = bc.u_get(1)
    obj.SyncNoMultiple = bc.u_get(1)
    obj.HasEnvelope = bc.u_get(1)
    obj.HasLoops = bc.u_get(1)
    obj.HasOutPoint = bc.u_get(1)
    obj.HasInPoint = bc.u_get(1)
    if obj.HasInPoint:
        obj.InPoint = unpack_ui32(self._src)
    if obj.HasOutPoint:
        obj.OutPoint = unpack_ui32(self._src)
    if obj.HasLoops:
        obj.LoopCount = unpack_ui16(self._src)
    if obj.HasEnvelope:
        obj.EnvPoints = unpack_ui8(self._src)
        for _ in range(obj.EnvPoints):
            self._src.read(8)
    return obj


def _start_sound(self):
    obj = swfparser._make_object("StartSound")
    obj.SoundId = unpack_ui16(self._src)
    obj.SoundInfo = _sound_info(self)
    return obj


def _symbol_class(self):
    obj = swfparser._make_object("SymbolClass")
    obj.NumSymbols = unpack_ui16(self._src)
    obj.Symbols = []
    for _ in range(obj.NumSymbols):
        obj.Symbols.append((unpack_ui16(self._src), _string(self)))
    return obj


def _sound_stream_head2(self):
    obj = swfparser._make_object("SoundStreamHead2")
    bc = BitConsumer(self._src)
    bc.u_get(4)
    obj.PlaybackSoundRate = bc.u_get(2)
    obj.PlaybackSoundSize = bc.u_get(1)
    obj.PlaybackSoundType = bc.u_get(1)
    obj.StreamSoundCompression = bc.u_get(4)
    obj.StreamSoundRate = bc.u_get(2)
    obj.StreamSoundSize = bc.u_get(1)
    obj.StreamSoundType = bc.u_get(1)
    obj.StreamSoundSampleCount = unpack_ui16(self._src)
    if obj.StreamSoundCompression == 2:
        obj.LatencySeek = struct.unpack("<h", self._src.read(2))[0]
    return obj


def _define_sound(self):
    length = _tag_length(self)
    obj = swfparser._make_object("DefineSound")
    obj.SoundId = unpack_ui16(self._src)
    obj.Flags = unpack_ui8(self._src)
    obj.SoundSampleCount = unpack_ui32(self._src)
    obj.DataSize = length - 7
    self._src.read(length - 7)
    return obj


def _define_bits_jpeg2(self):
    # The stock decoder wants the JPEG start marker first; players expect and
    # skip the FF D9 FF D8 prefix our writer puts before the JPEG.
    length = _tag_length(self)
    obj = swfparser._make_object("DefineBitsJPEG2")
    obj.CharacterID = unpack_ui16(self._src)
    data = self._src.read(length - 2)
    if data[:4] == b"\xff\xd9\xff\xd8":
        data = data[4:]
    if data[:2] != b"\xff\xd8" or not data.endswith(b"\xff\xd9"):
        raise ValueError("DefineBitsJPEG2 without a JPEG file")
    return obj


def _lossless(name, alpha):
    def handler(self):
        length = _tag_length(self)
        obj = swfparser._make_object(name)
        obj.CharacterID = unpack_ui16(self._src)
        obj.BitmapFormat = fmt = unpack_ui8(self._src)
        obj.BitmapWidth = w = unpack_ui16(self._src)
        obj.BitmapHeight = h = unpack_ui16(self._src)
        used = 7
        colors = 0
        if fmt == 3:
            colors = unpack_ui8(self._src) + 1
            used += 1
        data = self._src.read(length - used)
        pixels = zlib.decompress(data)
        if fmt == 3:
            expected = colors * (4 if alpha else 3) + ((w + 3) // 4 * 4) * h
        elif fmt == 4:
            expected = ((w * 2 + 3) // 4 * 4) * h
        elif fmt == 5:
            expected = w * h * 4
        else:
            raise ValueError("bitmap format %d" % fmt)
        if len(pixels) != expected:
            raise ValueError("bitmap data inflates to %d bytes, expected %d"
                             % (len(pixels), expected))
        obj.InflatedSize = len(pixels)
        return obj
    return handler


_stock_button2 = P._handle_tag_definebutton2


def _define_button2(self):
    # The stock decoder always reads condition actions; an ActionOffset of 0
    # means there are none.
    start = self._src.tell()
    self._src.read(3)
    action_offset = unpack_ui16(self._src)
    self._src.seek(start)
    if action_offset != 0:
        return _stock_button2(self)
    obj = swfparser._make_object("DefineButton2")
    obj.ButtonId = unpack_ui16(self._src)
    obj.TrackAsMenu = unpack_ui8(self._src) & 1
    obj.ActionOffset = unpack_ui16(self._src)
    obj.Characters = []
    while True:
        flags = unpack_ui8(self._src)
        if flags == 0:
            break
        rec = swfparser._make_object("ButtonRecord")
        rec.Flags = flags
        rec.CharacterId = unpack_ui16(self._src)
        rec.PlaceDepth = unpack_ui16(self._src)
        rec.PlaceMatrix = self._get_struct_matrix()
        rec.ColorTransform = self._get_struct_cxformwithalpha()
        if flags & 0x10:
            rec.FilterList = self._get_struct_filterlist()
        if flags & 0x20:
            rec.BlendMode = unpack_ui8(self._src)
        obj.Characters.append(rec)
    obj.Actions = []
    return obj


for code, name in RAW_TAGS.items():
    if not hasattr(P, "_handle_tag_" + name.lower()):
        setattr(P, "_handle_tag_" + name.lower(), _raw_handler(name))
P._get_struct_string = _string
P._handle_tag_startsound = _start_sound
P._handle_tag_symbolclass = _symbol_class
P._handle_tag_soundstreamhead2 = _sound_stream_head2
P._handle_tag_definesound = _define_sound
P._handle_tag_definebitslossless = _lossless("DefineBitsLossless", False)
P._handle_tag_definebitslossless2 = _lossless("DefineBitsLossless2", True)
P._handle_tag_definebutton2 = _define_button2
P._handle_tag_definebitsjpeg2 = _define_bits_jpeg2


SUMMARY_FIRST = ("CharacterID", "CharacterId", "ButtonId", "SoundId", "Depth", "Name",
                 "FrameCount", "NumSymbols", "ActionOffset")


def _summary(tag):
    attribs = [a for a in getattr(tag, "_attribs", [])
               if "Flag" not in a and "Reserved" not in a and a != "raw_payload"]
    attribs.sort(key=lambda a: SUMMARY_FIRST.index(a) if a in SUMMARY_FIRST else 99)
    parts = []
    for attr in attribs:
        value = getattr(tag, attr)
        if isinstance(value, (int, str)):
            parts.append("%s=%r" % (attr, value))
        elif attr == "Symbols":
            # SymbolClass: the class names, so tests can look for them.
            parts.append("Symbols=%r" % [name for _, name in value])
        if len(parts) == 5:
            break
    return " ".join(parts)


def check_tags(tags, where, problems, allowed, out, depth):
    frames = 0
    for tag in tags:
        kind = type(tag).__name__
        name = getattr(tag, "name", "?")
        out.append("%s%s%s %s" % ("  " * depth, name,
                                  "" if kind not in ("FailingObject", "UnknownObject")
                                  else " [%s]" % kind, _summary(tag)))
        if kind == "FailingObject":
            problems.append("%s: tag %s could not be decoded to its length" % (where, name))
        elif kind == "UnknownObject" and name not in allowed:
            problems.append("%s: tag %s is unknown" % (where, name))
        if name == "ShowFrame":
            frames += 1
        if name == "DefineSprite" and kind not in ("FailingObject", "UnknownObject"):
            inner = check_tags(tag.ControlTags, "sprite %d" % tag.CharacterID, problems,
                               allowed, out, depth + 1)
            if inner != tag.FrameCount:
                problems.append("sprite %d: FrameCount %d but %d ShowFrame tags"
                                % (tag.CharacterID, tag.FrameCount, inner))
    return frames


def main(argv):
    allowed = set(ALLOWED_UNKNOWN)
    args = list(argv)
    path = None
    while args:
        a = args.pop(0)
        if a == "--allow" and args:
            code = int(args.pop(0))
            allowed.add(swfparser.TAG_NAMES.get(code, "UnspecifiedObject(tag=%d)" % code))
        elif path is None:
            path = a
        else:
            print(__doc__)
            return 2
    if path is None:
        print(__doc__)
        return 2

    problems = []
    out = []
    with open(path, "rb") as fh:
        data = fh.read()
    if data[:3] not in (b"FWS", b"CWS"):
        print("%s: not a SWF movie" % path)
        return 1
    declared = struct.unpack("<I", data[4:8])[0]
    if data[:3] == b"FWS" and declared != len(data):
        problems.append("header length %d, file length %d" % (declared, len(data)))

    try:
        parser = swfparser.SWFParser(io.BytesIO(data))
    except Exception as e:  # any failure of the parser is a broken movie
        print("%s: the parser stopped: %s: %s" % (path, type(e).__name__, e))
        return 1

    header = parser.header
    out.append("%s version %d, %d bytes, frame %r, rate %d/256, %d frames"
               % (header.Signature, header.Version, header.FileLength,
                  tuple(header.FrameSize),
                  header.FrameRate, header.FrameCount))
    frames = check_tags(parser.tags, "movie", problems, allowed, out, 0)
    if frames != header.FrameCount:
        problems.append("header FrameCount %d but %d ShowFrame tags"
                        % (header.FrameCount, frames))
    trailing = parser._src.read()
    if trailing:
        problems.append("%d bytes after the End tag" % len(trailing))

    print("\n".join(out))
    if problems:
        print("REJECTED:")
        for p in problems:
            print("  " + p)
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
