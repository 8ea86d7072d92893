"""The mount that holds a path, as the tests and the benchmarks report it: the type of its
file system and the device it comes from."""

import subprocess


def _mount_of(path, column):
    """The column of the mount that holds `path`; of mounts stacked there, the top one."""
    lines = subprocess.run(["findmnt", "-n", "-o", column, "--target", path],
                           stdout=subprocess.PIPE, text=True).stdout.split()
    return lines[-1] if lines else "unknown"


def file_system_type(path):
    return _mount_of(path, "FSTYPE")


def device_of(path):
    return _mount_of(path, "SOURCE")
