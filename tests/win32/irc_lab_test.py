#!/usr/bin/env python3
"""infobot.exe in an IRC channel under wine, against the loopback IRC network of tests/irc/lab
(InspIRCd and atheme: TLS from a throw-away CA, SASL, accounts NAME / NAME-lab-pass).

Usage: irc_lab_test.py WINE_RUN BIN_DIR LAB_DIR [unittest arguments]
Skips when InspIRCd, atheme or openssl is missing. The bot's programs run one at a time (two
clients on one wine desktop would find each other's windows).
"""
import base64
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

WINE_RUN, BIN_DIR, LAB_DIR = sys.argv[1:4]
del sys.argv[1:4]
CHANNEL = "#lab"
HELP_ANSWER = "click here for list of commands"


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def free_base_port():
    """A port p with p..p+3 free on 127.0.0.1."""
    for _ in range(50):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            base = s.getsockname()[1]
        if base > 65000:
            continue
        try:
            for p in range(base, base + 4):
                with socket.socket() as t:
                    t.bind(("127.0.0.1", p))
            return base
        except OSError:
            continue
    raise RuntimeError("no free ports")


class Person:
    """A person in the channel over plain IRC, logged in with SASL PLAIN when account is set."""

    def __init__(self, port, nick, account=None, context=None):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=15)
        if context:
            self.sock = context.wrap_socket(self.sock, server_hostname="127.0.0.1")
        self.buf, self.lines, self.nick = b"", [], nick
        if account:
            self.send("CAP REQ :sasl")
        self.send(f"NICK {nick}", f"USER {nick} 0 * :{nick}")
        if account:
            self.wait(lambda w: w[1:2] == ["CAP"] and "ACK" in w)
            self.send("AUTHENTICATE PLAIN")
            self.wait(lambda w: w[:1] == ["AUTHENTICATE"])
            blob = base64.b64encode(f"\0{account}\0{account}-lab-pass".encode()).decode()
            self.send(f"AUTHENTICATE {blob}")
            self.wait(lambda w: w[1:2] == ["903"])
            self.send("CAP END")
        self.wait(lambda w: w[1:2] == ["001"])
        if context:
            return
        self.send(f"JOIN {CHANNEL}")
        self.wait(lambda w: w[1:2] == ["366"])

    def send(self, *lines):
        self.sock.sendall("".join(line + "\r\n" for line in lines).encode())

    def say(self, text):
        self.send(f"PRIVMSG {CHANNEL} :{text}")

    def wait(self, pred, timeout=20):
        deadline = time.time() + timeout
        while True:
            for i, line in enumerate(self.lines):
                words = line.split(" ")
                if pred(words):
                    del self.lines[: i + 1]
                    return line
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError(f"{self.nick}: nothing matching within {timeout} s")
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                raise AssertionError(f"{self.nick}: connection closed")
            self.buf += data
            *raws, self.buf = self.buf.split(b"\r\n")
            for raw in raws:
                line = raw.decode("utf-8", "replace")
                if line.startswith("PING"):
                    self.send("PONG" + line[4:])
                self.lines.append(line)

    def heard_from(self, nick, text, timeout=20):
        """Waits for a channel line from nick that holds text."""
        return self.wait(lambda w: len(w) > 3 and w[0].lower().startswith(f":{nick.lower()}!")
                         and w[1] == "PRIVMSG" and text in " ".join(w[3:]), timeout)

    def close(self):
        try:
            self.send("QUIT :done")
            self.sock.close()
        except OSError:
            pass


def wine_command():
    """wine64 as WINE_RUN runs it, once WINE_RUN has readied the prefix: WINE_RUN holds the
    program's standard error back until it ends, and the log is read as it comes."""
    subprocess.run([WINE_RUN, os.path.join(BIN_DIR, "infobot.exe"), "--version"], check=True,
                   stdout=subprocess.DEVNULL)
    wine_dir = os.environ.get("WINE64_DIR", "/usr/lib/wine")
    os.environ.setdefault("WINEPREFIX", f"/tmp/wine-run-{os.getuid()}")
    os.environ["WINEDEBUG"] = os.environ.get("WINEDEBUG", "-all")
    os.environ["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    return [os.path.join(wine_dir, "wine64")]


class Bot:
    """infobot.exe under wine with its own data folder; its output and log are gathered."""
    wine = None

    def __init__(self, mode, url, settings=()):
        Bot.wine = Bot.wine or wine_command()
        self.console = mode == "--console"
        self.data = tempfile.mkdtemp(prefix="infobot-winirc-")
        args = Bot.wine + [os.path.join(BIN_DIR, "infobot.exe"), "--pace", "0",
                "--data-dir", windows_path(self.data), "--irc", url]
        if mode:
            args.insert(2, mode)
        for setting in settings:
            args += ["--set", setting]
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.output, self.lock = [], threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            with self.lock:
                self.output.append(raw.decode("utf-8", "replace").rstrip("\r\n"))

    def shows(self, text, timeout=30):
        """Waits until a line of the output holds text; returns it."""
        return self.shows_any([text], timeout)

    def shows_any(self, texts, timeout=30):
        """Waits until a line of the output holds one of texts; returns it."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            with self.lock:
                for line in self.output:
                    if any(text in line for text in texts):
                        return line
            time.sleep(0.05)
        raise AssertionError(f"none of {texts!r} in the output:\n" + "\n".join(self.output))

    def text(self):
        with self.lock:
            return "\n".join(self.output)

    def stop(self):
        """Ends the console with its input; the other faces (and a console that hangs) are
        ended with their client."""
        try:
            self.process.stdin.close()
            self.process.wait(timeout=20 if self.console else 0)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.process.stdout.close()
        shutil.rmtree(self.data, ignore_errors=True)


@unittest.skipUnless(shutil.which("inspircd") or os.path.exists("/usr/sbin/inspircd"),
                     "inspircd is not installed")
class IrcLabUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists("/usr/bin/atheme-services") or not shutil.which("openssl"):
            raise unittest.SkipTest("atheme-services or openssl is not installed")
        cls.dir = tempfile.mkdtemp(prefix="infobot-winirc-lab-")
        os.chmod(cls.dir, 0o755)
        cls.base = free_base_port()
        subprocess.run([os.path.join(LAB_DIR, "start"), str(cls.base), cls.dir], check=True,
                       stdout=subprocess.DEVNULL)
        cls.plain, cls.tls, cls.wrong = cls.base, cls.base + 1, cls.base + 3
        cls.ca = windows_path(os.path.join(cls.dir, "ca-cert.pem"))

    @classmethod
    def tearDownClass(cls):
        subprocess.run([os.path.join(LAB_DIR, "stop"), cls.dir], stdout=subprocess.DEVNULL)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def bot(self, mode, url, settings=()):
        bot = Bot(mode, url, settings)
        self.addCleanup(bot.stop)
        return bot

    def person(self, nick, account=None):
        person = Person(self.plain, nick, account)
        self.addCleanup(person.close)
        return person

    def test_console_answers_in_the_channel_and_shows_accounts_and_guests(self):
        bot = self.bot("--console", f"irc://127.0.0.1:{self.plain}/lab")
        bot.shows("started:")
        alice = self.person("alice", "alice")
        alice.say(".help")
        self.assertIn("[alice " + HELP_ANSWER, alice.heard_from("InfoBot", HELP_ANSWER))
        # Someone not logged in under a member's nick is shown as a guest, never as her.
        impostor = self.person("bob")
        impostor.say("it is me, bob")
        bot.shows("~bob: it is me, bob")
        bot.shows("alice: .help")
        self.assertNotIn("\nbob: it is me", "\n" + bot.text())

    def test_tls_with_sasl_plain_headless(self):
        password = os.path.join(self.dir, "infobot-password")
        with open(password, "w") as f:
            f.write("infobot-lab-pass\n")
        bot = self.bot("--headless", f"ircs://127.0.0.1:{self.tls}/lab",
                       [f"irc_ca_file={self.ca}", "irc_sasl_user=infobot",
                        f"irc_sasl_password_file={windows_path(password)}"])
        bot.shows("logged in as infobot")
        bot.shows("started:")
        bob = self.person("bob", "bob")
        bob.say(".help")
        bob.heard_from("InfoBot", HELP_ANSWER)
        self.assertNotIn("infobot-lab-pass", bot.text())

    def test_a_refused_password_keeps_the_bot_out(self):
        password = os.path.join(self.dir, "wrong-password")
        with open(password, "w") as f:
            f.write("not-the-password\n")
        bot = self.bot("--headless", f"ircs://127.0.0.1:{self.tls}/lab",
                       [f"irc_ca_file={self.ca}", "irc_sasl_user=infobot",
                        f"irc_sasl_password_file={windows_path(password)}"])
        bot.shows("SASL login refused (904)")
        self.assertNotIn("started:", bot.text())
        self.assertNotIn("not-the-password", bot.text())

    def test_refuses_certificates_it_cannot_trust(self):
        cases = [
            # (what, port, settings, the reason logged)
            ("unknown issuer", self.tls, [], "certificate is refused: its issuer is not trusted"),
            ("another name", self.wrong, [f"irc_ca_file={self.ca}"],
             "certificate is refused: it is not for the address 127.0.0.1"),
            ("plain port", self.plain, [f"irc_ca_file={self.ca}"], "the port may not speak TLS"),
        ]
        for what, port, settings, reason in cases:
            with self.subTest(what):
                # Wine's chain engine now and then finds the lab's EC signature invalid
                # (trust error 0x8) for a whole run of the program: still a refusal, but not
                # the one under test, so that run is tried again (twice at most).
                for attempt in range(3):
                    bot = Bot("--headless", f"ircs://127.0.0.1:{port}/lab", settings)
                    try:
                        line = bot.shows_any([reason, "(trust error 0x8)"])
                        self.assertNotIn("started:", bot.text())
                    finally:
                        bot.stop()
                    if reason in line or attempt == 2:
                        break
                self.assertIn(reason, line)

    def test_a_certificate_named_by_dns_name_and_trusted_by_the_file(self):
        bot = self.bot("--headless", f"ircs://localhost:{self.tls}/lab",
                       [f"irc_ca_file={self.ca}"])
        bot.shows("started:")

    def test_sasl_external_with_a_client_certificate(self):
        # RSA: wine's import of PKCS#12 files takes no EC key. The certificate is made here and
        # its fingerprint added to the account infobot, as the lab does with its own.
        cert, key, pfx = (os.path.join(self.dir, name) for name in
                          ("rsa-client-cert.pem", "rsa-client-key.pem", "rsa-client.pfx"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=infobot.rsa.test", "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["openssl", "pkcs12", "-export", "-passout", "pass:",
                        "-keypbe", "PBE-SHA1-3DES", "-certpbe", "PBE-SHA1-3DES", "-macalg", "sha1",
                        "-in", cert, "-inkey", key, "-out", pfx],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        context = ssl.create_default_context(cafile=os.path.join(self.dir, "ca-cert.pem"))
        context.load_cert_chain(cert, key)
        person = Person(self.tls, "certadd", context=context)
        person.send("PRIVMSG NickServ :IDENTIFY infobot infobot-lab-pass")
        person.wait(lambda w: w[1:2] == ["NOTICE"] and "identified" in " ".join(w).lower())
        person.send("PRIVMSG NickServ :CERT ADD")
        person.wait(lambda w: w[1:2] == ["NOTICE"] and "added" in " ".join(w).lower())
        person.close()
        bot = self.bot("--headless", f"ircs://127.0.0.1:{self.tls}/lab",
                       [f"irc_ca_file={self.ca}", f"irc_client_cert={windows_path(pfx)}"])
        bot.shows("logged in as infobot")
        bot.shows("started:")

    def test_window_mode_serves_the_channel(self):
        bot = self.bot(None, f"irc://127.0.0.1:{self.plain}/lab")
        bot.shows("started:")
        carol = self.person("carol")
        carol.say(".help")
        carol.heard_from("InfoBot", HELP_ANSWER)


@unittest.skipUnless(os.path.exists("/usr/sbin/ngircd"), "ngircd is not installed")
class NgircdUnderWine(unittest.TestCase):
    """A network without accounts: the bot knows people by their nicks."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="infobot-winirc-ngircd-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.port = free_base_port()
        with open(os.path.join(self.dir, "motd"), "w") as f:
            f.write("test server\n")
        with open(os.path.join(self.dir, "ngircd.conf"), "w") as f:
            f.write(f"[Global]\nName = irc.test\nInfo = infobot test\nListen = 127.0.0.1\n"
                    f"Ports = {self.port}\nMotdFile = {self.dir}/motd\n"
                    f"PidFile = {self.dir}/ngircd.pid\n"
                    f"ServerUID = {os.getuid()}\nServerGID = {os.getgid()}\n"
                    "[Limits]\nMaxConnectionsIP = 0\nMaxNickLength = 30\n"
                    "[Options]\nPAM = no\nIdent = no\nDNS = no\n")
        server = subprocess.Popen(["/usr/sbin/ngircd", "-n", "-f",
                                   os.path.join(self.dir, "ngircd.conf")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(server.wait)
        self.addCleanup(server.terminate)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)

    def test_joins_and_answers_by_nick(self):
        bot = Bot("--headless", f"irc://127.0.0.1:{self.port}/lab")
        self.addCleanup(bot.stop)
        bot.shows("started:")
        dave = Person(self.port, "dave")
        self.addCleanup(dave.close)
        dave.say(".help")
        self.assertIn("[dave " + HELP_ANSWER, dave.heard_from("InfoBot", HELP_ANSWER))


if __name__ == "__main__":
    unittest.main(verbosity=2)
