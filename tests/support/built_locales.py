"""Locales that the tests build for themselves with localedef, into a folder of their own that
LOCPATH then names, so that no test depends on the locales that the machine has installed."""

import os
import shutil
import subprocess

from fdbutil_e2e import scratch_dir


def build_locales(owner, locales):
    """The locales, given as (name, source, character set), built into a folder of their own
    for `owner`: the folder, and None; or None, with the reason, if they cannot be built
    here."""
    if not shutil.which("localedef"):
        return None, "localedef is not installed"
    folder = scratch_dir(owner, prefix="fdbutil-locales-")
    for name, source, charset in locales:
        built = subprocess.run(["localedef", "-i", source, "-f", charset,
                                os.path.join(folder, name)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if not os.path.isdir(os.path.join(folder, name)):
            return None, f"localedef cannot build {name}: {built.stderr.strip()[:200]}"
    return folder, None
