"""The make targets that a user runs, each on a Release build of its own below a temporary
folder: make install and make uninstall into a staging folder given as DESTDIR, under the
default prefix and under another; make package, whose Debian package is listed, extracted
and run without touching the machine, and installed and purged with dpkg only in CI, on a
machine that has no fdbutil; and make demo, which builds the program alone and writes its
sample into the folder it is given."""

import filecmp
import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from fdbutil_e2e import MENU_STREAM, scratch_dir

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
TIMEOUT = 600
VERSION_LINE = rb"^fdbutil \d+\.\d+\.\d+\n$"

# The Release build that install and package work on, configured without the tests, so that
# the program alone is built; set up once for the whole script.
RELEASE = None


def make(*arguments):
    # A make test above hands its variables down through MAKEFLAGS; these targets take only
    # the ones given here.
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    result = subprocess.run(["make", "-C", SOURCE, *arguments], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment,
                            timeout=TIMEOUT)
    if result.returncode != 0:
        raise AssertionError(f"make {' '.join(arguments)} failed:\n"
                             + result.stdout.decode(errors="replace"))
    return result.stdout.decode(errors="replace")


def make_release(*arguments):
    # The zip of the Windows build, which make package also makes, has a test of its own
    # in the Windows build's tests.
    return make(*arguments, f"BUILD_DIR={RELEASE}", "CMAKE_FLAGS=-DFDBUTIL_TESTS=OFF",
                "WINDOWS_BUILD_DIR=")


def setUpModule():
    global RELEASE
    folder = tempfile.mkdtemp(prefix="fdbutil-e2e-")
    unittest.addModuleCleanup(shutil.rmtree, folder, True)
    RELEASE = os.path.join(folder, "build")
    make_release("all")


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, dirs, files in os.walk(folder) for name in files)


class InstallAndUninstall(unittest.TestCase):
    ROWS = [
        # make arguments beyond DESTDIR, and the prefix they install under
        ([], "usr/local"),
        (["PREFIX=/opt/fdbutil"], "opt/fdbutil"),
    ]

    def test_each_file_goes_where_it_belongs_and_uninstall_leaves_none(self):
        for arguments, prefix in self.ROWS:
            with self.subTest(prefix=prefix):
                staging = scratch_dir(self)
                make_release("install", f"DESTDIR={staging}", *arguments)
                root = os.path.join(staging, prefix)
                placed = {
                    "bin/fdbutil": os.path.join(RELEASE, "fdbutil"),
                    "share/man/man1/fdbutil.1": os.path.join(SOURCE, "fdbutil.1"),
                    "share/doc/fdbutil/README.md": os.path.join(SOURCE, "README.md"),
                }
                self.assertEqual(files_below(staging),
                                 sorted(os.path.join(prefix, name) for name in placed))
                for name, origin in placed.items():
                    self.assertTrue(filecmp.cmp(os.path.join(root, name), origin, shallow=False),
                                    name)
                program = os.path.join(root, "bin", "fdbutil")
                self.assertTrue(os.access(program, os.X_OK))
                version = subprocess.run([program, "--version"], stdout=subprocess.PIPE,
                                         timeout=TIMEOUT)
                self.assertRegex(version.stdout, VERSION_LINE)

                make_release("uninstall", f"DESTDIR={staging}", *arguments)
                self.assertEqual(files_below(staging), [])
                self.assertFalse(os.path.exists(os.path.join(root, "share", "doc", "fdbutil")))


# What the package holds, below its root, and where each comes from.
PACKAGED = {
    "usr/bin/fdbutil": None,
    "usr/share/man/man1/fdbutil.1": os.path.join(SOURCE, "fdbutil.1"),
    "usr/share/doc/fdbutil/README.md": os.path.join(SOURCE, "README.md"),
}
INSTALLED = [os.path.join("/", path) for path in PACKAGED] + ["/usr/share/doc/fdbutil"]


def run(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=TIMEOUT)


def field(package, name):
    return run("dpkg-deb", "--field", package, name).stdout.strip()


def depended_on(package):
    """The package names in the Depends field, each with its version constraint."""
    entries = {}
    for entry in field(package, "Depends").split(","):
        name, _, constraint = entry.strip().partition(" ")
        entries[name] = constraint
    return entries


def needed_libraries(binary):
    """The shared libraries that the binary names as NEEDED."""
    dynamic = run("readelf", "-d", binary).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines()
            if "(NEEDED)" in line]


def owners_of(library, binary):
    """The packages whose file is the library that the binary loads under that name."""
    loaded = {}
    for line in run("ldd", binary).stdout.splitlines():
        name, arrow, rest = line.strip().partition(" => ")
        if arrow:
            loaded[name] = os.path.realpath(os.path.dirname(rest.split(" (")[0]))
        elif name.startswith("/"):
            # The dynamic loader, which ldd names by its path alone.
            path = name.split(" (")[0]
            loaded[os.path.basename(path)] = os.path.dirname(os.path.realpath(path))
    owners = set()
    for line in run("dpkg-query", "-S", f"*/{library}").stdout.splitlines():
        packages, _, path = line.partition(": ")
        if os.path.realpath(os.path.dirname(path)) == loaded.get(library):
            owners.update(p.strip().split(":")[0] for p in packages.split(","))
    return owners


def dpkg(*arguments):
    """dpkg, waiting while another package manager holds its lock."""
    deadline = time.monotonic() + 300
    while True:
        result = subprocess.run(["dpkg", *arguments], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=TIMEOUT)
        if not (result.returncode != 0 and "lock" in result.stdout
                and time.monotonic() < deadline):
            return result
        time.sleep(1)


def dpkg_knows_fdbutil():
    return run("dpkg-query", "-W", "fdbutil").returncode == 0


def why_no_installation():
    """The reason why the package is not installed for real here, or None."""
    if os.environ.get("CI") != "true":
        return "only in CI (CI=true) does the test install into the machine's /usr"
    if os.geteuid() != 0:
        return "installing a package needs root"
    # A machine that knows fdbutil already keeps it: the test neither replaces nor removes it.
    if dpkg_knows_fdbutil():
        return "dpkg knows an fdbutil package on this machine"
    present = [path for path in INSTALLED if os.path.lexists(path)]
    if present:
        return f"{present[0]} exists on this machine"
    return None


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("dpkg-deb", "dpkg-shlibdeps", "dpkg-query", "readelf", "ldd"):
            if not shutil.which(tool):
                raise unittest.SkipTest(f"{tool} is not installed")
        # make package stages an install of its own; what make install did stays removable.
        cls.staging = scratch_dir(cls)
        make_release("install", f"DESTDIR={cls.staging}")
        make_release("package")
        packages = glob.glob(os.path.join(RELEASE, "fdbutil_*.deb"))
        if len(packages) != 1:
            raise AssertionError(f"not one package: {packages}")
        cls.package = packages[0]

    def extracted(self):
        """The root of the package's files, extracted into a folder of the test."""
        root = scratch_dir(self)
        result = run("dpkg-deb", "--extract", self.package, root)
        self.assertEqual(result.returncode, 0, result.stderr)
        return root

    def test_uninstall_removes_what_install_placed_before_the_package(self):
        make_release("uninstall", f"DESTDIR={self.staging}")
        self.assertEqual(files_below(self.staging), [])

    def test_package_holds_the_program_its_manual_and_its_readme(self):
        self.assertEqual(field(self.package, "Package"), "fdbutil")
        listing = run("dpkg-deb", "--contents", self.package).stdout.splitlines()
        files = sorted(line.split()[-1] for line in listing if line.startswith("-"))
        self.assertEqual(files, sorted("./" + path for path in PACKAGED))
        root = self.extracted()
        self.assertEqual(files_below(root), sorted(PACKAGED))
        for path, origin in PACKAGED.items():
            if origin:
                self.assertTrue(filecmp.cmp(os.path.join(root, path), origin, shallow=False),
                                path)

    def test_extracted_program_tells_the_version_of_the_package(self):
        program = os.path.join(self.extracted(), "usr", "bin", "fdbutil")
        version = subprocess.run([program, "--version"], stdout=subprocess.PIPE,
                                 timeout=TIMEOUT)
        self.assertRegex(version.stdout, VERSION_LINE)
        self.assertEqual(version.stdout.decode(), f"fdbutil {field(self.package, 'Version')}\n")

    def test_depends_names_the_packages_of_the_libraries_the_program_links(self):
        program = os.path.join(self.extracted(), "usr", "bin", "fdbutil")
        depends = depended_on(self.package)
        for name, constraint in depends.items():
            self.assertRegex(constraint, r"^\(>= [0-9][0-9.]*\)$", name)
        libraries = needed_libraries(program)
        self.assertIn("libc.so.6", libraries)
        # The C++ runtime is linked into the program.
        self.assertNotIn("libstdc++.so.6", libraries)
        self.assertNotIn("libgcc_s.so.1", libraries)
        covered = set()
        for library in libraries:
            owners = owners_of(library, program)
            with self.subTest(library=library):
                self.assertTrue(owners & depends.keys(),
                                f"{library} comes from {owners}, none of {sorted(depends)}")
            covered |= owners
        self.assertEqual(depends.keys() - covered, set(), "depended on for no linked library")

    def test_package_installs_runs_and_is_purged_in_ci(self):
        reason = why_no_installation()
        if reason:
            self.skipTest(reason)
        self.addCleanup(dpkg, "--purge", "fdbutil")
        installed = dpkg("--install", self.package)
        self.assertEqual(installed.returncode, 0, installed.stdout)
        version = subprocess.run(["/usr/bin/fdbutil", "--version"], stdout=subprocess.PIPE,
                                 timeout=TIMEOUT)
        self.assertRegex(version.stdout, VERSION_LINE)
        removed = dpkg("--purge", "fdbutil")
        self.assertEqual(removed.returncode, 0, removed.stdout)
        self.assertEqual([path for path in INSTALLED if os.path.lexists(path)], [])
        self.assertFalse(dpkg_knows_fdbutil())


class Demo(unittest.TestCase):
    def test_demo_builds_the_program_alone_and_shows_the_menu_of_a_large_sample(self):
        folder = scratch_dir(self)
        build, demo = os.path.join(folder, "build"), os.path.join(folder, "demo")
        # Without a terminal it waits for no Enter, and the end of the input ends the menu.
        output = make("--no-print-directory", "demo", f"BUILD_DIR={build}", f"DEMO_DIR={demo}")
        announcement = output.find(f"fdbutil starts in {demo}/ with its menu")
        self.assertGreaterEqual(announcement, 0, output)
        self.assertGreater(output.find(MENU_STREAM.decode()), announcement)
        # The build is configured with the tests, and builds none of them.
        self.assertTrue(os.path.isdir(os.path.join(build, "tests")))
        self.assertFalse(os.path.exists(os.path.join(build, "tests", "fdbutil_tests")))
        with open(os.path.join(demo, "allfiles.dat"), "rb") as f:
            sample = f.read()
        self.assertGreaterEqual(len(sample), 16 * 1024 * 1024)
        self.assertGreater(sample.count(b"E:"), 100_000)


class WindowsWithoutTheCrossCompiler(unittest.TestCase):
    TARGETS = ["windows", "windows-test", "windows-e2e", "windows-test-build"]

    def test_each_windows_target_stops_at_once_with_the_package_to_install(self):
        # make and the shell are named by their paths; nothing else is on the way, and so
        # neither is the cross compiler.
        no_programs = scratch_dir(self)
        build = os.path.join(scratch_dir(self), "build-windows")
        for target in self.TARGETS:
            with self.subTest(target):
                result = subprocess.run(
                    [shutil.which("make"), "--no-print-directory", "-C", SOURCE, target,
                     f"WINDOWS_BUILD_DIR={build}"],
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                    env={"PATH": no_programs}, timeout=TIMEOUT)
                self.assertNotEqual(result.returncode, 0)
                lines = result.stdout.decode(errors="replace").splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("x86_64-w64-mingw32-g++-posix is missing", lines[0])
                self.assertIn("apt-get install g++-mingw-w64-x86-64-posix", lines[0])
                self.assertFalse(os.path.exists(build), "nothing was configured")


if __name__ == "__main__":
    unittest.main(verbosity=2)
