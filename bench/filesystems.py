"""The places where the benchmarks run: a folder on the disk of the build, a tmpfs, and, as
root, ext4, XFS and btrfs images on loop devices.

The images are made as sparse files in a folder on the disk and mounted with `mount -o
loop`, whose loop device frees itself when its file system is unmounted. The loop device
reads and writes its image with direct I/O where it can, as a disk would, so that no second
page cache lies between the file system and the device. Every mount is undone and every
image removed when the `LoopFileSystems` block ends, also through an exception or a
termination signal; run.py runs in a mount namespace of its own as root, so that even a
kill that leaves no time for that takes the mounts, and so the loop devices, with it.
"""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
from dataclasses import dataclass

from file_system import device_of

MIB = 1 << 20
KINDS = ["ext4", "xfs", "btrfs"]
# The command that makes each kind, and the Debian package that brings it.
MAKERS = {
    "ext4": (["mkfs.ext4", "-q", "-F"], "e2fsprogs"),
    "xfs": (["mkfs.xfs", "-q", "-f"], "xfsprogs"),
    "btrfs": (["mkfs.btrfs", "-q", "-f"], "btrfs-progs"),
}
IN_OWN_NAMESPACE = "FDBUTIL_BENCH_MOUNT_NAMESPACE"


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


@dataclass
class Place:
    """One series of the benchmarks: a name and a folder that is on its file system."""
    name: str
    folder: str
    image: str = ""  # the image file behind a loop file system


def enter_own_mount_namespace():
    """As root, starts this program again in a private mount namespace (once), so that
    whatever it mounts is gone with its last process."""
    if os.geteuid() != 0 or os.environ.get(IN_OWN_NAMESPACE) or not shutil.which("unshare"):
        return
    os.environ[IN_OWN_NAMESPACE] = "1"
    os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                          *sys.argv])


def install_missing(packages):
    """apt-get install for the packages whose commands are missing; True when all are there."""
    if not packages:
        return True
    if os.geteuid() != 0 or not shutil.which("apt-get"):
        return False
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    log(f"installing {' '.join(packages)}")
    command = ["apt-get", "install", "-y", "-qq", *packages]
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "env": env}
    if subprocess.run(command, **quiet).returncode == 0:
        return True
    subprocess.run(["apt-get", "update", "-qq"], **quiet)
    return subprocess.run(command, **quiet).returncode == 0


def missing_makers(kinds):
    return sorted({MAKERS[k][1] for k in kinds if shutil.which(MAKERS[k][0][0]) is None})


@contextlib.contextmanager
def termination_as_exit():
    """SIGTERM and SIGHUP end the program through SystemExit, so that clean-ups run as they
    do for Ctrl-C."""
    def leave(number, frame):
        raise SystemExit(128 + number)
    previous = {s: signal.signal(s, leave) for s in (signal.SIGTERM, signal.SIGHUP)}
    try:
        yield
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)


class LoopFileSystems:
    """ext4, XFS and btrfs on loop devices, each mounted under `folder`, for as long as the
    block lasts. Kinds that cannot be made are skipped with a printed reason."""

    def __init__(self, folder, kinds=KINDS, size=2048 * MIB):
        self.folder = os.path.abspath(folder)
        self.kinds = kinds
        self.size = size
        self.places = []
        self.skipped = {}

    def __enter__(self):
        if not self.kinds:
            return self
        if os.geteuid() != 0:
            self.skipped = {k: "needs root to set up a loop device" for k in self.kinds}
            return self
        install_missing(missing_makers(self.kinds))
        os.makedirs(self.folder, exist_ok=True)
        try:
            for kind in self.kinds:
                self._make(kind)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _make(self, kind):
        command, package = MAKERS[kind]
        if shutil.which(command[0]) is None:
            self.skipped[kind] = f"{command[0]} is missing (apt-get install -y {package})"
            return
        image = os.path.join(self.folder, f"{kind}.img")
        mount_point = os.path.join(self.folder, kind)
        self._remove_leftovers(image, mount_point)
        with open(image, "wb") as f:
            f.truncate(self.size)
        made = subprocess.run([*command, image], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        if made.returncode != 0:
            os.remove(image)
            self.skipped[kind] = f"{command[0]} failed: {made.stdout.strip()}"
            return
        os.makedirs(mount_point, exist_ok=True)
        mounted = subprocess.run(["mount", "-o", "loop", image, mount_point],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if mounted.returncode != 0:
            os.remove(image)
            self.skipped[kind] = f"no loop device: {mounted.stdout.strip()}"
            return
        self.places.append(Place(kind, mount_point, image))
        # Without direct I/O the loop device still works, through the page cache of the disk.
        subprocess.run(["losetup", "--direct-io=on", device_of(mount_point)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log(f"{kind} on {device_of(mount_point)} at {mount_point}")

    @staticmethod
    def _remove_leftovers(image, mount_point):
        """A run killed before its clean-up outside a namespace of its own leaves them."""
        if os.path.ismount(mount_point):
            subprocess.run(["umount", "-l", mount_point], stderr=subprocess.DEVNULL)
        if os.path.exists(image):
            os.remove(image)

    def __exit__(self, *exc):
        for place in reversed(self.places):
            if subprocess.run(["umount", place.folder], stderr=subprocess.DEVNULL).returncode:
                # Something still holds it: detach it now, the device goes when that ends.
                subprocess.run(["umount", "-l", place.folder], stderr=subprocess.DEVNULL)
            with contextlib.suppress(OSError):
                os.rmdir(place.folder)
            with contextlib.suppress(OSError):
                os.remove(place.image)
        self.places = []
        with contextlib.suppress(OSError):
            os.rmdir(self.folder)
        return False
