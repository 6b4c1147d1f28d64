#!/usr/bin/env python3
"""qxv dicom and qxv send as a user runs them.

FileSetTest: the instances written for the sample and for a file of every stored format pass
dciodvfy with no error, read back with dcmdump, dcmj2pnm and pydicom to the pixels the viewer
decodes (an encapsulated JPEG fragment to the bytes `qxv extract` writes), and carry the
expected attributes. PacsTest: a real Orthanc, started here on 127.0.0.1 with its own
configuration, free ports and a temporary storage folder, receives them by `qxv send`.
"""

import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

import pydicom
from pydicom.encaps import generate_pixel_data_frame

ARGS = None
JPEG_BASELINE = "1.2.840.10008.1.2.4.50"
JPEG_EXTENDED = "1.2.840.10008.1.2.4.51"
EXPLICIT_LITTLE = "1.2.840.10008.1.2.1"


def run(*command, check_exit=None, timeout=300):
    result = subprocess.run([str(c) for c in command], capture_output=True, timeout=timeout)
    if check_exit is not None and result.returncode != check_exit:
        raise AssertionError(f"{command} exited {result.returncode}:\n"
                             f"{result.stdout.decode()}\n{result.stderr.decode()}")
    return result


def qxv(*arguments, **kwargs):
    return run(ARGS.qxv, *arguments, **kwargs)


def instance_files(folder):
    files = []
    for root, _, names in os.walk(folder):
        files += [os.path.join(root, n) for n in names if n != "DICOMDIR"]
    return sorted(files)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maxval; comments not written by Qt
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at:]
    if fields[0] == b"P5":  # grey: as RGB
        pixels = bytes(v for v in pixels for _ in range(3))
    return width, height, pixels


def dicom_rgb(ds):
    """The instance's uncompressed pixels as 8-bit RGB, 16-bit grey spread over the bits its
    values use, as the viewer shows it."""
    raw = ds.PixelData
    count = ds.Rows * ds.Columns
    if ds.PhotometricInterpretation == "RGB":
        return raw[:count * 3]
    if ds.BitsAllocated == 16:
        values = [int.from_bytes(raw[2 * i:2 * i + 2], "little") for i in range(count)]
        full = (1 << max(values).bit_length()) - 1
        grey = bytes((v * 255 + full // 2) // full if full else 0 for v in values)
    else:
        grey = raw[:count]
    return bytes(v for v in grey for _ in range(3))


def dciodvfy(path):
    report = run("dciodvfy", path).stderr.decode(errors="replace")
    errors = [line for line in report.splitlines() if line.startswith("Error")]
    warnings = [line for line in report.splitlines() if line.startswith("Warning")]
    return errors, warnings


class Fixtures:
    """The sample and a file of every stored format, made once."""
    folder = None

    @classmethod
    def make(cls):
        if cls.folder:
            return
        cls.folder = tempfile.mkdtemp(prefix="qxv-dicom-")
        cls.formats = os.path.join(cls.folder, "formats.qxv")
        run(ARGS.fixture_maker, "formats", cls.formats, ARGS.gif, check_exit=0)
        cls.sample = ARGS.sample

    @classmethod
    def decoded(cls, qxv_file):
        """The viewer's own decode of every image: {(slot, index): (w, h, rgb)}."""
        out = tempfile.mkdtemp(dir=cls.folder)
        run(ARGS.fixture_maker, "decode", qxv_file, out, check_exit=0)
        decoded = {}
        for name in os.listdir(out):
            slot, index = name[:-4].split("-")
            decoded[(int(slot), int(index))] = read_ppm(os.path.join(out, name))
        return decoded

    @classmethod
    def extracted(cls, qxv_file):
        out = tempfile.mkdtemp(dir=cls.folder)
        qxv("extract", qxv_file, out, check_exit=0)
        manifest = json.load(open(os.path.join(out, "manifest.json")))
        files = {}
        for slot in manifest["slots"]:
            for image in slot["images"]:
                with open(os.path.join(out, image["file"]), "rb") as f:
                    files[(slot["slot"], image["index"])] = f.read()
        return files


def place(path):
    """(slot, index) from DIR/<study>/Sss/Iii."""
    series, image = path.split(os.sep)[-2:]
    return (-1 if series == "LAYOUT" else int(series[1:]), int(image[1:]))


class FileSetTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Fixtures.make()

    def convert(self, qxv_file, *options, expect_exit=0):
        out = tempfile.mkdtemp(dir=Fixtures.folder)
        result = qxv("dicom", *options, qxv_file, out)
        self.assertEqual(result.returncode, expect_exit, result.stderr.decode())
        return out, result

    def test_every_instance_and_the_dicomdir_pass_the_validator(self):
        warnings = set()
        for qxv_file, exit_code in ((Fixtures.sample, 0), (Fixtures.formats, 3)):
            out, _ = self.convert(qxv_file, "--layout", expect_exit=exit_code)
            for path in instance_files(out) + [os.path.join(out, "DICOMDIR")]:
                errors, found = dciodvfy(path)
                self.assertEqual(errors, [], path)
                warnings.update(found)
        print("dciodvfy warnings left:\n  " + "\n  ".join(sorted(warnings)))

    def test_pixels_read_back_as_the_viewer_decodes_them(self):
        for qxv_file, exit_code in ((Fixtures.sample, 0), (Fixtures.formats, 3)):
            out, _ = self.convert(qxv_file, expect_exit=exit_code)
            decoded = Fixtures.decoded(qxv_file)
            extracted = Fixtures.extracted(qxv_file)
            written = {place(p): p for p in instance_files(out)}
            self.assertEqual(set(written), set(decoded), "one instance per decodable image")
            for key, path in sorted(written.items()):
                with self.subTest(file=os.path.basename(qxv_file), image=key):
                    self.assertEqual(run("dcmdump", path).returncode, 0)
                    ds = pydicom.dcmread(path)
                    width, height, viewer = decoded[key]
                    self.assertEqual((ds.Columns, ds.Rows), (width, height))
                    syntax = ds.file_meta.TransferSyntaxUID
                    if syntax in (JPEG_BASELINE, JPEG_EXTENDED):
                        fragment = next(generate_pixel_data_frame(ds.PixelData, 1))
                        original = extracted[key]
                        # Fragments have an even length: one zero byte pads an odd count.
                        self.assertEqual(fragment[:len(original)], original)
                        self.assertLessEqual(len(fragment) - len(original), 1)
                        self.check_dcmj2pnm(path, viewer, tolerance=0 if ds.SamplesPerPixel == 1
                                            else 3)
                    else:
                        self.assertEqual(syntax, EXPLICIT_LITTLE)
                        self.assertEqual(dicom_rgb(ds), viewer)
                        if ds.BitsAllocated == 8:
                            self.check_dcmj2pnm(path, viewer, tolerance=0)

    def check_dcmj2pnm(self, path, viewer, tolerance):
        ppm = path + ".ppm"
        run("dcmj2pnm", "--write-raw-pnm", path, ppm, check_exit=0)
        width, height, pixels = read_ppm(ppm)
        os.remove(ppm)
        self.assertEqual(len(pixels), len(viewer))
        largest = max(abs(a - b) for a, b in zip(pixels, viewer))
        self.assertLessEqual(largest, tolerance)

    def test_attributes_say_what_the_layout_knows(self):
        out, result = self.convert(Fixtures.formats, "--patient-name", "Doe^Jane",
                                   "--patient-id", "P-17", "--birth-date", "19800229",
                                   "--sex", "F", "--study-date", "20260314", expect_exit=3)
        stderr = result.stderr.decode()
        self.assertIn("slot 6 image 0 not written", stderr)
        self.assertIn("slot 6 image 1 not written", stderr)
        by_place = {place(p): pydicom.dcmread(p) for p in instance_files(out)}
        self.assertNotIn((6, 0), by_place)
        cases = [  # place, modality, series description, tooth codes, transfer syntax
            ((0, 0), "IO", "11,12,21", ["T-54280", "T-54270", "T-54290"], JPEG_BASELINE),
            ((1, 0), "PX", "Panoramic", [], JPEG_BASELINE),
            ((2, 0), "IO", "36,85,85", ["T-54390", "T-54750"], JPEG_EXTENDED),
            ((3, 0), "XC", "Right profile", [], EXPLICIT_LITTLE),
            ((4, 0), "OT", "Mixed/PNG ünïcode", [], EXPLICIT_LITTLE),
            ((5, 0), "OT", "DUVEDOzovo", [], EXPLICIT_LITTLE),
        ]
        for key, modality, description, teeth, syntax in cases:
            with self.subTest(image=key):
                ds = by_place[key]
                self.assertEqual(ds.Modality, modality)
                self.assertEqual(ds.SeriesDescription, description)
                self.assertEqual(ds.SeriesNumber, key[0] + 1)
                self.assertEqual(ds.InstanceNumber, key[1] + 1)
                self.assertEqual(ds.file_meta.TransferSyntaxUID, syntax)
                codes = [item.CodeValue for item in ds.get("PrimaryAnatomicStructureSequence", [])]
                self.assertEqual(codes, teeth)
                self.assertEqual(str(ds.PatientName), "Doe^Jane")
                self.assertEqual((ds.PatientID, ds.PatientBirthDate, ds.PatientSex, ds.StudyDate),
                                 ("P-17", "19800229", "F", "20260314"))
                # Type 2 attributes nobody gave: present and empty.
                for keyword in ("AccessionNumber", "ReferringPhysicianName", "StudyTime"):
                    self.assertIn(keyword, ds)
                    self.assertEqual(str(ds.data_element(keyword).value or ""), "")
                comments = str(ds.get("ImageComments", ""))
                self.assertIn("First line\r\nSecond line", comments)
                self.assertEqual("Alert" in comments, key == (0, 0))
        grey16 = by_place[(4, 3)]
        self.assertEqual((grey16.BitsAllocated, grey16.BitsStored), (16, 16))
        self.assertEqual(grey16.PhotometricInterpretation, "MONOCHROME2")
        self.assertEqual(by_place[(4, 1)].PhotometricInterpretation, "MONOCHROME2")
        self.assertEqual(by_place[(1, 0)].PhotometricInterpretation, "YBR_FULL_422")

    def test_uids_come_from_the_content(self):
        def uids(out):
            return sorted((ds.StudyInstanceUID, ds.SeriesInstanceUID, ds.SOPInstanceUID)
                          for ds in map(pydicom.dcmread, instance_files(out)))
        first, _ = self.convert(Fixtures.sample)
        again, _ = self.convert(Fixtures.sample, "--patient-name", "Other^Name")
        fresh, _ = self.convert(Fixtures.sample, "--new-uids")
        self.assertEqual(uids(first), uids(again))
        self.assertTrue(all(u.startswith("2.25.") for row in uids(first) for u in row))
        self.assertEqual(len({row[2] for row in uids(first)}), len(uids(first)))
        self.assertTrue(set(r[2] for r in uids(first)).isdisjoint(r[2] for r in uids(fresh)))

    def test_one_folder_collects_studies_and_refuses_to_overwrite(self):
        out, _ = self.convert(Fixtures.sample)
        self.assertEqual(qxv("dicom", Fixtures.formats, out).returncode, 3)
        again = qxv("dicom", Fixtures.sample, out)
        self.assertEqual(again.returncode, 1)
        self.assertIn("--force", again.stderr.decode())
        self.assertEqual(qxv("dicom", "--force", Fixtures.sample, out).returncode, 0)
        directory = pydicom.dcmread(os.path.join(out, "DICOMDIR"))
        records = directory.DirectoryRecordSequence
        studies = [r for r in records if r.DirectoryRecordType == "STUDY"]
        images = [r for r in records if r.DirectoryRecordType == "IMAGE"]
        self.assertEqual(len(studies), 2)
        self.assertEqual(len(images), len(instance_files(out)))
        for record in images:
            self.assertTrue(os.path.isfile(os.path.join(out, *record.ReferencedFileID)))

    def test_bad_identity_is_a_usage_error(self):
        for option, value in (("--birth-date", "1980-02-29"), ("--study-date", "20260230"),
                              ("--sex", "X"), ("--patient-id", "a\\b"), ("--accession", "x" * 17)):
            with self.subTest(option=option):
                result = qxv("dicom", option, value, Fixtures.sample, Fixtures.folder + "/bad")
                self.assertEqual(result.returncode, 2)
                self.assertIn(option, result.stderr.decode())
                self.assertFalse(os.path.exists(Fixtures.folder + "/bad"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Orthanc:
    """A PACS of our own: 127.0.0.1 only, free ports, a temporary storage folder."""
    AET = "QXVTESTPACS"

    def __init__(self, folder):
        self.folder = folder
        self.http = free_port()
        self.dicom = free_port()
        self.config = os.path.join(folder, "orthanc.json")
        storage = os.path.join(folder, "storage")
        with open(self.config, "w") as f:
            json.dump({"Name": "qxv-test", "StorageDirectory": storage,
                       "IndexDirectory": storage, "HttpPort": self.http,
                       "DicomPort": self.dicom, "DicomAet": self.AET,
                       "HttpBindAddress": "127.0.0.1", "DicomBindAddress": "127.0.0.1",
                       "RemoteAccessAllowed": False, "AuthenticationEnabled": False,
                       "DicomCheckCalledAet": True, "Plugins": []}, f)
        self.process = None

    def start(self):
        self.log = open(os.path.join(self.folder, "orthanc.log"), "ab")
        self.process = subprocess.Popen(["Orthanc", self.config], stdout=self.log,
                                        stderr=subprocess.STDOUT)
        deadline = time.time() + 60
        while time.time() < deadline:
            try:
                self.get("/system")
                return
            except OSError:
                time.sleep(0.3)
        raise AssertionError("Orthanc did not answer")

    def stop(self, sig=signal.SIGTERM):
        if self.process and self.process.poll() is None:
            self.process.send_signal(sig)
            self.process.wait(timeout=60)
        self.process = None

    def get(self, path, raw=False):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.http}{path}", timeout=30) as r:
            data = r.read()
        return data if raw else json.loads(data)

    def to(self, aet=AET):
        return f"{aet}@127.0.0.1:{self.dicom}"


class PacsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Fixtures.make()
        cls.orthanc = Orthanc(tempfile.mkdtemp(dir=Fixtures.folder))
        cls.orthanc.start()

    @classmethod
    def tearDownClass(cls):
        cls.orthanc.stop()

    def send(self, source, *options, expect_exit=0):
        result = qxv("send", source, "--to", self.orthanc.to(), *options)
        self.assertEqual(result.returncode, expect_exit,
                         result.stdout.decode() + result.stderr.decode())
        return result

    def stored(self):
        """{SOPInstanceUID: Orthanc instance id}."""
        return {self.orthanc.get(f"/instances/{i}/simplified-tags")["SOPInstanceUID"]: i
                for i in self.orthanc.get("/instances")}

    def test_the_pacs_holds_the_study_with_its_tags_and_jpeg_bytes(self):
        out = tempfile.mkdtemp(dir=Fixtures.folder)
        qxv("dicom", Fixtures.formats, out, check_exit=3)
        written = {pydicom.dcmread(p).SOPInstanceUID: p for p in instance_files(out)}
        result = self.send(Fixtures.formats, expect_exit=3)  # two images not decodable
        lines = result.stdout.decode().splitlines()
        self.assertEqual(sum(line.endswith(": stored") for line in lines), len(written))
        self.assertEqual(sum("not written" in line for line in lines), 2)
        self.send(Fixtures.sample)
        stored = self.stored()
        self.assertTrue(set(written) <= set(stored))
        extracted = Fixtures.extracted(Fixtures.formats)
        for uid, path in written.items():
            ds = pydicom.dcmread(path)
            tags = self.orthanc.get(f"/instances/{stored[uid]}/simplified-tags")
            with self.subTest(instance=path):
                self.assertEqual(tags["StudyInstanceUID"], ds.StudyInstanceUID)
                self.assertEqual(tags["Modality"], ds.Modality)
                self.assertEqual(tags.get("SeriesDescription", ""), ds.get("SeriesDescription", ""))
                if ds.file_meta.TransferSyntaxUID in (JPEG_BASELINE, JPEG_EXTENDED):
                    fragment = self.orthanc.get(f"/instances/{stored[uid]}/content/7fe0-0010/1",
                                                raw=True)
                    original = extracted[place(path)]
                    self.assertEqual(fragment[:len(original)], original)
                    self.assertLessEqual(len(fragment) - len(original), 1)
        study = {pydicom.dcmread(p).StudyInstanceUID for p in written.values()}
        self.assertEqual(len(study), 1)
        in_study = [i for i in stored.values()
                    if self.orthanc.get(f"/instances/{i}/simplified-tags")["StudyInstanceUID"]
                    in study]
        self.assertEqual(len(in_study), len(written))

    def test_sending_again_stores_no_duplicate(self):
        out = tempfile.mkdtemp(dir=Fixtures.folder)
        qxv("dicom", "--layout", Fixtures.sample, out, check_exit=0)
        self.send(Fixtures.sample)
        before = self.orthanc.get("/statistics")["CountInstances"]
        self.send(Fixtures.sample)
        self.send(out)  # the folder: the same instances, plus the layout
        after = self.orthanc.get("/statistics")["CountInstances"]
        self.assertIn(after - before, (0, 1))
        self.assertEqual(len(set(self.stored())), after)

    def test_an_unknown_ae_title_is_refused_in_one_line(self):
        result = qxv("send", Fixtures.sample, "--to", self.orthanc.to("NOSUCHPACS"))
        self.assertEqual(result.returncode, 1)
        message = result.stderr.decode().strip()
        self.assertEqual(len(message.splitlines()), 1, message)
        self.assertIn("NOSUCHPACS", message)

    def test_a_peer_that_is_not_there_is_reported_in_one_line(self):
        result = qxv("send", Fixtures.sample, "--to", f"X@127.0.0.1:{free_port()}",
                     "--connect-timeout", "3")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.decode().strip().splitlines()), 1)

    def test_a_pacs_stopped_mid_transfer_then_a_rerun_completes(self):
        many = os.path.join(Fixtures.folder, "many.qxv")
        run(ARGS.fixture_maker, "many", many, "24", check_exit=0)
        sender = subprocess.Popen([ARGS.qxv, "send", many, "--to", self.orthanc.to(),
                                   "--timeout", "10"], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        first = sender.stdout.readline().decode()
        self.orthanc.stop(signal.SIGKILL)
        rest, errors = sender.communicate(timeout=120)
        try:
            self.assertIn(": stored", first)
            self.assertIn(sender.returncode, (1, 3))
            lines = (first + rest.decode()).splitlines()
            self.assertTrue(any(not line.endswith(": stored") for line in lines) or
                            sender.returncode == 1, lines)
            self.assertTrue(errors.decode().strip(), "a clear word on standard error")
        finally:
            self.orthanc.start()
        rerun = self.send(many).stdout.decode().splitlines()
        self.assertEqual(len(rerun), 24)
        self.assertTrue(all(line.endswith(": stored") for line in rerun), rerun)
        # One study of 24 series of one instance each: what the first run stored was not
        # stored twice.
        studies = [s for s in self.orthanc.get("/studies?expand") if len(s["Series"]) == 24]
        self.assertEqual(len(studies), 1)
        for series in studies[0]["Series"]:
            self.assertEqual(len(self.orthanc.get(f"/series/{series}")["Instances"]), 1)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("suite")
    parser.add_argument("--qxv", required=True)
    parser.add_argument("--fixture-maker", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--gif", required=True)
    ARGS = parser.parse_args()
    try:
        suite = unittest.defaultTestLoader.loadTestsFromName(ARGS.suite, sys.modules[__name__])
        outcome = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        if Fixtures.folder:
            shutil.rmtree(Fixtures.folder, ignore_errors=True)
    sys.exit(0 if outcome.wasSuccessful() else 1)
