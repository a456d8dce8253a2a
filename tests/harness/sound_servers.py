"""The sound servers a session may give the game: a private PulseAudio, or
PipeWire with WirePlumber and its Pulse service as desktops run them, each
with a null sink whose monitor a test can listen to."""
import os
import subprocess
import time

from harness.checks import TestFailure, check


class SoundServers:
    """What a Session does with sound servers: it sets base, run_dir and
    spawn(), and keeps pulse_home, dbus_address and pipewire_pulse."""

    def pulse_env(self):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.run_dir, HOME=self.pulse_home)
        env.pop("PULSE_SERVER", None)
        if self.dbus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.dbus_address
        return env

    def start_pulse(self, rate=None):
        """A private PulseAudio whose default sink is a null sink, e2e_sink
        (at `rate` Hz if given). Called again after the server died, it
        starts it anew."""
        self.pulse_home = os.path.join(self.base, "pulse-home")
        os.makedirs(self.pulse_home, exist_ok=True)  # a restart keeps the server's home
        config = os.path.join(self.base, "pulse.pa")
        with open(config, "w") as f:
            f.write("load-module module-null-sink sink_name=e2e_sink%s\n"
                    "set-default-sink e2e_sink\n"
                    "load-module module-native-protocol-unix\n" % (" rate=%d" % rate if rate else ""))
        env = self.pulse_env()
        result = subprocess.run(["pulseaudio", "-n", "-F", config, "--exit-idle-time=-1",
                                 "--daemonize=yes", "--log-target=file:" + os.path.join(self.base, "pulse.log")],
                                env=env, capture_output=True, timeout=20)
        check(result.returncode == 0, "pulseaudio did not start: %s" % result.stderr.decode())
        self._wait_for_pulse_service("pulseaudio")

    def _wait_for_pulse_service(self, what, proc=None, log=None):
        """Until the Pulse service answers; with `proc`, a harness fault as
        soon as that process dies."""
        env = self.pulse_env()
        deadline = time.time() + 10
        while time.time() < deadline:
            if proc is not None and proc.poll() is not None:
                raise TestFailure("harness fault: %s exited (%s) while starting; see %s"
                                  % (what, proc.returncode, log))
            if subprocess.run(["pactl", "info"], env=env, capture_output=True, timeout=10).returncode == 0:
                return
            time.sleep(0.1)
        raise TestFailure("%s did not answer" % what)

    def start_pipewire(self):
        """PipeWire as a desktop runs it, privately: a session bus of its own,
        pipewire, wireplumber and the Pulse service, pipewire-pulse, which
        the game finds where it would find PulseAudio. The default sink is a
        null sink, e2e_sink, at PipeWire's own rate (48 kHz)."""
        self.pulse_home = os.path.join(self.base, "pulse-home")
        os.makedirs(self.pulse_home, exist_ok=True)
        if not self.dbus_address:
            bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                             env=self.pulse_env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.dbus_address = bus.stdout.readline().decode().strip()
            check(self.dbus_address, "the session bus did not start")
            log = open(os.path.join(self.base, "pipewire.log"), "ab")
            pipewire = self.spawn(["pipewire"], env=self.pulse_env(), stdout=log, stderr=log)
            # WirePlumber gives up at once when PipeWire is not answering yet,
            # and without it no stream is ever linked to a sink: the game
            # would wait the 30 s libpulse gives a new stream, its window
            # black meanwhile. So each waits for the one before.
            self._wait_for_pipewire_client(pipewire, "pipewire", None)
            wireplumber = self.spawn(["wireplumber"], env=self.pulse_env(), stdout=log, stderr=log)
            self._wait_for_pipewire_client(wireplumber, "wireplumber", b"WirePlumber")
        self.start_pipewire_pulse()

    def _wait_for_pipewire_client(self, proc, what, client_name):
        """Until PipeWire answers and, with `client_name`, lists that client
        as connected; a harness fault if `proc` dies or this takes long."""
        deadline = time.time() + 10
        while True:
            check(proc.poll() is None, "harness fault: %s exited (%s) while starting; see %s"
                  % (what, proc.returncode, os.path.join(self.base, "pipewire.log")))
            listed = subprocess.run(["pw-cli", "ls", "Client"], env=self.pulse_env(), capture_output=True,
                                    timeout=10)
            if listed.returncode == 0 and (client_name is None or client_name in listed.stdout):
                return
            check(time.time() < deadline, "harness fault: %s did not join PipeWire in 10 s" % what)
            time.sleep(0.1)

    def start_pipewire_pulse(self):
        """(Again) the Pulse service of a running PipeWire, with its sink."""
        # libpulse makes the runtime folder's pulse/ whenever a client looks
        # for a server, so the pactl that asks below whether the service
        # answers can make it between pipewire-pulse's look for the folder
        # and its own mkdir: pipewire-pulse then exits at once ("mkdir() ...
        # failed: File exists"). On a desktop the folder is there first, made
        # for the service's socket; so it is here.
        os.makedirs(os.path.join(self.run_dir, "pulse"), mode=0o700, exist_ok=True)
        log_path = os.path.join(self.base, "pipewire-pulse.log")
        log = open(log_path, "ab")
        self.pipewire_pulse = self.spawn(["pipewire-pulse"], env=self.pulse_env(), stdout=log, stderr=log)
        self._wait_for_pulse_service("pipewire-pulse", self.pipewire_pulse, log_path)
        env = self.pulse_env()
        deadline = time.time() + 10
        while subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=e2e_sink"], env=env,
                             capture_output=True, timeout=10).returncode != 0:
            check(time.time() < deadline, "pipewire-pulse would not load a null sink")
            time.sleep(0.2)
        # The sink shows once PipeWire has made its node.
        while b"e2e_sink" not in subprocess.run(["pactl", "list", "short", "sinks"], env=env,
                                                capture_output=True, timeout=10).stdout:
            check(time.time() < deadline, "the null sink did not show on pipewire-pulse")
            time.sleep(0.1)
        subprocess.run(["pactl", "set-default-sink", "e2e_sink"], env=env, capture_output=True, timeout=10)

