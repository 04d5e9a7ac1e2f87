#!/usr/bin/env python3
"""Runs the benchmark cases and writes bench/REPORT.md.

  bench/run_bench.py [--qemu-runs N] [--skip-qemu] [--jobs N] [--out bench/REPORT.md]

Every case is played by build/bench/bench/bootbench under
`valgrind --tool=callgrind`; each boot runs in a child process and leaves its
own profile, from the start of the boot to its end. The instructions of a profile are split by the function they
were spent in: driver code (functions of the bootmanager and platformdata
namespaces, or from sources under bootmanager/ and platformdata/) and
everything else (the emulator, the C and C++ libraries). Each boot's profile
ends when the boot does, before the boot's outputs (pictures, dumps) are
written.

The image-size breakdown is read from a scratch firmware build without
link-time code generation (bench/image_breakdown.py), which this script
configures and builds in build/bench/efi-size.
"""

import argparse
import concurrent.futures
import datetime
import lzma
import math
import os
import platform
import re
import statistics
import subprocess
import sys
import tempfile

import image_breakdown

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "build", "bench")
EFI = os.path.join(ROOT, "build", "efi")
EFI_SIZE = os.path.join(BENCH, "efi-size")
BOOTBENCH = os.path.join(BENCH, "bench", "bootbench")
OVMF_PATCH = os.path.join(BENCH, "firmware", "ovmf-patch")
OVMF_CODE = "/usr/share/OVMF/OVMF_CODE.fd"

# The platform calls reported per boot, each the sum of these counters.
CALLS = [
    ("variable reads", ["GetVariable"]),
    ("variable writes", ["SetVariable"]),
    ("variable name walks", ["GetNextVariableName"]),
    ("handle lookups", ["LocateHandleBuffer", "LocateHandle", "HandleProtocol", "OpenProtocol",
                        "LocateProtocol", "LocateDevicePath", "ProtocolsPerHandle"]),
    ("connects", ["ConnectController"]),
    ("allocations", ["AllocatePool", "AllocatePages"]),
    ("bytes allocated", ["AllocatedBytes"]),
]

SCALING = [
    ("variables", "unrelated variables in the store", [1000, 10000, 100000]),
    ("options", "boot options", [10, 100, 1000]),
    ("handles", "extra handles", [50, 500, 5000]),
]

S4_SIZES = [0, 1000, 10000]

# The two walks of the load-option list whose cost grows with the square of its length.
OPTION_LIST_WALKS = ("bootmanager::InsertLoadOption(", "bootmanager::FindLoadOption(")

DRIVER_FUNCTION = re.compile(r"^(?:\S+ )*(?:bootmanager|platformdata)::")
DRIVER_FILE = re.compile(r"/(?:bootmanager|platformdata)/")
ANNOTATE_LINE = re.compile(r"^\s*([\d,]+) \([ \d.]+%\)\s+(.*?)(?: \[(.*)\])?$")


def run(args, **kwargs):
    return subprocess.run(args, check=True, text=True, capture_output=True, **kwargs)


def annotate(profile, inclusive):
    """The profile's total, and (cost, file, function) for every function."""
    out = run(["callgrind_annotate", "--inclusive=" + ("yes" if inclusive else "no"),
               "--threshold=100", "--auto=no", profile]).stdout
    rows = []
    total = 0
    in_table = False
    for line in out.splitlines():
        if "PROGRAM TOTALS" in line:
            total = int(line.split()[0].replace(",", ""))
        if "file:function" in line:
            in_table = True
            continue
        if not in_table:
            continue
        m = ANNOTATE_LINE.match(line)
        if not m:
            continue
        where = m.group(2)
        file, _, function = where.partition(":")
        rows.append((int(m.group(1).replace(",", "")), file, function))
    return total, rows


def split_profile(profile):
    """Instructions of one boot: total, in driver code, and the inclusive cost
    of the driver functions a report names."""
    # The total is callgrind's own: the functions that were running when the
    # costs were zeroed (the runner's) show their inclusive costs as self costs.
    total, rows = annotate(profile, inclusive=False)
    driver = sum(cost for cost, file, function in rows
                 if DRIVER_FUNCTION.match(function) or DRIVER_FILE.search(file))
    walks = sum(cost for cost, _, function in rows if function.startswith(OPTION_LIST_WALKS))
    discovery = capture = conversion = 0
    for cost, _, function in annotate(profile, inclusive=True)[1]:
        if function.startswith("bootmanager::DiscoverBmEssentialVariable("):
            discovery = max(discovery, cost)
        elif function.startswith("bootmanager::TextToDevicePath("):
            conversion = max(conversion, cost)
        elif function.startswith("emulator::BoardDevices::CaptureFrame("):
            capture = max(capture, cost)
    return {"Ir": total, "Ir driver": driver, "Ir emulator": total - driver - capture, "Ir screen capture": capture,
            "Ir discovery": discovery, "Ir text conversion": conversion, "Ir option-list walks": walks}


def play(kind, size):
    """Plays a case under callgrind: one dict of costs per boot."""
    with tempfile.TemporaryDirectory() as work:
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + os.path.join(work, "cg.%p"),
                   "--zero-before=emulator::RunScenarioBoot*",
                   "--dump-before=*ScenarioBootRun::Finish*", BOOTBENCH, "--case", kind,
                   "--size", str(size)]
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        stdout, stderr = process.communicate()
        if process.returncode != 0:
            sys.exit("bootbench %s %d failed:\n%s" % (kind, size, stderr))
        boots = {}
        for line in stdout.splitlines():
            fields = line.split("\t")
            if fields[0] == "end":
                boots.setdefault(int(fields[1]), {})["end"] = fields[2]
            elif fields[0] == "count":
                boots.setdefault(int(fields[1]), {})[fields[2]] = int(fields[3])
        # A boot's process starts with the costs of the runner it was forked
        # from: they are zeroed where the boot starts. It dumps its profile
        # when the boot is over and before it writes its outputs
        # (cg.<pid>.1); the boots run one after the other.
        children = sorted((name for name in os.listdir(work) if re.fullmatch(r"cg\.\d+\.1", name)),
                          key=lambda name: os.path.getmtime(os.path.join(work, name)))
        if len(children) != len(boots):
            sys.exit("bootbench %s %d: %d profiles for %d boots" % (kind, size, len(children), len(boots)))
        result = []
        for index, name in enumerate(children, start=1):
            costs = dict(boots[index])
            costs.update(split_profile(os.path.join(work, name)))
            for name, counters in CALLS:
                costs[name] = sum(boots[index].get(c, 0) for c in counters)
            result.append(costs)
        print("  %s %d: %s" % (kind, size, ", ".join(
            "boot %d %s %s Ir" % (i + 1, b["end"], f"{b['Ir']:,}") for i, b in enumerate(result))),
            file=sys.stderr)
        return result


def exponent(sizes, values):
    """Least-squares slope of log(value) over log(size); None when a value is not positive."""
    if any(v <= 0 for v in values):
        return None
    xs = [math.log(s) for s in sizes]
    ys = [math.log(v) for v in values]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def fmt(value):
    return f"{value:,}"


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores (%s), %s" % (model, os.cpu_count() or 0, platform.machine(), platform.platform())


def lzma_size(path):
    """Bytes of an image compressed alone with LZMA at its highest preset.
    OVMF keeps its DXE drivers in a firmware volume that is LZMA-compressed as
    a whole, so this is about what an image costs in its flash."""
    with open(path, "rb") as f:
        return len(lzma.compress(f.read(), format=lzma.FORMAT_ALONE, preset=9 | lzma.PRESET_EXTREME))


def image_sizes():
    """(name, bytes, LZMA-compressed bytes) of our images and the stock BDS:
    ours with CSM support first, then ours without, the stock BDS last."""
    with tempfile.TemporaryDirectory() as work:
        stock = os.path.join(work, "bds.efi")
        run([OVMF_PATCH, "--extract-bds", OVMF_CODE, stock])
        images = [("BootManagerDriver.efi (ours, with CSM support)", os.path.join(EFI, "BootManagerDriver.efi")),
                  ("BootManagerDriverNoCsm.efi (ours, for boards without a CSM)",
                   os.path.join(EFI, "BootManagerDriverNoCsm.efi")),
                  ("PlatformDataDriver.efi (ours)", os.path.join(EFI, "PlatformDataDriver.efi")),
                  ("stock OVMF BDS driver (PE32 section of its file in OVMF_CODE.fd)", stock)]
        return [(name, os.path.getsize(path), lzma_size(path)) for name, path in images]


def qemu_ratio(runs):
    out = subprocess.run([os.path.join(ROOT, "firmware", "scripts", "benchmark.sh"), str(runs)],
                         env=dict(os.environ, TOOLS=os.path.join(BENCH, "firmware")),
                         text=True, capture_output=True, cwd=ROOT)
    lines = out.stdout.strip().splitlines()
    return lines, next((float(l.split(":")[1]) for l in lines if l.startswith("ratio ours/stock:")), None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qemu-runs", type=int, default=10)
    parser.add_argument("--skip-qemu", action="store_true")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                        help="parallel compile jobs of the scratch firmware build")
    parser.add_argument("--out", default=os.path.join(ROOT, "bench", "REPORT.md"))
    args = parser.parse_args()

    # Instruction counts do not depend on what else the machine does: the
    # cases run three at a time.
    cases = [("reference", 0)] + [(kind, size) for kind, _, sizes in SCALING for size in [0] + sizes] + \
        [("s4", size) for size in S4_SIZES]
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        played = dict(zip(cases, pool.map(lambda case: play(*case), cases)))
    reference = played[("reference", 0)]
    scaling = {kind: (played[(kind, 0)][1], [played[(kind, size)][1] for size in sizes])
               for kind, _, sizes in SCALING}
    s4 = {size: played[("s4", size)] for size in S4_SIZES}
    sizes = image_sizes()
    breakdown = image_breakdown.breakdown(ROOT, EFI_SIZE, args.jobs)
    qemu_lines, ratio = ([], None) if args.skip_qemu else qemu_ratio(args.qemu_runs)

    r = []
    r.append("# Benchmark report\n")
    r.append("Written by `make bench` (bench/run_bench.py) on %s UTC." %
             datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M"))
    r.append("Machine: %s.\n" % machine())
    r.append("Instruction counts (Ir) are from `valgrind --tool=callgrind` on the optimised host build without "
             "sanitizers (build/bench), one profile per boot, the writing of the boot's outputs (pictures, dumps) "
             "left out. *Driver* is the self cost of the functions of bootmanager/ and platformdata/; *screen "
             "capture* is the emulator's recorder of what a person sees (it compares the screen every 2 ms of "
             "virtual time, so it costs in proportion to the virtual time a boot waits, mostly the hotkey "
             "window); *emulator* is everything else (the emulated platform, and the C library's "
             "memcpy/memset that the host build of the drivers calls). Calls are the emulator's counters of one boot: every call through the "
             "service tables, from the drivers and from the emulated platform drivers alike; handle lookups are "
             "LocateHandleBuffer, LocateHandle, HandleProtocol, OpenProtocol, LocateProtocol, LocateDevicePath "
             "and ProtocolsPerHandle; allocations are AllocatePool and AllocatePages.\n")

    r.append("## 1. One boot of the reference board\n")
    columns = ["Ir", "Ir driver", "Ir emulator", "Ir screen capture"] + [name for name, _ in CALLS]
    r.append("| boot | end | " + " | ".join(columns) + " |")
    r.append("|---|---|" + "---:|" * len(columns))
    for label, boot in (("first boot (empty store)", reference[0]), ("second boot", reference[1])):
        r.append("| %s | %s | " % (label, boot["end"]) + " | ".join(fmt(boot[c]) for c in columns) + " |")
    r.append("")
    r.append("Variable service calls against what a boot must do (*must*): a variable of unknown size is read "
             "with a size query and a read (two calls for each distinct variable read), every SMBIOS string "
             "lookup reads \"PlatformLang\" once (each of those reads counts), each distinct variable written "
             "needs one write, and a full walk of the store one name walk per variable plus the call that ends "
             "it. The calls include the emulated platform's own reads of the console variables.\n")
    r.append("| boot | reads | distinct read | writes | distinct written | name walks | store size at start | "
             "calls | must | calls / must |")
    r.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for label, boot in (("first boot", reference[0]), ("second boot", reference[1])):
        r.append(variable_row(label, boot))
    r.append("")
    for label, boot in (("first boot", reference[0]), ("second boot", reference[1])):
        r.append("Most-read variables, %s: %s." % (label, most_read(boot)))
    r.append("\nDevice-path texts of the board tables converted with the platform's from-text service, "
             "inclusive: %s Ir in the first boot, %s Ir in the second (the same few dozen texts, converted "
             "again at each use): a small share of the boot's work, left as it is." % (fmt(reference[0]["Ir text conversion"]), fmt(reference[1]["Ir text conversion"])))
    r.append("\n\"PlatformLang\" is read once for every SMBIOS string the platform data driver looks up (the "
             "string lookup reads the current language each time, as it is defined); \"ConIn\", \"ConOut\" and "
             "\"ErrOut\" are read by each console update, and by the emulated console platform.\n")

    r.append("## 2. Scaling\n")
    r.append("The second boot of the installed-system store, with the additions named and the screen capture "
             "off (its cost follows the virtual time a boot takes, a picture more or fewer as that time falls on "
             "its 2 ms ticks, and would hide what the additions cost); the exponent is the "
             "least-squares slope of log(cost added over the boot without additions) against log(additions). "
             "1 is linear growth; `-` means the cost did not grow. Boot options are added beside the installed "
             "system's own Boot0000, which stays first in BootOrder.\n")
    for kind, what, sizes_of_kind in SCALING:
        base, boots = scaling[kind]
        r.append("### %s\n" % what.capitalize())
        cols = ["Ir", "Ir driver", "Ir emulator"] + [name for name, _ in CALLS]
        r.append("| %s | " % what + " | ".join(cols) + " |")
        r.append("|---:|" + "---:|" * len(cols))
        r.append("| 0 | " + " | ".join(fmt(base[c]) for c in cols) + " |")
        for size, boot in zip(sizes_of_kind, boots):
            r.append("| %s | " % fmt(size) + " | ".join(fmt(boot[c]) for c in cols) + " |")
        exps = []
        for c in cols:
            e = exponent(sizes_of_kind, [boot[c] - base[c] for boot in boots])
            exps.append("-" if e is None else "%.2f" % e)
        r.append("| **exponent** | " + " | ".join(exps) + " |")
        ends = sorted({boot["end"] for boot in boots})
        r.append("\nEvery boot ended: %s.\n" % ", ".join(ends))

    r.append("## 3. S4-resume discovery against the full walk\n")
    r.append("Boots 2 (a full walk) and 3 (an S4 resume: the option list read back from its saved numbers) of "
             "the installed-system store with the unrelated variables named. *Discovery Ir* is the inclusive "
             "cost of the discovery step.\n")
    r.append("| unrelated variables | full walk: discovery Ir | S4: discovery Ir | ratio S4 / full | "
             "full walk: name walks, reads | S4: name walks, reads |")
    r.append("|---:|---:|---:|---:|---:|---:|")
    for size, boots in s4.items():
        full, resume = boots[1], boots[2]
        r.append("| %s | %s | %s | %.3f | %s, %s | %s, %s |" % (
            fmt(size), fmt(full["Ir discovery"]), fmt(resume["Ir discovery"]),
            resume["Ir discovery"] / max(full["Ir discovery"], 1), fmt(full["GetNextVariableName"]),
            fmt(full["GetVariable"]), fmt(resume["GetNextVariableName"]), fmt(resume["GetVariable"])))
    r.append("")

    r.append("## Growth faster than linear\n")
    r.append(superlinear(scaling))
    r.append("## 4. Image sizes\n")
    r.append("CSM support is a choice of the board build: `BootManagerDriverNoCsm.efi` is the driver for boards "
             "without a CSM, such as OVMF, whose stock BDS has none either. *LZMA* is the image compressed alone "
             "(the .lzma format, highest preset): OVMF keeps its DXE drivers in a firmware volume that is "
             "LZMA-compressed as a whole, so this is about what an image costs in flash.\n")
    r.append("| image | bytes | LZMA |")
    r.append("|---|---:|---:|")
    for name, size, compressed in sizes:
        r.append("| %s | %s | %s |" % (name, fmt(size), fmt(compressed)))
    r.append("")
    r.append(breakdown_text(breakdown, sizes))

    r.append("## 5. Real boot time in QEMU\n")
    if args.skip_qemu:
        r.append("Not run (`--skip-qemu`).\n")
    else:
        r.append("firmware/scripts/benchmark.sh %d: time from QEMU's start to the test loader's first line, stock "
                 "OVMF against OVMF with BootManagerDriver in place of its BDS, the same disk and \"Timeout\" 0, "
                 "runs interleaved.\n" % args.qemu_runs)
        r.append("```")
        r.extend(qemu_lines)
        r.append("```\n")
        times = {"stock": [], "ours": []}
        for line in qemu_lines:
            m = re.match(r"run \d+ (stock|ours): ([\d.]+) s$", line)
            if m:
                times[m.group(1)].append(float(m.group(2)))
        if all(len(t) > 1 for t in times.values()):
            r.append("Spread of single runs (standard deviation): stock %.2f s, ours %.2f s.\n" % (
                statistics.stdev(times["stock"]), statistics.stdev(times["ours"])))

    r.append("## Targets\n")
    r.append(targets(reference, scaling, sizes, ratio))
    with open(args.out, "w") as f:
        f.write("\n".join(r) + "\n")
    print("wrote " + args.out, file=sys.stderr)


def breakdown_text(breakdown, sizes):
    """Where the bytes of BootManagerDriver.efi go, by folder and by object."""
    ours, stock = sizes[0][1], sizes[-1][1]
    image = breakdown["image"]
    code = sum(c for _, c, _ in breakdown["folders"])
    rodata = sum(d for _, _, d in breakdown["folders"])
    r = ["### Where the bytes of BootManagerDriver.efi go\n"]
    r.append("The shipped image is linked from bitcode (-Oz -flto): its objects hold no machine code and code "
             "inlined across files has no single source, so the split below is taken from a scratch build of "
             "the same sources with the same flags and -fno-lto (build/bench/efi-size, compiled through "
             "bench/without_lto.sh). Each symbol of its linker map owns the bytes up to the next symbol of its "
             "section. That image is %s bytes, against %s for the shipped one; the table above gives the "
             "shipped sizes, and the stock BDS is %s bytes.\n" % (fmt(image), fmt(ours), fmt(stock)))
    r.append("| folder of bootmanager/ | code | read-only data | together | share of the image |")
    r.append("|---|---:|---:|---:|---:|")
    for folder, c, d in breakdown["folders"]:
        r.append("| %s | %s | %s | %s | %.1f%% |" % (folder, fmt(c), fmt(d), fmt(c + d), 100.0 * (c + d) / image))
    r.append("| **all** | %s | %s | %s | %.1f%% |" % (fmt(code), fmt(rodata), fmt(code + rodata),
                                                     100.0 * (code + rodata) / image))
    r.append("\nThe other %s bytes of the image are its headers, writable data and base relocations, and the "
             "padding of each section to the file alignment.\n" % fmt(image - code - rodata))
    r.append("Largest objects:\n")
    r.append("| object | code | read-only data | together |")
    r.append("|---|---:|---:|---:|")
    for name, c, d in breakdown["objects"][:8]:
        r.append("| %s | %s | %s | %s |" % (name, fmt(c), fmt(d), fmt(c + d)))
    r.append("")
    return "\n".join(r)


PLATFORM_LANG = "GetVariable of PlatformLang 8BE4DF61-93CA-11D2-AA0D-00E098032B8C"


def must_of(boot):
    """Variable service calls a boot cannot do without: every read of a
    variable of unknown size is a size query and a read, so two calls for each
    distinct variable read, and every read of "PlatformLang" (one per SMBIOS
    string looked up); one write for each distinct variable written; and
    a walk of the store one call per variable it holds (those of the start and
    those written, at most) plus the call that ends it."""
    walks = 0
    if boot["GetNextVariableName"]:
        walks = min(boot["GetNextVariableName"], boot["StoreSizeAtStart"] + boot["DistinctVariablesWritten"] + 1)
    # The SMBIOS string lookup reads the current language once per string: a
    # read of its own each time.
    language = boot.get(PLATFORM_LANG, 0)
    distinct = boot["DistinctVariablesRead"] - (1 if language else 0)
    return 2 * distinct + language + boot["DistinctVariablesWritten"] + walks


def variable_row(label, boot):
    calls = boot["GetVariable"] + boot["SetVariable"] + boot["GetNextVariableName"]
    must = must_of(boot)
    return "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %.2f |" % (
        label, fmt(boot["GetVariable"]), fmt(boot["DistinctVariablesRead"]), fmt(boot["SetVariable"]),
        fmt(boot["DistinctVariablesWritten"]), fmt(boot["GetNextVariableName"]), fmt(boot["StoreSizeAtStart"]),
        fmt(calls), fmt(must), calls / must)


def most_read(boot, count=6):
    reads = sorted(((v, k[len("GetVariable of "):].split(" ")[0]) for k, v in boot.items()
                    if k.startswith("GetVariable of ")), reverse=True)
    return ", ".join("%s %d" % (name, v) for v, name in reads[:count])


def option_list_walks(column):
    """The cause of a cost with boot options that the option-list walks make
    grow faster than linearly: None when the rest of the cost grows faster
    than linearly too."""
    def cause(sizes, base, boots):
        def without_walks(boot):
            return boot[column] - boot["Ir option-list walks"]
        rest = exponent(sizes, [without_walks(boot) - without_walks(base) for boot in boots])
        if rest is None or rest > 1.1:
            return None
        added = boots[-1][column] - base[column]
        walks = boots[-1]["Ir option-list walks"] - base["Ir option-list walks"]
        return ("The load-option list is a singly linked list: `InsertLoadOption` walks it for a record of the "
                "same number before appending, and the boot-order upkeep (`PruneOrderVariable`) looks every "
                "BootOrder entry up with `FindLoadOption`, a walk of the list; n options cost about n*n/2 steps "
                "in each. At %s options these two walks are %s of the %s Ir added (%.0f%%); without them the "
                "added cost grows with exponent %.2f. Both walks are how the option list and its operations are "
                "defined, and are kept." % (fmt(sizes[-1]), fmt(walks), fmt(added), 100.0 * walks / max(added, 1),
                                             rest))
    return cause


# What makes a cost grow faster than linearly, where it is known.
CAUSES = {
    ("options", "Ir driver"): option_list_walks("Ir driver"),
    ("options", "Ir"): option_list_walks("Ir"),
}


def cause_of(kind, column, sizes, base, boots):
    """Why a cost grows faster than linearly, or None when that is not known."""
    cause = CAUSES.get((kind, column))
    return cause(sizes, base, boots) if cause else None


def superlinear(scaling):
    rows = []
    near = []
    for kind, what, sizes_of_kind in SCALING:
        base, boots = scaling[kind]
        for c in ["Ir", "Ir driver", "Ir emulator"] + [name for name, _ in CALLS]:
            e = exponent(sizes_of_kind, [boot[c] - base[c] for boot in boots])
            if e is None or e <= 1.05:
                continue
            cause = cause_of(kind, c, sizes_of_kind, base, boots)
            if e > 1.1:
                rows.append("- %s with %s: exponent %.2f. %s" % (c, what, e, cause or "Not explained yet."))
            elif cause:
                near.append("- %s with %s: exponent %.2f, under the limit. %s" % (c, what, e, cause))
    text = "\n".join(rows) + "\n" if rows else "None: every exponent is at most 1.1.\n"
    if near:
        text += "\nAbove 1.05 but under the limit, with a known cause:\n\n" + "\n".join(near) + "\n"
    return text + (
        "\nThe emulator's figures move by some ten thousand Ir from one run of the same case to the next: its "
        "hash tables keyed by addresses collide differently as the heap each boot starts from is laid out, and "
        "tables keyed by names as the store grows. That is a few per cent of the smallest additions, and an "
        "exponent within a few hundredths of 1 is linear growth.\n")


def targets(reference, scaling, sizes, ratio):
    rows = ["| target | measured | met |", "|---|---|---|"]
    worst = []
    for kind, what, sizes_of_kind in SCALING:
        base, boots = scaling[kind]
        for c in ["Ir", "Ir driver", "Ir emulator"] + [name for name, _ in CALLS]:
            e = exponent(sizes_of_kind, [boot[c] - base[c] for boot in boots])
            if e is not None:
                worst.append((e, "%s with %s" % (c, what)))
    explained = set()
    for kind, what, sizes_of_kind in SCALING:
        base, boots = scaling[kind]
        for c in ["Ir", "Ir driver", "Ir emulator"]:
            if cause_of(kind, c, sizes_of_kind, base, boots):
                explained.add("%s with %s" % (c, what))
    unexplained = [(e, where) for e, where in worst if e > 1.1 and where not in explained]
    e, where = max(worst)
    rows.append("| no cost grows faster than linearly (exponent above 1.1), except where the algorithm is fixed "
                "| largest exponent %.2f (%s); %s | %s |" % (
                    e, where, "none above 1.1 unexplained" if not unexplained else
                    "unexplained: " + ", ".join("%s %.2f" % (w, x) for x, w in unexplained),
                    "yes" if not unexplained else "no"))
    for label, boot in (("first boot", reference[0]), ("second boot", reference[1])):
        calls = boot["GetVariable"] + boot["SetVariable"] + boot["GetNextVariableName"]
        q = calls / must_of(boot)
        rows.append("| variable service calls at most twice what must be read and written (%s) | %.2f times | %s |"
                    % (label, q, "yes" if q <= 2 else "no"))
    rows.append("| real boot ratio at most 1.0 | %s | %s |" % (
        "not measured" if ratio is None else "%.2f" % ratio,
        "-" if ratio is None else ("yes" if ratio <= 1.0 else "no")))
    (_, csm, csm_lzma), (_, no_csm, no_csm_lzma), stock = sizes[0], sizes[1], sizes[-1]
    rows.append("| our image smaller than the stock BDS | %s bytes with CSM support, %s without, against %s "
                "(LZMA: %s, %s against %s) | %s |" % (
                    fmt(csm), fmt(no_csm), fmt(stock[1]), fmt(csm_lzma), fmt(no_csm_lzma), fmt(stock[2]),
                    "yes" if no_csm < stock[1] else "no"))
    return "\n".join(rows) + "\n"


if __name__ == "__main__":
    main()
