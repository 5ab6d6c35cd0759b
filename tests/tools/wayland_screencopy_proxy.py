#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Passes Wayland connections through to a compositor, adding to each screen
copy frame the DMA-BUF announcement that a compositor without a graphics
card never makes.

xdg-desktop-portal-wlr 0.7 starts no screen cast unless the frames of
zwlr_screencopy_manager_v1 (version 3) announce a DMA-BUF format as well as
the shared-memory one. The test session's compositor draws in software and
announces shared memory only. Since that compositor offers no
zwp_linux_dmabuf_v1 either, the portal can never build DMA-BUF buffers and
streams in shared memory all the same: the announcement only gets it past
its check. Everything else passes unchanged, file descriptors included.

    wayland_screencopy_proxy.py LISTEN_SOCKET COMPOSITOR_SOCKET
"""
import os
import socket
import struct
import sys
import threading

MAX_FDS = 253
SCREENCOPY = "zwlr_screencopy_manager_v1"
# Requests and events used, by opcode.
DISPLAY_GET_REGISTRY = 1
DISPLAY_DELETE_ID = 1
REGISTRY_BIND = 0
REGISTRY_GLOBAL = 0
MANAGER_CAPTURE_OUTPUT = 0
MANAGER_CAPTURE_OUTPUT_REGION = 1
FRAME_BUFFER = 0
FRAME_LINUX_DMABUF = 5
FRAME_BUFFER_DONE = 6
# wl_shm formats 0 and 1 are ARGB8888 and XRGB8888; others are fourcc codes.
SHM_TO_FOURCC = {0: 0x34325241, 1: 0x34325258}


def read_string(data, at):
    (length,) = struct.unpack_from("<I", data, at)
    text = data[at + 4 : at + 4 + max(length - 1, 0)]
    return text.decode("latin-1"), at + 4 + ((length + 3) & ~3)


class Connection:
    def __init__(self, client, server):
        self.client = client
        self.server = server
        self.lock = threading.Lock()
        self.registries = set()
        self.screencopy_names = set()  # global names of the interface
        self.managers = set()
        self.frames = {}  # frame id -> (format, width, height) of its buffer, or None

    def start(self):
        for source, target, requests in ((self.client, self.server, True),
                                         (self.server, self.client, False)):
            threading.Thread(target=self.pump, args=(source, target, requests),
                             daemon=True).start()

    def request(self, message):
        obj, word = struct.unpack_from("<II", message, 0)
        opcode = word & 0xFFFF
        with self.lock:
            if obj == 1 and opcode == DISPLAY_GET_REGISTRY:
                self.registries.add(struct.unpack_from("<I", message, 8)[0])
            elif obj in self.registries and opcode == REGISTRY_BIND:
                name = struct.unpack_from("<I", message, 8)[0]
                interface, at = read_string(message, 12)
                new_id = struct.unpack_from("<I", message, at + 4)[0]
                if name in self.screencopy_names and interface == SCREENCOPY:
                    self.managers.add(new_id)
            elif obj in self.managers and opcode in (MANAGER_CAPTURE_OUTPUT,
                                                      MANAGER_CAPTURE_OUTPUT_REGION):
                self.frames[struct.unpack_from("<I", message, 8)[0]] = None
        return [message]

    def event(self, message):
        obj, word = struct.unpack_from("<II", message, 0)
        opcode = word & 0xFFFF
        with self.lock:
            if obj == 1 and opcode == DISPLAY_DELETE_ID:
                gone = struct.unpack_from("<I", message, 8)[0]
                self.frames.pop(gone, None)
                self.managers.discard(gone)
                self.registries.discard(gone)
            elif obj in self.registries and opcode == REGISTRY_GLOBAL:
                name = struct.unpack_from("<I", message, 8)[0]
                interface, _ = read_string(message, 12)
                if interface == SCREENCOPY:
                    self.screencopy_names.add(name)
            elif obj in self.frames:
                if opcode == FRAME_BUFFER:
                    shm, width, height = struct.unpack_from("<III", message, 8)
                    self.frames[obj] = (SHM_TO_FOURCC.get(shm, shm), width, height)
                elif opcode == FRAME_LINUX_DMABUF:
                    # The compositor announced one itself.
                    self.frames[obj] = None
                elif opcode == FRAME_BUFFER_DONE and self.frames[obj] is not None:
                    fourcc, width, height = self.frames[obj]
                    self.frames[obj] = None
                    dmabuf = struct.pack("<IIIII", obj, (20 << 16) | FRAME_LINUX_DMABUF,
                                         fourcc, width, height)
                    return [dmabuf, message]
        return [message]

    def pump(self, source, target, requests):
        handle = self.request if requests else self.event
        buffer = b""
        fds = []
        try:
            while True:
                data, ancillary, _, _ = source.recvmsg(65536, socket.CMSG_SPACE(MAX_FDS * 4))
                for level, kind, payload in ancillary:
                    if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                        count = len(payload) // 4
                        fds.extend(struct.unpack("<%di" % count, payload[: count * 4]))
                if not data:
                    break
                buffer += data
                out = []
                while len(buffer) >= 8:
                    size = struct.unpack_from("<I", buffer, 4)[0] >> 16
                    if size < 8 or len(buffer) < size:
                        break
                    out.extend(handle(buffer[:size]))
                    buffer = buffer[size:]
                chunk = b"".join(out)
                # Descriptors go with (or before) the message that carries
                # them, at most 28 to a send as the receiver takes them.
                while chunk:
                    group, fds = fds[:28], fds[28:]
                    ancillary = []
                    if group:
                        ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS,
                                      struct.pack("<%di" % len(group), *group))]
                    # While descriptors remain, a byte carries each group.
                    piece = chunk if not fds else chunk[:1]
                    sent = target.sendmsg([piece], ancillary)
                    for fd in group:
                        os.close(fd)
                    chunk = chunk[sent:]
        except OSError:
            pass
        finally:
            for fd in fds:
                os.close(fd)
            for s in (source, target):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(sys.argv[1])
    listener.listen(8)
    while True:
        client, _ = listener.accept()
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            server.connect(sys.argv[2])
        except OSError:
            client.close()
            continue
        Connection(client, server).start()


if __name__ == "__main__":
    sys.exit(main())
