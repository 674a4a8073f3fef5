#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes the sample MIDlet suites (.jad + .jar) into Base/games/.

Each .jar holds a manifest and one small class that extends
javax.microedition.midlet.MIDlet with empty life-cycle methods (class file
version 45.3, no branches, so no stack map is needed).  The .jad repeats the
manifest attributes and carries the exact MIDlet-Jar-Size.

Run from anywhere: python3 app/sample/make-games.py
The outputs are checked in; the script is kept to remake them.
"""
import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
GAMES = os.path.join(HERE, "Base", "games")

# file base name, class name, MIDlet-Name, vendor, version, description
SUITES = [
    ("tetra", "sample/Tetra", "Tetra", "Sample Games", "1.0.2", "Falling blocks"),
    ("snake3d", "sample/Snake", "Snake 3D", "Sample Games", "2.1", "Snake in a box"),
    ("chess", "sample/Chess", "Chess Mini", "Board Works", "1.0", "Chess for one"),
]


def utf8(pool, text):
    pool.append(b"\x01" + struct.pack(">H", len(text)) + text.encode())
    return len(pool)


def class_ref(pool, name):
    idx = utf8(pool, name)
    pool.append(b"\x07" + struct.pack(">H", idx))
    return len(pool)


def class_file(name):
    """A class <name> extends MIDlet with <init>, startApp, pauseApp, destroyApp."""
    pool = []
    this_cls = class_ref(pool, name)
    super_cls = class_ref(pool, "javax/microedition/midlet/MIDlet")
    init_name = utf8(pool, "<init>")
    void_sig = utf8(pool, "()V")
    pool.append(b"\x0c" + struct.pack(">HH", init_name, void_sig))  # NameAndType
    nat = len(pool)
    pool.append(b"\x0a" + struct.pack(">HH", super_cls, nat))  # Methodref
    super_init = len(pool)
    code = utf8(pool, "Code")
    start = utf8(pool, "startApp")
    pause = utf8(pool, "pauseApp")
    destroy = utf8(pool, "destroyApp")
    bool_sig = utf8(pool, "(Z)V")

    def method(access, mname, sig, stack, locals_, body):
        code_attr = struct.pack(">HHI", stack, locals_, len(body)) + body + struct.pack(">HH", 0, 0)
        return (struct.pack(">HHHH", access, mname, sig, 1)
                + struct.pack(">HI", code, len(code_attr)) + code_attr)

    ret = b"\xb1"
    methods = [
        method(0x0001, init_name, void_sig, 1, 1, b"\x2a\xb7" + struct.pack(">H", super_init) + ret),
        method(0x0004, start, void_sig, 0, 1, ret),
        method(0x0004, pause, void_sig, 0, 1, ret),
        method(0x0004, destroy, bool_sig, 0, 2, ret),
    ]
    out = io.BytesIO()
    out.write(struct.pack(">IHH", 0xCAFEBABE, 3, 45))
    out.write(struct.pack(">H", len(pool) + 1))
    for entry in pool:
        out.write(entry)
    out.write(struct.pack(">HHH", 0x0021, this_cls, super_cls))  # public super
    out.write(struct.pack(">HH", 0, 0))  # interfaces, fields
    out.write(struct.pack(">H", len(methods)))
    for m in methods:
        out.write(m)
    out.write(struct.pack(">H", 0))  # attributes
    return out.getvalue()


def attributes(cls, title, vendor, version, desc):
    return [
        ("MIDlet-1", f"{title}, , {cls.replace('/', '.')}"),
        ("MIDlet-Name", title),
        ("MIDlet-Vendor", vendor),
        ("MIDlet-Version", version),
        ("MIDlet-Description", desc),
        ("MicroEdition-Configuration", "CLDC-1.0"),
        ("MicroEdition-Profile", "MIDP-1.0"),
    ]


def fixed(info):
    info.date_time = (2005, 6, 1, 12, 0, 0)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    return info


def main():
    os.makedirs(GAMES, exist_ok=True)
    for base, cls, title, vendor, version, desc in SUITES:
        attrs = attributes(cls, title, vendor, version, desc)
        manifest = "Manifest-Version: 1.0\r\n" + "".join(f"{k}: {v}\r\n" for k, v in attrs) + "\r\n"
        jar_path = os.path.join(GAMES, base + ".jar")
        with zipfile.ZipFile(jar_path, "w") as jar:
            jar.writestr(fixed(zipfile.ZipInfo("META-INF/MANIFEST.MF")), manifest)
            jar.writestr(fixed(zipfile.ZipInfo(cls + ".class")), class_file(cls))
        size = os.path.getsize(jar_path)
        jad = "".join(f"{k}: {v}\r\n" for k, v in attrs)
        jad += f"MIDlet-Jar-Size: {size}\r\nMIDlet-Jar-URL: {base}.jar\r\n"
        with open(os.path.join(GAMES, base + ".jad"), "w", newline="") as f:
            f.write(jad)


if __name__ == "__main__":
    main()
