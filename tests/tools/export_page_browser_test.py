#!/usr/bin/python3
"""The page `qxv export FILE OUT.html` writes, opened in headless Chromium through Selenium.

Checks the layout in screenshot pixels, real mouse clicks (copy into the viewer slot, zoom and
restore, the chooser and a pick), a resize, the keyboard path, that the hostile label stays
text and runs nothing, and that the page makes no network request. The fixture is the one of
ExportFixture.h: solid-colour pictures, so that tiles can be checked by pixel.
"""
import argparse
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

ARGS = None
HOSTILE_LABEL = '<img src=x onerror=alert(1)>'
BACKGROUND = (64, 48, 32)
RED, GREEN, BLUE = (255, 0, 0), (0, 200, 0), (0, 0, 255)
RECTS = {0: (20, 20, 260, 460), 1: (300, 20, 280, 460), 2: (600, 20, 380, 460),
         3: (20, 520, 260, 460), 5: (300, 520, 680, 460)}
MARGIN = 8
CHROMIUM_FLAGS = ['--headless=new', '--no-sandbox', '--disable-gpu',
                  '--disable-background-networking', '--disable-component-update',
                  '--disable-sync', '--no-first-run', '--force-device-scale-factor=1',
                  '--window-size=1000,700']


def mul_div(a, b):
    """a * b / 1000, rounded to the nearest, halves away from zero (the view's MulDiv)."""
    product = a * b
    rounded = (abs(product) + 500) // 1000
    return -rounded if product < 0 else rounded


def expected_rect(slot, width, height):
    x, y, w, h = RECTS[slot]
    return (mul_div(x, width), mul_div(y, height), mul_div(w, width), mul_div(h, height))


class Png:
    """An 8-bit RGB or RGBA PNG, decoded (a screenshot)."""

    def __init__(self, data):
        assert data[:8] == b'\x89PNG\r\n\x1a\n'
        position, idat = 8, b''
        while position < len(data):
            length, kind = struct.unpack('>I4s', data[position:position + 8])
            body = data[position + 8:position + 8 + length]
            if kind == b'IHDR':
                self.width, self.height, depth, colour, _, _, interlace = struct.unpack(
                    '>IIBBBBB', body)
                assert depth == 8 and colour in (2, 6) and interlace == 0
                self.channels = 3 if colour == 2 else 4
            elif kind == b'IDAT':
                idat += body
            position += 12 + length
        raw = zlib.decompress(idat)
        stride = self.width * self.channels
        self.rows, previous = [], bytearray(stride)
        for y in range(self.height):
            start = y * (stride + 1)
            kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
            for i in range(stride):
                left = line[i - self.channels] if i >= self.channels else 0
                up = previous[i]
                upper_left = previous[i - self.channels] if i >= self.channels else 0
                if kind == 1:
                    line[i] = (line[i] + left) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + up) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + (left + up) // 2) & 0xFF
                elif kind == 4:
                    estimate = left + up - upper_left
                    pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - upper_left)
                    predictor = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
                    line[i] = (line[i] + predictor) & 0xFF
            self.rows.append(line)
            previous = line

    def pixel(self, x, y):
        x, y = int(x), int(y)
        offset = x * self.channels
        return tuple(self.rows[y][offset:offset + 3])


class ExportedPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.mkdtemp(prefix='qxv-export-page-')
        fixture = os.path.join(cls.temp, 'series.qxv')
        cls.page = os.path.join(cls.temp, 'series.html')
        subprocess.run([ARGS.fixture_maker, fixture], check=True)
        run = subprocess.run([ARGS.qxv, 'export', fixture, cls.page], capture_output=True)
        assert run.returncode == 0, run.stderr.decode()
        assert run.stderr == b'', run.stderr.decode()
        options = webdriver.ChromeOptions()
        for flag in CHROMIUM_FLAGS:
            options.add_argument(flag)
        options.add_argument('--user-data-dir=' + os.path.join(cls.temp, 'profile'))
        options.set_capability('goog:loggingPrefs', {'performance': 'ALL', 'browser': 'ALL'})
        cls.driver = webdriver.Chrome(options=options)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.temp, ignore_errors=True)

    def setUp(self):
        self.driver.set_window_size(1000, 700)
        self.driver.get('file://' + self.page)
        self.driver.get_log('performance')  # from here on: this test's requests only

    # ---- helpers

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def viewport(self):
        return tuple(self.js('return [innerWidth, innerHeight];'))

    def tile(self, slot):
        return self.driver.find_element(By.CSS_SELECTOR, '[data-slot="%d"]' % slot)

    def rect_of(self, element):
        r = self.js('const r = arguments[0].getBoundingClientRect();'
                    'return [r.left, r.top, r.width, r.height];', element)
        return tuple(round(v) for v in r)

    def screenshot(self, name):
        data = self.driver.get_screenshot_as_png()
        if ARGS.artifacts:
            os.makedirs(ARGS.artifacts, exist_ok=True)
            with open(os.path.join(ARGS.artifacts, name + '.png'), 'wb') as out:
                out.write(data)
        return Png(data)

    def centre(self, slot):
        x, y, w, h = self.rect_of(self.tile(slot))
        return x + w // 2, y + h // 2

    def assertColour(self, actual, expected, tolerance=12, where=''):
        for a, e in zip(actual, expected):
            self.assertLessEqual(abs(a - e), tolerance, '%s: %s, not %s' % (where, actual, expected))

    def image_src(self, slot):
        return self.js('const i = arguments[0].querySelector(".picture img");'
                       'return i.hidden ? null : i.getAttribute("src");', self.tile(slot))

    def data(self):
        return json.loads(self.js('return document.getElementById("qxv-data").textContent;'))

    def chooser_visible(self):
        return self.js('return !document.getElementById("chooser").hidden;')

    def assertLaidOut(self):
        width, height = self.viewport()
        for slot in RECTS:
            self.assertEqual(self.rect_of(self.tile(slot)), expected_rect(slot, width, height),
                             'slot %d at %dx%d' % (slot, width, height))

    # ---- the layout

    def test_layout_in_pixels(self):
        self.assertLaidOut()
        shot = self.screenshot('layout')
        self.assertColour(shot.pixel(3, 3), BACKGROUND, 0, 'background')
        self.assertColour(shot.pixel(*self.centre(0)), RED, 0, 'slot 0')
        self.assertColour(shot.pixel(*self.centre(1)), GREEN, 12, 'slot 1')
        # The 10-bit grey picture, stretched: its top half is white, not nearly black.
        x, y, w, h = self.rect_of(self.tile(2))
        self.assertColour(shot.pixel(x + w // 2, y + h // 2 - 10), (255, 255, 255), 0, 'slot 2')
        # The tile's images are fitted: slot 0's 2:1 picture spans the picture area's width.
        x, y, w, h = self.rect_of(self.tile(0))
        self.assertColour(shot.pixel(x + MARGIN + 1, y + h // 2), RED, 0, 'slot 0 left')
        self.assertColour(shot.pixel(x + w // 2, y + MARGIN + 2), BACKGROUND, 0, 'slot 0 top')

    def test_label_box_sits_at_the_pictures_top_right(self):
        tile = self.tile(0)
        label = tile.find_element(By.CSS_SELECTOR, '.label')
        picture = tile.find_element(By.CSS_SELECTOR, '.picture img')
        self.assertEqual(label.text, 'Upper')
        lx, ly, lw, lh = self.rect_of(label)
        px, py, pw, ph = self.rect_of(picture)
        self.assertEqual((lx + lw, ly), (px + pw, py))
        self.assertTrue(8 <= lh <= 20 and 20 <= lw < pw, (lw, lh))
        shot = self.screenshot('label')
        pixels = [shot.pixel(x, y) for x in range(lx, lx + lw) for y in range(ly, ly + lh)]
        white = sum(1 for p in pixels if p == (255, 255, 255))
        dark = sum(1 for p in pixels if max(p) < 0x80)
        self.assertGreater(white, len(pixels) // 2, 'a white box')
        self.assertGreater(dark, 10, 'with dark text')
        # The alert badge: a red disc at the picture area's bottom-right corner.
        x, y, w, h = self.rect_of(tile)
        badge = shot.pixel(x + w - MARGIN - 20, y + h - MARGIN - 14)
        self.assertGreater(badge[0], 180)
        self.assertLess(badge[1], 90)
        self.assertEqual(self.js('return arguments[0].alt', picture), 'Upper')
        for slot in (1, 2, 5):  # no alert there
            self.assertFalse(self.tile(slot).find_element(By.CSS_SELECTOR, '.badge').is_displayed())
            x, y, w, h = self.rect_of(self.tile(slot))
            self.assertNotEqual(shot.pixel(x + w - MARGIN - 20, y + h - MARGIN - 14), badge)

    def test_text_box_keeps_its_line_breaks(self):
        self.assertEqual(self.tile(3).text, 'First line\nSecond line')

    # ---- the mouse

    def test_click_copies_into_the_viewer_slot(self):
        self.assertIsNone(self.image_src(5))
        ActionChains(self.driver).click(self.tile(0)).perform()
        self.assertEqual(self.image_src(5), self.image_src(0))
        viewer = self.tile(5)
        self.assertEqual(viewer.find_element(By.CSS_SELECTOR, '.label').text, 'Upper')
        self.assertTrue(viewer.find_element(By.CSS_SELECTOR, '.badge').is_displayed())
        self.assertColour(self.screenshot('copied').pixel(*self.centre(5)), RED, 0, 'viewer')
        # A press on one tile released over another copies the tile under the release.
        ActionChains(self.driver).move_to_element(self.tile(0)).click_and_hold() \
            .move_to_element(self.tile(1)).release().perform()
        self.assertEqual(self.image_src(5), self.image_src(1))
        self.assertColour(self.screenshot('released').pixel(*self.centre(5)), GREEN, 12, 'viewer')

    def test_double_click_zooms_and_restores(self):
        width, height = self.viewport()
        ActionChains(self.driver).double_click(self.tile(1)).perform()
        self.assertEqual(self.rect_of(self.tile(1)), (0, 0, width, height))
        shot = self.screenshot('zoomed')
        self.assertColour(shot.pixel(width // 2, height // 2), GREEN, 12, 'zoomed')
        self.assertNotEqual(shot.pixel(*expected_rect(0, width, height)[:2]), RED)
        ActionChains(self.driver).double_click(self.tile(1)).perform()
        self.assertLaidOut()
        self.assertColour(self.screenshot('restored').pixel(*self.centre(0)), RED, 0, 'restored')

    def test_chooser_opens_and_a_pick_shows_the_image(self):
        width, height = self.viewport()
        self.assertFalse(self.chooser_visible())
        self.assertFalse(self.tile(0).find_element(By.CSS_SELECTOR, '.button').is_displayed())
        button = self.tile(1).find_element(By.CSS_SELECTOR, '.button')
        ActionChains(self.driver).click(button).perform()
        self.assertTrue(self.chooser_visible())
        # No copy from a click on the button: it takes its own mouse actions.
        self.assertIsNone(self.image_src(5))
        chooser = self.driver.find_element(By.ID, 'chooser')
        items = chooser.find_elements(By.CSS_SELECTOR, '.item')
        self.assertEqual(len(items), 3)
        # A tile wider than an eighth of the view: the list is an eighth wide at its right edge.
        tx, ty, tw, th = expected_rect(1, width, height)
        eighth = width // 8
        self.assertEqual(self.rect_of(chooser),
                         (tx + tw - eighth, ty + 20, eighth, height - 5 - (ty + 20)))
        self.assertEqual([i.get_attribute('aria-selected') for i in items],
                         ['true', 'false', 'false'])
        shot = self.screenshot('chooser')
        ix, iy, iw, ih = self.rect_of(items[1])
        self.assertEqual(iw, ih, 'square items')
        self.assertColour(shot.pixel(ix + iw // 2, iy + ih // 2), BLUE, 0, 'thumbnail')
        ActionChains(self.driver).click(items[1]).perform()
        self.assertFalse(self.chooser_visible())
        shot = self.screenshot('picked')
        self.assertColour(shot.pixel(*self.centre(1)), BLUE, 0, 'picked image')
        self.assertColour(shot.pixel(*self.centre(5)), BLUE, 0, 'and the viewer slot')
        self.assertFalse(self.tile(5).find_element(By.CSS_SELECTOR, '.button').is_displayed())
        # The same button twice: open, then closed.
        ActionChains(self.driver).click(button).perform()
        self.assertTrue(self.chooser_visible())
        ActionChains(self.driver).click(button).perform()
        self.assertFalse(self.chooser_visible())

    def test_layout_follows_a_resize(self):
        before = self.viewport()
        self.driver.set_window_size(760, 520)
        for _ in range(50):
            if self.viewport() != before:
                break
            time.sleep(0.05)
        self.assertNotEqual(self.viewport(), before)
        self.assertLaidOut()
        self.assertColour(self.screenshot('resized').pixel(*self.centre(0)), RED, 0, 'slot 0')

    # ---- the keyboard

    def test_keyboard_reaches_every_tile_zooms_and_restores(self):
        width, height = self.viewport()
        body = self.driver.find_element(By.TAG_NAME, 'body')
        body.click()
        reached = []
        for _ in range(12):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            reached.append(self.js('const e = document.activeElement;'
                                   'return e.dataset.slot || e.className;'))
        for slot in ('0', '1', '2', '5'):
            self.assertIn(slot, reached)
        self.assertIn('button', reached)  # slot 1's chooser button
        self.tile(2).send_keys(Keys.ENTER)
        self.assertEqual(self.rect_of(self.tile(2)), (0, 0, width, height))
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.assertLaidOut()
        # The chooser by keyboard: Enter opens it on the current image, Tab, Enter picks.
        self.tile(1).find_element(By.CSS_SELECTOR, '.button').send_keys(Keys.ENTER)
        self.assertTrue(self.chooser_visible())
        self.assertEqual(self.js('return document.activeElement.getAttribute("aria-selected")'),
                         'true')
        ActionChains(self.driver).send_keys(Keys.TAB).send_keys(Keys.ENTER).perform()
        self.assertFalse(self.chooser_visible())
        self.assertColour(self.screenshot('keyboard').pixel(*self.centre(1)), BLUE, 0, 'picked')

    # ---- safety

    def test_hostile_label_is_text_and_runs_nothing(self):
        label = self.tile(2).find_element(By.CSS_SELECTOR, '.label')
        self.assertEqual(label.text, HOSTILE_LABEL)
        self.assertEqual(self.js('return arguments[0].children.length', label), 0)
        self.assertEqual(self.js('return document.querySelectorAll(\'img[src="x"]\').length'), 0)
        try:
            alert = self.driver.switch_to.alert
            self.fail('an alert opened: ' + alert.text)
        except NoAlertPresentException:
            pass
        # The policy refuses inline script that is not the page's own.
        self.assertIsNone(self.js('const s = document.createElement("script");'
                                  's.textContent = "window.injected = 1";'
                                  'document.body.append(s); return window.injected;'))
        # And any address put into the page: the image is blocked, never fetched.
        self.js('window.blocked = [];'
                'document.addEventListener("securitypolicyviolation",'
                '  (e) => window.blocked.push(e.blockedURI));'
                'const i = document.createElement("img");'
                'i.src = "http://127.0.0.1:9/x.png"; document.body.append(i);')
        for _ in range(40):
            if self.js('return window.blocked.length'):
                break
            time.sleep(0.05)
        self.assertEqual(self.js('return window.blocked'), ['http://127.0.0.1:9/x.png'])

    def test_no_network_request(self):
        ActionChains(self.driver).click(self.tile(0)).perform()
        ActionChains(self.driver).click(
            self.tile(1).find_element(By.CSS_SELECTOR, '.button')).perform()
        self.driver.get('file://' + self.page)
        urls = []
        for entry in self.driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message['method'] == 'Network.requestWillBeSent':
                urls.append(message['params']['request']['url'])
        self.assertTrue(urls, 'the page load is seen')
        outside = [u for u in urls if not (u.startswith('data:') or u == 'file://' + self.page)]
        self.assertEqual(outside, [])
        self.assertEqual(self.js('return performance.getEntriesByType("resource")'
                                 '.filter(e => !e.name.startsWith("data:")).length'), 0)


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--qxv', required=True)
    parser.add_argument('--fixture-maker', required=True)
    parser.add_argument('--artifacts')
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
