"""Readers of hazbox's work files and exports for scripts: numpy only; pandas and xarray are
used where they are installed.

    from hazbox_io import read_aux02, read_aux03, read_export_csv, read_netcdf, Frame
"""

from .exports import read_export_csv, parse_metadata
from .frame import Frame, GridFrame, condec, read_deck_grid
from .netcdf import open_hazard, read_netcdf
from .records import read_records, write_records
from .workfiles import read_aux02, read_aux03, write_aux02, write_aux03

__all__ = [
    "Frame", "GridFrame", "condec", "open_hazard", "parse_metadata", "read_aux02", "read_aux03",
    "read_deck_grid", "read_export_csv", "read_netcdf", "read_records", "write_aux02",
    "write_aux03", "write_records",
]
