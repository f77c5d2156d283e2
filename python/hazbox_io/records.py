"""Sequential unformatted record files as the common Fortran runtime frames them: each record
a 4-byte little-endian length, the data, and the same length again."""

import struct


class RecordError(ValueError):
    """A file that is not a sequence of framed records; the message names the record."""


def read_records(path):
    """The records of the file at `path`, as bytes objects, in order."""
    with open(path, "rb") as f:
        data = f.read()
    records, at, n = [], 0, 1
    while at < len(data):
        if at + 4 > len(data):
            raise RecordError(f"{path}: record {n}: cut inside its length field")
        (length,) = struct.unpack_from("<i", data, at)
        end = at + 4 + length
        if length < 0 or end + 4 > len(data):
            raise RecordError(f"{path}: record {n}: length {length} runs past the end of the file")
        (trailer,) = struct.unpack_from("<i", data, end)
        if trailer != length:
            raise RecordError(f"{path}: record {n}: length {length} at its start, {trailer} at its end")
        records.append(data[at + 4:end])
        at, n = end + 4, n + 1
    return records


def write_records(path, records):
    """Writes `records` (bytes objects) to `path`, framed as read_records reads them."""
    with open(path, "wb") as f:
        for r in records:
            head = struct.pack("<i", len(r))
            f.write(head + bytes(r) + head)
