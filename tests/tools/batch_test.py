#!/usr/bin/python3
"""qxv over whole archives, run as a user runs it: the real qxv process over a corpus of good
and hostile files, GNU parallel for shards, real signals, a pseudo-terminal for the bar, a real
Orthanc on 127.0.0.1 for send."""

import argparse
import atexit
import json
import os
import pty
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import warnings
import zlib

import pydicom

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dicom"))
from dicom_test import Orthanc, free_port  # noqa: E402

QXV = None
CORPUS_MAKER = None

# (command arguments before the inputs, output suffix or None, whether OUT is given)
COMMANDS = {
    "check": (["check"], None),
    "extract": (["extract"], ".d"),
    "export-html": (["export"], ".html"),
    "export-pdf": (["export", "--format", "pdf"], ".pdf"),
    "thumbnail": (["thumbnail", "--size", "64"], ".png"),
    "dicom": (["dicom", "--patient-id", "P-7"], ".d"),
}


def run(args, **kwargs):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([QXV] + args, capture_output=True, env=env, timeout=300, **kwargs)


def read_report(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data == b"" or data.endswith(b"\n"), "the report ends with a whole line"
    return [json.loads(line) for line in data.splitlines()]


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def make_corpus(folder, copies=0):
    subprocess.run([CORPUS_MAKER, folder, str(copies)], check=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    with open(os.path.join(folder, "expected.json")) as f:
        return json.load(f)


def files_under(folder):
    found = []
    for root, dirs, files in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, n), folder) for n in dirs + files]
    return sorted(found)


def wait_for_lines(report, count, process, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(report):
            with open(report, "rb") as f:
                if f.read().count(b"\n") >= count:
                    return
        if process.poll() is not None:
            raise AssertionError("the run ended before %d files" % count)
        time.sleep(0.02)
    raise AssertionError("no %d report lines in time" % count)


def children_of(parent):
    """The processes whose parent is `parent`: a batch run's workers."""
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == parent:
                    found.append(int(pid))
            except (OSError, IndexError, ValueError):
                pass
    return found


def alive(pid):
    """Whether `pid` is a process that has not ended (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stopped(pid):
    """Stops `pid`; whether it is stopped now (false when it ended first)."""
    try:
        os.kill(pid, signal.SIGSTOP)
        while True:
            with open("/proc/%d/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            if state in ("T", "t"):
                return True
            if state in ("Z", "X"):
                return False
    except OSError:
        return False


def waiting_for_a_file(worker):
    """Whether a stopped worker waits in its read of the next request (fd 3): between files."""
    try:
        with open("/proc/%d/syscall" % worker) as f:
            fields = f.read().split()
    except OSError:
        return True
    return len(fields) > 1 and fields[0] == "0" and fields[1] == "0x3"


class BatchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qxv-batch-")
        cls.expected = make_corpus(cls.root)
        cls.archive = os.path.join(cls.root, "archive")
        # A link leading out of the tree, and one inside it: only the inner one is walked.
        outside = os.path.join(cls.root, "outside")
        os.mkdir(outside)
        shutil.copy(os.path.join(cls.archive, "good.qxv"), os.path.join(outside, "far.qxv"))
        os.symlink(outside, os.path.join(cls.archive, "link-out"))
        os.symlink("good.qxv", os.path.join(cls.archive, "link-in.qxv"))
        cls.expected["taken"]["link-in.qxv"] = "readable"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def fresh(self, name):
        path = os.path.join(self.root, name)
        shutil.rmtree(path, ignore_errors=True)
        return path

    def archive_path(self, relative):
        return os.path.join(self.archive, relative)

    def test_every_command_over_the_hostile_corpus(self):
        taken = self.expected["taken"]
        for name, (command, suffix) in COMMANDS.items():
            with self.subTest(command=name):
                out = self.fresh("out-" + name)
                report = os.path.join(self.root, "report-%s.jsonl" % name)
                args = command + ["-r", "-j", "2", "--report", report, self.archive]
                result = run(args + ([out] if suffix else []))
                self.assertEqual(result.returncode, 1, result.stderr)  # some files are refused
                lines = read_report(report)
                paths = [line["path"] for line in lines]
                self.assertEqual(sorted(paths), sorted(self.archive_path(r) for r in taken))
                for relative, kind in taken.items():
                    line = lines[paths.index(self.archive_path(relative))]
                    self.assertEqual(line["size"], os.path.getsize(self.archive_path(relative)))
                    self.assertGreaterEqual(line["seconds"], 0)
                    if kind == "refused":
                        self.assertEqual((line["status"], line["exit"]), ("failed", 1), line)
                        self.assertIn("qxv", line["reason"])
                        self.assertEqual(line["outputs"], [])
                        if suffix:
                            self.assertFalse(os.path.exists(os.path.join(out, relative + suffix)))
                        continue
                    self.assertIn((line["status"], line["exit"]), [("done", 0), ("findings", 3)],
                                  line)
                    if suffix:
                        final = os.path.join(out, relative + suffix)
                        self.assertTrue(os.path.exists(final), final)
                        # dicom writes no file set for a hostile file without a picture it
                        # can store; every other file has its outputs.
                        if name != "dicom" or not relative.startswith("hostile/"):
                            self.assertTrue(line["outputs"])
                        for output in line["outputs"]:
                            self.assertTrue(output.startswith(final), output)
                            self.assertGreater(os.path.getsize(output), 0)
                        if name == "dicom" and line["outputs"]:
                            self.assert_file_set(final, line["outputs"])
                if suffix:
                    self.assertFalse([p for p in files_under(out) if ".qxv-partial-" in p])
                    self.assertFalse([p for p in files_under(out) if "far.qxv" in p])

    def assert_file_set(self, folder, outputs):
        """The folder is a file set: its DICOMDIR lists exactly the instances reported."""
        with warnings.catch_warnings():  # this pydicom announces a change to DICOMDIR reading
            warnings.simplefilter("ignore", DeprecationWarning)
            dicomdir = pydicom.dcmread(os.path.join(folder, "DICOMDIR"))
        listed = [os.path.join(folder, *record.ReferencedFileID)
                  for record in dicomdir.DirectoryRecordSequence
                  if "ReferencedFileID" in record]
        instances = [o for o in outputs if os.path.basename(o) != "DICOMDIR"]
        self.assertEqual(sorted(listed), sorted(instances))
        for instance in instances:
            self.assertEqual(pydicom.dcmread(instance).PatientID, "P-7")  # options passed on

    def test_send_gives_each_file_its_line(self):
        taken = self.expected["taken"]
        report = os.path.join(self.root, "report-send.jsonl")
        # Nothing listens on the port: every file fails on its own line, the run says 1.
        result = run(["send", "-r", "-q", "-j", "2", "--connect-timeout", "3", "--to",
                      "PACS@127.0.0.1:%d" % free_port(), "--report", report, self.archive])
        self.assertEqual(result.returncode, 1, result.stderr)
        for printed in result.stdout.decode().splitlines():  # pictures left out, by file
            self.assertTrue(printed.startswith(self.archive + os.sep), printed)
            self.assertIn(printed.split(": ")[0], [self.archive_path(r) for r in taken])
        lines = {line["path"]: line for line in read_report(report)}
        self.assertEqual(sorted(lines), sorted(self.archive_path(r) for r in taken))
        for relative, kind in taken.items():
            line = lines[self.archive_path(relative)]
            self.assertEqual((line["status"], line["exit"], line["outputs"]), ("failed", 1, []))
            if kind == "readable":  # the peer named, as the one-file run names it
                self.assertTrue(line["reason"].startswith("qxv send: "), line)
                self.assertIn("127.0.0.1", line["reason"])
            else:
                self.assertIn("is not a QXV file", line["reason"])
        # A PACS of our own: each instance stored once, each line named by its file.
        orthanc = Orthanc(tempfile.mkdtemp(dir=self.root))
        orthanc.start()
        try:
            files = [self.archive_path(r) for r in ["good.qxv", "UPPER.QXV", "clinic b/same.qxv"]]
            report = os.path.join(self.root, "report-pacs.jsonl")
            result = run(["send", "-q", "-j", "2", "--patient-id", "P-8", "--to", orthanc.to(),
                          "--report", report] + files)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(sorted(line["path"] for line in read_report(report)), sorted(files))
            printed = result.stdout.decode().splitlines()
            for path in files:
                self.assertTrue([p for p in printed if p.startswith(path + ": ")], path)
            self.assertTrue(all(any(p.startswith(f + ": ") for f in files) for p in printed))
            stored = orthanc.get("/instances")
            self.assertEqual(len(stored), len(printed))
            self.assertEqual({orthanc.get("/instances/%s/simplified-tags" % i)["PatientID"]
                              for i in stored}, {"P-8"})
        finally:
            orthanc.stop()

    def test_each_file_has_the_status_and_findings_of_its_own_run(self):
        report = os.path.join(self.root, "report-alone.jsonl")
        batch = run(["check", "-r", "--json", "--report", report, self.archive])
        lines = {line["path"]: line for line in read_report(report)}
        printed = [json.loads(l) for l in batch.stdout.splitlines()]
        self.assertEqual(len(printed), sum(1 for k in self.expected["taken"].values()
                                           if k == "readable"))
        for relative in self.expected["taken"]:
            path = self.archive_path(relative)
            alone = run(["check", "--json", path])
            with self.subTest(file=relative):
                self.assertEqual(lines[path]["exit"], alone.returncode)
                if alone.returncode == 1:
                    self.assertEqual(lines[path]["reason"], alone.stderr.decode().strip())
                else:
                    self.assertEqual(lines[path]["findings"],
                                     json.loads(alone.stdout)["findings"])

    def test_links_out_of_the_tree_are_followed_only_when_asked(self):
        far = os.path.join(self.archive, "link-out", "far.qxv")
        for extra, taken in [([], False), (["--follow-symlinks"], True)]:
            with self.subTest(options=extra):
                report = os.path.join(self.root, "report-links.jsonl")
                run(["check", "-r", "-q", "--report", report] + extra + [self.archive])
                paths = [line["path"] for line in read_report(report)]
                self.assertEqual(far in paths, taken)
                self.assertIn(self.archive_path("link-in.qxv"), paths)
                self.assertEqual(len(paths), len(set(paths)))

    def test_check_lists_findings_with_their_file(self):
        path = self.archive_path("hostile/png-60000.qxv")
        alone = json.loads(run(["check", "--json", path]).stdout)
        self.assertTrue(alone["findings"])
        result = run(["check", "-q", path, self.archive_path("good.qxv")])
        for finding in alone["findings"]:
            self.assertIn("%s: slot %d" % (path, finding["slot"]), result.stdout.decode())
            self.assertIn(finding["message"], result.stdout.decode())

    def test_exit_status_summarises(self):
        good = self.archive_path("good.qxv")
        hostile = self.archive_path("hostile/png-60000.qxv")
        refused = self.archive_path("hostile/random-bytes.qxv")
        cases = [
            (["check", good, good], 0),
            (["check", good, hostile], 3),
            (["check", good, hostile, refused], 1),
            (["check", "-j", "0", good], 2),
            (["check", "--shard", "5/4", good], 2),
            (["check", "--shard", "x", good], 2),
            (["thumbnail", "-r", self.archive, self.fresh("t")], 2),  # no --size
            (["thumbnail", "--size", "9", good, self.fresh("t")], 2),  # checked by the command
            (["export", "--format", "doc", good, self.fresh("t")], 2),
            (["extract", "-r", self.archive], 2),  # no OUT
            (["dicom", "-r", self.archive], 2),  # no OUT
            (["send", "-r", self.archive], 2),  # no --to
        ]
        for args, status in cases:
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual(result.returncode, status, result.stderr)
                if status == 2:
                    self.assertIn(b"Usage: qxv", result.stderr)

    def test_one_file_forms_are_unchanged(self):
        good = self.archive_path("good.qxv")
        result = run(["check", "--json", good])
        self.assertEqual(json.loads(result.stdout)["file"], good)
        self.assertEqual(result.stderr, b"")
        result = run(["check", self.archive])
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, "%s is a folder.\n" % self.archive))
        out = os.path.join(self.fresh("single"), "x.png")
        os.makedirs(os.path.dirname(out))
        self.assertEqual(run(["thumbnail", good, out, "64"]).returncode, 0)
        self.assertTrue(os.path.exists(out))
        result = run(["extract", good])
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"extract takes FILE and DIR.", result.stderr)

    def test_an_existing_folder_is_replaced_only_with_force(self):
        good = self.archive_path("good.qxv")
        twice = run(["extract", good, good, self.fresh("twice")])
        self.assertEqual(twice.returncode, 1)  # one output for two files: the second fails
        self.assertIn(b"would write the output of another file", twice.stderr)
        out = self.fresh("again")
        self.assertEqual(run(["extract", "-q", good, out]).returncode, 0)
        again = run(["extract", "-q", good, out])
        self.assertEqual(again.returncode, 1)
        self.assertIn(b"--force", again.stderr)
        self.assertEqual(run(["extract", "-q", "--force", good, out]).returncode, 0)
        self.assertIn("manifest.json", os.listdir(os.path.join(out, "good.qxv.d")))

    def test_four_shards_with_gnu_parallel_equal_one_run(self):
        for name in ["check", "extract"]:
            command, suffix = COMMANDS[name]
            with self.subTest(command=name):
                single_out = self.fresh("single-" + name)
                single_report = os.path.join(self.root, "single-%s.jsonl" % name)
                run(command + ["-r", "-q", "--report", single_report, self.archive] +
                    ([single_out] if suffix else []))
                shard_out = self.fresh("shards-" + name)
                reports = os.path.join(self.root, "shard-%s-{}.jsonl" % name)
                cmd = ["parallel", "-j4", "--halt", "never", QXV] + command + [
                    "-r", "-q", "-j1", "--shard", "{}/4", "--report", reports, self.archive]
                cmd += ([shard_out] if suffix else []) + [":::", "1", "2", "3", "4"]
                subprocess.run(cmd, capture_output=True, timeout=300,
                               env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
                shard_lines = []
                for k in range(1, 5):
                    lines = read_report(reports.replace("{}", str(k)))
                    self.assertLess(len(lines), len(self.expected["taken"]))
                    shard_lines += lines

                def key(line):
                    outputs = [os.path.relpath(o, shard_out if o.startswith(shard_out)
                                               else single_out) for o in line["outputs"]]
                    return (line["path"], line["status"], line["exit"],
                            json.dumps(line.get("findings")), tuple(outputs))
                single_lines = read_report(single_report)
                self.assertEqual(len(shard_lines), len(single_lines))
                self.assertEqual(sorted(map(key, shard_lines)), sorted(map(key, single_lines)))
                if suffix:
                    self.assertEqual(files_under(shard_out), files_under(single_out))

    def test_resume_after_a_kill_does_each_file_once(self):
        root = self.fresh("resume")
        os.makedirs(root)
        expected = make_corpus(root, copies=40)
        archive = os.path.join(root, "archive")
        out = os.path.join(root, "out")
        report = os.path.join(root, "report.jsonl")
        args = ["thumbnail", "--size", "32", "-r", "-j", "2", "--report", report, archive, out]
        first = subprocess.Popen([QXV] + args, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        wait_for_lines(report, 5, first)
        workers = children_of(first.pid)
        self.assertTrue(workers)
        first.kill()
        first.wait()
        self.assertEqual(first.returncode, -signal.SIGKILL)
        deadline = time.monotonic() + 10
        while any(alive(w) for w in workers) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual([w for w in workers if alive(w)], [], "workers die with their parent")
        done_before = len(read_report(report))
        self.assertLess(done_before, len(expected["taken"]))
        result = run(["thumbnail", "--size", "32", "-r", "--resume", report, archive, out])
        self.assertEqual(result.returncode, 1, result.stderr)
        paths = [line["path"] for line in read_report(report)]
        self.assertEqual(sorted(paths),
                         sorted(os.path.join(archive, r) for r in expected["taken"]))
        self.assertIn(b"ended in an earlier run", result.stderr)
        self.assertFalse([p for p in files_under(out) if ".qxv-partial-" in p])
        readable = [r for r, k in expected["taken"].items() if k == "readable"]
        self.assertEqual(sorted(p for p in files_under(out) if p.endswith(".png")),
                         sorted(r + ".png" for r in readable))

    def test_largest_files_start_first(self):
        # A long file started last would leave the other workers idle at the end.
        report = os.path.join(self.fresh("largest-first"), "report.jsonl")
        os.makedirs(os.path.dirname(report))
        run(["check", "-r", "-j", "1", "-q", "--report", report, self.archive])
        sizes = [line["size"] for line in read_report(report)]
        self.assertGreater(len(set(sizes)), 3)
        self.assertEqual(sizes, sorted(sizes, reverse=True))

    def test_a_worker_that_dies_fails_its_file_and_no_other(self):
        # One worker runs file after file; killed in the middle of a file, that file fails with
        # the signal named, and a new worker runs the rest.
        root = self.fresh("worker-dies")
        os.makedirs(root)
        expected = make_corpus(root, copies=100)
        archive = os.path.join(root, "archive")
        report = os.path.join(root, "report.jsonl")
        process = subprocess.Popen([QXV, "check", "-r", "-j", "1", "--report", report, archive],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        wait_for_lines(report, 10, process)
        killed = False
        while not killed and process.poll() is None:
            for worker in children_of(process.pid):
                if not stopped(worker):
                    continue
                if waiting_for_a_file(worker):
                    os.kill(worker, signal.SIGCONT)
                    continue
                os.kill(worker, signal.SIGKILL)
                killed = True
                break
        _, err = process.communicate(timeout=120)
        self.assertTrue(killed)
        self.assertEqual(process.returncode, 1, err)
        lines = read_report(report)
        by_path = {line["path"]: line for line in lines}
        self.assertEqual(len(by_path), len(lines))
        self.assertEqual(sorted(by_path),
                         sorted(os.path.join(archive, r) for r in expected["taken"]))
        victims = [path for path, line in by_path.items()
                   if "signal 9" in line.get("reason", "")]
        self.assertEqual(len(victims), 1, err)
        for relative, kind in expected["taken"].items():
            path = os.path.join(archive, relative)
            if path not in victims:
                self.assertEqual(by_path[path]["status"] == "failed", kind == "refused", path)

    def test_interrupt_leaves_no_partial_output(self):
        root = self.fresh("interrupt")
        os.makedirs(root)
        make_corpus(root, copies=40)
        archive = os.path.join(root, "archive")
        for sig, status in [(signal.SIGINT, 130), (signal.SIGTERM, 143)]:
            with self.subTest(signal=sig):
                out = os.path.join(root, "out-%d" % sig)
                report = os.path.join(root, "report-%d.jsonl" % sig)
                process = subprocess.Popen(
                    [QXV, "export", "-r", "-j", "2", "--report", report, archive, out],
                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                    env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
                wait_for_lines(report, 3, process)
                process.send_signal(sig)
                _, err = process.communicate(timeout=60)
                self.assertEqual(process.returncode, status, err)
                self.assertIn(b"interrupted", err)
                lines = read_report(report)
                written = sorted(o for line in lines for o in line["outputs"])
                on_disk = sorted(os.path.join(out, p) for p in files_under(out)
                                 if os.path.isfile(os.path.join(out, p)))
                self.assertEqual(on_disk, written)  # nothing beside what the report holds
                for output in written:
                    with open(output, "rb") as f:
                        self.assertTrue(f.read().rstrip().endswith(b"</html>"), output)
                self.assertLess(len(lines), 50)

    def test_ctrl_c_on_a_terminal(self):
        """Ctrl-C typed on the run's terminal reaches the batch and its workers alike."""
        root = self.fresh("ctrl-c")
        os.makedirs(root)
        make_corpus(root, copies=40)
        out = os.path.join(root, "out")
        report = os.path.join(root, "report.jsonl")
        pid, terminal = pty.fork()
        if pid == 0:
            os.environ["QT_QPA_PLATFORM"] = "offscreen"
            os.execv(QXV, [QXV, "thumbnail", "--size", "32", "-r", "-j", "2", "--report", report,
                           os.path.join(root, "archive"), out])
        shown = b""
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if os.path.exists(report) and read_bytes(report).count(b"\n") >= 3:
                break
            ready, _, _ = select.select([terminal], [], [], 0.05)
            if ready:
                shown += os.read(terminal, 65536)
        os.write(terminal, b"\x03")  # the terminal's interrupt character
        while True:
            try:
                chunk = os.read(terminal, 65536)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        _, status = os.waitpid(pid, 0)
        os.close(terminal)
        self.assertEqual(os.waitstatus_to_exitcode(status), 130, shown[-400:])
        self.assertIn(b"interrupted", shown)
        self.assertIn(b"files  ", shown)  # the bar was drawn
        lines = read_report(report)
        written = sorted(o for line in lines for o in line["outputs"])
        self.assertEqual(sorted(os.path.join(out, p) for p in files_under(out)
                                if p.endswith(".png")), written)
        self.assertFalse([p for p in files_under(out) if ".qxv-partial-" in p])

    def run_on_terminal(self, args):
        """Runs qxv with standard error on a pseudo-terminal; answers (status, what it showed)."""
        master, slave = pty.openpty()
        process = subprocess.Popen([QXV] + args, stdout=subprocess.DEVNULL, stderr=slave,
                                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        os.close(slave)
        shown = b""
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            try:
                chunk = os.read(master, 65536) if ready else b""
            except OSError:
                chunk = b""
            if not chunk:
                break
            shown += chunk
        os.close(master)
        return process.wait(), shown

    def test_progress_bar_on_a_terminal_only(self):
        good = self.archive_path("good.qxv")
        files = [good] * 1 + [self.archive_path(r) for r, k in self.expected["taken"].items()
                              if k == "readable"]
        started = time.monotonic()
        status, shown = self.run_on_terminal(["check", "-j", "1"] + files)
        elapsed = time.monotonic() - started
        self.assertEqual(status, 3)
        total = len(files)
        self.assertIn(b"%d/%d files" % (total, total), shown)
        self.assertIn(b"left  0 failed", shown)
        draws = shown.count(b"files  ")
        self.assertGreaterEqual(draws, 2)
        self.assertLessEqual(draws, elapsed * 4 + 3, "redrawn at most four times a second")
        status, shown = self.run_on_terminal(["check", "-q", "-j", "1"] + files)
        self.assertEqual(status, 3)
        self.assertEqual(shown, b"")
        piped = run(["check", "-j", "1"] + files)
        self.assertNotIn(b"files  ", piped.stderr)
        self.assertNotIn(b"\r", piped.stderr)
        self.assertIn(b"%d files:" % total, piped.stderr)


def qxv_file(images):
    """A one-slot QXV file holding `images` (byte strings) as the slot's pictures."""
    sizes = "".join("%d;" % len(image) for image in images)
    lines = ["\ufeff", "[FMS]", "Visible=1", "Pos0=0;0;500;1000", "ImgSize0=" + sizes, "<<END>>"]
    header = "\r\n".join(lines)
    return header.encode("utf-16-le") + b"".join(images)


def png(width, height):
    """A grey PNG picture."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    rows = b"".join(b"\0" + b"\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def request(arguments):
    """A request on a worker's channel: its size, the argument count, then counted strings."""
    body = struct.pack("<I", len(arguments))
    for argument in arguments:
        encoded = os.fsencode(argument)
        body += struct.pack("<I", len(encoded)) + encoded
    return struct.pack("<I", len(body)) + body


class WorkerChannelTest(unittest.TestCase):
    """A batch run's worker, `qxv --batch-worker COMMAND`, driven on its channel (fd 3) the way
    the batch run drives it."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qxv-worker-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.start()
        self.addCleanup(self.stop)

    def start(self):
        ours, theirs = socket.socketpair()
        self.channel = ours
        self.channel.settimeout(120)
        out_read, out_write = os.pipe()
        err_read, err_write = os.pipe()
        self.pid = os.posix_spawn(
            QXV, [QXV, "--batch-worker", "check"],
            dict(os.environ, QT_QPA_PLATFORM="offscreen"),
            file_actions=[(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                          (os.POSIX_SPAWN_DUP2, out_write, 1),
                          (os.POSIX_SPAWN_DUP2, err_write, 2),
                          (os.POSIX_SPAWN_DUP2, theirs.fileno(), 3)])
        for fd in (out_write, err_write):
            os.close(fd)
        theirs.close()
        self.out = os.fdopen(out_read, "rb", buffering=0)
        self.err = os.fdopen(err_read, "rb")
        self.ended = None

    def stop(self):
        """Closes the channel; the worker's exit status and what it wrote to standard error."""
        if self.ended is None:
            self.channel.close()
            err = self.err.read()
            self.out.close()
            self.err.close()
            self.ended = (os.waitstatus_to_exitcode(os.waitpid(self.pid, 0)[1]), err)
        return self.ended

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def answer(self):
        data = b""
        while len(data) < 4:
            try:
                got = self.channel.recv(4 - len(data))
            except ConnectionResetError:  # it ended with our bytes unread
                return None
            if not got:
                return None
            data += got
        return struct.unpack("<i", data)[0]

    def check(self, path):
        self.channel.sendall(request([QXV, "check", "--json", "--", path]))
        return self.answer()

    def test_files_one_after_another_each_output_before_its_answer(self):
        good = self.write("good.qxv", qxv_file([png(48, 32)]))
        junk = self.write("junk.qxv", qxv_file([b"not a picture" * 10]))
        os.set_blocking(self.out.fileno(), False)
        for path, status in ((good, 0), (junk, 3), (good, 0)):
            self.assertEqual(self.check(path), status, path)
            printed = json.loads(self.out.read())
            self.assertEqual(printed["file"], path)
            self.assertEqual(bool(printed["findings"]), status == 3)

    def test_a_broken_request_ends_the_worker_and_is_not_answered(self):
        good = request([QXV, "check", "--", "x.qxv"])
        size = len(good) - 4
        cases = {
            "size beyond any request": struct.pack("<I", 0xFFFFFFF0) + good[4:],
            "body shorter than its size": struct.pack("<I", size + 100) + good[4:],
            "no argument": request([]),
            "more arguments than the body holds": good[:4] + struct.pack("<I", 9) + good[8:],
            "argument longer than the body": good[:8] + struct.pack("<I", 0x7FFFFFFF) + good[12:],
            "bytes after the last argument": struct.pack("<I", size + 3) + good[4:] + b"abc",
        }
        for name, data in cases.items():
            with self.subTest(name):
                self.stop()
                self.start()
                self.channel.sendall(data)
                self.channel.shutdown(socket.SHUT_WR)
                self.assertIsNone(self.answer())
                self.assertEqual(self.stop(), (0, b""))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--qxv", required=True)
    parser.add_argument("--corpus-maker", required=True)
    options, rest = parser.parse_known_args()
    # A private runtime folder for every Qt program the tests start.
    runtime = tempfile.mkdtemp(prefix="qxv-batch-runtime-")
    os.chmod(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    atexit.register(shutil.rmtree, runtime, True)
    QXV = os.path.abspath(options.qxv)
    CORPUS_MAKER = os.path.abspath(options.corpus_maker)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
