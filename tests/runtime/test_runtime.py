"""The whole runtime and kestrune-python, in three trees: the build tree, an
installed tree that has been moved, and the Debian package unpacked with
dpkg-deb -x (nothing is installed on the machine). In each, every extension
module of the runtime's standard library imports under kestrune, and
kestrune-python runs a script of the three modules, -c, -m and pdb.

The tree is named on the command line: BuildTree, InstalledTree or
DebianPackage."""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from kestrunerun import run

HERE = os.path.dirname(os.path.abspath(__file__))
EVERY_MODULE = os.path.join(HERE, "scripts", "every_runtime_module.py")
THREE_MODULES = os.path.join(HERE, "scripts", "three_modules.py")
BUILD = os.environ.get("KESTRUNE_BUILD_DIR", "")


def inside(path, folder):
    return os.path.realpath(path).startswith(os.path.realpath(folder) + os.sep)


class TreeChecks(object):
    """What every tree does. A subclass sets `kestrune` and `python` (its two
    programs), `modules` (its module folder) and `root` (the folder that
    everything it loads lies in, or None)."""

    root = None

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrune-runtime-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def assertLoadedFromTree(self, paths):
        for path in paths[:3]:
            self.assertTrue(inside(path, self.modules), path)
        if self.root is not None:
            for path in paths:
                self.assertTrue(inside(path, self.root), path)

    def test_every_runtime_extension_module_imports_under_kestrune(self):
        r = run(self.kestrune, ["/shell", EVERY_MODULE])
        self.assertEqual(r.status, 0, r.stdout + r.stderr)
        match = re.match(r"(\d+) modules imported from (.*)\n$", r.stdout)
        self.assertTrue(match, r.stdout)
        if self.root is not None:
            self.assertTrue(inside(match.group(2), self.root), r.stdout)

    def test_the_runtime_api_is_the_programs_own_to_ctypes(self):
        # ctypes.pythonapi looks the runtime's functions up in the program
        # (the runtime linked into kestrune, or its shared library): both
        # programs answer with the version they run.
        code = ("import ctypes, sys\n"
                "version = ctypes.pythonapi.Py_GetVersion\n"
                "version.restype = ctypes.c_char_p\n"
                "print version() == sys.version, ctypes.pythonapi.Py_IsInitialized()\n")
        for program in (self.kestrune, self.python):
            r = run(program, ["-c", code])
            self.assertEqual((r.status, r.stdout), (0, "True 1\n"), (program, r.stderr))

    def test_a_script_of_the_three_modules_runs_under_kestrune_python(self):
        r = run(self.python, [THREE_MODULES, "one", "two words"])
        self.assertEqual(r.status, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[:2], ["0102", repr([THREE_MODULES, "one", "two words"])])
        self.assertLoadedFromTree(lines[2:])

    def test_sys_executable_starts_a_child_that_runs_as_this_run(self):
        # The tree's own kestrune, whose child imports the system's modules,
        # takes python's options and ends with the script's status.
        child = os.path.join(self.folder, "child.py")
        with open(child, "w") as f:
            f.write("import sys, ostrel\nprint repr(ostrel.pack('Bh', (7,))), sys.argv[1:]\nsys.exit(3)\n")
        code = ("import subprocess, sys\n"
                "print sys.executable\n"
                "sys.stdout.flush()\n"
                "status = subprocess.call([sys.executable, '-u', %r, 'x'])\n"
                "print status, subprocess.call([sys.executable, '-c', 'import halvern'])\n" % child)
        # -E ignores PYTHONDONTWRITEBYTECODE: -B keeps the tree unwritten.
        for args in (["-c", code], ["-E", "-B", "-S", "-c", code]):
            r = run(self.kestrune, args, cwd=self.folder)
            self.assertEqual(r.status, 0, r.stderr)
            lines = r.stdout.splitlines()
            self.assertEqual(os.path.realpath(lines[0]), os.path.realpath(self.kestrune), args)
            self.assertEqual(lines[1:], ["'\\x00\\x07' ['x']", "3 0"], args)

    def test_help_points_to_the_trees_own_documentation(self):
        # An installed tree's manual page and documentation folder; the
        # source tree's docs/ for the build tree.
        text = run(self.kestrune, ["--help"]).stdout
        doc = None
        if self.root is not None:
            doc = os.path.join(self.root, "share", "doc", "kestrune", "kestrune.md")
        if doc is not None and os.path.isfile(doc):
            match = re.search(r"described in man kestrune and (\S+)\.\n$", text)
            self.assertTrue(match, text[-300:])
            self.assertEqual(os.path.realpath(match.group(1)), os.path.realpath(doc))
        else:
            self.assertTrue(text.endswith("described in kestrune's reference, docs/kestrune.md.\n"),
                            text[-300:])

    def test_kestrune_python_runs_c_and_m(self):
        code = "import sys, halvern; print halvern.HIWORD(0x12345678), sys.argv"
        r = run(self.python, ["-c", code, "x"])
        self.assertEqual((r.status, r.stdout), (0, "4660 ['-c', 'x']\n"), r.stderr)
        with open(os.path.join(self.folder, "probe.py"), "w") as f:
            f.write("import sys, quorvel\nprint quorvel.__name__, sys.argv[1:]\n")
        r = run(self.python, ["-m", "probe", "y"], cwd=self.folder)
        self.assertEqual((r.status, r.stdout), (0, "quorvel ['y']\n"), r.stderr)

    def test_kestrune_python_steps_through_a_script_in_pdb(self):
        # Over the import line, a look at a module, on to the end, and out.
        commands = "next\np ostrel.pack('Bh', (9,))\ncontinue\nquit\n"
        r = run(self.python, ["-m", "pdb", THREE_MODULES, "arg"], stdin=commands)
        self.assertEqual(r.status, 0, r.stderr)
        self.assertIn("(Pdb) '\\x00\\t'\n", r.stdout)
        self.assertIn("0102\n%r\n" % ([THREE_MODULES, "arg"],), r.stdout)
        self.assertIn("The program finished and will be restarted", r.stdout)


class BuildTree(TreeChecks, unittest.TestCase):
    kestrune = os.environ.get("KESTRUNE_PROGRAM")
    python = os.environ.get("KESTRUNE_PYTHON_PROGRAM")
    modules = os.path.join(BUILD, "modules")

    def probe(self, options, env=None):
        """sys.prefix, sys.executable and sys.path as an IDE reads them."""
        code = "import sys; print repr((sys.prefix, sys.exec_prefix, sys.executable, sys.path))"
        r = run(self.python, options + ["-c", code], env_extra=env)
        self.assertEqual(r.status, 0, r.stderr)
        return eval(r.stdout)

    def test_kestrune_python_answers_an_ide_with_its_home_and_the_module_folder(self):
        home = os.path.realpath(os.environ["KESTRUNE_RUNTIME_HOME"])
        user = os.path.join(self.folder, "user")
        os.mkdir(user)
        hostile = {"PYTHONHOME": self.folder, "PYTHONPATH": user}
        for options, path_start in [([], ["", self.modules, user]),
                                    (["-E", "-B", "-s", "-u"], ["", self.modules]),
                                    (["-E", "-B", "-O", "-3"], ["", self.modules])]:
            prefix, exec_prefix, executable, path = self.probe(options, hostile)
            self.assertEqual((os.path.realpath(prefix), os.path.realpath(exec_prefix)), (home, home))
            self.assertEqual(executable, self.python)
            self.assertEqual(path[:len(path_start)], path_start, options)
            self.assertEqual(path.count(self.modules), 1, path)
            if "-E" in options:
                self.assertNotIn(user, path)

    def test_kestrune_python_started_through_a_symbolic_link_runs_itself_again(self):
        link = os.path.join(self.folder, "python2.7")
        os.symlink(self.python, link)
        code = ("import subprocess, sys, ostrel; print sys.executable; "
                "sys.exit(subprocess.call([sys.executable, '-c', 'import halvern']))")
        r = run(link, ["-c", code])
        self.assertEqual((r.status, r.stdout), (0, link + "\n"), r.stderr)

    def test_kestrune_python_exit_status_is_the_interpreters(self):
        for code, status, stderr in [("import sys; sys.exit(3)", 3, ""),
                                     ("import ostrel; ostrel.pack(1)", 1, "TypeError"),
                                     ("pass", 0, "")]:
            r = run(self.python, ["-c", code])
            self.assertEqual(r.status, status, r.stderr)
            self.assertIn(stderr, r.stderr)

    def test_a_sitecustomize_of_the_users_still_runs(self):
        user = os.path.join(self.folder, "user")
        os.mkdir(user)
        with open(os.path.join(user, "sitecustomize.py"), "w") as f:
            f.write("import sys\nsys.customized = sys.path.index(%r)\n" % (self.modules,))
        r = run(self.python, ["-c", "import sys, sitecustomize; print sys.customized, sitecustomize.__file__"],
                env_extra={"PYTHONPATH": user})
        self.assertEqual(r.status, 0, r.stderr)
        self.assertEqual(r.stdout, "0 %s\n" % os.path.join(user, "sitecustomize.py"))


class MadeTree(TreeChecks):
    """A tree made into a temporary folder, `tree`, for the class's tests:
    `make_tree` sets the programs, the module folder and the root."""

    @classmethod
    def setUpClass(cls):
        cls.tree = tempfile.mkdtemp(prefix="kestrune-tree-")
        try:
            cls.make_tree()
        except BaseException:
            shutil.rmtree(cls.tree)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree)

    @classmethod
    def set_root(cls, prefix):
        cls.root = prefix
        cls.kestrune = os.path.join(prefix, "bin", "kestrune")
        cls.python = os.path.join(prefix, "bin", "kestrune-python")
        cls.modules = os.path.join(prefix, "lib", "kestrune", "modules")

    def test_device_profile_knows_the_library_reached_through_a_link(self):
        # A tree whose runtime folder is a symbolic link (a distribution that
        # keeps the runtime elsewhere, a home on another disk): the profile
        # still tells the runtime's library from the script's code, so a
        # module the device lacks is refused on import, and the library's
        # own code is not judged as the script's.
        lib = os.path.join(self.root, "lib", "kestrune")
        linked = os.path.join(self.folder, "linked")
        os.makedirs(os.path.join(linked, "lib", "kestrune"))
        os.mkdir(os.path.join(linked, "bin"))
        shutil.copy2(self.kestrune, os.path.join(linked, "bin", "kestrune"))
        for name in os.listdir(lib):
            os.symlink(os.path.join(lib, name), os.path.join(linked, "lib", "kestrune", name))
        script = os.path.join(self.folder, "imports_json.py")
        with open(script, "w") as f:
            f.write("name = 'js' + 'on'\n"
                    "try:\n    __import__(name)\n"
                    "except ImportError, e:\n    print 'refused:', e\n")
        r = run(os.path.join(linked, "bin", "kestrune"), ["/shell", script],
                env_extra={"KESTRUNE_PROFILE": "device"})
        self.assertEqual(r.status, 0, r.stderr)
        self.assertTrue(r.stdout.startswith("refused: No module named json (the device's Python 2.2 has none"),
                        r.stdout + r.stderr)


    def test_desktop_entry_opens_python_scripts_with_the_trees_kestrune(self):
        # What a file manager offers under "Open With" for a Python script:
        # the entry is valid, names kestrune (found on PATH as the tree's
        # bin/kestrune), takes one file and asks for no terminal.
        entry = os.path.join(self.root, "share", "applications", "kestrune.desktop")
        check = subprocess.Popen([os.environ["KESTRUNE_DESKTOP_FILE_VALIDATE"], entry],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual((check.communicate()[0], check.returncode), ("", 0))
        with open(entry) as f:
            fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(fields["Exec"], "kestrune %f")
        self.assertTrue(os.access(os.path.join(self.root, "bin", fields["Exec"].split()[0]), os.X_OK))
        self.assertIn("text/x-python", fields["MimeType"].split(";"))
        self.assertEqual((fields["Terminal"], fields["NoDisplay"]), ("false", "true"))


    def test_bash_completion_is_installed_and_completes(self):
        # Where bash-completion looks for kestrune's completion, answering
        # the completion driver's questions.
        completion = os.path.join(self.root, "share", "bash-completion", "completions", "kestrune")
        driver = os.path.join(os.path.dirname(HERE), "launcher", "completion.sh")
        program = os.path.join(self.root, "bin", "kestrune")
        check = subprocess.Popen([driver, completion, program], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
        out = check.communicate()[0]
        self.assertEqual(check.returncode, 0, out)


class InstalledTree(MadeTree, unittest.TestCase):
    """Installed with cmake --install, then moved."""

    @classmethod
    def make_tree(cls):
        subprocess.check_call([os.environ["KESTRUNE_CMAKE"], "--install", BUILD,
                               "--prefix", os.path.join(cls.tree, "prefix")], stdout=open(os.devnull, "w"))
        os.rename(os.path.join(cls.tree, "prefix"), os.path.join(cls.tree, "moved"))
        cls.set_root(os.path.join(cls.tree, "moved"))


class DebianPackage(MadeTree, unittest.TestCase):
    """Made by cpack -G DEB from the build, unpacked with dpkg-deb -x."""

    @classmethod
    def make_tree(cls):
        out = os.path.join(cls.tree, "out")
        subprocess.check_call([os.environ["KESTRUNE_CPACK"], "-G", "DEB", "--config",
                               os.path.join(BUILD, "CPackConfig.cmake"), "-B", out],
                              stdout=open(os.devnull, "w"))
        debs = glob.glob(os.path.join(out, "kestrune_*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        subprocess.check_call(["dpkg-deb", "-x", cls.deb, os.path.join(cls.tree, "root")])
        cls.set_root(os.path.join(cls.tree, "root", "usr"))

    def field(self, name):
        return subprocess.check_output(["dpkg-deb", "-f", self.deb, name]).strip()

    def test_package_metadata_is_as_debian_expects(self):
        version = run(self.kestrune, ["--version"]).stdout.split("\n")[0].split()[1]
        architecture = subprocess.check_output(["dpkg", "--print-architecture"]).strip()
        self.assertEqual([self.field(name) for name in ("Package", "Version", "Architecture")],
                         ["kestrune", version + "-1", architecture])
        self.assertEqual(os.path.basename(self.deb), "kestrune_%s-1_%s.deb" % (version, architecture))
        self.assertRegexpMatches(self.field("Maintainer"), r"^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
        summary, long_text = self.field("Description").split("\n", 1)
        self.assertTrue(summary and len(summary) < 80 and long_text.startswith(" "), summary)
        depends = [entry.split()[0] for entry in self.field("Depends").split(", ")]
        # The host layer's libraries come from the machine; the libraries the
        # package carries itself are no dependency (Debian 12 has no package
        # of them). Of the C++ library's shared form, only the window library
        # (recommended) needs anything: the host layer links it privately and
        # the modules use none of it.
        for name in ("libglib2.0-0", "libgdk-pixbuf-2.0-0", "libc6"):
            self.assertIn(name, depends)
        for name in depends:
            self.assertFalse(re.match(r"libssl1\.1|libffi7|libpython2\.7|kestrune", name), depends)
        # GTK, for the windows on a desktop, is recommended only.
        recommends = [entry.split()[0] for entry in self.field("Recommends").split(", ")]
        self.assertIn("libgtk-3-0", recommends)
        self.assertNotIn("libgtk-3-0", depends)
        self.assertIn("libstdc++6", depends + recommends)


if __name__ == "__main__":
    unittest.main()
