"""The make targets that a user runs, each on a Release build of its own below a temporary
folder: make install and make uninstall into a staging folder given as DESTDIR, under the
default prefix and under another; make package, whose Debian package is listed, extracted
and run without touching the machine, and installed and purged with dpkg only in CI, on a
machine that has no fdbutil; a build without GoogleTest, which builds the program and
stops make test with the reason; and make demo, which builds the program alone and writes its
sample only into a folder without a database of its own."""

import filecmp
import glob
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fdbutil_e2e import MENU_STREAM, read_bytes, run_batch, scratch_dir, write_bytes

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
TIMEOUT = 600
# The first line of --version.
VERSION_LINE = rb"^fdbutil \d+\.\d+\.\d+\n"

# The Release build that install and package work on, configured with the tests, of which
# none is built; set up once for the whole script.
RELEASE = None


def run_make(*arguments):
    # A make test above hands its variables down through MAKEFLAGS; these targets take only
    # the ones given here.
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    return subprocess.run(["make", "-C", SOURCE, *arguments], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment,
                          timeout=TIMEOUT)


def make(*arguments):
    result = run_make(*arguments)
    if result.returncode != 0:
        raise AssertionError(f"make {' '.join(arguments)} failed:\n"
                             + result.stdout.decode(errors="replace"))
    return result.stdout.decode(errors="replace")


def make_release(*arguments):
    # The zip of the Windows build, which make package also makes, has a test of its own
    # in the Windows build's tests.
    return make(*arguments, f"BUILD_DIR={RELEASE}", "WINDOWS_BUILD_DIR=")


def test_program(build):
    return os.path.join(build, "tests", "fdbutil_tests")


def setUpModule():
    global RELEASE
    folder = tempfile.mkdtemp(prefix="fdbutil-e2e-")
    unittest.addModuleCleanup(shutil.rmtree, folder, True)
    RELEASE = os.path.join(folder, "build")
    make_release("all")


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, dirs, files in os.walk(folder) for name in files)


# What make install and the package place below the prefix: for each file, the file of the
# source that it holds, as it is or gzipped, or None for one that a test of its own checks.
PLACED = {
    "bin/fdbutil": None,
    "share/man/man1/fdbutil.1.gz": "fdbutil.1",
    "share/doc/fdbutil/README.md": "README.md",
    "share/doc/fdbutil/copyright": None,
    "share/doc/fdbutil/changelog.gz": None,
}


def unpacked(path):
    """The bytes of a file, gunzipped when its name ends in .gz."""
    data = read_bytes(path)
    return gzip.decompress(data) if path.endswith(".gz") else data


def entries_below(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, dirs, files in os.walk(folder) for name in dirs + files)


class InstallAndUninstall(unittest.TestCase):
    ROWS = [
        # make arguments beyond DESTDIR, the prefix they install under, and what is there
        # before: folders, and files of other programs
        ([], "usr/local", []),
        (["PREFIX=/opt/fdbutil"], "opt/fdbutil", []),
        (["PREFIX=/opt/fdbutil"], "opt/fdbutil",
         ["opt/fdbutil/bin/other-tool", "opt/fdbutil/share/man/", "opt/fdbutil/share/doc/"]),
    ]

    def test_each_file_goes_where_it_belongs_and_uninstall_leaves_what_was_there(self):
        for arguments, prefix, present in self.ROWS:
            with self.subTest(prefix=prefix, present=present):
                staging = scratch_dir(self)
                for entry in present:
                    os.makedirs(os.path.join(staging, os.path.dirname(entry)), exist_ok=True)
                    if not entry.endswith("/"):
                        write_bytes(os.path.join(staging, entry), b"")
                before = entries_below(staging)
                make_release("install", f"DESTDIR={staging}", *arguments)
                root = os.path.join(staging, prefix)
                self.assertEqual(files_below(root), sorted(
                    PLACED.keys() | {os.path.relpath(p, prefix) for p in present
                                     if not p.endswith("/")}))
                for name, origin in PLACED.items():
                    if origin:
                        self.assertEqual(unpacked(os.path.join(root, name)),
                                         read_bytes(os.path.join(SOURCE, origin)), name)
                program = os.path.join(root, "bin", "fdbutil")
                self.assertTrue(filecmp.cmp(program, os.path.join(RELEASE, "fdbutil"),
                                            shallow=False))
                self.assertTrue(os.access(program, os.X_OK))
                version = subprocess.run([program, "--version"], stdout=subprocess.PIPE,
                                         timeout=TIMEOUT)
                self.assertRegex(version.stdout, VERSION_LINE)

                make_release("uninstall", f"DESTDIR={staging}", *arguments)
                self.assertEqual(entries_below(staging), before)

    def test_uninstall_after_two_installs_removes_the_folders_of_the_first(self):
        staging = scratch_dir(self)
        make_release("install", f"DESTDIR={staging}")
        make_release("install", f"DESTDIR={staging}")
        make_release("uninstall", f"DESTDIR={staging}")
        self.assertEqual(entries_below(staging), [])


# What the package holds, below its root.
PACKAGED = {os.path.join("usr", name): origin for name, origin in PLACED.items()}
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

    def test_install_and_package_build_no_test(self):
        self.assertTrue(os.path.isdir(os.path.join(RELEASE, "tests")))
        self.assertFalse(os.path.exists(test_program(RELEASE)))

    def test_uninstall_removes_what_install_placed_before_the_package(self):
        make_release("uninstall", f"DESTDIR={self.staging}")
        self.assertEqual(entries_below(self.staging), [])

    def test_package_holds_the_program_its_manual_its_readme_licence_and_changelog(self):
        self.assertEqual(field(self.package, "Package"), "fdbutil")
        listing = run("dpkg-deb", "--contents", self.package).stdout.splitlines()
        files = sorted(line.split()[-1] for line in listing if line.startswith("-"))
        self.assertEqual(files, sorted("./" + path for path in PACKAGED))
        root = self.extracted()
        self.assertEqual(files_below(root), sorted(PACKAGED))
        for path, origin in PACKAGED.items():
            if origin:
                self.assertEqual(unpacked(os.path.join(root, path)),
                                 read_bytes(os.path.join(SOURCE, origin)), path)

    def test_gzipped_files_are_compressed_best_without_a_name_or_a_time(self):
        root = self.extracted()
        for path in (path for path in PACKAGED if path.endswith(".gz")):
            with self.subTest(path=path):
                header = read_bytes(os.path.join(root, path))[:10]
                self.assertEqual(header[:3], b"\x1f\x8b\x08")
                self.assertEqual(header[3] & 0x08, 0, "the file's name is stored")
                self.assertEqual(header[4:8], b"\0\0\0\0", "a time is stored")
                self.assertEqual(header[8], 2, "not compressed with -9")

    def test_copyright_is_the_licence_in_debian_machine_readable_form(self):
        text = read_bytes(os.path.join(self.extracted(), "usr/share/doc/fdbutil/copyright"))
        header, _, files = text.decode().partition("\n\n")
        self.assertEqual(header.splitlines()[0],
                         "Format: https://www.debian.org/doc/packaging-manuals/"
                         "copyright-format/1.0/")
        self.assertIn("Upstream-Name: fdbutil", header.splitlines())
        licence = read_bytes(os.path.join(SOURCE, "LICENSE")).decode()
        holders = re.search(r"^Copyright \(c\) (.+)$", licence, re.MULTILINE)
        terms = licence[holders.end():].strip()
        lines = files.splitlines()
        self.assertEqual(lines[:3], ["Files: *", f"Copyright: {holders.group(1)}",
                                     "License: Expat"])
        self.assertTrue(all(line.startswith(" ") for line in lines[3:]), lines)
        self.assertEqual("\n".join("" if line == " ." else line[1:] for line in lines[3:]),
                         terms)

    def test_changelog_holds_the_news_of_this_version_in_debian_form(self):
        text = unpacked(os.path.join(self.extracted(), "usr/share/doc/fdbutil/changelog.gz"))
        lines = text.decode().splitlines()
        self.assertEqual(lines[0],
                         f"fdbutil ({field(self.package, 'Version')}) unstable; urgency=medium")
        news = read_bytes(os.path.join(SOURCE, "NEWS.md")).decode()
        latest = news.split("\n## ")[1].splitlines()
        self.assertEqual(lines[2], "  * " + latest[2][2:])
        trailer = next(line for line in lines if line.startswith(" -- "))
        self.assertRegex(trailer, r"^ -- .+  \w{3}, \d\d \w{3} \d{4} 00:00:00 \+0000$")
        self.assertEqual(trailer[4:].split("  ")[0], field(self.package, "Maintainer"))

    def test_lintian_finds_no_error_and_no_warning(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed (apt-get install lintian)")
        checked = run("lintian", "-EvIL", "+pedantic", self.package)
        tags = [line for line in checked.stdout.splitlines() if line[:3] in ("E: ", "W: ")]
        self.assertEqual(tags, [], checked.stdout + checked.stderr)
        self.assertEqual(checked.returncode, 0, checked.stderr)

    def test_packaged_program_is_hardened_and_stripped(self):
        program = os.path.join(self.extracted(), "usr", "bin", "fdbutil")
        self.assertIn("DYN (Position-Independent Executable file)",
                      run("readelf", "-h", program).stdout)
        dynamic = run("readelf", "-d", program).stdout
        self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW")
        self.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags: NOW PIE")
        self.assertIn("GNU_RELRO", run("readelf", "-lW", program).stdout)
        imported = run("readelf", "--dyn-syms", "-W", program).stdout
        self.assertIn("__stack_chk_fail@", imported)
        self.assertRegex(imported, r" __\w+_chk@")
        sections = run("readelf", "-SW", program).stdout
        for section in (".comment", ".note", ".symtab"):
            self.assertNotRegex(sections, rf"\] {re.escape(section)}\s", section)

    def test_extracted_program_tells_the_version_of_the_package(self):
        program = os.path.join(self.extracted(), "usr", "bin", "fdbutil")
        version = subprocess.run([program, "--version"], stdout=subprocess.PIPE,
                                 timeout=TIMEOUT)
        self.assertRegex(version.stdout, VERSION_LINE)
        self.assertEqual(version.stdout.decode().splitlines()[0],
                         f"fdbutil {field(self.package, 'Version')}")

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
        self.assertFalse(os.path.exists(test_program(build)))
        with open(os.path.join(demo, "allfiles.dat"), "rb") as f:
            sample = f.read()
        self.assertGreaterEqual(len(sample), 16 * 1024 * 1024)
        self.assertGreater(sample.count(b"E:"), 100_000)


class WithoutGoogleTest(unittest.TestCase):
    LINE = "fdbutil: tests off: GoogleTest not found (apt-get install libgtest-dev)"

    def test_the_program_and_the_demo_build_and_make_test_stops_saying_why(self):
        build = os.path.join(scratch_dir(self), "build")
        flags = "CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE"
        configured = make("all", f"BUILD_DIR={build}", flags)
        self.assertEqual([line for line in configured.splitlines() if "tests off" in line],
                         ["-- " + self.LINE])
        version = subprocess.run([os.path.join(build, "fdbutil"), "--version"],
                                 stdout=subprocess.PIPE, timeout=TIMEOUT)
        self.assertRegex(version.stdout, VERSION_LINE)
        # The configured build keeps GoogleTest out for the demo too.
        demo = small_demo(scratch_dir(self), build)
        self.assertEqual(demo.returncode, 0, demo.stdout)

        tested = run_make("--no-print-directory", "test", f"BUILD_DIR={build}", flags)
        output = tested.stdout.decode(errors="replace")
        self.assertNotEqual(tested.returncode, 0, output)
        self.assertIn(self.LINE, output.splitlines())
        self.assertNotIn("ctest", output)
        self.assertNotIn("sanitize", output)


DEMO_RECORDS = 100
OWN_DATABASE = b"MY REAL DATA E:\\X\r\n"


def tree(folder):
    """Each entry below the folder with its bytes, None for a folder."""
    entries = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs:
            entries[os.path.relpath(os.path.join(root, name), folder)] = None
        for name in files:
            path = os.path.join(root, name)
            entries[os.path.relpath(path, folder)] = read_bytes(path)
    return entries


def small_demo(folder, build=None):
    """make demo with a small sample, on the module's build unless another is named."""
    return run_make("--no-print-directory", "demo", f"BUILD_DIR={build or RELEASE}",
                    f"DEMO_DIR={folder}", f"DEMO_RECORDS={DEMO_RECORDS}")


def demo_lines(output):
    return [line for line in output.splitlines() if line.startswith("make demo:")]


def earlier_sample(folder):
    result = small_demo(folder)
    if result.returncode != 0:
        raise AssertionError("make demo failed:\n" + result.stdout.decode(errors="replace"))


def own_database(folder, name="allfiles.dat"):
    write_bytes(os.path.join(folder, name), OWN_DATABASE)


def placed_over_sample(folder):
    """A database put where the demo's sample was, in a file of its own of the same length."""
    earlier_sample(folder)
    sample = os.path.join(folder, "allfiles.dat")
    other = os.path.join(folder, "other")
    write_bytes(other, OWN_DATABASE.ljust(os.path.getsize(sample), b"."))
    os.replace(other, sample)


def copied_over_sample(folder):
    """A database copied into the file of the sample, as cp does."""
    earlier_sample(folder)
    own_database(folder)


def beside_sample_in_upper_case(folder):
    earlier_sample(folder)
    own_database(folder, "ALLFILES.DAT")


class DemoFolder(unittest.TestCase):
    """What make demo does with the folder that it is given."""

    FOREIGN = [
        # what the folder holds, how it comes to hold it, and the database it names
        ("a database", own_database, "allfiles.dat"),
        ("a database named as DOS names it",
         lambda folder: own_database(folder, "ALLFILES.DAT"), "ALLFILES.DAT"),
        ("the sample and a database named as DOS names it", beside_sample_in_upper_case,
         "ALLFILES.DAT"),
        ("a database in place of an earlier sample", placed_over_sample, "allfiles.dat"),
        ("a database copied over an earlier sample", copied_over_sample, "allfiles.dat"),
    ]

    def test_a_database_it_did_not_make_stops_it_before_anything_is_written(self):
        for holds, arrange, named in self.FOREIGN:
            with self.subTest(holds=holds):
                folder = scratch_dir(self)
                arrange(folder)
                before = tree(folder)
                build = os.path.join(scratch_dir(self), "build")
                result = small_demo(folder, build)
                output = result.stdout.decode(errors="replace")
                self.assertNotEqual(result.returncode, 0, output)
                lines = demo_lines(output)
                self.assertEqual(len(lines), 1, output)
                self.assertIn(os.path.join(folder, named) + " ", lines[0])
                self.assertEqual(tree(folder), before)
                self.assertFalse(os.path.exists(build), "the demo built before it stopped")

    def test_its_own_earlier_sample_is_written_anew(self):
        folder = scratch_dir(self)
        earlier_sample(folder)
        database = os.path.join(folder, "allfiles.dat")
        sample = read_bytes(database)
        converted = run_batch(b"1x2", folder)
        self.assertEqual(converted.returncode, 0, converted.stderr)
        self.assertNotIn(b"E:", read_bytes(database))
        result = small_demo(folder)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(read_bytes(database), sample)

    def test_an_empty_or_a_missing_folder_gets_the_sample_and_the_menu(self):
        for name, folder in [("empty", scratch_dir(self)),
                             ("missing", os.path.join(scratch_dir(self), "new", "demo"))]:
            with self.subTest(folder=name):
                result = small_demo(folder)
                output = result.stdout.decode(errors="replace")
                self.assertEqual(result.returncode, 0, output)
                self.assertIn(MENU_STREAM.decode(), output)
                self.assertEqual(sorted(os.listdir(folder)), [".fdbutil-demo", "allfiles.dat"])
                sample = read_bytes(os.path.join(folder, "allfiles.dat"))
                self.assertEqual(len(sample), DEMO_RECORDS * 80)
                self.assertIn(b"E:", sample)
                with open(os.path.join(folder, ".fdbutil-demo")) as f:
                    self.assertEqual(json.load(f)["bytes"], len(sample))


class WindowsWithoutTheCrossCompiler(unittest.TestCase):
    TARGETS = ["windows", "windows-test", "windows-e2e", "windows-test-build", "lint-windows",
               "bench-windows"]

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
    e2e_main.main()
