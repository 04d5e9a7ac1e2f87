"""Where the bytes of BootManagerDriver.efi go: code and read-only data per
folder of bootmanager/, and the largest objects.

The firmware build compiles to bitcode and generates code at link time
(-flto), so its objects hold no machine code and the code of one source may
end up inlined into another. The breakdown is read from a scratch firmware
build of the same sources with the same flags and -fno-lto (its own build
directory, build/bench/efi-size): there every byte of the image comes from one
object. Its linker map gives the address and the object of every public and
static symbol; a symbol owns the bytes from its address to the next symbol of
its section, or to the section's end as the image's section table gives it.
"""

import os
import re
import struct
import subprocess

# The map numbers the image's sections from 1 in the order of its section table.
KINDS = {".text": "code", ".rdata": "read-only data"}

# "0001:00000d30       ?HandleHas@...@Z 0000000140001d63   [f] [i]  uefi_boot.cpp.obj"
SYMBOL = re.compile(r"^\s*([0-9a-fA-F]{4}):([0-9a-fA-F]{8})\s+\S+\s+[0-9a-fA-F]{16}\s+(?:[fi]\s+)*(\S+)\s*$")


def build(root, build_dir, jobs):
    """Configures (once) and builds the scratch image; its path."""
    launcher = os.path.join(root, "bench", "without_lto.sh")
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", root, "-B", build_dir, "-G", "Ninja",
                        "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(root, "cmake", "efi-toolchain.cmake"),
                        "-DCMAKE_CXX_COMPILER_LAUNCHER=" + launcher],
                       check=True, capture_output=True, text=True)
    subprocess.run(["cmake", "--build", build_dir, "--target", "BootManagerDriver", "-j", str(jobs)],
                   check=True, capture_output=True, text=True)
    return os.path.join(build_dir, "BootManagerDriver.efi")


def section_table(image):
    """(name, virtual size) of each section of a PE image, in table order."""
    with open(image, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError(image + " is not a PE image")
    count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    table = pe + 24 + optional_size
    sections = []
    for i in range(count):
        raw_name, virtual_size = struct.unpack_from("<8sI", data, table + 40 * i)
        sections.append((raw_name.rstrip(b"\0").decode("ascii", "replace"), virtual_size))
    return sections


def object_folders(build_dir):
    """For each object file name of the scratch build: the folder of
    bootmanager/ of its source, or the source's own folder (such as
    cmake/efi for the compiler support routines) when it lies outside."""
    bootmanager = os.path.join(build_dir, "bootmanager", "CMakeFiles", "bootmanager.dir")
    folders = {}
    for directory, _, files in os.walk(build_dir):
        for name in files:
            if not name.endswith(".obj"):
                continue
            if os.path.commonpath([directory, bootmanager]) == bootmanager:
                folders[name] = os.path.relpath(directory, bootmanager).split(os.sep)[0]
            elif ".dir" + os.sep in directory + os.sep:
                # CMake keeps a target's objects under <target>.dir/ by their source paths.
                source_folder = (directory + os.sep).split(".dir" + os.sep, 1)[1].rstrip(os.sep)
                folders[name] = (source_folder or ".") + " (outside bootmanager/)"
    return folders


def owned_bytes(map_file, sections):
    """{(object, kind): bytes} for the code and read-only data sections."""
    symbols = {}
    with open(map_file) as f:
        for line in f:
            m = SYMBOL.match(line)
            if m and int(m.group(1), 16) >= 1:
                symbols.setdefault(int(m.group(1), 16), []).append((int(m.group(2), 16), m.group(3)))
    owned = {}
    for index, (name, size) in enumerate(sections, start=1):
        kind = KINDS.get(name)
        if kind is None or index not in symbols:
            continue
        # Aliases share an address: the first one keeps the bytes.
        ordered = sorted(set(symbols[index]))
        starts = [address for address, _ in ordered] + [size]
        for (address, obj), end in zip(ordered, starts[1:]):
            owned[(obj, kind)] = owned.get((obj, kind), 0) + max(0, min(end, size) - address)
    return owned


def breakdown(root, build_dir, jobs):
    """Image size of the scratch build, rows per folder and per object:
    {"image": bytes, "folders": [(folder, code, rodata)], "objects": [(path, code, rodata)]},
    largest first."""
    image = build(root, build_dir, jobs)
    owned = owned_bytes(os.path.join(build_dir, "BootManagerDriver.map"), section_table(image))
    folders = object_folders(build_dir)
    per_object = {}
    for (obj, kind), size in owned.items():
        per_object.setdefault(obj, {"code": 0, "read-only data": 0})[kind] += size
    per_folder = {}
    objects = []
    for obj, sizes in per_object.items():
        folder = folders.get(obj, "outside bootmanager/")
        inside = obj in folders and not folder.endswith("(outside bootmanager/)")
        row = per_folder.setdefault(folder, [0, 0])
        row[0] += sizes["code"]
        row[1] += sizes["read-only data"]
        source = obj[:-len(".obj")] if obj.endswith(".obj") else obj
        objects.append((folder + "/" + source if inside else source, sizes["code"],
                        sizes["read-only data"]))
    by_size = lambda row: (-(row[1] + row[2]), row[0])
    return {"image": os.path.getsize(image),
            "folders": sorted(((f, c, r) for f, (c, r) in per_folder.items()), key=by_size),
            "objects": sorted(objects, key=by_size)}
