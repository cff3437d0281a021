"""What the peer comparison scripts share of reading `sfview --trace`."""


def unquote(text):
    """The bytes of a quoted trace string (\\", \\\\ and \\xNN escapes)."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            if text[i + 1] == "x":
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            out.append(ord(text[i + 1]))
            i += 2
            continue
        out.append(ord(c))
        i += 1
    return bytes(out)
