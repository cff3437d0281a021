#!/usr/bin/env python3
"""The legacy ZIP methods beside the peers: members the benchmark's test
encoders write (shrunk, reduced with factors 1 to 4, imploded with 4 and 8
KiB dictionaries, with and without the literal tree), and the corpus's
shrunk and reduced members, written out by `sfview --extract` and by
`unzip -p` (package unzip) and `7zz x -so` (package 7zip) when installed,
with `unzip -t`'s verdict.

    tools/zip_legacy_peer.py [BUILD]      (BUILD: ./build/release)

Prints one line per member; exit status 1 when a peer that decodes a member
gives other bytes than ours.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

KINDS = ["shrunk", "reduced1", "reduced2", "reduced3", "reduced4", "imploded", "imploded8k", "imploded3",
         "imploded8k3"]


def peer(cmd):
    run = subprocess.run(cmd, capture_output=True)
    return run.returncode, run.stdout, run.stderr.decode(errors="replace").strip().splitlines()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "./build/release"
    sfview = os.path.join(build, "sfview")
    bench = os.path.join(build, "bench", "fltarchivelist", "fltarchivelist_bench")
    here = os.path.dirname(os.path.abspath(__file__))
    corpus = os.path.join(here, "..", "..", "shared", "corpus", "archive")
    sevenzip = shutil.which("7zz")
    differ = 0
    with tempfile.TemporaryDirectory() as tmp:
        archives = []
        for kind in KINDS:
            path = os.path.join(tmp, kind + ".zip")
            subprocess.run([bench, "--write", path, kind], check=True)
            archives.append(path)
        archives += [os.path.join(corpus, "Zip.reduce1.zip"), os.path.join(corpus, "Zip.reduce4.zip")]
        for archive in archives:
            out = os.path.join(tmp, "out-" + os.path.basename(archive))
            run = subprocess.run([sfview, "--extract", out, archive], capture_output=True, text=True,
                                 errors="replace")
            names = subprocess.run(["unzip", "-Z1", archive], capture_output=True).stdout.split(b"\n")
            names = [n for n in names if n and not n.endswith(b"/")]
            for line in run.stderr.splitlines():
                if not line.startswith("sfview: member "):
                    continue
                number = int(line.split()[2])
                ok = " -> " in line and line.endswith(": done")
                ours = None
                if ok:
                    with open(line.split(" -> ")[1].rsplit(": ", 1)[0], "rb") as f:
                        ours = f.read()
                name = names[number]
                t_status, t_out, _ = peer([b"unzip", b"-t", os.fsencode(archive), name])
                t_text = t_out.decode(errors="replace").strip().splitlines()
                verdicts = [f"unzip -t: {t_text[-1] if t_text else t_status}"]
                p_status, p_out, _ = peer([b"unzip", b"-p", os.fsencode(archive), name])
                if p_out:
                    same = p_out == ours
                    differ += 0 if same else 1
                    verdicts.append("unzip -p: " + ("same bytes" if same else "OTHER BYTES"))
                else:
                    verdicts.append(f"unzip -p: nothing (status {p_status})")
                if sevenzip:
                    s_status, s_out, s_err = peer([os.fsencode(sevenzip), b"x", b"-so", os.fsencode(archive), name])
                    if s_status == 0:
                        same = s_out == ours
                        differ += 0 if same else 1
                        verdicts.append("7zz x -so: " + ("same bytes" if same else "OTHER BYTES"))
                    else:
                        why = [l for l in s_err if "Unsupported" in l or "ERROR" in l]
                        verdicts.append(f"7zz x -so: status {s_status} ({why[0] if why else ''})")
                result = "written whole" if ok else line.rsplit(": ", 1)[-1]
                print(f"{os.path.basename(archive)}: {name.decode(errors='replace')}: ours {result}; "
                      + "; ".join(verdicts))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
