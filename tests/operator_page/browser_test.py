#!/usr/bin/python3
"""The operator page in a real browser: Debian's Chromium driven through chromium-driver.

Starts the program as a console bot in a local room (its input plays the people in the room),
with the operator page on a free loopback port, opens the page in headless Chromium and
checks what a person sees and can do there. Screenshots go to the artifacts folder.

Usage: browser_test.py --program INFOBOT --work DIR --artifacts DIR --case CASE
CASE is "scenario" (login, live rows, editing, ranks, switches, removals, Save, download,
escaping, a cross-site change) or "large" (100,000 members paged and searched).
"""

import argparse
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tarfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ARGS = None
PASSWORD = 'page password 1'
WAIT = 15


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def record(cells):
    """One member's record as Records.txt holds it: 14 quoted lines."""
    cells = list(cells) + [''] * (14 - len(cells))
    return ''.join('"%s"\r\n' % c.replace('"', '""') for c in cells)


def member(handle, sns, op='No', url=''):
    return [handle, sns, '', 'No', '', 'On', 'No', op, url, '', '', '', '', '']


def wait_until(what, check, seconds=WAIT):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            value = check()
            if value:
                return value
        except Exception:  # the page may be redrawing
            pass
        time.sleep(0.05)
    raise AssertionError('timed out waiting for ' + what)


class Bot:
    """The program as a console bot in a local room; its output is the room."""

    def __init__(self, work, records, banned='', quotes=''):
        self.data = os.path.join(work, 'data')
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(self.data)
        with open(os.path.join(self.data, 'Records.txt'), 'w', newline='') as f:
            f.write(records)
        with open(os.path.join(self.data, 'banned.txt'), 'w', newline='') as f:
            f.write(banned)
        with open(os.path.join(self.data, 'quotes.txt'), 'w', newline='') as f:
            f.write(quotes)
        password_file = os.path.join(work, 'operator-password')
        with open(password_file, 'w') as f:
            f.write(PASSWORD + '\n')
        os.chmod(password_file, 0o600)
        self.port = free_port()
        self.url = 'http://127.0.0.1:%d/' % self.port
        self.lines = []
        self.log = []
        self.process = subprocess.Popen(
            [ARGS.program, '--console', '--pace', '0', '--data-dir', self.data,
             '--set', 'operator_listen=127.0.0.1:%d' % self.port,
             '--set', 'operator_password_file=' + password_file],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True, bufsize=1)
        threading.Thread(target=self._read, args=(self.process.stdout, self.lines),
                         daemon=True).start()
        threading.Thread(target=self._read, args=(self.process.stderr, self.log),
                         daemon=True).start()
        wait_until('the bot to announce itself',
                   lambda: any('[info bot] - Loaded' in line for line in self.lines), 30)

    @staticmethod
    def _read(stream, into):
        for line in stream:
            into.append(line.rstrip('\n'))

    def type(self, line):
        self.process.stdin.write(line + '\n')
        self.process.stdin.flush()

    def say(self, name, text):
        self.type('/as ' + name)
        self.type(text)

    def wait_for_line(self, text, start=0):
        try:
            return wait_until('"%s" in the room' % text,
                              lambda: any(text in line for line in self.lines[start:]))
        except AssertionError as e:
            raise AssertionError('%s; the room saw:\n%s' % (e, '\n'.join(self.lines[start:])))

    def stop(self):
        if self.process.poll() is None:
            self.type('/quit')
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for argument in ('--headless=new', '--no-sandbox', '--disable-gpu',
                     '--disable-dev-shm-usage', '--window-size=1400,1000'):
        options.add_argument(argument)
    options.add_experimental_option('prefs', {
        'download.default_directory': downloads,
        'download.prompt_for_download': False,
    })
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    driver.set_page_load_timeout(30)
    return driver


def shot(driver, name):
    os.makedirs(ARGS.artifacts, exist_ok=True)
    driver.save_screenshot(os.path.join(ARGS.artifacts, 'operator-page-%s.png' % name))


def log_in(driver, password):
    box = wait_until('the login form', lambda: driver.find_element(By.ID, 'login-password'))
    wait_until('the login form to show', box.is_displayed)
    box.send_keys(password)
    driver.find_element(By.ID, 'login-button').click()


def member_rows(driver):
    # Read in one step: the table may be redrawn at any moment.
    return driver.execute_script(
        'return Array.from(document.querySelectorAll("#members tr")).map('
        '(tr) => Array.from(tr.children).slice(2).map((td) => td.textContent));')


def list_entries(driver, list_id):
    return driver.execute_script(
        'return Array.from(document.querySelectorAll("#%s li > span")).map('
        '(span) => span.textContent);' % list_id)


def no_alert(driver):
    try:
        driver.switch_to.alert
    except NoAlertPresentException:
        return True
    return False


XSS_HANDLE = '<script>alert(1)</script>'
XSS_URL = 'javascript:alert(1)'
XSS_QUOTE = '"><img src=x onerror=alert(1)>'


class Scenario(unittest.TestCase):
    """One bot and one browser for the steps below, which run in the order of their names."""

    @classmethod
    def setUpClass(cls):
        records = (record(member('Boss', 'boss,', op='by InfoBot')) +
                   record(member(XSS_HANDLE, 'mallory,', url=XSS_URL)))
        cls.work = os.path.join(ARGS.work, 'scenario')
        cls.bot = Bot(cls.work, records, banned='spammer\r\ntroll\r\n',
                      quotes='A stitch in time saves nine.\r\n' + XSS_QUOTE + '\r\n')
        cls.downloads = os.path.join(cls.work, 'downloads')
        os.makedirs(cls.downloads)
        cls.driver = browser(cls.downloads)
        cls.driver.get(cls.bot.url)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.bot.stop()

    def find(self, id_):
        return self.driver.find_element(By.ID, id_)

    def test_01_a_wrong_password_is_refused_and_the_right_one_lets_in(self):
        log_in(self.driver, 'not it')
        wait_until('the refusal', lambda: 'wrong password' in self.find('login-message').text)
        self.assertTrue(self.find('main').get_attribute('hidden'))
        shot(self.driver, 'login-refused')
        log_in(self.driver, PASSWORD)
        wait_until('the member table', lambda: len(member_rows(self.driver)) == 2)
        wait_until('the live stream', lambda: self.find('live').text == 'live')
        self.assertIn('Lobby', self.find('room-title').text)
        self.assertEqual(self.find('connected').text, 'in the room')

    def test_02_cells_from_chat_show_as_text_and_run_nothing(self):
        rows = member_rows(self.driver)
        self.assertEqual(rows[1][0], XSS_HANDLE)
        self.assertEqual(rows[1][8], XSS_URL)
        quotes = list_entries(self.driver, 'quotes')
        self.assertIn(XSS_QUOTE, quotes)
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, '#quotes img, #members a, '
                                                                    '#members script'), [])
        self.assertTrue(no_alert(self.driver))
        shot(self.driver, 'escaped')

    def test_03_a_person_registers_and_the_row_appears_without_a_reload(self):
        self.driver.execute_script('window.notReloaded = true;')
        self.bot.type('/enter Carol')
        self.bot.say('Carol', '.handle Carol')
        wait_until('Carol\'s row', lambda: any(r[0] == 'Carol' for r in member_rows(self.driver)))
        wait_until('Carol among the people',
                   lambda: 'Carol' in self.find('people').text)
        wait_until('her line in the room', lambda: '.handle Carol' in self.find('lines').text)
        self.assertTrue(self.driver.execute_script('return window.notReloaded === true;'))

    def open_editor(self, handle):
        # The table may be redrawn under the search for the row: then it is searched again.
        def click():
            for tr in self.driver.find_elements(By.CSS_SELECTOR, '#members tr'):
                if tr.find_elements(By.TAG_NAME, 'td')[2].text == handle:
                    tr.find_element(By.CLASS_NAME, 'edit').click()
                    return True
            return False
        wait_until('the row of ' + handle, click)
        wait_until('the editor', self.find('editor').is_displayed)

    def set_cell(self, column, value):
        box = self.find('cell-%d' % column)
        box.clear()
        box.send_keys(value)

    def test_04_an_edit_shows_in_the_rooms_whois(self):
        self.open_editor('Carol')
        self.set_cell(0, 'Caroline')
        self.find('edit-save').click()
        wait_until('the edit', lambda: any(r[0] == 'Caroline' for r in member_rows(self.driver)))
        start = len(self.bot.lines)
        self.bot.say('boss', '.whois Carol')
        self.bot.wait_for_line('[Carol] is [Caroline]', start)

    def test_05_the_first_operator_is_made_on_the_page_and_op_works_for_them(self):
        self.bot.type('/enter Dave')
        self.bot.say('Dave', '.handle Dave')
        wait_until('Dave\'s row', lambda: any(r[0] == 'Dave' for r in member_rows(self.driver)))
        self.open_editor('Caroline')
        self.set_cell(7, 'by the operator page')
        self.find('edit-save').click()
        wait_until('the rank', lambda: any(r[0] == 'Caroline' and r[7] == 'by the operator page'
                                           for r in member_rows(self.driver)))
        start = len(self.bot.lines)
        self.bot.say('Carol', '.op Dave')
        self.bot.wait_for_line("OP'ed by", start)
        wait_until('Dave\'s rank on the page',
                   lambda: any(r[0] == 'Dave' and r[7].startswith('by ')
                               for r in member_rows(self.driver)))
        # The counters are recounted at the start of each chat line.
        self.bot.say('Dave', 'thanks!')
        wait_until('the Oped counter', lambda: self.find('counter-lblOp').text == '3')
        shot(self.driver, 'ranks')

    def test_06_an_unticked_switch_refuses_its_command_in_the_room(self):
        box = self.find('switch-1')
        self.assertTrue(box.is_selected())
        box.click()
        wait_until('the untick', lambda: 'switch 1 unticked' in self.find('message').text)
        start = len(self.bot.lines)
        self.bot.type('/enter Erin')
        self.bot.say('Erin', '.handle Erin')
        self.bot.wait_for_line('not accepting any new members', start)
        self.assertFalse(any(r[0] == 'Erin' for r in member_rows(self.driver)))
        self.assertTrue(any('unticked switch 1' in line for line in self.bot.log))

    def remove(self, list_id, text):
        def click():
            for li in self.driver.find_elements(By.CSS_SELECTOR, '#%s li' % list_id):
                if li.find_element(By.TAG_NAME, 'span').text == text:
                    li.find_element(By.CLASS_NAME, 'remove').click()
                    return True
            return False
        wait_until('the entry ' + text, click)

    def entries(self, list_id):
        return list_entries(self.driver, list_id)

    def test_07_a_ban_and_a_quote_are_removed(self):
        self.remove('banned', 'spammer')
        wait_until('the ban gone', lambda: self.entries('banned') == ['troll'])
        self.remove('quotes', 'A stitch in time saves nine.')
        wait_until('the quote gone', lambda: self.entries('quotes') == [XSS_QUOTE])

    def test_08_save_writes_the_files_and_the_download_holds_all_three(self):
        self.find('save-now').click()
        wait_until('the save', lambda: 'saved' in self.find('message').text)
        with open(os.path.join(self.bot.data, 'Records.txt'), encoding='utf-8') as f:
            self.assertIn('Caroline', f.read())
        with open(os.path.join(self.bot.data, 'banned.txt'), encoding='utf-8') as f:
            self.assertNotIn('spammer', f.read())
        self.find('snapshot').click()
        archive = os.path.join(self.downloads, 'infobot-data.tar')
        wait_until('the download', lambda: os.path.exists(archive) and
                   tarfile.is_tarfile(archive))
        with tarfile.open(archive) as tar:
            self.assertEqual(tar.getnames(), ['Records.txt', 'banned.txt', 'quotes.txt'])
            records = tar.extractfile('Records.txt').read().decode('utf-8')
            self.assertIn('"Caroline"', records)
            self.assertIn('"by the operator page"', records)
        shot(self.driver, 'saved')

    def test_09_a_change_from_another_site_is_refused(self):
        port = free_port()
        target = self.bot.url + 'api/switch'
        evil = ('<!DOCTYPE html><html><body>'
                '<form id="f" method="POST" action="%s" enctype="text/plain">'
                '<input name=\'{"number":7,"ticked":false,"x":"\' value=\'"}\'></form>'
                '<script>document.getElementById("f").submit()</script></body></html>') % target

        class Evil(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = evil.encode()
                self.send_response(200)
                self.send_header('Content-Type', 'text/html')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server = http.server.HTTPServer(('127.0.0.1', port), Evil)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            page = self.driver.current_window_handle
            self.driver.switch_to.new_window('tab')
            self.driver.get('http://127.0.0.1:%d/' % port)
            wait_until('the forged post to be answered',
                       lambda: 'error' in self.driver.page_source and
                       self.driver.current_url.startswith(self.bot.url))
            self.assertIn('403', self.driver.execute_script(
                'return String(performance.getEntriesByType("navigation")[0].responseStatus)'))
            self.driver.close()
            self.driver.switch_to.window(page)
        finally:
            server.shutdown()
        self.driver.refresh()
        wait_until('the page again', lambda: len(member_rows(self.driver)) >= 3)
        self.assertTrue(self.find('switch-7').is_selected())
        self.assertFalse(any('switch 7' in line for line in self.bot.log))


class Large(unittest.TestCase):
    """100,000 members, paged and searched."""

    def test_pages_and_searches_100000_members(self):
        records = ''.join(record(member('member%d' % i, 'sn%d,' % i)) for i in range(100000))
        bot = Bot(os.path.join(ARGS.work, 'large'), records)
        driver = browser(os.path.join(ARGS.work, 'large'))
        try:
            driver.get(bot.url)
            log_in(driver, PASSWORD)
            info = lambda: driver.find_element(By.ID, 'pager-info').text
            wait_until('the first page', lambda: info() == 'rows 1 to 100 of 100000 (100000 members)')
            self.assertEqual(len(member_rows(driver)), 100)
            driver.find_element(By.ID, 'pager-next').click()
            wait_until('the second page', lambda: member_rows(driver)[0][0] == 'member100')
            started = time.time()
            driver.find_element(By.ID, 'search').send_keys('SN99999,')
            wait_until('the search', lambda: [r[0] for r in member_rows(driver)] == ['member99999'])
            print('search answered on the page within %.2f s (200 ms of it the typing pause)'
                  % (time.time() - started))
            self.assertEqual(info(), 'rows 1 to 1 of 1 found (100000 members)')
            shot(driver, 'large')
        finally:
            driver.quit()
            bot.stop()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--artifacts', required=True)
    parser.add_argument('--case', choices=('scenario', 'large'), required=True)
    ARGS = parser.parse_args()
    case = Scenario if ARGS.case == 'scenario' else Large
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(case)
    result = unittest.TextTestRunner(verbosity=2, failfast=True).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == '__main__':
    main()
