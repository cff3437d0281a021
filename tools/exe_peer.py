#!/usr/bin/env python3
"""Compares the executable report (FileId 1800) with other dumpers.

    tools/exe_peer.py [--sfview build/release/sfview] [--corpus ../shared/corpus/executable]

For each NE program it compares the NE header values, the resident and
nonresident names and the imported modules with `winedump-stable dump -x`;
for each file the report shows as a DOS program (no NE or PE header), the
DOS header fields with winedump's "DOS image"; for each PE file the file
header, the optional header (PE32 files; a PE32+ file's report keeps the
PE32 layout, so only its magic is compared), the data directory and the
sections with `objdump -x`, and the sections and the imported functions
with `readpe -H -S -i`. Prints one line per field that differs and a
summary; exits 1 when any field differs. (winedump-stable comes with the
Debian package wine64-tools, readpe with pev, objdump with binutils.)
"""
import argparse
import os
import re
import subprocess
import sys

NE_FILES = ["anim8.exe"]
DOS_FILES = ["1byte.exe", "cblp0.exe", "GCC.EXE", "GNUGREP.DLL", "unzip.exe"]
PE_FILES = ["hello-mingw32", "cpp_sample.exe", "dotnet20.exe", "test.exe"]

FILE_CHARACTERISTICS = {
    "Relocation info stripped from file.": 0x0001,
    "File is executable  (i.e. no unresolved external references).": 0x0002,
    "Line nunbers stripped from file.": 0x0004, "Local symbols stripped from file.": 0x0008,
    "16 bit word machine.": 0x0040, "Low bytes of machine word are reversed.": 0x0080,
    "32 bit word machine.": 0x0100, "Debugging info stripped from file in .DBG file": 0x0200,
    "System File.": 0x1000, "File is a DLL.": 0x2000, "High bytes of machine word are reversed.": 0x8000,
}
SECTION_CHARACTERISTICS = {
    "Section contains code": 1 << 5, "Section contains initialized data": 1 << 6,
    "Section contains uninitialized data": 1 << 7, "Section contains comments or other information": 1 << 9,
    "Section contains an overlay": 1 << 10, "Section contents will not become part of image": 1 << 11,
    "Section contents comdat": 1 << 12, "Section can be discarded": 1 << 25, "Section is not cachable": 1 << 26,
    "Section is not pageable": 1 << 27, "Section is shareable": 1 << 28, "Section is executable": 1 << 29,
    "Section is readable": 1 << 30, "Section is writeable": 1 << 31,
}
SECTION_BITS = sum(SECTION_CHARACTERISTICS.values())
FILE_BITS = sum(FILE_CHARACTERISTICS.values())
MACHINES = {"Intel 386": 0x14C, "Intel 860": 0x14D, "MIPS R3000": 0x162, "DEC Alpha AXP": 0x184, "Unknown": 0}
SUBSYSTEMS = {"Image doesn't require a subsystem.": 1, "Image runs in the Windows GUI subsystem.": 2,
              "Image runs in the Windows character subsystem.": 3, "Image runs in the OS/2 character subsystem.": 5,
              "Image run  in the Posix character subsystem..": 7}
OPTIONAL_FIELDS = [  # report label, objdump key
    ("Size of Code:", "SizeOfCode"), ("Size of Initialized Data:", "SizeOfInitializedData"),
    ("Size of Uninitialized Data:", "SizeOfUninitializedData"), ("Address of Entry Point:", "AddressOfEntryPoint"),
    ("Base of Code:", "BaseOfCode"), ("Base of Data:", "BaseOfData"), ("Image Base:", "ImageBase"),
    ("Section Alignment:", "SectionAlignment"), ("File Alignment:", "FileAlignment"), ("Reserved1:", "Win32Version"),
    ("Size of Image:", "SizeOfImage"), ("Size of Headers:", "SizeOfHeaders"), ("Checksum:", "CheckSum"),
    ("Size of Stack Reserve:", "SizeOfStackReserve"), ("Size of Stack Commit:", "SizeOfStackCommit"),
    ("Size of Heap Reserve:", "SizeOfHeapReserve"), ("Size of Heap Commit:", "SizeOfHeapCommit"),
    ("Loader Flags:", "LoaderFlags"), ("Size of Data Directory:", "NumberOfRvaAndSizes"),
]
DIRECTORY_LABELS = ["Export Directory", "Import Directory", "Resource Directory", "Exception Directory",
                    "Security Directory", "Base Relocation Table", "Debug Directory", "Copyright Directory",
                    "Machine Value (MIPS GP)", "TLS Directory", "Load Configuration Directory"]

# Bits of the NE flags word by the report's texts (bit 2 shows no text of
# its own, bit 8 none when bit 9 is set).
NE_FLAG_TEXTS = {
    "SINGLEDATA": 0x0001, "MULTIPLEDATA": 0x0002, "PROTMODE": 0x0008, "NOTWINDOWCOMPAT": 0x0100,
    "WINDOWAPI": 0x0300, "WINDOWCOMPAT": 0x0200, "First Segment contains Loader": 0x0800,
    "Linker detected Errors": 0x2000, "Resides above EMS Bank Line": 0x4000,
    "Per-Process Initialization": 0x8000, "Global Initialization": 0x8000,
}
OTHER_FLAG_TEXTS = {
    "Support for EAs and Long File Names": 0x01, "Runs in 3.x Protected Mode": 0x02,
    "Supports Proportional Fonts": 0x04, "Contains a Fast-Load Area": 0x08,
}


def run(args):
    return subprocess.run(args, capture_output=True, text=True, errors="replace").stdout


def report(sfview, path):
    """The report as (label, [values]) pairs: a label line and the lines
    that continue its value (line breaks and repetitions)."""
    fields = []
    for line in run([sfview, "--type", "1800", path]).split("\n"):
        m = re.match(r"^\t([^\t]*)\t(.*)$", line)
        if m and m.group(1):
            fields.append((m.group(1), [m.group(2)]))
        elif m and fields:
            fields[-1][1].append(m.group(2))
        elif fields and line and not line.startswith("\t") and fields[-1][0].endswith("Table:"):
            fields[-1][1].append(line)
    return fields


def value(fields, label, index=0):
    for name, values in fields:
        if name == label:
            return values[index] if index < len(values) else None
    return None


def section(text, title):
    """The lines under a winedump heading up to the next blank line."""
    lines = text.split("\n")
    out = []
    for i, line in enumerate(lines):
        if line.strip() == title:
            for rest in lines[i + 1:]:
                if not rest.strip():
                    break
                out.append(rest.strip())
            break
    return out


def rows(text, heading):
    """The report's rows under a heading: (index, name) of each."""
    out = []
    seen = False
    for line in text.split("\n"):
        if line.startswith(heading):
            seen = True
            continue
        if seen:
            if not line:
                if out:
                    break
                continue
            m = re.match(r"^\t(\d+)\t(.*)$", line)
            if m:
                out.append((int(m.group(1)), m.group(2)))
    return out


class Compare:
    def __init__(self):
        self.differences = 0
        self.fields = 0

    def check(self, name, ours, theirs, what, peer="winedump"):
        self.fields += 1
        if ours != theirs:
            self.differences += 1
            print(f"{name}: {what}: report {ours!r}, {peer} {theirs!r}")


def ne_file(c, sfview, path):
    name = os.path.basename(path)
    fields = report(sfview, path)
    text = run([sfview, "--type", "1800", path])
    dump = run(["winedump-stable", "dump", "-x", path])
    header = {}
    for line in section(dump, "File header:"):
        key, _, rest = line.partition(":")
        header[key.strip()] = rest.strip()
    hx = lambda s: int(s, 16)
    new_header = hx(value(fields, "Segment Table:").split(" - ")[1]) - hx(header["Segment table"])
    c.check(name, value(fields, "Linker Version:"), header["Linker version"], "linker version")
    entry_offset, _, entry_length = header["Entry table"].partition(" len ")
    c.check(name, hx(value(fields, "Entry Table:").split(" - ")[1]) - new_header, hx(entry_offset), "entry table")
    c.check(name, hx(value(fields, "Entry Table:", 1).split(" - ")[1]), int(entry_length), "entry table length")
    c.check(name, hx(value(fields, "Checksum:")), hx(header["Checksum"]), "checksum")
    flags = 0
    for _, values in [f for f in fields if f[0] == "Flags:"]:
        for v in values:
            flags |= NE_FLAG_TEXTS.get(v, 0)
    c.check(name, flags, hx(header["Flags"]) & ~0x0004, "flags (bit 2 aside)")
    c.check(name, hx(value(fields, "Automatic Data Segment:")), int(header["Auto data segment"]), "auto data segment")
    c.check(name, hx(value(fields, "Initial Heap Size:")), int(header["Heap size"].split()[0]), "heap")
    c.check(name, hx(value(fields, "Initial Stack Size:")), int(header["Stack size"].split()[0]), "stack")
    c.check(name, value(fields, "Initial SS:SP:"), header["Stack pointer"], "SS:SP")
    c.check(name, value(fields, "Initial CS:IP:"), header["Entry point"], "CS:IP")
    c.check(name, hx(value(fields, "Segment Table:", 1).split(" - ")[1]), int(header["Number of segments"]), "segments")
    c.check(name, hx(value(fields, "Module-Reference Table:", 1).split(" - ")[1]), int(header["Number of modrefs"]),
            "module references")
    for label, key in [("Resource Table:", "Resource table"), ("Resident-Name Table:", "Resident name table"),
                       ("Module-Reference Table:", "Module table"), ("Imported-Names Table:", "Import table")]:
        c.check(name, hx(value(fields, label).split(" - ")[1]) - new_header, hx(header[key]), key)
    c.check(name, hx(value(fields, "Nonresident-Name Table:").split(" - ")[1]), hx(header["Non-resident table"]),
            "nonresident table")
    systems = {"Microsoft/IBM OS/2": 1, "Microsoft Windows": 2, "Microsoft DOS4.x": 3, "Microsoft Windows 386": 4}
    c.check(name, systems.get(value(fields, "Operating System:"), 0), int(header["Exe type"]), "exe type")
    other = 0
    for _, values in [f for f in fields if f[0] == "Additional Information:"]:
        for v in values:
            other |= OTHER_FLAG_TEXTS.get(v, 0)
    c.check(name, other, hx(header["Other flags"]), "other flags")
    shift = int(value(fields, "Alignment:").split()[0]).bit_length() - 1
    fast = "%x-%x" % (hx(value(fields, "Fast-Load Start:")) << shift,
                      (hx(value(fields, "Fast-Load Start:")) + hx(value(fields, "Fast-Load Length:"))) << shift)
    c.check(name, fast, header["Fast load area"], "fast-load area")
    major, _, minor = value(fields, "Expected Windows Version:").partition(".")
    c.check(name, f"{int(major)}.{int(minor)}", header["Expected version"], "expected version")
    for heading, title in [("Resident-Name Table", "Resident name table:"),
                           ("Nonresident-Name Table", "Non-resident name table:")]:
        theirs = []
        for line in section(dump, title):
            m = re.match(r"^(\d+): (.*)$", line)
            if m:
                theirs.append((int(m.group(1)), m.group(2)))
        c.check(name, rows(text, heading), theirs, title.rstrip(":"))
    c.check(name, value(fields, "Description:"), section(dump, "Non-resident name table:")[0].split(": ", 1)[1],
            "description")
    ours = []
    seen = False
    for line in text.split("\n"):
        if line.startswith("Imported-Name Table"):
            seen = True
        elif seen and line.startswith("\t"):
            ours.append(line[1:])
        elif seen and line and not line.startswith("\t"):
            break
    theirs = sorted(set(re.findall(r"= ([A-Z0-9_]+)\.", dump)))
    c.check(name, sorted(ours), theirs, "imported modules")


def dos_file(c, sfview, path):
    name = os.path.basename(path)
    fields = report(sfview, path)
    dump = run(["winedump-stable", "dump", path])
    image = {}
    for line in section(dump, "DOS image:"):
        key, _, rest = line.partition(":")
        image[key.strip()] = rest.strip()
    hx = lambda label: int(value(fields, label), 16)
    c.check(name, value(fields, "Signature:"), "%02x%02x" % (ord(image["Signature"][1]), ord(image["Signature"][0])),
            "signature")
    last = int(image["Bytes on last page"])
    c.check(name, hx("Last Page Size:"), last if last else 0x200, "last page")
    for label, key in [("Total Pages in File:", "Number of pages"), ("Relocation Items:", "Relocations"),
                       ("Paragraphs in Header:", "Size of header"), ("Minimum Extra Paragraphs:", "Min extra paragraphs"),
                       ("Complemented Checksum:", "Checksum"), ("Relocation Table Offset:", "Relocation (file)"),
                       ("Overlay Number:", "Overlay number")]:
        c.check(name, hx(label), int(image[key]), key)
    c.check(name, int(value(fields, "Maximum Extra Paragraphs:").split()[0], 16), int(image["Max extra paragraphs"]),
            "max extra paragraphs")
    c.check(name, "%x:%x" % (hx("Initial Stack Segment:"), hx("Initial Stack Pointer:")), image["Initial stack"],
            "initial stack")
    c.check(name, "%x:%x" % (hx("Initial Code Segment:"), hx("Initial Instruction Pointer:")),
            image["Initial address"], "initial address")
    offset = value(fields, "Offset to New Header:")
    if offset is not None:
        c.check(name, int(offset, 16), int(image["Offset to ext header"]), "new header")


def blocks(lines, start):
    """Lines of a report paragraph that goes on over line breaks: the
    label's value and the untabbed lines after it."""
    out = []
    for line in lines[start:]:
        if line.startswith("\t") and out:
            break
        if not line:
            break
        out.append(line)
    return out


def bits_of(lines, label, texts):
    """The bits a one-paragraph bit line shows (its texts end lines)."""
    for i, line in enumerate(lines):
        if line.startswith("\t" + label + "\t"):
            shown = [line.split("\t", 2)[2]] + blocks(lines, i + 1)
            return sum(texts.get(t, 0) for t in shown)
    return None


def pe_file(c, sfview, path):
    name = os.path.basename(path)
    text = run([sfview, "--type", "1800", path])
    lines = text.split("\n")
    fields = report(sfview, path)
    objdump = run(["objdump", "-x", path])
    readpe = run(["readpe", "-H", "-S", "-i", path])
    od = {}
    od_decimal = {}  # objdump shows the versions in base 10
    for line in objdump.split("\n"):
        m = re.match(r"^(\w+)\s+([0-9a-fA-F]+)\b", line)
        if m and m.group(1) not in od:
            od[m.group(1)] = int(m.group(2), 16)
            if m.group(2).isdigit():
                od_decimal[m.group(1)] = int(m.group(2))
    rp = {}
    for line in readpe.split("\n"):
        m = re.match(r"^\s+([^:]+):\s+(\S+)", line)
        if m and m.group(1) not in rp:
            rp[m.group(1)] = m.group(2)
    num = lambda v: int(v, 0)
    hx = lambda label: int(value(fields, label), 16)
    # The file header.
    # A machine the report's table does not name shows nothing.
    machine = num(rp["Machine"])
    c.check(name, MACHINES.get(value(fields, "Machine:"), None), machine if machine in MACHINES.values() else None,
            "machine", "readpe")
    c.check(name, hx("Number of Sections:"), num(rp["Number of sections"]), "sections", "readpe")
    c.check(name, hx("Time Date Stamp:"), num(rp["Date/time stamp"]), "time stamp", "readpe")
    c.check(name, hx("Symbols Pointer:"), num(rp["Symbol Table offset"]), "symbols pointer", "readpe")
    c.check(name, hx("Number of Symbols:"), num(rp["Number of symbols"]), "symbols", "readpe")
    c.check(name, hx("Size of Optional Header"), num(rp["Size of optional header"]), "optional header size", "readpe")
    c.check(name, bits_of(lines, "Characteristics:", FILE_CHARACTERISTICS), num(rp["Characteristics"]) & FILE_BITS,
            "characteristics", "readpe")
    magic = hx("Magic:")
    c.check(name, magic, od["Magic"], "magic", "objdump")
    if magic == 0x10B:
        major, _, minor = value(fields, "Link Version:").partition(".")
        c.check(name, (int(major), int(minor)), (od_decimal["MajorLinkerVersion"], od_decimal["MinorLinkerVersion"]),
                "linker version", "objdump")
        for label, key in OPTIONAL_FIELDS:
            c.check(name, hx(label), od[key], key, "objdump")
        for label, key in [("Operating System Version:", "OSystem"), ("Image Version:", "Image"),
                           ("Subsystem Version:", "Subsystem")]:
            major, _, minor = value(fields, label).partition(".")
            c.check(name, (int(major), int(minor)),
                    (od_decimal["Major" + key + "Version"], od_decimal["Minor" + key + "Version"]), key, "objdump")
        c.check(name, SUBSYSTEMS.get(value(fields, "Subsystem:"), 0), od["Subsystem"], "subsystem", "objdump")
        entries = re.findall(r"^Entry ([0-9a-f]) ([0-9a-f]{8}) ([0-9a-f]{8})", objdump, re.M)
        theirs = []
        for index, address, size in entries:
            i = int(index, 16)
            if i < 11 and int(address, 16) != 0:
                theirs.append((DIRECTORY_LABELS[i], int(address, 16) & 0xFFFF, int(size, 16) & 0xFFFF))
        ours = []
        for i, line in enumerate(lines):
            for label in DIRECTORY_LABELS:
                if line.startswith("\t" + label + " Size: \t"):
                    address = lines[i - 1].split("\t")[2]
                    ours.append((label, int(address, 16), int(line.split("\t")[2], 16)))
        c.check(name, ours, theirs, "data directory", "objdump")
    # The sections (objdump -h for sizes and positions, readpe for the rest).
    ours = []
    for i, line in enumerate(lines):
        if line.startswith("\tSection name:\t"):
            get = lambda label, k=i: next(l.split("\t")[2] for l in lines[k:] if l.startswith("\t" + label + "\t"))
            ours.append((line.split("\t")[2], int(get("Virtual Size:"), 16), int(get("Virtual Address:"), 16),
                         int(get("Size of raw data:"), 16), int(get("Pointer to Raw Data:"), 16),
                         int(get("Number of Relocations:"), 16),
                         bits_of(lines[i:], "Characteristics:", SECTION_CHARACTERISTICS)))
    theirs = []
    for block in readpe.split("    Section\n")[1:]:
        f = dict(re.findall(r"^\s+([^:]+):\s+(\S+)", block, re.M))
        theirs.append((f["Name"], num(f["Virtual Size"]), num(f["Virtual Address"]), num(f["Size Of Raw Data"]),
                       num(f["Pointer To Raw Data"]), num(f["Number Of Relocations"]),
                       num(f["Characteristics"]) & SECTION_BITS))
    c.check(name, ours, theirs, "sections", "readpe")
    # The imports: per library its name and (hint, name) of each function.
    ours = []
    seen = False
    for i, line in enumerate(lines):
        if line == "Import Table":
            seen = True
        elif line == "Section Table":
            break
        elif seen and line and not line.startswith("\t") and "\t" not in line and line != "Ordinal":
            ours.append((line, []))
        elif seen and ours and re.match(r"^[0-9a-f]{4}\t", line):
            hint, function = line.split("\t", 1)
            ours[-1][1].append((int(hint, 16), function))
    theirs = []
    imports = readpe.split("Imported functions")[1].split("\nSections")[0] if "Imported functions" in readpe else ""
    has_idata = ".idata" in theirs_sections(readpe)
    if has_idata:
        for library in imports.split("    Library\n")[1:]:
            lname = re.search(r"Name:\s+(\S+)", library).group(1)
            functions = re.findall(r"Hint:\s+(\d+)\n\s+Name:\s+(\S+)", library)
            theirs.append((lname, [(int(h), f) for h, f in functions]))
    c.check(name, ours, theirs, "imports (only through .idata)", "readpe")


def theirs_sections(readpe):
    return re.findall(r"^\s+Name:\s+(\.\S+)", readpe.split("\nSections")[-1], re.M)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--sfview", default=os.path.join(here, "..", "build", "release", "sfview"))
    parser.add_argument("--corpus", default=os.path.join(here, "..", "..", "shared", "corpus", "executable"))
    a = parser.parse_args()
    c = Compare()
    for f in NE_FILES:
        ne_file(c, a.sfview, os.path.join(a.corpus, f))
    for f in DOS_FILES:
        dos_file(c, a.sfview, os.path.join(a.corpus, f))
    for f in PE_FILES:
        pe_file(c, a.sfview, os.path.join(a.corpus, f))
    print(f"{c.fields} fields compared, {c.differences} differ")
    return 1 if c.differences else 0


if __name__ == "__main__":
    sys.exit(main())
